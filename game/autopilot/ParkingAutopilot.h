// The self-parking driver: once the level's controls have found the vehicle it measures the
// vehicle, plans a drive around the level's obstacles to the parking place, follows it by
// pressing the controls' buttons, stops in place and holds the brake until the level is over.
#pragma once

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Core.h"
#include "game/autopilot/ControlPresser.h"
#include "game/autopilot/ObstacleField.h"
#include "game/autopilot/PathPlanner.h"
#include "game/autopilot/VehicleModel.h"

namespace kerb {

class CarController;
class CarInput;
class ParkingManager;
class RigidBody;

class ParkingAutopilot : public Component {
  KERB_COMPONENT(ParkingAutopilot)
 public:
  enum class Phase { Waiting, Driving, Parking, Holding, Finished, Failed };

  // The level's driver controls; empty: the first CarInput of the scene.
  Ref<CarInput> controls;
  // Travel speed in metres per second; 0 picks one from the vehicle's size.
  float cruiseSpeed = 0;
  // Clearance kept from obstacles while planning, metres.
  float margin = 0.25f;
  // How often a missed parking attempt backs out and tries again.
  int maxRetries = 3;
  // Route searches (the first one and those of a vehicle that got stuck) run on a worker
  // thread while the vehicle holds its brake and the frames go on (a player's window); off, the
  // frame that starts one waits for it, so fixed-time runs give the same drive every time.
  bool planInBackground = false;

  static void Reflect(ClassBuilder<ParkingAutopilot>& c);

  Phase phase() const { return phase_; }
  static const char* PhaseName(Phase p);
  bool finished() const { return phase_ == Phase::Finished; }
  bool over() const { return phase_ == Phase::Finished || phase_ == Phase::Failed; }
  // The level's counted hits as last seen (kept after a fourth hit removed the manager).
  int hits() const { return hits_; }
  // Scaled game time at which the level was finished; negative until then.
  double finishTime() const { return finishTime_; }
  const std::string& failure() const { return failure_; }
  const autopilot::VehicleModel& vehicle() const { return model_; }
  const std::vector<autopilot::PathPoint>& plan() const { return path_; }
  int retries() const { return retries_; }
  // Searches again of a vehicle that got stuck.
  int replans() const { return replans_; }
  // A route search runs on the worker.
  bool searching() const { return planning_.valid(); }
  // +1 when the plan drives into the place forwards, -1 when it backs in.
  int entry() const { return entry_; }
  const autopilot::ControlPresser& presser() const { return presser_; }

  void OnStart() override;
  void OnFrame() override;

 private:
  struct Segment {
    size_t begin = 0, end = 0;  // points [begin, end)
    int direction = 1;
  };
  // A straight drive along the parking place's axis to `target` (the rear axle's distance
  // along the axis from its parked spot), in `direction`.
  struct LineMove {
    double target = 0;
    int direction = 1;
  };

  // What the route search needs, read from the level on the main thread.
  struct PlanJob {
    // What the field is made from (by SearchPlan), then the field.
    std::vector<autopilot::Outline> obstacles;
    autopilot::Vec2 fieldLo, fieldHi;
    autopilot::ObstacleField field;
    autopilot::VehicleModel model;
    autopilot::PlannerSettings settings;
    autopilot::Pose2 start;
    double trailerYaw = 0;
    autopilot::Vec2 parkedAt;
    double yaw = 0;
    std::vector<std::pair<double, int>> attempts;  // run-in length, entry direction
  };
  struct PlanOutcome {
    bool ok = false;
    std::string why;
    std::vector<autopilot::PathPoint> points;
    int entry = 1;
    double approach = 0;
    int expansions = 0;
  };

  // Forgets the level: a reloaded scene is driven afresh.
  void Reset();
  bool Measure();
  bool Plan();
  // Null (after Fail) when the level has no parking place.
  std::unique_ptr<PlanJob> PreparePlan();
  // Makes the job's obstacle field, then searches. Touches nothing but the job: safe on a
  // worker thread.
  static PlanOutcome SearchPlan(PlanJob& job);
  // Side of the obstacle field's cells, in metres.
  static constexpr double kFieldCell = 0.25;
  bool ApplyPlan(PlanOutcome outcome);
  // Hands the job to the worker, the brake held.
  void StartSearch(std::unique_ptr<PlanJob> job);
  // False while the worker searches (the brake held) or when its route failed (after Fail).
  bool TakeSearch();
  void Fail(const std::string& why);
  void Follow(double dt);
  void Park(double dt);
  void Hold();
  // Steering and speed toward a point ahead, in the given travel direction.
  void SteerToward(autopilot::Vec2 target, int direction, double lookahead);
  // Steering by a wheel angle (radians, positive right), as taps of the steering buttons.
  void SteerBy(double delta);
  void Speed(double wanted, int direction);
  autopilot::Pose2 RearAxle() const;
  double TrailerYaw() const;
  double ForwardSpeed() const;
  double Lookahead() const;
  bool InPlace() const;
  void StartLine(double target, int direction);

  Phase phase_ = Phase::Waiting;
  std::string failure_;
  int hits_ = 0;
  double finishTime_ = -1;
  int retries_ = 0;
  int replans_ = 0;
  double stuckTime_ = 0;
  double settleTime_ = 0;
  bool measured_ = false;

  Ref<CarController> car_;
  Ref<RigidBody> body_;
  Ref<RigidBody> trailerBody_;
  Ref<ParkingManager> manager_;
  autopilot::VehicleModel model_;
  double rearAxleZ_ = 0;        // in the vehicle's space
  double cruise_ = 4;
  double approach_ = 8;         // length of the straight drive into the place
  double overall_ = 5;          // the vehicle's length, trailer included
  autopilot::Pose2 parked_;     // rear axle when parked
  int entry_ = 1;               // +1 drives in forwards, -1 backs in
  std::vector<autopilot::PathPoint> path_;
  std::vector<Segment> segments_;
  size_t segment_ = 0;
  size_t nearest_ = 0;
  std::vector<LineMove> lines_;
  double stillTime_ = 0;
  double holdLost_ = 0;
  bool throttleState_ = false;
  bool brakeState_ = false;
  autopilot::SteerTapper tapper_;
  autopilot::ControlPresser presser_;
  std::future<PlanOutcome> planning_;
};

}  // namespace kerb

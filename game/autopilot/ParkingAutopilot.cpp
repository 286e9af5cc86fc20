// The autopilot's phases: wait for the controls, measure and plan, follow the plan, creep into
// the place along its axis (backing out and trying again when a stop misses), hold.
#include "game/autopilot/ParkingAutopilot.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelCollider.h"
#include "game/parking/ParkingManager.h"
#include "game/vehicle/CarController.h"
#include "game/vehicle/CarInput.h"
#include "game/vehicle/TowHitch.h"
#include "game/vehicle/Trailer.h"

namespace kerb {

// Drives a parking vehicle as a state machine that OnFrame advances by one step per frame. Measure
// turns the tagged vehicle, and a trailer hitched to it, into a model whose origin is the middle
// of the rear axle. PreparePlan copies what the search needs out of the scene into a job,
// SearchPlan works on that job alone, and ApplyPlan turns the result into the route for Follow and
// the first straight move for Park. Both steer and set speed through the shared tapper and
// presser. Fail ends the run from wherever it is called, and Reset goes back to waiting.
KERB_REGISTER_COMPONENT(ParkingAutopilot)

void ParkingAutopilot::Reflect(ClassBuilder<ParkingAutopilot>& c) {
  c.Field("controls", &ParkingAutopilot::controls)
      .Field("cruiseSpeed", &ParkingAutopilot::cruiseSpeed)
      .Field("margin", &ParkingAutopilot::margin)
      .Field("maxRetries", &ParkingAutopilot::maxRetries);
}

const char* ParkingAutopilot::PhaseName(Phase p) {
  switch (p) {
    case Phase::Waiting: return "waiting";
    case Phase::Driving: return "driving";
    case Phase::Parking: return "parking";
    case Phase::Holding: return "holding";
    case Phase::Finished: return "finished";
    case Phase::Failed: return "failed";
  }
  return "?";
}

namespace {
// Extent of a body's solid colliders in the space of `frame`: x as half width, z as range.
bool LocalExtent(const GameObject& owner, const RigidBody* body, const Transform& frame, autopilot::Footprint& out,
                 double& top) {
  // The range starts inside out, so the first vertex sets both ends. The half width is the largest
  // |x|: a body from -0.8 to 1.0 gets 1.0 on both sides. The top is only ever raised, which lets a
  // caller gather it over several bodies.
  double x = 0, z0 = 1e18, z1 = -1e18;
  bool any = false;
  for (Collider* c : owner.GetComponentsInChildren<Collider>()) {
    // Colliders below the owner that belong to another rigid body are skipped, so they don't widen
    // this one's footprint.
    if (c->isTrigger || c->attachedRigidbody() != body) continue;
    std::vector<Vec3> v;
    std::vector<int> idx;
    c->AppendTriangles(v, idx);
    for (const Vec3& p : v) {
      Vec3 l = frame.InverseTransformPoint(p);
      x = std::max(x, double(std::fabs(l.x)));
      z0 = std::min(z0, double(l.z));
      z1 = std::max(z1, double(l.z));
      top = std::max(top, double(l.y));
      any = true;
    }
  }
  out = {z0, z1, x};
  return any;
}

// Yaw is 0 facing +z and grows toward +x, so facing +x gives pi/2.
double YawOf(const Transform& t) {
  Vec3 f = t.forward();
  return std::atan2(f.x, f.z);
}
}  // namespace

void ParkingAutopilot::OnStart() {
  // The level's camera may reload the scene once at its start; the autopilot stays and
  // starts over in the new scene.
  world().DontDestroyOnLoad(&gameObject());
}

// The controls reference is cleared as well, so the Waiting phase looks up the new scene's
// CarInput. Clearing the measured flag keeps OnFrame from resetting again while there is no
// vehicle.
void ParkingAutopilot::Reset() {
  if (planning_.valid()) planning_.wait();  // a search for the level that went
  planning_ = {};
  phase_ = Phase::Waiting;
  failure_.clear();
  hits_ = 0;
  finishTime_ = -1;
  retries_ = replans_ = 0;
  stuckTime_ = settleTime_ = stillTime_ = holdLost_ = 0;
  measured_ = false;
  controls = nullptr;
  car_ = nullptr;
  body_ = nullptr;
  trailerBody_ = nullptr;
  manager_ = nullptr;
  path_.clear();
  segments_.clear();
  lines_.clear();
  segment_ = nearest_ = 0;
  tapper_.Reset();
  presser_ = {};
}

// Releases the buttons, the brake included, and leaves the reason for failure(). Callers return
// right after it, since a later phase change would hide the failure.
void ParkingAutopilot::Fail(const std::string& why) {
  failure_ = why;
  phase_ = Phase::Failed;
  presser_.ReleaseAll();
  Log::Warning("Autopilot: {}", why);
}

// All z values are first read in the vehicle's space, then shifted so the rear axle is 0. With
// axles at 1.4 and -1.3 and a body from -2.2 to 2.3, the wheelbase is 2.7 and the body runs from
// -0.9 to 3.6.
bool ParkingAutopilot::Measure() {
  GameObject* player = world().FindWithTag("Player");
  car_ = player ? player->GetComponent<CarController>() : nullptr;
  body_ = player ? player->GetComponent<RigidBody>() : nullptr;
  if (!car_ || !body_) {
    Fail("no vehicle tagged \"Player\" with a CarController and a RigidBody");
    return false;
  }
  GameObject* m = world().FindWithTag("Manager");
  manager_ = m ? m->GetComponent<ParkingManager>() : nullptr;
  if (!manager_) {
    Fail("no object tagged \"Manager\" with a ParkingManager");
    return false;
  }
  const Transform& root = player->transform();
  double front = 0, rear = 0;
  for (int i = 0; i < 4; ++i) {
    WheelCollider* w = car_->Wheel_Colliders[static_cast<size_t>(i)].get();
    if (!w) {
      Fail("the vehicle's CarController lacks a wheel collider");
      return false;
    }
    // Wheels 0 and 1 count as the front axle, 2 and 3 as the rear. Half of each wheel's z is
    // added, which gives the mean of the pair.
    double z = root.InverseTransformPoint(w->transform().position()).z;
    (i < 2 ? front : rear) += z / 2;
  }
  rearAxleZ_ = rear;
  double top = 0;
  autopilot::Footprint body;
  if (!LocalExtent(*player, body_.get(), root, body, top)) {
    Fail("the vehicle has no solid collider");
    return false;
  }
  model_ = autopilot::VehicleModel{};
  model_.wheelbase = std::max(0.5, front - rear);
  model_.body = {body.back - rear, body.front - rear, body.halfWidth};

  trailerBody_ = nullptr;
  if (GameObject* t = world().FindWithTag("Trailer")) {
    auto* hitch = t->GetComponent<TowHitch>();
    auto* tb = t->GetComponent<RigidBody>();
    // A trailer counts only when its hitch is coupled to this vehicle's body; another one in the
    // level stays an obstacle.
    if (hitch && tb && hitch->tractor.get() == body_.get()) {
      const Transform& tt = t->transform();
      double axle = 0;
      int n = 0;
      for (WheelCollider* w : t->GetComponentsInChildren<WheelCollider>()) {
        axle += tt.InverseTransformPoint(w->transform().position()).z;
        ++n;
      }
      // Several axles are treated as one at their mean position. Without wheels the trailer's own
      // origin stands in for it.
      if (n > 0) axle /= n;
      autopilot::Footprint tf;
      if (LocalExtent(*t, tb, tt, tf, top)) {
        trailerBody_ = tb;
        model_.trailer = true;
        // The hitch is measured from the vehicle's rear axle, so one behind the axle is negative:
        // an anchor at -2.1 with the axle at -1.3 gives -0.8.
        model_.hitch = hitch->tractorAnchor.z - rear;
        model_.trailerLength = std::max(1.0, double(hitch->anchor.z) - axle);
        model_.trailerBody = {tf.back - axle, tf.front - axle, tf.halfWidth};
      }
    }
  }
  double length = model_.body.front - model_.OverallBack();
  cruise_ = cruiseSpeed > 0 ? cruiseSpeed : (length < 7 ? 4.5 : (length < 14 ? 3.5 : 3.0));
  // Plans with 70% of the steering left at cruise speed, so the follower has some in hand for
  // corrections. With a limit of 40 degrees and 4.5 m/s (about 10 mph), that is 0.7 * (40 - 3.4),
  // or about 25.6 degrees; a 2.7 m wheelbase then gives a curvature near 0.18, a radius of about
  // 5.6 m.
  double steerDeg = std::max(5.0, 0.7 * (car_->MaxSteerInput - cruise_ * CarController::kMphPerMetrePerSecond / 3));
  model_.maxCurvature = std::tan(steerDeg * autopilot::kPi / 180) / model_.wheelbase;
  // With a trailer the planner may not reverse, which also rules out backing into the place.
  model_.reverse = !model_.trailer;
  overall_ = length;
  measured_ = true;
  return true;
}

// The pose that planning, following and parking all work with. It needs the axle offset found by
// Measure.
autopilot::Pose2 ParkingAutopilot::RearAxle() const {
  const Transform& t = car_->transform();
  Vec3 p = t.TransformPoint(Vec3{0, 0, static_cast<float>(rearAxleZ_)});
  return {p.x, p.z, YawOf(t)};
}

double ParkingAutopilot::TrailerYaw() const {
  if (RigidBody* t = trailerBody_.get()) return YawOf(t->transform());
  return RearAxle().yaw;
}

// Signed: negative when the vehicle rolls backwards. Vertical motion is left out.
double ParkingAutopilot::ForwardSpeed() const {
  RigidBody* b = body_.get();
  if (!b) return 0;
  Vec3 v = b->velocity();
  Vec3 f = car_->transform().forward();
  return v.x * f.x + v.z * f.z;
}

// Grows with speed: a 2.7 m wheelbase gives 2.43 m at rest and 4.68 m at 4.5 m/s.
double ParkingAutopilot::Lookahead() const {
  return std::clamp(0.5 * std::fabs(ForwardSpeed()) + std::max(2.0, 0.9 * model_.wheelbase), 2.0, 12.0);
}

bool ParkingAutopilot::InPlace() const {
  ParkingManager* m = manager_.get();
  return m && m->InPlace();
}

bool ParkingAutopilot::Plan() {
  std::unique_ptr<PlanJob> job = PreparePlan();
  return job && ApplyPlan(SearchPlan(*job));
}

// Runs on the main thread because it reads the scene; the job it returns holds copies, so the
// search needs no scene objects.
std::unique_ptr<ParkingAutopilot::PlanJob> ParkingAutopilot::PreparePlan() {
  GameObject* place = world().FindWithTag("ParkPlace");
  if (!place) {
    Fail("no object tagged \"ParkPlace\"");
    return nullptr;
  }
  autopilot::ObstacleScan scan;
  double top = 0;
  // The first wheel that touches something gives the ground height; with none touching, it stays
  // 0.
  for (int i = 0; i < 4; ++i) {
    WheelHit hit;
    if (WheelCollider* w = car_->Wheel_Colliders[static_cast<size_t>(i)].get(); w && w->GetGroundHit(hit)) {
      scan.groundY = hit.point.y;
      break;
    }
  }
  autopilot::Footprint unused;
  LocalExtent(car_->gameObject(), body_.get(), car_->transform(), unused, top);
  // The top is relative to the vehicle's origin, so the origin's height above the ground is added:
  // 1.4 with the origin 0.3 up gives 1.7.
  scan.roof = top + (car_->transform().position().y - scan.groundY);
  if (RigidBody* t = trailerBody_.get()) {
    double trailerTop = 0;
    LocalExtent(t->gameObject(), t, t->transform(), unused, trailerTop);
    scan.roof = std::max(scan.roof, trailerTop + (t->transform().position().y - scan.groundY));
  }
  scan.ignore = {body_.get()};
  if (trailerBody_) scan.ignore.push_back(trailerBody_.get());
  std::vector<autopilot::Outline> obstacles = autopilot::ScanObstacles(world(), scan);

  auto job = std::make_unique<PlanJob>();
  const Transform& pt = place->transform();
  job->yaw = YawOf(pt);
  const autopilot::Vec2 centre{pt.position().x, pt.position().z};
  // The place marks where the middle of the whole vehicle belongs, while the plan moves the rear
  // axle. If that middle is 1.35 m ahead of the axle, the axle's spot lies 1.35 m behind the
  // place's centre.
  const autopilot::Vec2 p = centre - autopilot::Heading(job->yaw) * model_.OverallCentre();
  job->parkedAt = p;
  parked_ = {p.x, p.z, job->yaw};
  job->start = RearAxle();
  job->trailerYaw = TrailerYaw();
  job->model = model_;
  const autopilot::Pose2 start = job->start;
  const double longestRunIn = 1.4 * overall_ + 4;
  // The grid reaches this far past both the start and the parked spot. Outside it the distance
  // reads 0, so leaving the grid counts as hitting something. A 4.5 m vehicle gets a run-in of
  // 10.3 m and a reach of 35.3 m.
  const double reach = longestRunIn + 25;
  autopilot::Vec2 lo{std::min(start.x, p.x) - reach, std::min(start.z, p.z) - reach};
  autopilot::Vec2 hi{std::max(start.x, p.x) + reach, std::max(start.z, p.z) + reach};
  // The field itself is made with the search (on the worker when it runs there): it costs
  // 10 to 55 ms for a lot.
  job->obstacles = std::move(obstacles);
  job->fieldLo = lo;
  job->fieldHi = hi;

  // Long vehicles track their plan less closely, so they keep more room.
  job->settings.margin = margin + 0.02 * overall_;
  // A long straight run-in lines the vehicle (and its trailer) up with the place; shorter
  // ones where the level leaves less room.
  for (double runIn : {longestRunIn, overall_ + 2, 0.6 * overall_ + 1.5})
    for (int entry : {1, -1})
      if (entry > 0 || model_.reverse) job->attempts.push_back({runIn, entry});
  return job;
}

void ParkingAutopilot::StartSearch(std::unique_ptr<PlanJob> job) {
  presser_.Brake(true);
  // The async policy matters: a deferred task would never report ready to the zero-length wait in
  // TakeSearch. The valid future is also the mark that a search is under way.
  planning_ = std::async(std::launch::async, [job = std::move(job)] { return SearchPlan(*job); });
}

bool ParkingAutopilot::TakeSearch() {
  // The search's result is taken up at the start of this hook, in a frame after the one that
  // started it.
  if (planning_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    presser_.Brake(true);
    return false;
  }
  presser_.Brake(false);
  // Taking the result makes the future invalid, which lets a later search start.
  return ApplyPlan(planning_.get());
}

ParkingAutopilot::PlanOutcome ParkingAutopilot::SearchPlan(PlanJob& job) {
  job.field.Build(job.obstacles, job.fieldLo, job.fieldHi, kFieldCell);
  PlanOutcome out;
  out.why = "no free straight way into the parking place";
  const autopilot::PlannerSettings& settings = job.settings;
  // Attempts run from the longest run-in to the shortest, forwards before backwards, and the first
  // with a route wins. If all fail, the last planner error is reported, or the default text if no
  // run-in was free.
  for (auto [runIn, entry] : job.attempts) {
    out.approach = runIn;
    // The staging point lies behind the spot for driving in and ahead of it for backing in. The
    // heading is the place's own in both cases.
    const autopilot::Vec2 s = job.parkedAt - autopilot::Heading(job.yaw) * (runIn * entry);
    const autopilot::Pose2 staging{s.x, s.z, job.yaw};
    bool straight = true;
    for (double t = 0; t <= runIn && straight; t += 0.3) {
      autopilot::Vec2 q = s + autopilot::Heading(job.yaw) * (t * entry);
      // The straight stretch is checked every 0.3 m with the trailer in line, at half the planning
      // margin, so a place too tight for the full margin can still be entered.
      straight = autopilot::VehicleFree(job.field, job.model, {q.x, q.z, job.yaw}, job.yaw, 0.5 * settings.margin);
    }
    if (!straight) continue;
    // Forwards only first, as a driver would; backing up where that finds no way.
    autopilot::PlanResult r;
    for (bool reverse : {false, true}) {
      if (reverse && !job.model.reverse) break;
      autopilot::VehicleModel v = job.model;
      v.reverse = reverse;
      autopilot::PlannerSettings attempt = settings;
      // The forwards-only try gets a quarter of the search budget when a try with reversing can
      // follow. A vehicle with a trailer has no second try and keeps the full budget.
      if (!reverse && job.model.reverse) attempt.maxExpansions = settings.maxExpansions / 4;
      r = autopilot::PlanPath(job.field, v, job.start, job.trailerYaw, staging, attempt);
      if (r.ok) break;
    }
    if (!r.ok) {
      out.why = r.error;
      continue;
    }
    out.ok = true;
    out.points = std::move(r.points);
    out.entry = entry;
    out.expansions = static_cast<int>(r.expansions);
    return out;
  }
  return out;
}

bool ParkingAutopilot::ApplyPlan(PlanOutcome outcome) {
  if (!outcome.approach) outcome.approach = approach_;
  approach_ = outcome.approach;
  if (!outcome.ok) {
    Fail(outcome.why);
    return false;
  }
  path_ = std::move(outcome.points);
  entry_ = outcome.entry;
  segments_.clear();
  // Splits the route wherever the travel direction changes: directions + + + - - become [0, 3)
  // forwards and [3, 5) backwards.
  for (size_t i = 0; i < path_.size(); ++i) {
    if (segments_.empty() || path_[i].direction != segments_.back().direction)
      segments_.push_back({i, i + 1, path_[i].direction});
    else
      segments_.back().end = i + 1;
  }
  segment_ = 0;
  nearest_ = 0;
  lines_ = {LineMove{0.0, entry_}};
  // Route points are taken to be 0.1 m apart; Follow relies on the same spacing to turn indexes
  // into metres.
  Log::Info("Autopilot: planned {:.1f} m in {} pieces ({} steps searched), then {:.1f} m {} into the place",
            0.1 * static_cast<double>(path_.size() - 1), segments_.size(), outcome.expansions, approach_,
            entry_ > 0 ? "forwards" : "backwards");
  return true;
}

// Steers along the arc through a target point. With a 2.7 m wheelbase and a look-ahead of 4.68 m,
// a target 4 m ahead and 0.5 m to the right gives about 8 degrees right. In reverse the target is
// mirrored and the angle negated, so a target behind and to the right also steers right.
void ParkingAutopilot::SteerToward(autopilot::Vec2 target, int direction, double lookahead) {
  autopilot::Pose2 rear = RearAxle();
  autopilot::Vec2 d = target - rear.position();
  double f = autopilot::Dot(d, autopilot::Heading(rear.yaw)), r = autopilot::Dot(d, autopilot::RightOf(rear.yaw));
  if (direction < 0) f = -f, r = -r;
  double alpha = std::atan2(r, f);
  double delta = std::atan(2 * model_.wheelbase * std::sin(alpha) / std::max(0.5, lookahead));
  if (direction < 0) delta = -delta;
  SteerBy(delta);
}

void ParkingAutopilot::SteerBy(double delta) {
  // The drive model turns the wheels by the button's share of its speed-dependent limit.
  double maxSteer = car_->MaximumSteerAngle > 0 ? car_->MaximumSteerAngle : car_->MaxSteerInput;
  presser_.Steer(tapper_.Next(delta * 180 / autopilot::kPi / std::max(1.0, double(maxSteer))));
}

void ParkingAutopilot::Speed(double wanted, int direction) {
  double v = ForwardSpeed() * direction;
  // The gear is left alone only while stopping from 0.5 m/s or more.
  if (std::fabs(ForwardSpeed()) < 0.5 || wanted > 0) presser_.Reverse(direction < 0);
  if (wanted <= 0.01) {
    presser_.Throttle(false);
    presser_.Brake(true);
    return;
  }
  double err = wanted - v;
  // Starting from the buttons' present state leaves bands in which nothing changes, which stops
  // them from flickering. For a wanted 2 m/s, the brake goes on above 2.5 and off below 2.15, and
  // the throttle goes on below 1.9 and off above 2.05. The brake also catches rolling the wrong
  // way, and it overrides the throttle.
  bool brake = presser_.brake();
  if (err < -0.5 || v < -0.15) brake = true;
  if (err > -0.15 && v > -0.05) brake = false;
  bool throttle = presser_.throttle();
  if (err > 0.1) throttle = true;
  if (err < -0.05) throttle = false;
  if (brake) throttle = false;
  presser_.Brake(brake);
  presser_.Throttle(throttle);
}

void ParkingAutopilot::StartLine(double target, int direction) { lines_.push_back({target, direction}); }

void ParkingAutopilot::Follow(double dt) {
  if (segment_ >= segments_.size()) {
    phase_ = Phase::Parking;
    return;
  }
  const Segment& sg = segments_[segment_];
  const int dir = sg.direction;
  autopilot::Pose2 rear = RearAxle();
  // The nearest point, searched forwards from the last one.
  nearest_ = std::max(nearest_, sg.begin);
  size_t best = nearest_;
  double bestD = 1e18;
  // Looks at most 80 points (8 m) ahead and never back, nor past this piece, so a route that
  // crosses itself doesn't pull the vehicle onto a distant stretch.
  for (size_t i = nearest_; i < sg.end && i < nearest_ + 80; ++i) {
    double d = (path_[i].pose.position() - rear.position()).Length();
    if (d < bestD) bestD = d, best = i;
  }
  nearest_ = best;
  const double remaining = 0.1 * static_cast<double>(sg.end - 1 - nearest_);
  const double ld = Lookahead();
  size_t j = nearest_ + static_cast<size_t>(ld / 0.1);
  autopilot::Vec2 target;
  if (j < sg.end) {
    target = path_[j].pose.position();
  } else {
    // Past the end of the piece the target continues along the last heading, which keeps it a full
    // look-ahead away instead of closing in on the vehicle.
    const autopilot::Pose2& last = path_[sg.end - 1].pose;
    target = last.position() + autopilot::Heading(last.yaw) * (dir * (0.1 * static_cast<double>(j - (sg.end - 1))));
  }
  SteerToward(target, dir, ld);

  const bool last = segment_ + 1 == segments_.size();
  // After the last piece comes the run-in, so its direction decides whether the vehicle must stop
  // first or can roll on.
  const int nextDir = last ? entry_ : segments_[segment_ + 1].direction;
  double wanted = cruise_;
  // Slow for bends: the heading change over the look-ahead stretch.
  size_t k = std::min(sg.end - 1, nearest_ + static_cast<size_t>(ld / 0.1) + 10);
  double bend = std::fabs(autopilot::WrapAngle(path_[k].pose.yaw - path_[nearest_].pose.yaw)) / std::max(1.0, ld + 1.0);
  // Limits sideways acceleration to about 1.5 m/s²: a bend of 0.15 per metre allows about 3.2 m/s.
  if (bend > 1e-3) wanted = std::min(wanted, std::sqrt(1.5 / bend));
  // Before a change of direction the speed falls as if braking at 0.6 m/s² to a point 0.3 m short
  // of the end: 2.8 m left allows about 2.0 m/s. The added 0.3 keeps the vehicle moving until the
  // end check stops it.
  if (nextDir != dir) wanted = std::min(wanted, std::sqrt(2 * 0.6 * std::max(0.0, remaining - 0.3)) + 0.3);
  if (last) wanted = std::min(wanted, std::max(1.2, 0.7 * cruise_));
  bool atEnd = remaining < 0.3;
  if (atEnd && nextDir != dir) wanted = 0;
  Speed(wanted, dir);

  if (presser_.throttle() && std::fabs(ForwardSpeed()) < 0.1)
    stuckTime_ += dt;
  else
    stuckTime_ = 0;
  if (stuckTime_ > 4) {
    stuckTime_ = 0;
    // Counts over the whole level, so the fourth time stuck fails even if the vehicle moved on in
    // between.
    if (++replans_ > 3) {
      Fail("the vehicle is stuck");
      return;
    }
    Log::Info("Autopilot: stuck; planning again");
    presser_.ReleaseAll();
    if (planInBackground) {
      // As with the first search: the vehicle holds still on its brake until the worker is done.
      if (std::unique_ptr<PlanJob> job = PreparePlan()) StartSearch(std::move(job));
      return;
    }
    // A new plan replaces the segments that sg refers to, so sg must not be used after this.
    if (!Plan()) return;
    return;
  }
  // Where the direction changes, the next piece waits until the vehicle has nearly stopped;
  // otherwise it takes over while rolling.
  if (atEnd && (nextDir == dir || std::fabs(ForwardSpeed()) < 0.15)) {
    ++segment_;
    nearest_ = segment_ < segments_.size() ? segments_[segment_].begin : nearest_;
    tapper_.Reset();
    if (segment_ >= segments_.size()) phase_ = Phase::Parking;
  }
}

void ParkingAutopilot::Park(double dt) {
  // The list is empty when Hold sends the vehicle back here, so a fresh move to the spot is made.
  if (lines_.empty()) lines_.push_back({0.0, entry_});
  // A copy, because the entry is erased further down.
  const LineMove m = lines_.front();
  autopilot::Pose2 rear = RearAxle();
  const autopilot::Vec2 axis = autopilot::Heading(parked_.yaw);
  // Signed distance along the axis past the parked spot: 10.3 m before it is -10.3, which leaves
  // 10.3 m for a forwards move to 0.
  const double u = autopilot::Dot(rear.position() - parked_.position(), axis);
  const double remaining = (m.target - u) * m.direction;
  const bool finalMove = lines_.size() == 1 && m.target == 0.0;
  if (m.direction > 0) {
    // Forwards: steer the front axle onto the axis and the heading along it, which settles
    // within a few metres whatever the wheelbase.
    const autopilot::Vec2 frontAxle = rear.position() + autopilot::Heading(rear.yaw) * model_.wheelbase;
    const double offset = autopilot::Dot(frontAxle - parked_.position(), autopilot::RightOf(parked_.yaw));
    const double headingError = autopilot::WrapAngle(parked_.yaw - rear.yaw);
    // An axle 0.3 m to the right at 1 m/s, heading true, steers about 13.5 degrees left. The added
    // 0.5 avoids dividing by zero at rest.
    const double delta = headingError + std::atan(-1.2 * offset / (std::fabs(ForwardSpeed()) + 0.5));
    SteerBy(delta);
  } else {
    // Backwards: follow a point on the axis behind the vehicle.
    const double ld = std::clamp(0.4 * std::fabs(ForwardSpeed()) + std::max(1.5, 0.6 * model_.wheelbase), 1.5, 10.0);
    SteerToward(parked_.position() + axis * (u + m.direction * ld), m.direction, ld);
  }

  const double creep = model_.body.length() > 7 ? 0.8 : 1.0;
  // Slows at 0.5 m/s² toward the target: 1.02 m left allows 1 m/s.
  double wanted = std::min(std::max(creep, 0.7 * cruise_), std::sqrt(2 * 0.5 * std::max(0.0, remaining - 0.02)));
  if (remaining < 1.5) wanted = std::min(wanted, creep);
  bool stop = remaining <= 0.03 || (finalMove && InPlace());
  Speed(stop ? 0.0 : wanted, m.direction);
  if (!stop) {
    stillTime_ = 0;
    return;
  }
  // The move ends after 0.3 s of standing still, so the checks below judge a vehicle at rest.
  stillTime_ = std::fabs(ForwardSpeed()) < 0.05 ? stillTime_ + dt : 0;
  if (stillTime_ < 0.3) return;
  stillTime_ = 0;
  lines_.erase(lines_.begin());
  tapper_.Reset();
  if (!lines_.empty()) return;
  if (InPlace()) {
    phase_ = Phase::Holding;
    return;
  }
  // Up to 12 cm along the axis is accepted here. These corrections don't count as retries.
  if (std::fabs(u) > 0.12) {
    // Stopped short or overshot: creep back onto the spot.
    lines_.push_back({0.0, u > 0 ? -1 : 1});
    return;
  }
  // Square but not in place: off to one side or askew; back out and come in again.
  if (++retries_ > maxRetries) {
    Fail("could not park after " + std::to_string(maxRetries) + " tries");
    return;
  }
  Log::Info("Autopilot: not in place; backing out for another try");
  // Backs out no farther than the run-in, the stretch SearchPlan checked. A 4.5 m body driving in
  // with a 10.3 m run-in goes to -4.7 and then forwards to 0.
  lines_.push_back({-entry_ * std::min(approach_, 0.6 * model_.body.length() + 2), -entry_});
  lines_.push_back({0.0, entry_});
}

void ParkingAutopilot::Hold() {
  presser_.Steer(0);
  presser_.Throttle(false);
  presser_.Brake(true);
  // Half a second out of place in a row is needed before parking resumes, so a brief flicker is
  // ignored.
  holdLost_ = InPlace() ? 0 : holdLost_ + world().time().deltaTime();
  if (holdLost_ > 0.5) {
    holdLost_ = 0;
    phase_ = Phase::Parking;
  }
}

void ParkingAutopilot::OnFrame() {
  const double dt = world().time().deltaTime();
  // The vehicle went with its scene (a reload on entry, a retry or the next level): start over.
  if (measured_ && !car_) Reset();
  if (ParkingManager* m = manager_.get()) hits_ = m->CollisionCount;
  if (phase_ != Phase::Waiting && !over()) {
    ParkingManager* m = manager_.get();
    // Finishing is tested before failing, so it wins if both hold. A manager that has gone counts
    // as a failed level.
    if (m && m->FinisheD) {
      phase_ = Phase::Finished;
      finishTime_ = world().time().time();
      Log::Info("Autopilot: level finished after {:.2f} s with {} hits", finishTime_, hits_);
    } else if (!m || m->LevelOver()) {
      Fail("the level was failed");
    }
  }
  switch (phase_) {
    case Phase::Waiting: {
      if (!controls) controls = world().FindComponent<CarInput>();
      CarInput* in = controls.get();
      if (!in || !in->started) return;
      // Measures once per scene: a found vehicle skips this on later frames.
      if (!car_) {
        presser_.Bind(in);
        if (!Measure()) return;
      }
      // Let the vehicle settle on its wheels after being placed.
      settleTime_ = (body_ && body_->velocity().Length() < 0.3f) ? settleTime_ + dt : 0;
      if (settleTime_ < 0.3) return;
      if (planInBackground) {
        if (!planning_.valid()) {
          std::unique_ptr<PlanJob> job = PreparePlan();
          if (!job) return;
          StartSearch(std::move(job));
        }
        // False covers both a search still running and a failed one; returning here keeps the
        // Failed phase from being overwritten.
        if (!TakeSearch()) return;
      } else if (!Plan()) {
        return;
      }
      phase_ = Phase::Driving;
      break;
    }
    case Phase::Driving:
      // A search started when the vehicle got stuck: the drive goes on with its route.
      if (planning_.valid()) {
        // The result needs no check: a failure has already changed the phase, and a new route is
        // followed from the next frame.
        TakeSearch();
        break;
      }
      Follow(dt);
      break;
    case Phase::Parking:
      Park(dt);
      break;
    case Phase::Holding:
      Hold();
      break;
    case Phase::Finished:
      presser_.Throttle(false);
      presser_.Brake(true);
      break;
    case Phase::Failed:
      break;
  }
}

}  // namespace kerb

// Frame and physics-step time, scaled and unscaled.
#pragma once

#include <cstdint>

namespace kerb {

class Time {
 public:
  static constexpr float kDefaultFixedStep = 0.02f;
  // The longest frame the simulation catches up on; longer frames are clamped.
  static constexpr float kMaximumDeltaTime = 1.0f / 3.0f;

  // Scaled seconds of the current frame (the fixed step inside physics-step hooks).
  float deltaTime() const { return inFixedStep_ ? fixedDeltaTime_ : deltaTime_; }
  float unscaledDeltaTime() const { return unscaledDeltaTime_; }
  float fixedDeltaTime() const { return fixedDeltaTime_; }
  // Scaled game time at the start of this frame (the step's time inside physics hooks).
  double time() const { return inFixedStep_ ? fixedTime_ : time_; }
  double unscaledTime() const { return unscaledTime_; }
  double fixedTime() const { return fixedTime_; }
  float timeScale() const { return timeScale_; }
  uint64_t frameCount() const { return frameCount_; }
  bool inFixedStep() const { return inFixedStep_; }
  bool inEndOfFrame() const { return inEndOfFrame_; }

  void SetTimeScale(float s) { timeScale_ = s < 0 ? 0 : s; }

  // The clock's readings that decide when physics steps and waits fall, so a replay can start
  // from the moment its recording did.
  struct Clock {
    double time = 0, fixedTime = 0, fixedAccumulator = 0;
  };
  Clock clock() const { return {time_, fixedTime_, fixedAccumulator_}; }
  void SetClock(const Clock& c) {
    time_ = c.time;
    fixedTime_ = c.fixedTime;
    fixedAccumulator_ = c.fixedAccumulator;
  }
  void SetFixedDeltaTime(float dt) { fixedDeltaTime_ = dt > 1e-4f ? dt : 1e-4f; }

 private:
  friend class World;
  float deltaTime_ = 0, unscaledDeltaTime_ = 0, fixedDeltaTime_ = kDefaultFixedStep;
  double time_ = 0, unscaledTime_ = 0, fixedTime_ = 0;
  double fixedAccumulator_ = 0;
  float timeScale_ = 1;
  uint64_t frameCount_ = 0;
  bool inFixedStep_ = false, inEndOfFrame_ = false;
};

}  // namespace kerb

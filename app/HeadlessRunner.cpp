// Headless runs: store, script, scene, fixed frame time.
#include "app/HeadlessRunner.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/base/Log.h"
#include "engine/core/RunReport.h"
#include "engine/core/ScriptedInput.h"
#include "engine/core/World.h"
#include "engine/platform/AdNetworks.h"
#include "engine/store/ProgressStore.h"

namespace kerb::app {

HeadlessRunner::HeadlessRunner(RunOptions options) : options_(std::move(options)) {}

HeadlessRunner::~HeadlessRunner() {
  world_.reset();
  script_.reset();
  store_.reset();
}

Result<void> HeadlessRunner::Start() {
  if (!(options_.frameTime > 0) || options_.frameTime > 1.0) {
    return Fail("--frame-time must be more than 0 and at most 1 second");
  }
  if (options_.seconds && (!(*options_.seconds >= 0) || !std::isfinite(*options_.seconds))) {
    return Fail("--seconds must be a number of seconds, 0 or more");
  }
  if (options_.frames && *options_.frames < 0) {
    return Fail("--frames must be 0 or more");
  }
  if (options_.frames)
    framesToRun_ = *options_.frames;
  else
    framesToRun_ = static_cast<long long>(std::llround(options_.seconds.value_or(10.0) / options_.frameTime));

  if (!options_.script.empty()) {
    script_ = std::make_unique<ScriptedInput>();
    if (Result<void> r = script_->ParseFile(options_.script); !r) return r;
  }
  std::filesystem::path dir = options_.dataDir.empty() ? DefaultDataDir() : options_.dataDir;
  store_ = options_.memoryStore ? ProgressStore::InMemory() : ProgressStore::Open(dir);
  if (store_->SavedProgressUnreadable()) {
    return Fail("the saved progress in " + store_->Path().string() +
                " could not be read (is another copy of the game running?); not starting without it");
  }
  AdNetworks::UseSettingsFile(dir / kAdSettingsFile);
  WorldOptions wo;
  wo.store = store_.get();
  wo.seed = options_.seed;
  // Headless runs make no sound unless asked to.
  if (!options_.sound) wo.audio = AudioOutput::Silent;
  world_ = std::make_unique<World>(wo);
  if (script_) world_->SetInputSource(script_.get());
  if (options_.beforeScene) options_.beforeScene(*world_);
  return world_->LoadScene(options_.scene);
}

bool HeadlessRunner::StepFrame() {
  if (framesDone_ >= framesToRun_) return false;
  // A replay's recorded frame times, else the player's wall clock, else the fixed frame time.
  float dt = options_.frameDelta ? options_.frameDelta(framesDone_) : static_cast<float>(options_.frameTime);
  if (frameClock_ && !options_.frameDelta) {
    dt = static_cast<float>(frameClock_());
    ++playedFrames_;
  }
  world_->Step(dt);
  // A held frame (a watched replay on pause) is none of the run's: its length and recorded frame
  // times go on after it.
  if (!world_->simulationHeld()) {
    ++framesDone_;
    secondsDone_ += dt;
  }
  // Under a frame clock a length in seconds is game time, not a count of fixed frames.
  if (frameClock_ && options_.seconds && !options_.frames && secondsDone_ + 1e-9 >= *options_.seconds)
    framesToRun_ = framesDone_;
  if ((frameHook_ && !frameHook_()) || world_->quitRequested()) {
    framesToRun_ = framesDone_;
    return false;
  }
  return framesDone_ < framesToRun_;
}

void HeadlessRunner::RunToEnd() {
  while (StepFrame()) {
  }
}

Json HeadlessRunner::Report() const { return BuildRunReport(*world_); }

bool HeadlessRunner::StartOrSay() {
  Result<void> started = Start();
  if (started) return true;
  std::fprintf(stderr, "kerbside: %s\n", started.error().c_str());
  return false;
}

}  // namespace kerb::app

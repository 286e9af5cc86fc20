// Steps a scene without a window at a fixed frame time, as `kerbside run` does; other modes
// (the demo) reuse it.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/Result.h"
#include "engine/core/Reflection.h"

namespace kerb {
class World;
class ProgressStore;
class ScriptedInput;
}  // namespace kerb

namespace kerb::app {

struct RunOptions {
  std::string scene;
  std::optional<double> seconds;
  std::optional<long long> frames;
  double frameTime = 1.0 / 60.0;
  std::string script;
  std::filesystem::path dataDir;
  uint64_t seed = 1;
  // Sound through the machine's device when one opens (windowed play); silent otherwise.
  bool sound = false;
  // A replay: each frame's delta by frame index (instead of frameTime), a store of its own in
  // memory (the data folder's is never opened) and a set-up of the world before the scene loads.
  std::function<float(long long frame)> frameDelta;
  bool memoryStore = false;
  std::function<void(World&)> beforeScene;
};

class HeadlessRunner {
 public:
  explicit HeadlessRunner(RunOptions options);
  ~HeadlessRunner();

  // Opens the store, reads the script and loads the scene.
  Result<void> Start();
  // Start for a command: a failure is said on stderr as "kerbside: <message>".
  bool StartOrSay();
  // Steps one frame; false once the run's length is reached.
  bool StepFrame();
  // Runs to the end.
  void RunToEnd();
  // Called after each stepped frame (the window draws there); returning false ends the run.
  void SetFrameHook(std::function<bool()> hook) { frameHook_ = std::move(hook); }
  // Played frames: each frame's delta comes from `clock` (the wall time since the last frame)
  // instead of the fixed frame time, and the run's seconds count game time. Null goes back to
  // the fixed frame time.
  void SetFrameClock(std::function<double()> clock) { frameClock_ = std::move(clock); }
  // Frames stepped under a frame clock. Their deltas are the world clock's: the level's replay
  // records them from there, for as long as the level runs; nothing is kept here per frame (a
  // session in the menus would grow it for hours).
  long long playedFrames() const { return playedFrames_; }
  Json Report() const;

  World& world() { return *world_; }
  ProgressStore& store() { return *store_; }
  const RunOptions& options() const { return options_; }

 private:
  RunOptions options_;
  std::unique_ptr<ProgressStore> store_;
  std::unique_ptr<ScriptedInput> script_;
  std::unique_ptr<World> world_;
  long long framesToRun_ = 0;
  long long framesDone_ = 0;
  std::function<bool()> frameHook_;
  std::function<double()> frameClock_;
  long long playedFrames_ = 0;
  double secondsDone_ = 0;
};

}  // namespace kerb::app

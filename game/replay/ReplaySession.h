// The world's replay service: records the level being driven and saves its best runs, or plays
// a recorded run back through the same driver controls. It lives as long as the world, so the
// level's reload on entry stays part of one run.
#pragma once

#include <memory>
#include <string>

#include "engine/core/Core.h"
#include "engine/core/World.h"
#include "game/replay/ReplayFile.h"

namespace kerb {

class CarInput;
class ParkingManager;

// How the level being run ended, as the replay service saw it.
struct ReplayOutcome {
  bool over = false;      // finished or failed
  bool finished = false;
  int hits = 0;
  double seconds = 0;     // game time from the run's start to the finish (or to now)
  float timeLeft = 0;
  Vec3 position;
  Quat rotation;
};

class ReplaySession : public WorldModule {
 public:
  // The setting that shows the best run as a ghost beside the player (3 = on; absent = off).
  static constexpr const char* kGhostKey = "Ghost";

  explicit ReplaySession(World& world) : world_(world) {}

  // Plays `run` back from the next level scene on, instead of recording. The caller gives the
  // world a store of its own first (a replay never writes the player's progress); this seeds
  // it with the run's start values and the random numbers with the run's state.
  void StartPlayback(const ReplayRun& run);
  bool playing() const { return playing_; }
  // Watching in the game: loads the run's level at the end of this frame on a scratch store
  // seeded from the run, steps the recorded frame times, and gives the player's store back when
  // the level is left. Fails with the reason if the file is refused (it is left as it is).
  Result<void> Watch(const std::filesystem::path& file);
  // "Show me": restarts the running level with the self-parking demo at the wheel, on a scratch
  // copy of the store (no coins, nothing written); any driving key hands the car back. The
  // player's store comes back when the level is left or retried.
  void ShowMe();
  bool showingDemo() const { return demo_; }
  // Frames of the run being played (or recorded so far).
  size_t frames() const { return playing_ ? play_.deltas.size() : rec_.deltas.size(); }
  float Delta(long long frame) const;
  // The run being recorded (tests and tools).
  const ReplayRun& recording() const { return rec_; }
  // A run left standing (the pause screen on for hours) would grow its recording every frame:
  // past this many frames (a file's limit unless a test sets fewer) it is no longer recorded,
  // and it is not saved, as no file could hold it.
  void SetRecordingLimit(size_t frames) { recordingLimit_ = frames; }
  bool recordingFull() const { return recordingFull_; }
  const ReplayOutcome& outcome() const { return outcome_; }
  // Where the last saved best run went ("" if none was saved since the world started).
  const std::string& lastSaved() const { return lastSaved_; }
  // Whether the playback has had all its frames.
  bool playbackDone() const;

  void BeginFrame() override;
  void SceneLoaded() override;

  // Called by the level's ReplayRecorder each frame and after every frame's Move.
  void WatchLevel();
  void LateFrame();

 private:
  void StartRecording();
  void StopWatching();
  void AddGhost();
  void Bind();
  void Apply(const ReplayOp& op);
  // The pause screen stops the clock: the time scale of each frame is part of the run.
  void RecordTimeScale();
  void ApplyTimeScales(long long upToFrame);
  // The viewer's pause screen while a run is watched: the playback holds (no recorded frame
  // passes, nothing simulates) until "Resume", so the run still ends as recorded.
  void ViewerPaused(bool paused);
  void Finish(bool finished);
  void SaveIfBetter();
  long long FrameIndex() const { return static_cast<long long>(world_.time().frameCount() - startFrame_); }

  World& world_;
  bool active_ = false;   // a level with a recorder is running
  bool playing_ = false;
  bool playStarted_ = false;
  bool demo_ = false;
  bool demoStarted_ = false;
  ReplayRun rec_;
  size_t recordingLimit_ = ReplayRun::kMaxFrames;
  bool recordingFull_ = false;
  ReplayRun play_;
  size_t nextOp_ = 0;
  size_t nextScale_ = 0;  // playback: the next op to look at for a time scale
  float scale_ = 1;       // recording: the time scale of the last recorded frame
  float playScale_ = 1;   // playback: the time scale the recording runs at now
  bool viewerPaused_ = false;
  uint64_t startFrame_ = 0;
  double startTime_ = 0;
  ReplayOutcome outcome_;
  Ref<CarInput> input_;
  Ref<ParkingManager> manager_;  // the level's, kept between frames (a search casts every component)
  std::string lastSaved_;
  std::unique_ptr<ProgressStore> scratch_;
  std::string scratchScene_;
  Ref<GameObject> driver_;  // the demonstration's autopilot  // the store of a run watched in the game
};

}  // namespace kerb

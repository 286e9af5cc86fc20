// A recorded run: what it started from, the driver controls' operations frame by frame, every
// frame's delta and how it ended; read and written as the small JSON file of docs/replays.md.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "engine/base/Result.h"
#include "engine/core/Reflection.h"
#include "engine/store/ProgressStore.h"

namespace kerb {

class World;

// Not a control: the game's time scale from this frame on (the pause screen sets 0, leaving it 1).
inline constexpr const char* kTimeScaleOp = "TimeScale";
inline constexpr float kMaxTimeScale = 100;

struct ReplayOp {
  int64_t frame = 0;
  std::string op;    // a CarInput operation name, "SteerValue" or "TimeScale"
  float arg = 0;     // press flag 1/0, left 1/0, or the steering value
  bool late = false; // called after that frame's Move
};

// Where the vehicle was at a moment of the run (game seconds from its start); the ghost follows these.
struct ReplayPose {
  double t = 0;
  Vec3 position;
  Quat rotation;
};

struct ReplayRun {
  static constexpr int kFormat = 1;
  // The longest run a file may hold (four hours at 60 frames a second): longer ones are refused.
  static constexpr size_t kMaxFrames = 3600 * 240;
  std::string scene;         // the level scene
  std::string sceneHash;     // fingerprint of the scene file it was recorded on
  std::string vehicleType;   // "car", "bus", "truck"
  int layout = 0;            // the level index
  int layouts = 0;           // layouts of the scene when recorded
  std::string vehicle;       // vehicle template name
  std::string vehicleHash;   // fingerprint of its template file
  int paint = 0;
  int rims = 0;
  uint64_t seed[2] = {0, 0}; // random state at the start
  double clock[3] = {0, 0, 0}; // game time, physics time and the physics step's remainder at the start
  std::map<std::string, StoreValue> store;  // the progress values the level started from
  std::vector<float> deltas;                // unscaled delta of every frame
  std::vector<ReplayOp> ops;
  std::vector<ReplayPose> poses;  // about ten a second
  bool finished = false;
  int hits = 0;
  double seconds = 0;        // game time from the start to the finish
  float timeLeft = 0;        // seconds left on the level's clock at the finish
  Vec3 position;             // the vehicle at the finish
  Quat rotation;

  Json ToJson() const;
  // Reads a replay file's JSON; an error names what is wrong.
  static Result<ReplayRun> FromJson(const Json& j);
  // A file that is missing, damaged or truncated is refused with its reason (and left alone).
  static Result<ReplayRun> Load(const std::filesystem::path& file);
  // Written to a temporary file beside it and renamed, so a crash never leaves half a replay.
  Result<void> Save(const std::filesystem::path& file) const;

  // Whether this run is better than `other`: fewer hits, then more time left.
  bool BetterThan(const ReplayRun& other) const;
  // Whether this build can play the run back; the failure says what differs.
  Result<void> CheckPlayable(World& world) const;
  // The vehicle's pose at `t` seconds into the run, between the recorded ones.
  ReplayPose PoseAt(double t) const;
};

// Fingerprint of a content file (FNV-1a of its bytes, hex); "" if it cannot be read.
std::string ContentHash(const std::filesystem::path& file);
// The replays folder of a data folder and the file of one type's layout in it.
std::filesystem::path ReplayDir(const std::filesystem::path& dataDir);
std::filesystem::path ReplayPath(const std::filesystem::path& dataDir, const std::string& vehicleType, int layout);

}  // namespace kerb

// Recording and playback of level runs; the best finished run of each layout is saved.
#include "game/replay/ReplaySession.h"

#include <algorithm>
#include <system_error>

#include "engine/base/Log.h"
#include "engine/store/ProgressStore.h"
#include "game/autopilot/DemoHandover.h"
#include "game/autopilot/ParkingAutopilot.h"
#include "game/parking/LevelLoader.h"
#include "game/parking/PauseMen.h"
#include "game/parking/ParkingManager.h"
#include "game/replay/ReplayGhost.h"
#include "game/replay/ReplayRecorder.h"
#include "game/state/Keys.h"
#include "game/vehicle/CarInput.h"

namespace kerb {

namespace {

// The level's reload on entry comes in its first frames; a load later than this is a new run
// (a retry).
constexpr double kEntryReloadSeconds = 0.3;
// The ghost's poses: ten a second, drawn in between.
constexpr double kPoseSeconds = 0.1;

const char* TypeWord(VehicleType t) {
  switch (t) {
    case VehicleType::Bus: return "bus";
    case VehicleType::Truck: return "truck";
    default: return "car";
  }
}

}  // namespace

void ReplaySession::StartPlayback(const ReplayRun& run) {
  play_ = run;
  playing_ = true;
  playStarted_ = false;
  nextOp_ = 0;
  outcome_ = {};
  ProgressStore& store = world_.store();
  std::vector<StoreWrite> writes;
  for (const auto& [k, v] : run.store) writes.push_back({k, v});
  // Wheel and tilt steering were recorded as steering values; the buttons scheme replays them.
  writes.push_back({Keys::kControll, int32_t{0}});
  store.SetMany(writes);
  world_.random().SetState(run.seed[0], run.seed[1]);
}

float ReplaySession::Delta(long long frame) const {
  const std::vector<float>& d = playing_ ? play_.deltas : rec_.deltas;
  if (d.empty()) return 1.0f / 60.0f;
  if (frame < 0) frame = 0;
  // Past the run's end the last frame time goes on (the finish screen stays on show).
  return d[static_cast<size_t>(std::min<long long>(frame, static_cast<long long>(d.size()) - 1))];
}

bool ReplaySession::playbackDone() const {
  return playing_ && playStarted_ && FrameIndex() >= static_cast<long long>(play_.deltas.size());
}

Result<void> ReplaySession::Watch(const std::filesystem::path& file) {
  Result<ReplayRun> loaded = ReplayRun::Load(file);
  if (!loaded) return loaded.failure();
  ReplayRun& run = loaded.value();
  if (Result<void> playable = run.CheckPlayable(world_); !playable)
    return Fail(file.string() + ": " + playable.error(), file.string());
  scratch_ = ProgressStore::InMemory();
  world_.UseStore(scratch_.get());
  StartPlayback(run);
  world_.SetFrameTimeOverride([this](float dt) { return playStarted_ ? Delta(FrameIndex()) : dt; });
  Result<void> r = world_.LoadScene(run.scene);
  if (!r.ok()) {
    StopWatching();
    return r;
  }
  return Ok();
}

void ReplaySession::ShowMe() {
  if (!world_.FindComponent<ReplayRecorder>(true)) return;
  auto copy = ProgressStore::InMemory();
  std::vector<StoreWrite> writes;
  for (const auto& [k, v] : world_.store().All()) writes.push_back({k, v});
  copy->SetMany(writes);
  StopWatching();
  scratch_ = std::move(copy);
  world_.UseStore(scratch_.get());
  demo_ = true;
  demoStarted_ = false;
  active_ = false;
  world_.time().SetTimeScale(1);
  world_.ReloadActiveScene();
}

void ReplaySession::StopWatching() {
  // Leaving or retrying from the pause screen: the level's buttons set the clock themselves.
  if (viewerPaused_) world_.HoldSimulation(false);
  viewerPaused_ = false;
  playing_ = false;
  playStarted_ = false;
  demo_ = false;
  demoStarted_ = false;
  if (GameObject* d = driver_.get()) world_.Destroy(d);
  driver_ = nullptr;
  if (scratch_) {
    world_.SetFrameTimeOverride(nullptr);
    world_.UseStore(nullptr);
    scratch_.reset();
  }
}

void ReplaySession::SceneLoaded() {
  // A run watched in the game is over once its level is left (or loaded again by a retry).
  if (scratch_ && (playStarted_ || demoStarted_) &&
      (world_.ActiveSceneName() != scratchScene_ || world_.time().time() - startTime_ >= kEntryReloadSeconds)) {
    StopWatching();
    active_ = false;
  }
  if (demo_) {
    // The demonstration is not a run of the player's: nothing is recorded.
    active_ = false;
    if (demoStarted_) return;
    demoStarted_ = true;
    scratchScene_ = world_.ActiveSceneName();
    startTime_ = world_.time().time();
    // The autopilot keeps itself across the level's reloads; it goes when the demonstration ends.
    GameObject* driver = world_.CreateObject("ShowMeDriver");
    auto* pilot = driver->AddComponent<ParkingAutopilot>();
    driver->AddComponent<DemoHandover>()->pilot = pilot;
    driver_ = driver;
    return;
  }
  if (!world_.FindComponent<ReplayRecorder>(true)) {
    active_ = false;
    input_ = nullptr;
    return;
  }
  if (playing_) {
    if (!playStarted_) {
      playStarted_ = true;
      scratchScene_ = world_.ActiveSceneName();
      world_.time().SetClock({play_.clock[0], play_.clock[1], play_.clock[2]});
      startFrame_ = world_.time().frameCount();
      startTime_ = world_.time().time();
      world_.time().SetTimeScale(1);
      playScale_ = 1;
      nextScale_ = 0;
      ApplyTimeScales(0);
    }
  } else {
    const bool entryReload = active_ && !outcome_.over && rec_.scene == world_.ActiveSceneName() &&
                             world_.time().time() - startTime_ < kEntryReloadSeconds;
    if (!entryReload) StartRecording();
  }
  active_ = true;
  Bind();
  if (!playing_ && Keys::IsYes(world_.store().GetInt(kGhostKey))) AddGhost();
}

void ReplaySession::AddGhost() {
  const std::filesystem::path& storeFile = world_.store().Path();
  ParkingManager* m = world_.FindComponent<ParkingManager>(true);
  if (storeFile.empty() || !m) return;
  const int layout = world_.store().GetInt(Keys::LevelIdKey(m->vType));
  const std::filesystem::path file = ReplayPath(storeFile.parent_path(), TypeWord(m->vType), layout);
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return;
  Result<ReplayRun> best = ReplayRun::Load(file);
  if (!best) {
    Log::Warning("Replay: no ghost: {}", best.error());
    return;
  }
  auto* ghost = world_.CreateObject("Ghost")->AddComponent<ReplayGhost>();
  ghost->SetRun(std::move(best).value(), startTime_);
}

void ReplaySession::StartRecording() {
  rec_ = {};
  recordingFull_ = false;
  outcome_ = {};
  rec_.scene = world_.ActiveSceneName();
  rec_.sceneHash = ContentHash(world_.contentDir() / "scenes" / (rec_.scene + ".json"));
  rec_.store = world_.store().All();
  rec_.seed[0] = world_.random().State(0);
  rec_.seed[1] = world_.random().State(1);
  const Time::Clock c = world_.time().clock();
  rec_.clock[0] = c.time;
  rec_.clock[1] = c.fixedTime;
  rec_.clock[2] = c.fixedAccumulator;
  startFrame_ = world_.time().frameCount();
  startTime_ = world_.time().time();
  scale_ = 1;
}

void ReplaySession::Bind() {
  input_ = world_.FindComponent<CarInput>(true);
  CarInput* in = input_.get();
  if (!in) return;
  if (playing_) {
    // The recording drives; the keyboard and pad must not add presses of their own.
    in->deviceControls = false;
    if (PauseMen* pause = world_.FindComponent<PauseMen>(true))
      pause->pauseListener = [this](bool paused) { ViewerPaused(paused); };
    return;
  }
  in->operationListener = [this](std::string_view op, float arg, bool late) {
    if (!active_ || playing_ || outcome_.over || recordingFull_) return;
    rec_.ops.push_back({FrameIndex(), std::string(op), arg, late});
  };
}

void ReplaySession::BeginFrame() {
  if (world_.simulationHeld()) {
    // A held frame is none of the run's: the playback's frame index stays where it is.
    if (playing_ && playStarted_) ++startFrame_;
    return;
  }
  if (!active_) return;
  if (!playing_) {
    if (!outcome_.over && !recordingFull_) {
      if (rec_.deltas.size() >= recordingLimit_) {
        recordingFull_ = true;
        Log::Warning("Replay: the run has gone on for {} frames; it is no longer recorded", rec_.deltas.size());
        return;
      }
      rec_.deltas.push_back(world_.time().unscaledDeltaTime());
      RecordTimeScale();
    }
    return;
  }
  const long long frame = FrameIndex();
  while (nextOp_ < play_.ops.size() && play_.ops[nextOp_].frame <= frame && !play_.ops[nextOp_].late)
    Apply(play_.ops[nextOp_++]);
}

void ReplaySession::LateFrame() {
  if (!active_ || !playing_) return;
  const long long frame = FrameIndex();
  while (nextOp_ < play_.ops.size() && play_.ops[nextOp_].frame <= frame) Apply(play_.ops[nextOp_++]);
  // The next frame's clock is computed before anything of it runs: its time scale is set now.
  ApplyTimeScales(frame + 1);
}

void ReplaySession::RecordTimeScale() {
  // The scale this frame's clock ran at (the pause screen may have changed the setting since).
  const Time& t = world_.time();
  const float clamped = std::min(t.unscaledDeltaTime(), Time::kMaximumDeltaTime);
  if (!(clamped > 0) || t.deltaTime() == clamped * scale_) return;
  scale_ = t.deltaTime() / clamped;
  rec_.ops.push_back({FrameIndex(), kTimeScaleOp, scale_, false});
}

void ReplaySession::ApplyTimeScales(long long upToFrame) {
  for (; nextScale_ < play_.ops.size() && play_.ops[nextScale_].frame <= upToFrame; ++nextScale_)
    if (play_.ops[nextScale_].op == kTimeScaleOp) {
      playScale_ = play_.ops[nextScale_].arg;
      // The viewer's pause keeps the clock stopped; "Resume" sets the recording's scale.
      if (!viewerPaused_) world_.time().SetTimeScale(playScale_);
    }
}

void ReplaySession::ViewerPaused(bool paused) {
  if (paused && !(playing_ && playStarted_)) return;
  if (paused == viewerPaused_) return;
  viewerPaused_ = paused;
  // Held from the next frame on: the frame of the press runs to its end as recorded.
  world_.HoldSimulation(paused);
  world_.time().SetTimeScale(paused ? 0 : playScale_);
}

void ReplaySession::Apply(const ReplayOp& o) {
  CarInput* in = input_.get();
  if (!in) return;
  const bool flag = o.arg != 0;
  if (o.op == "Throttle") in->Throttle();
  else if (o.op == "ThrottleRalease") in->ThrottleRalease();
  else if (o.op == "Brake") in->Brake(flag);
  else if (o.op == "HandBrake") in->HandBrake(flag);
  else if (o.op == "ToggleReverse") in->ToggleReverse();
  else if (o.op == "ToggleHelper") in->ToggleHelper();
  else if (o.op == "Steer") in->Steer(flag);
  else if (o.op == "SteerRelease") in->SteerRelease();
  else if (o.op == "ResetAxes") in->ResetAxes();
  else if (o.op == "SteerValue") in->SteerValue(o.arg);
}

void ReplaySession::WatchLevel() {
  if (!active_ || outcome_.over) return;
  ParkingManager* m = manager_.get();
  if (!m || m->gameObject().destroying() || !m->gameObject().activeInHierarchy()) {
    m = world_.FindComponent<ParkingManager>();
    manager_ = m;
  }
  outcome_.seconds = world_.time().time() - startTime_;
  if (m) outcome_.hits = m->CollisionCount;
  if (!playing_ && !recordingFull_ && (rec_.poses.empty() || outcome_.seconds - rec_.poses.back().t >= kPoseSeconds)) {
    if (GameObject* player = world_.FindWithTag("Player")) {
      Transform* root = player->transform().root();
      rec_.poses.push_back({outcome_.seconds, root->position(), root->rotation()});
    }
  }
  if (m && m->FinisheD) {
    outcome_.timeLeft = m->minutes * 60 + m->seconds;
    Finish(true);
  } else if (!m || m->LevelOver()) {
    Finish(false);
  }
}

void ReplaySession::Finish(bool finished) {
  outcome_.over = true;
  outcome_.finished = finished;
  if (GameObject* player = world_.FindWithTag("Player")) {
    Transform* root = player->transform().root();
    outcome_.position = root->position();
    outcome_.rotation = root->rotation();
  }
  if (playing_ || !finished || recordingFull_) return;
  rec_.finished = true;
  rec_.hits = outcome_.hits;
  rec_.seconds = outcome_.seconds;
  rec_.timeLeft = outcome_.timeLeft;
  rec_.position = outcome_.position;
  rec_.rotation = outcome_.rotation;
  SaveIfBetter();
}

void ReplaySession::SaveIfBetter() {
  const std::filesystem::path& storeFile = world_.store().Path();
  if (storeFile.empty()) return;  // a store in memory: a test or a replay, nothing to keep
  ParkingManager* m = world_.FindComponent<ParkingManager>();
  LevelLoader* loader = world_.FindComponent<LevelLoader>(true);
  GameObject* player = world_.FindWithTag("Player");
  if (!m || !loader || !player) return;
  const VehicleType type = m->vType;
  rec_.vehicleType = TypeWord(type);
  rec_.layout = loader->activeLevel();
  rec_.layouts = loader->levelCount();
  rec_.vehicle = player->transform().root()->gameObject().name();
  rec_.vehicleHash = ContentHash(world_.contentDir() / "templates" / (rec_.vehicle + ".json"));
  const ProgressStore& store = world_.store();
  const int id = store.GetInt(Keys::IdKey(type));
  rec_.paint = store.GetInt(Keys::ColorKey(type, id));
  rec_.rims = type == VehicleType::Car ? store.GetInt(Keys::RingIdKey(id)) : 0;

  const std::filesystem::path file = ReplayPath(storeFile.parent_path(), rec_.vehicleType, rec_.layout);
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) {
    Result<ReplayRun> best = ReplayRun::Load(file);
    const bool read = best.ok();
    Result<void> playable = read ? best->CheckPlayable(world_) : Result<void>(best.failure());
    const std::string& why = playable.error();
    if (playable) {
      if (!rec_.BetterThan(best.value())) return;
    } else {
      // A best run this build cannot play (damaged, or made by another build) is kept aside, not
      // overwritten: the player may want to look at it.
      std::filesystem::path aside = file;
      aside += read ? ".unplayable" : ".damaged";
      std::filesystem::rename(file, aside, ec);
      Log::Warning("Replay: {}; kept as {}", why, aside.filename().string());
    }
  }
  if (Result<void> saved = rec_.Save(file); !saved) {
    Log::Warning("Replay: the best run was not saved: {}", saved.error());
    return;
  }
  lastSaved_ = file.string();
  // Named inside the data folder, so the same run gives the same report wherever it is kept.
  Log::Info("Replay: best run of {} level {} saved to replays/{}", rec_.vehicleType, rec_.layout, file.filename().string());
}

KERB_REGISTER_MODULE(ReplaySession, ModuleRank::kReplay)

}  // namespace kerb

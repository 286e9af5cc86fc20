// Recorded runs on the shipped levels: a replay of a recorded run ends as the run did (hits,
// time, final pose) whatever the frame times were; only a better finish replaces a layout's best
// run; a damaged best run is kept aside; a replay writes nothing and saves nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>

#include "engine/audio/AudioSystem.h"
#include "engine/base/Json.h"
#include "engine/core/Core.h"
#include "engine/store/ProgressStore.h"
#include "game/autopilot/ParkingAutopilot.h"
#include "game/replay/ReplayFile.h"
#include "game/replay/ReplaySession.h"
#include "game/state/FirstRun.h"
#include "game/state/Keys.h"
#include "game/vehicle/CarInput.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

namespace kerb {
namespace {

using test::ReadText;

// Frame times of a player's window: they wander between 40 and 90 frames a second.
float WanderingDelta(int frame) { return 1.0f / static_cast<float>(40 + (frame * 37) % 51); }
float SteadyDelta(int) { return 1.0f / 60.0f; }

struct Recorded {
  ReplayOutcome outcome;
  std::string saved;
  size_t frames = 0;      // recorded
  size_t poses = 0;
  size_t ops = 0;
  bool full = false;
};

class ReplaySessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AudioSystem::SetDefaultOutput(AudioOutput::Silent);
  }

  // The autopilot drives the level on a store in `dir`, as the demo does.
  // `limit`: the recording's limit in frames (0: the file's).
  Recorded Drive(const char* scene, VehicleType type, float (*delta)(int), size_t limit = 0) {
    Recorded out;
    std::unique_ptr<ProgressStore> store = ProgressStore::Open(dir);
    WriteFirstRunDefaults(*store, kDefaultStartingScore);
    store->SetInt(Keys::For(type)->levelId, 0);
    WorldOptions o;
    o.store = store.get();
    World world(o);
    if (limit) world.Module<ReplaySession>().SetRecordingLimit(limit);
    EXPECT_TRUE(world.LoadScene(scene).ok());
    Ref<ParkingAutopilot> pilot = world.CreateObject("Autopilot")->AddComponent<ParkingAutopilot>();
    for (int f = 0; f < 200 * 60 && pilot && !pilot->over(); ++f) world.Step(delta(f));
    ReplaySession& session = world.Module<ReplaySession>();
    out.outcome = session.outcome();
    out.saved = session.lastSaved();
    out.frames = session.frames();
    out.poses = session.recording().poses.size();
    out.ops = session.recording().ops.size();
    out.full = session.recordingFull();
    return out;
  }

  // Plays a file back in a fresh world on a store in memory, as `kerbside replay` does.
  ReplayOutcome Play(const ReplayRun& run, std::map<std::string, StoreValue>* storeAfter = nullptr) {
    std::unique_ptr<ProgressStore> store = ProgressStore::InMemory();
    WorldOptions o;
    o.store = store.get();
    World world(o);
    ReplaySession& session = world.Module<ReplaySession>();
    session.StartPlayback(run);
    EXPECT_TRUE(world.LoadScene(run.scene).ok());
    for (size_t f = 0; f < run.deltas.size(); ++f) world.Step(session.Delta(static_cast<long long>(f)));
    EXPECT_TRUE(session.playbackDone());
    EXPECT_EQ(session.lastSaved(), "");
    if (storeAfter) *storeAfter = store->All();
    return session.outcome();
  }

  test::TempDir temp{"replay"};
  const std::filesystem::path& dir = temp.path();
};

TEST_F(ReplaySessionTest, AReplayEndsAsTheRecordedRunDid) {
  struct Case {
    const char* scene;
    VehicleType type;
    const char* file;
    float (*delta)(int);
  };
  const Case cases[] = {
      {"MainLevel", VehicleType::Car, "car-level0.json", WanderingDelta},
      {"BusLevel", VehicleType::Bus, "bus-level0.json", SteadyDelta},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    std::filesystem::remove_all(dir);
    Recorded rec = Drive(c.scene, c.type, c.delta);
    EXPECT_TRUE(rec.outcome.finished);
    EXPECT_EQ(rec.saved, (dir / "replays" / c.file).string());
    Result<ReplayRun> loaded = ReplayRun::Load(rec.saved);
    EXPECT_TRUE(loaded.ok()) << loaded.error();
    if (!loaded) continue;
    const ReplayRun& run = loaded.value();
    EXPECT_GT(run.ops.size(), 10u);
    EXPECT_EQ(run.hits, rec.outcome.hits);
    const std::string storeBefore = ReadText(dir / "progress.db");

    std::map<std::string, StoreValue> replayStore;
    ReplayOutcome played = Play(run, &replayStore);
    EXPECT_TRUE(played.finished);
    // The finish paid into the replay's own store; the player's file is as it was, and the
    // replays folder holds only the recorded run.
    EXPECT_GT(std::get<int32_t>(replayStore.at(Keys::kCoins)), std::get<int32_t>(run.store.at(Keys::kCoins)));
    EXPECT_EQ(played.hits, rec.outcome.hits);
    EXPECT_EQ(played.seconds, rec.outcome.seconds);
    EXPECT_EQ(played.position.x, rec.outcome.position.x);
    EXPECT_EQ(played.position.y, rec.outcome.position.y);
    EXPECT_EQ(played.position.z, rec.outcome.position.z);
    EXPECT_EQ(played.rotation.y, rec.outcome.rotation.y);
    EXPECT_EQ(ReadText(dir / "progress.db"), storeBefore);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "replays"), std::filesystem::directory_iterator()), 1);
  }
}

// A run longer than the limit stops growing its recording there and is not saved (no file could
// hold it); the same run under the file's limit is recorded to its finish and saved.
TEST_F(ReplaySessionTest, ARunPastTheRecordingLimitStopsGrowingAndIsNotSaved) {
  Recorded whole = Drive("BusLevel", VehicleType::Bus, SteadyDelta);
  ASSERT_TRUE(whole.outcome.finished);
  ASSERT_NE(whole.saved, "");
  EXPECT_FALSE(whole.full);
  const size_t limit = whole.frames / 3;
  ASSERT_GT(limit, 60u);
  std::filesystem::remove_all(dir);  // the second drive starts from the same progress

  Recorded cut = Drive("BusLevel", VehicleType::Bus, SteadyDelta, limit);
  EXPECT_TRUE(cut.outcome.finished);  // the level still ends as it did
  EXPECT_NEAR(cut.outcome.seconds, whole.outcome.seconds, 1e-6);
  EXPECT_TRUE(cut.full);
  EXPECT_EQ(cut.frames, limit);
  EXPECT_LT(cut.poses, whole.poses / 2);
  EXPECT_LE(cut.ops, whole.ops);
  EXPECT_EQ(cut.saved, "");
  EXPECT_FALSE(std::filesystem::exists(whole.saved));
}

TEST_F(ReplaySessionTest, ADifferentStartOrInputIsNotTheSameRun) {
  // The check above could pass on a replay that ignores its file; this one cannot: without the
  // recorded presses the car never reaches the place.
  Recorded rec = Drive("MainLevel", VehicleType::Car, SteadyDelta);
  ASSERT_TRUE(rec.outcome.finished);
  Result<ReplayRun> loaded = ReplayRun::Load(rec.saved);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  ReplayRun run = std::move(loaded).value();
  run.ops.resize(run.ops.size() / 2);
  ReplayOutcome played = Play(run);
  EXPECT_FALSE(played.finished);
  EXPECT_NE(played.position.z, rec.outcome.position.z);
}

TEST(ReplayRunTest, BetterMeansFinishedThenFewerHitsThenMoreTimeLeft) {
  struct Case {
    bool finished;
    int hits;
    float timeLeft;
    bool better;  // than a finish with 1 hit and 30 s left
  };
  const Case cases[] = {
      {true, 0, 10, true}, {true, 1, 31, true}, {true, 1, 30, false},
      {true, 1, 29, false}, {true, 2, 59, false}, {false, 0, 59, false},
  };
  ReplayRun stored;
  stored.finished = true;
  stored.hits = 1;
  stored.timeLeft = 30;
  for (const Case& c : cases) {
    ReplayRun run;
    run.finished = c.finished;
    run.hits = c.hits;
    run.timeLeft = c.timeLeft;
    EXPECT_EQ(run.BetterThan(stored), c.better) << c.hits << " hits, " << c.timeLeft << " s left";
  }
}

TEST_F(ReplaySessionTest, OnlyABetterFinishReplacesTheBestRun) {
  struct Case {
    const char* name;
    int storedHits;
    float storedTimeLeft;
    bool replaced;
  };
  // The autopilot parks car level 0 with no hit and 59 s left on the level's clock.
  const Case cases[] = {
      {"more hits stored", 2, 59, true},
      {"same result stored", 0, 59, false},
  };
  Recorded first = Drive("MainLevel", VehicleType::Car, SteadyDelta);
  ASSERT_FALSE(first.saved.empty());
  Result<ReplayRun> loaded = ReplayRun::Load(first.saved);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  ReplayRun recorded = std::move(loaded).value();
  ASSERT_EQ(recorded.timeLeft, 59.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplayRun stored = recorded;
    stored.hits = c.storedHits;
    stored.timeLeft = c.storedTimeLeft;
    stored.deltas.resize(5);  // marks the stored file
    stored.ops.clear();
    const Result<void> saved = stored.Save(first.saved);
    EXPECT_TRUE(saved.ok()) << saved.error();
    if (!saved) continue;
    const std::string before = ReadText(first.saved);
    Recorded second = Drive("MainLevel", VehicleType::Car, SteadyDelta);
    EXPECT_TRUE(second.outcome.finished);
    EXPECT_EQ(ReadText(first.saved) != before, c.replaced);
    EXPECT_EQ(second.saved.empty(), !c.replaced);
    EXPECT_FALSE(std::filesystem::exists(first.saved + ".tmp"));
  }
}

TEST_F(ReplaySessionTest, ABestRunThisBuildCannotPlayIsKeptAsideNotOverwritten) {
  const std::filesystem::path file = dir / "replays" / "car-level0.json";
  Recorded first = Drive("MainLevel", VehicleType::Car, SteadyDelta);
  ASSERT_EQ(first.saved, file.string());
  Json foreign = Json::parse(ReadText(file));
  foreign["sceneHash"] = "0123456789abcdef";
  struct Case {
    const char* suffix;
    std::string text;
  };
  const Case cases[] = {
      {".damaged", "{\"format\": \"kerbside-replay\", \"version\": 1, \"scene\": \"Main"},
      {".unplayable", foreign.dump()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suffix);
    test::WriteText(file, c.text);
    Recorded rec = Drive("MainLevel", VehicleType::Car, SteadyDelta);
    EXPECT_TRUE(rec.outcome.finished);
    EXPECT_EQ(ReadText(file.string() + c.suffix), c.text);
    EXPECT_EQ(ReplayRun::Load(file).error(), "");
  }
}

TEST_F(ReplaySessionTest, EveryControlOperationIsRecordedWithItsFrame) {
  // Whatever presses the buttons (here the test, as a script or the keyboard would), the
  // operation reaches the recording with the frame it happened in and whether Move had run.
  std::unique_ptr<ProgressStore> store = ProgressStore::InMemory();
  WriteFirstRunDefaults(*store, kDefaultStartingScore);
  WorldOptions o;
  o.store = store.get();
  World world(o);
  ASSERT_TRUE(world.LoadScene("MainLevel").ok());
  for (int f = 0; f < 60; ++f) world.Step(1.0f / 60.0f);
  CarInput* input = world.FindComponent<CarInput>();
  ASSERT_NE(input, nullptr);
  ReplaySession& session = world.Module<ReplaySession>();
  const size_t frames = session.frames();
  input->Throttle();   // between frames: before the next frame's Move
  world.Step(1.0f / 60.0f);
  input->Brake(true);
  input->Steer(true);
  input->ToggleReverse();
  const std::vector<ReplayOp>& ops = session.recording().ops;
  ASSERT_EQ(ops.size(), 4u);
  EXPECT_EQ(ops[0].op, "Throttle");
  EXPECT_EQ(ops[0].frame, static_cast<int64_t>(frames));
  EXPECT_FALSE(ops[0].late);
  EXPECT_EQ(ops[1].op, "Brake");
  EXPECT_EQ(ops[1].arg, 1.0f);
  EXPECT_EQ(ops[2].op, "Steer");
  EXPECT_EQ(ops[2].arg, 1.0f);
  EXPECT_EQ(ops[3].op, "ToggleReverse");
  EXPECT_EQ(ops[3].frame, static_cast<int64_t>(frames + 1));
  EXPECT_EQ(session.recording().deltas.size(), frames + 1);
}

// A save that cannot happen says so with the file it was for, and a written run reads back.
TEST(ReplayRunFileTest, ASaveThatCannotWriteFailsWithItsReasonAndAGoodOneReadsBack) {
  test::TempDir dir("replayfile");
  test::WriteText(dir / "blocker", "a file where a folder should be");
  ReplayRun run;
  run.scene = "MainLevel";
  run.vehicle = "Sedan";
  run.deltas = {0.5f, 0.25f};
  const std::filesystem::path blocked = dir / "blocker" / "car-level0.json";
  const Result<void> refused = run.Save(blocked);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "cannot write " + blocked.string() + ".tmp");
  EXPECT_EQ(refused.failure().file, blocked.string());

  ASSERT_EQ(run.Save(dir / "car-level0.json").error(), "");
  Result<ReplayRun> back = ReplayRun::Load(dir / "car-level0.json");
  ASSERT_EQ(back.error(), "");
  EXPECT_EQ(back->deltas, run.deltas);
  EXPECT_EQ(back->scene, "MainLevel");
}

}  // namespace
}  // namespace kerb

// The level scenes as shipped: every layout of the car, bus and truck scenes loads and runs
// without an error, and Continue walks the car layouts; the headless run command does the same.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "engine/core/Core.h"
#include "engine/store/ProgressStore.h"
#include "game/parking/LevelLoader.h"
#include "game/parking/ParkingManager.h"
#include "game/parking/Success.h"

namespace kerb {
namespace {

struct SceneCase {
  const char* scene;
  const char* levelKey;
  int layouts;
};
const std::vector<SceneCase> kScenes = {
    {"MainLevel", "CarLevelID", 3}, {"BusLevel", "BusLevelID", 2}, {"TruckLevel", "TruckLevelID", 2}};

TEST(LevelSceneTest, EveryLayoutLoadsAndRunsWithoutErrors) {
  for (const SceneCase& s : kScenes) {
    for (int index = 0; index < s.layouts; ++index) {
      SCOPED_TRACE(std::string(s.scene) + " layout " + std::to_string(index));
      Log::Clear();
      World world;
      world.store().SetInt(s.levelKey, index);
      LoadResult r = world.LoadScene(s.scene);
      ASSERT_TRUE(r.ok) << r.error;
      for (int f = 0; f < 5 * 60; ++f) world.Step(1.0f / 60.0f);
      for (const LogLine& l : Log::Lines()) EXPECT_NE(l.level, LogLevel::Error) << l.text;
      const auto* loader = world.FindComponent<LevelLoader>();
      ASSERT_NE(loader, nullptr);
      EXPECT_EQ(loader->activeLevel(), index);
      EXPECT_EQ(world.FindAllWithTag("Manager").size(), 1u);
      EXPECT_EQ(world.FindAllWithTag("ParkPlace").size(), 1u);
      auto* manager = world.FindComponent<ParkingManager>();
      ASSERT_NE(manager, nullptr);
      EXPECT_FALSE(manager->FinisheD);
      EXPECT_FALSE(manager->timedOut());
      auto* screens = world.FindComponent<Success>();
      ASSERT_NE(screens, nullptr);
      EXPECT_EQ(screens->manager.get(), manager) << "the buttons found the layout's manager";
    }
  }
}

TEST(LevelSceneTest, ContinueWalksTheLayoutsThenLeavesForTheGarage) {
  Log::Clear();
  World world;
  ASSERT_TRUE(world.LoadScene("MainLevel").ok);
  for (int expected = 1; expected < 3; ++expected) {
    for (int f = 0; f < 30; ++f) world.Step(1.0f / 60.0f);
    world.FindComponent<Success>()->Continue();
    // The chase camera loads the level a second time on each entry.
    for (int f = 0; f < 3; ++f) world.Step(1.0f / 60.0f);
    EXPECT_EQ(world.store().GetInt("Loaded"), 7);
    EXPECT_EQ(world.store().GetInt("CarLevelID"), expected);
    EXPECT_EQ(world.ActiveSceneName(), "MainLevel");
    EXPECT_EQ(world.FindComponent<LevelLoader>()->activeLevel(), expected);
  }
  world.FindComponent<Success>()->Continue();
  EXPECT_EQ(world.store().GetInt("CarLevelID"), 2) << "no index past the last layout";
}

// The run command on an empty store and with each car layout chosen.
TEST(LevelSceneTest, RunCommandLoadsMainLevelWithoutErrorLines) {
  namespace fs = std::filesystem;
  const fs::path base = fs::temp_directory_path() / ("kerbside-mainlevel-" + std::to_string(::getpid()));
  fs::remove_all(base);
  auto run = [](const std::string& cmd) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return std::make_pair(-1, out);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    return std::make_pair(::pclose(p), out);
  };
  for (int index = -1; index < 3; ++index) {
    SCOPED_TRACE(index);
    const fs::path dir = base / std::to_string(index + 1);
    fs::create_directories(dir);
    if (index >= 0) {
      auto [rc, out] = run(std::string(KERBSIDE_BINARY) + " store set CarLevelID int " + std::to_string(index) +
                           " --data-dir " + dir.string());
      ASSERT_EQ(rc, 0) << out;
    }
    auto [rc, out] = run(std::string(KERBSIDE_BINARY) + " run --scene MainLevel --seconds 5 --report - --data-dir " +
                         dir.string() + " 2>/dev/null");
    ASSERT_EQ(rc, 0) << out;
    Json report = Json::parse(out, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << out;
    EXPECT_EQ(report["scene"], "MainLevel");
    for (const Json& line : report["log"]) EXPECT_NE(line["level"], "error") << line.dump();
  }
  fs::remove_all(base);
}

}  // namespace
}  // namespace kerb

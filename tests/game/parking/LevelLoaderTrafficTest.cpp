// The level loader starting the city traffic around the player's vehicle.
#include <gtest/gtest.h>

#include "game/parking/LevelLoader.h"
#include "tests/game/traffic/TrafficTestScene.h"

namespace kerb::test {
namespace {

TEST(LevelLoaderTest, ActiveTrafficActivatesMapZeroMonitorsTheVehicleAndFillsTheCity) {
  struct Case {
    const char* name;
    int roads;
    int expectedCars;
    bool warns;
  };
  // 40 long roads hold 30 cars easily; 2 short ones cannot, and the attempts stay bounded.
  const Case cases[] = {{"big map", 40, LevelLoader::kTrafficCars, false}, {"small map", 2, -1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrafficTestScene s;
    // Lanes run along z, 10 units apart in x. The big map's 40 roads span x 0 to 390 with lanes
    // 400 long, while the small map's two lanes are 30 long, too little room for the full count.
    for (int r = 0; r < c.roads; ++r) s.AddLane(s.AddRoad(), {r * 10.0f, 0, 0}, {r * 10.0f, 0, c.roads > 2 ? 400.0f : 30.0f});
    s.mgr->TrafficData.emplace_back();  // a second map that must stay unused
    auto* loader = s.world.CreateObject("Level")->AddComponent<LevelLoader>();
    // 500 units from the nearest lane, which lies at x 0.
    s.player->transform().SetPosition({-500, 0, 0});
    loader->ActiveTraffic(&s.player->transform());
    EXPECT_EQ(s.mgr->CachedActiveMap, 0);
    EXPECT_EQ(s.mgr->CachedTrafficMonitoredTransformCount, 1);
    // A failed EXPECT does not stop the test, so an empty list must skip the indexing below.
    if (s.mgr->TrafficMonitoredTransforms.empty()) continue;
    EXPECT_EQ(s.mgr->TrafficMonitoredTransforms[0].get(), s.player);
    // An expectedCars of -1 means no exact count: the small map must end with at least one car but
    // fewer than kTrafficCars.
    if (c.expectedCars > 0) {
      EXPECT_EQ(s.mgr->GetTotalAIVehicles(), c.expectedCars);
    } else {
      EXPECT_GT(s.mgr->GetTotalAIVehicles(), 0);
      EXPECT_LT(s.mgr->GetTotalAIVehicles(), LevelLoader::kTrafficCars);
    }
    EXPECT_EQ(static_cast<int>(s.mgr->CarObjects.size()), s.mgr->GetTotalAIVehicles());
    // Checked both ways: the small map has to warn and the big one has to stay silent.
    EXPECT_EQ(Log::Contains(LogLevel::Warning, "after 300 attempts"), c.warns);
    EXPECT_EQ(Log::Count(LogLevel::Error), 0);
  }
}

TEST(LevelLoaderTest, ActiveTrafficWithoutAVehicleStartsNothing) {
  TrafficTestScene s;
  // With a lane available, a count of zero cars comes from the null vehicle and not from a lack of
  // road.
  s.AddLane(s.AddRoad(), {0, 0, 0}, {0, 0, 400});
  auto* loader = s.world.CreateObject("Level")->AddComponent<LevelLoader>();
  loader->ActiveTraffic(nullptr);
  EXPECT_EQ(s.mgr->GetTotalAIVehicles(), 0);
  EXPECT_EQ(s.mgr->CachedTrafficMonitoredTransformCount, 0);
  EXPECT_TRUE(Log::Contains(LogLevel::Warning, "no vehicle"));
}

}  // namespace
}  // namespace kerb::test

// A world with the simulated ad networks and a store, for the ad managers' tests: managers
// made from scene text, frames stepped at a fixed time, quick loads and short videos.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Core.h"
#include "engine/base/Log.h"
#include "engine/platform/AdNetworks.h"
#include "engine/store/ProgressStore.h"

namespace kerb::test {

class AdsFixture : public ::testing::Test {
 protected:
  static constexpr float kFrame = 1.0f / 60.0f;

  void SetUp() override {
    store = ProgressStore::InMemory();
    store->SetInt("Coins", 1400);
    WorldOptions o;
    o.store = store.get();
    world = std::make_unique<World>(o);
    AdSettings& s = Ads().settings();
    s.first.loadSeconds = s.second.loadSeconds = 0.5;
    s.first.videoSeconds = s.second.videoSeconds = 2;
    s.first.skipAfterSeconds = s.second.skipAfterSeconds = 1;
    s.first.interstitialSeconds = 0;
    Log::Clear();
  }
  void TearDown() override { world.reset(); }

  World& W() { return *world; }
  AdNetworks& Ads() { return world->Module<AdNetworks>(); }
  void Load(const std::string& json) {
    Result<void> r = world->LoadSceneJson("Scene", json);
    ASSERT_TRUE(r.ok()) << r.error();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world->Step(kFrame);
  }
  void Seconds(double s) { Frames(static_cast<int>(s / kFrame + 0.5)); }
  int Coins() { return store->GetInt("Coins"); }

  std::unique_ptr<ProgressStore> store;
  std::unique_ptr<World> world;
};

}  // namespace kerb::test

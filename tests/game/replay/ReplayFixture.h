// What the replay suites start from: a progress store with the first run's values in a folder of
// its own, and worlds built on it one after another (the store outlives each of them).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/audio/AudioSystem.h"
#include "engine/core/World.h"
#include "engine/store/ProgressStore.h"
#include "game/state/FirstRun.h"
#include "tests/support/TempDir.h"

namespace kerb::test {

class ReplayFixture : public ::testing::Test {
 protected:
  explicit ReplayFixture(const std::string& tag) : temp(tag) {}

  void SetUp() override {
    AudioSystem::SetDefaultOutput(AudioOutput::Silent);
    store = ProgressStore::Open(dir);
    WriteFirstRunDefaults(*store, kDefaultStartingScore);
  }
  void TearDown() override {
    world.reset();
    store.reset();
  }
  // A new world on the store, in place of the last one.
  World& NewWorld() {
    world.reset();
    WorldOptions o;
    o.store = store.get();
    world = std::make_unique<World>(o);
    return *world;
  }

  TempDir temp;
  const std::filesystem::path& dir = temp.path();
  std::unique_ptr<ProgressStore> store;
  std::unique_ptr<World> world;
};

}  // namespace kerb::test

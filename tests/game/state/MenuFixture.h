// A world over a content folder of its own (a few tiny scenes), for the shell's and the
// settings panel's tests: scenes built from JSON text, stepped at a fixed frame time.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "engine/core/Core.h"
#include "engine/base/Log.h"
#include "engine/store/ProgressStore.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

namespace kerb::test {

class MenuFixture : public ::testing::Test {
 protected:
  static constexpr float kFrame = 1.0f / 60.0f;

  void SetUp() override {
    std::filesystem::create_directories(content / "scenes");
    Scene("Other", R"({"objects": [{"name": "OtherThing"}]})");
    store = ProgressStore::InMemory();
    WorldOptions o;
    o.contentDir = content;
    o.store = store.get();
    world = std::make_unique<World>(o);
    Log::Clear();
  }
  void TearDown() override { world.reset(); }
  void Scene(const std::string& name, const std::string& json) { WriteText(content / "scenes" / (name + ".json"), json); }
  World& W() { return *world; }
  void Load(const std::string& json) {
    Result<void> r = world->LoadSceneJson("Menu", json);
    ASSERT_TRUE(r.ok()) << r.error();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world->Step(kFrame);
  }
  void Seconds(double s) { Frames(static_cast<int>(s / kFrame + 0.5)); }
  GameObject* Find(const std::string& path) { return world->Find(path); }

  TempDir temp{"menu"};
  const std::filesystem::path& content = temp.path();
  std::unique_ptr<ProgressStore> store;
  std::unique_ptr<World> world;
};

}  // namespace kerb::test

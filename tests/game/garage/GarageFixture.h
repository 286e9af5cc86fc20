// The shipped garage scenes in a world of their own with an in-memory store, and the look-ups
// the garage tests share.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "engine/core/Core.h"
#include "engine/store/ProgressStore.h"
#include "engine/ui/UIText.h"
#include "game/garage/CarSelect.h"
#include "game/state/FirstRun.h"

namespace kerb::test {

constexpr float kFrame = 1.0f / 60.0f;

class GarageFixture : public ::testing::Test {
 protected:
  std::unique_ptr<ProgressStore> store = ProgressStore::InMemory();
  std::unique_ptr<World> world;
  CarSelect* select = nullptr;

  // Loads the garage and runs its start (the vehicle on show exists afterwards).
  void Open(const std::string& scene) {
    Log::Clear();
    WorldOptions o;
    o.store = store.get();
    world = std::make_unique<World>(o);
    Result<void> r = world->LoadScene(scene);
    ASSERT_TRUE(r.ok()) << r.error();
    Frames(2);
    select = world->FindComponent<CarSelect>();
    ASSERT_NE(select, nullptr);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world->Step(kFrame);
  }
  // The scene object at `path` (from a root, by names), active or not; null if none.
  GameObject* FindAny(const std::string& path) const {
    for (GameObject* o : world->AllObjects()) {
      if (o->isTemplate() || o->destroying()) continue;
      std::string p = o->name();
      for (Transform* t = o->transform().parent(); t; t = t->parent()) p = t->gameObject().name() + "/" + p;
      if (p == path) return o;
    }
    return nullptr;
  }
  // The object's own active flag (panels above it may be hidden).
  bool Shown(const std::string& path) const {
    GameObject* o = FindAny(path);
    if (!o) ADD_FAILURE() << "no object " << path;
    return o && o->activeSelf();
  }
  std::string Text(const std::string& path) const {
    GameObject* o = FindAny(path);
    UIText* t = o ? o->GetComponent<UIText>() : nullptr;
    return t ? t->text : "<no text " + path + ">";
  }
  // The roots of every vehicle on show (objects tagged "Player" and their roots).
  std::set<GameObject*> VehiclesOnShow() const {
    std::set<GameObject*> roots;
    for (GameObject* o : world->FindAllWithTag("Player")) roots.insert(&o->transform().root()->gameObject());
    return roots;
  }
  std::string ShownName() const {
    auto roots = VehiclesOnShow();
    return roots.size() == 1 ? (*roots.begin())->name() : "<" + std::to_string(roots.size()) + " vehicles>";
  }
};

}  // namespace kerb::test

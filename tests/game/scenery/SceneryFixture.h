// A small world for the scenery effects: a main camera to move about, renderers with shared
// materials, and frames of exactly 1/64 s.
#pragma once

#include <gtest/gtest.h>

#include "engine/core/Core.h"
#include "engine/graphics/Camera.h"
#include "engine/graphics/MeshFilter.h"
#include "engine/graphics/MeshRenderer.h"

namespace kerb::test {

constexpr float kFrame = 1.0f / 64.0f;

class SceneryFixture : public ::testing::Test {
 protected:
  std::unique_ptr<World> worldPtr = std::make_unique<World>();
  World& W() { return *worldPtr; }

  void SetUp() override {
    Log::Clear();
    W().LoadSceneJson("SceneryTest", R"({"objects": []})");
  }

  // A main camera at `position` looking along +z (towards the effects placed ahead of it).
  GameObject* MainCamera(Vec3 position = {0, 0, 0}) {
    GameObject* o = W().CreateObject("Camera");
    o->SetTag("MainCamera");
    o->AddComponent<Camera>();
    o->transform().SetPosition(position);
    return o;
  }

  // An object drawn with a small box and the given (shared) material.
  GameObject* Drawn(const std::string& name, Vec3 position, std::shared_ptr<Material> material = nullptr) {
    GameObject* o = W().CreateObject(name);
    o->transform().SetPosition(position);
    o->AddComponent<MeshFilter>()->sharedMesh = Mesh::Primitive("Box");
    auto* r = o->AddComponent<MeshRenderer>();
    if (material) r->SetSharedMaterial(material);
    return o;
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) W().Step(kFrame);
  }
  void Seconds(double s) { Frames(static_cast<int>(s * 64.0 + 0.5)); }
};

}  // namespace kerb::test

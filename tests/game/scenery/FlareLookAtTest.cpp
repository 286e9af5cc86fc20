// Flares hidden behind walls: the sight-line test every updateInterval seconds, switched off by
// Raycast, ignoring trigger volumes; facing the camera while seen.
#include "SceneryFixture.h"
#include "engine/physics/BoxCollider.h"
#include "game/scenery/FlareLookAt.h"

namespace kerb::test {
namespace {

// Steps a small world in fixed frames and checks when a box between a flare and the main camera
// switches the flare's renderer off, and that the flare turns towards that camera. The helpers
// only place objects. The sight-line tests then let enough game time pass for the component's
// timed check to run before they read the renderer.
class FlareLookAtTest : public SceneryFixture {
 protected:
  FlareLookAt* Flare(Vec3 position, bool raycast = true) {
    GameObject* o = Drawn("Flare", position);
    auto* f = o->AddComponent<FlareLookAt>();
    f->Raycast = raycast;
    return f;
  }
  GameObject* Wall(Vec3 position, bool trigger = false) {
    GameObject* o = W().CreateObject("Wall");
    o->transform().SetPosition(position);
    auto* box = o->AddComponent<BoxCollider>();
    box->size = {10, 10, 1};
    box->isTrigger = trigger;
    return o;
  }
  MeshRenderer* RendererOf(FlareLookAt* f) { return f->GetComponent<MeshRenderer>(); }
};

TEST_F(FlareLookAtTest, AWallOnTheSightLineHidesTheFlareAtTheNextTest) {
  MainCamera();
  FlareLookAt* f = Flare({0, 0, 30});
  GameObject* wall = Wall({0, 0, 15});
  Seconds(0.25);  // the first test comes after updateInterval (0.3 s)
  EXPECT_TRUE(RendererOf(f)->enabled());
  // Seconds(0.1) rounds to 6 frames, so 22 frames or about 0.34 s have passed in all, just beyond
  // the first check at 0.3 s.
  Seconds(0.1);
  EXPECT_FALSE(RendererOf(f)->enabled());
  W().Destroy(wall);
  Seconds(0.35);
  EXPECT_TRUE(RendererOf(f)->enabled());
}

TEST_F(FlareLookAtTest, NothingHidesTheFlareWhenNotAskedTo) {
  struct Case {
    const char* what;
    bool raycast;
    bool triggerWall;
  };
  const Case cases[] = {{"Raycast off", false, false}, {"a trigger volume in the way", true, true}};
  for (const Case& c : cases) {
    // Loads the empty scene again, so that each case builds its own camera, flare and wall.
    SetUp();
    MainCamera();
    FlareLookAt* f = Flare({0, 0, 30}, c.raycast);
    Wall({0, 0, 15}, c.triggerWall);
    Seconds(1);
    EXPECT_TRUE(RendererOf(f)->enabled()) << c.what;
  }
}

TEST_F(FlareLookAtTest, FacesTheCameraWhileSeen) {
  GameObject* cam = MainCamera({0, 2, 0});
  FlareLookAt* f = Flare({-4, 0, 25});
  Frames(2);
  ASSERT_TRUE(f->canCompute);
  Vec3 toCamera = (cam->transform().position() - f->transform().position()).Normalized();
  EXPECT_NEAR(Dot(f->transform().forward(), toCamera), 1.0f, 1e-4f);
}

TEST_F(FlareLookAtTest, WithoutAMainCameraNothingHappens) {
  FlareLookAt* f = Flare({0, 0, 30});
  Wall({0, 0, 15});
  Seconds(1);
  EXPECT_FALSE(f->cam);
  EXPECT_TRUE(RendererOf(f)->enabled());
  // A flare that found no camera goes on looking for one, so a camera added late still brings the
  // sight-line check into play.
  MainCamera();
  Seconds(0.35);
  EXPECT_FALSE(RendererOf(f)->enabled());
}

}  // namespace
}  // namespace kerb::test

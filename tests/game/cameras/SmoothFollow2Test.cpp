// The fixed-offset follower: the point in the vehicle's own frame it eases towards, behind or
// in front, and its smooth or immediate turn with the vehicle's up direction.
#include "CameraTestScene.h"

#include "engine/base/Json.h"
#include "game/cameras/SmoothFollow2.h"

namespace kerb::test {
namespace {

class SmoothFollow2Test : public ::testing::Test {
 protected:
  World world;
  GameObject* vehicle = nullptr;
  SmoothFollow2* follow = nullptr;

  void SetUp() override { ASSERT_TRUE(world.LoadSceneJson("CamTest", R"({"objects": []})").ok()); }
  // A vehicle at (10, 0, 20), turned 90 degrees and rolled 30 degrees, standing still.
  void Build(const std::function<void(SmoothFollow2&)>& configure = {}) {
    vehicle = MakeVehicle(world, {10, 0, 20}, 0);
    vehicle->transform().SetRotation(Quat::Euler(0, 90, 30));
    follow = MakeCamera(world, "Follow", "Camera3")->gameObject().AddComponent<SmoothFollow2>();
    if (configure) configure(*follow);
  }
};

TEST_F(SmoothFollow2Test, EasesByDampingTimesFrameTimeTowardsTheOffsetInTheVehiclesFrame) {
  struct Case {
    bool behind;
    float along;
  };
  for (Case c : {Case{true, -3.0f}, Case{false, 3.0f}}) {
    SCOPED_TRACE(c.behind);
    World w;
    ASSERT_TRUE(w.LoadSceneJson("CamTest", R"({"objects": []})").ok());
    GameObject* car = MakeVehicle(w, {10, 0, 20}, 0);
    car->transform().SetRotation(Quat::Euler(0, 90, 30));
    auto* f = MakeCamera(w, "Follow", "Camera3")->gameObject().AddComponent<SmoothFollow2>();
    f->followBehind = c.behind;
    const Vec3 wanted = car->transform().TransformPoint({0, 3, c.along});
    Frames(w, 1);
    // Frame one moves it damping x frame time = 5/64 of the way from the origin.
    EXPECT_NEAR(Distance(f->transform().position(), wanted * (5.0f / 64.0f)), 0.0f, 1e-4f);
    Frames(w, 64 * 4);
    EXPECT_NEAR(Distance(f->transform().position(), wanted), 0.0f, 1e-3f);
    // The rolled vehicle carries the camera with it: the point is not simply above the car.
    EXPECT_GT(std::fabs(f->transform().position().z - 20.0f), 1.0f);
  }
}

TEST_F(SmoothFollow2Test, WithoutSmoothRotationItLooksAtTheVehicleAtOnceWithTheVehiclesUp) {
  Build([](SmoothFollow2& f) { f.smoothRotation = false; });
  Frames(world, 1);
  const Transform& cam = follow->transform();
  const Vec3 toCar = (vehicle->transform().position() - cam.position()).Normalized();
  EXPECT_GT(Dot(cam.forward(), toCar), 0.9999f);
  // The camera's up lies in the plane of its forward and the vehicle's up.
  EXPECT_NEAR(Dot(cam.right(), vehicle->transform().up()), 0.0f, 1e-4f);
}

TEST_F(SmoothFollow2Test, SmoothRotationTurnsPartWayEachFrame) {
  Build();
  Frames(world, 1);
  const Transform& cam = follow->transform();
  const Quat wanted = Quat::LookRotation(vehicle->transform().position() - cam.position(), vehicle->transform().up());
  const float gap = Angle(Quat::Identity(), wanted);
  // Frame time x rotationDamping = 10/64 of the gap.
  EXPECT_NEAR(Angle(cam.rotation(), wanted), gap * (1.0f - 10.0f / 64.0f), 0.2f);
  Frames(world, 64 * 3);
  const Vec3 toCar = (vehicle->transform().position() - cam.position()).Normalized();
  EXPECT_GT(Dot(cam.forward(), toCar), 0.999f);
}

TEST_F(SmoothFollow2Test, NoVehicleNoMove) {
  follow = MakeCamera(world, "Follow", "Camera3", {1, 2, 3})->gameObject().AddComponent<SmoothFollow2>();
  Frames(world, 10);
  EXPECT_EQ(follow->transform().position(), (Vec3{1, 2, 3}));
  EXPECT_EQ(follow->transform().rotation(), Quat::Identity());
}

}  // namespace
}  // namespace kerb::test

// The chase camera: heading rate from the vehicle's speed, height and distance behind the look
// point, the stored resolution, and the one reload per level entry.
#include "CameraTestScene.h"

#include "engine/base/Json.h"
#include "game/cameras/SmoothFollow.h"

namespace kerb::test {
namespace {

// Checks a SmoothFollow camera in two settings: scenes built in code for its motion and screen
// handling, and scene files loaded by name for its reload. The link between them is the stored
// "Loaded" marker: with 3 in the store the follower takes the scene for an entry's second load and
// does not ask for another. Motion tests therefore write 3 before the first frame, while the
// reload tests leave it unset or give it other values and count loads through a world module. A
// follower spends its first frame finding the vehicle, so turning is measured from the second
// frame on.
class SmoothFollowTest : public ::testing::Test {
 protected:
  World world;
  SmoothFollow* follow = nullptr;
  GameObject* vehicle = nullptr;

  void SetUp() override {
    Log::Clear();
    world.store().SetInt("Loaded", 3);  // an entry's second load: no reload here
    ASSERT_TRUE(world.LoadSceneJson("CamTest", R"({"objects": []})").ok());
  }
  // The camera faces north (heading 0) from (0, camHeight, -10); the vehicle at the origin.
  void Build(float vehicleHeading, Vec3 velocity, float camHeight = 5.0f) {
    // Vehicle heading and velocity are separate arguments, so a test can have the vehicle slide
    // sideways: its speed then sets the turning rate while its heading stays fixed.
    vehicle = MakeVehicle(world, {0, 0, 0}, vehicleHeading, velocity);
    Camera* cam = MakeCamera(world, "Chase", "MainCamera", {0, camHeight, -10});
    follow = cam->gameObject().AddComponent<SmoothFollow>();
    Frames(world, 1);  // the follower finds the vehicle at the end of its first frame
  }
  float Heading() const { return follow->transform().eulerAngles().y; }
};

// Pairs a vehicle speed with the heading rate the follower should derive from it.
struct TurnCase {
  float speed;
  float expectedDamping;
};

TEST_F(SmoothFollowTest, HeadingRateGrowsWithSpeedUpToItsFullRate) {
  // The rate rises in proportion to speed and is capped at 3: half of 40/3 gives 1.5, 40/3 gives
  // the full 3, and 30 gives no more.
  const TurnCase cases[] = {{0, 0}, {40.0f / 6.0f, 1.5f}, {40.0f / 3.0f, 3.0f}, {30, 3.0f}};
  for (const TurnCase& c : cases) {
    SCOPED_TRACE(c.speed);
    World w;
    w.store().SetInt("Loaded", 3);
    const bool loaded = w.LoadSceneJson("CamTest", R"({"objects": []})").ok();
    EXPECT_TRUE(loaded);
    // A fatal assertion would leave the whole test at the first failed load; recording the failure
    // and continuing still runs the remaining speeds.
    if (!loaded) continue;
    // Moving sideways keeps the vehicle's heading at 90 while its speed is c.speed.
    MakeVehicle(w, {0, 0, 0}, 90, {0, 0, c.speed});
    Camera* cam = MakeCamera(w, "Chase", "MainCamera", {0, 5, -10});
    auto* f = cam->gameObject().AddComponent<SmoothFollow>();
    Frames(w, 1);
    // Read after the frame that finds the vehicle, so the difference covers exactly one turning
    // step. At full rate that is 90 x 3 / 64, about 4.2 degrees.
    const float before = f->transform().eulerAngles().y;
    Frames(w, 1);
    EXPECT_NEAR(f->rotationDamping, c.expectedDamping, 1e-4f);
    // One frame moves the heading by the fraction damping x frame time of the 90-degree gap.
    EXPECT_NEAR(DeltaAngle(before, f->transform().eulerAngles().y), 90.0f * c.expectedDamping * kFrame, 0.01f);
  }
}

TEST_F(SmoothFollowTest, StandingStillKeepsTheHeadingWhileTheHeightFollows) {
  // Zero speed gives a heading rate of 0, so the 90-degree gap stays open, while the height has a
  // rate of its own that does not depend on speed. In one second it climbs from 1 to above 4,
  // without reaching 5.
  Build(90, {}, 1.0f);
  const float startY = follow->transform().position().y;
  Frames(world, 64);
  EXPECT_NEAR(Heading(), 0.0f, 1e-3f);
  EXPECT_GT(follow->transform().position().y, startY + 3.0f) << "height moves towards 5";
  EXPECT_LT(follow->transform().position().y, 5.0f);
}

TEST_F(SmoothFollowTest, AtSpeedItSettlesDistanceBehindAndHeightAboveTheLookPoint) {
  Build(90, {0, 0, 20});
  // The offset differs in height and forward distance so that a wrong rotation shows. Turned by 90
  // degrees it becomes (2, 1, 0), which puts the settled camera at about x = -8 and y = 6.
  follow->offset = {0, 1, 2};
  // A speed of 20 is above 40/3, so the full rate of 3 applies; six seconds at that rate leave
  // practically nothing of the 90-degree gap.
  Frames(world, 64 * 6);
  const Vec3 car = vehicle->transform().position();
  const Vec3 lookPoint = car + Quat::Euler(0, 90, 0) * Vec3{0, 1, 2};  // offset turned with the vehicle
  const Vec3 cam = follow->transform().position();
  EXPECT_NEAR(Heading(), 90.0f, 0.5f);
  EXPECT_NEAR(cam.y, lookPoint.y + 5.0f, 0.05f);
  // Ten units behind the look point along the heading, measured horizontally.
  const Vec3 flat{cam.x - lookPoint.x, 0, cam.z - lookPoint.z};
  EXPECT_NEAR(flat.Length(), 10.0f, 0.05f);
  // The length alone would also accept a camera in front of or beside the look point; the sign and
  // size of x pin it to the side behind heading 90.
  EXPECT_LT(flat.x, -9.9f);
  // It looks at the look point.
  const Vec3 toLook = (lookPoint - cam).Normalized();
  EXPECT_GT(Dot(follow->transform().forward(), toLook), 0.9999f);
}

TEST_F(SmoothFollowTest, HeadingTakesTheShorterArc) {
  Build(350, {0, 0, 20});
  Frames(world, 2);
  // The short way is 10 degrees to the left, so the heading reads just under 360. Blending the
  // plain numbers from 0 to 350 would still be far below 300 after these frames.
  EXPECT_GT(Heading(), 300.0f) << "turning left across north, not right through 180";
}

TEST_F(SmoothFollowTest, NoVehicleNoMove) {
  Camera* cam = MakeCamera(world, "Chase", "MainCamera", {1, 2, 3});
  follow = cam->gameObject().AddComponent<SmoothFollow>();
  Frames(world, 10);
  EXPECT_EQ(follow->transform().position(), (Vec3{1, 2, 3}));
  // A vehicle without a rigid body does not move it either.
  GameObject* bare = world.CreateObject("Bare");
  bare->SetTag("Player");
  // The target is assigned directly, so this part does not depend on whether the follower's own
  // search would accept the object.
  follow->target = bare;
  Frames(world, 10);
  EXPECT_EQ(follow->transform().position(), (Vec3{1, 2, 3}));
}

TEST_F(SmoothFollowTest, TheFollowerGoesQuietWhenItsVehicleIsDestroyed) {
  Build(90, {0, 0, 20});
  Frames(world, 5);
  world.Destroy(vehicle);
  // The position is recorded one frame after the destroy call, so the test asks for stillness only
  // from then on.
  Frames(world, 1);
  const Vec3 held = follow->transform().position();
  Frames(world, 10);
  EXPECT_EQ(follow->transform().position(), held);
}

// One stored "Resolution" value with the screen size, mode and camera aspect expected after the
// first frame.
struct ResolutionCase {
  int stored;
  int width, height;
  bool fullScreen;
  float aspect;
};

TEST(SmoothFollowResolutionTest, StoredResolutionIsAppliedOrLeftAlone) {
  // Only the exact values 506, 720 and 1080 switch the screen; 719 and -720 show that near or
  // negated values are not rounded or corrected. The aspect is fixed at 16:9 and not taken from
  // the pixels: 900 / 506 is about 1.7787, outside the 1e-6 tolerance around 1.7778.
  const ResolutionCase cases[] = {{506, 900, 506, true, 16.0f / 9.0f},
                                  {720, 1280, 720, true, 16.0f / 9.0f},
                                  {1080, 1920, 1080, true, 16.0f / 9.0f},
                                  {0, 800, 600, false, 800.0f / 600.0f},
                                  {719, 800, 600, false, 800.0f / 600.0f},
                                  {-720, 800, 600, false, 800.0f / 600.0f}};
  for (const ResolutionCase& c : cases) {
    SCOPED_TRACE(c.stored);
    World w;
    w.store().SetInt("Loaded", 3);
    w.store().SetInt("Resolution", c.stored);
    const bool loaded = w.LoadSceneJson("CamTest", R"({"objects": []})").ok();
    EXPECT_TRUE(loaded);
    if (!loaded) continue;
    Screen& screen = w.Module<GraphicsWorld>().screen();
    // Gives the screen a known windowed size before the follower's first frame, so "left alone"
    // can be told apart from "applied".
    screen.ReportSize(800, 600);
    Camera* cam = MakeCamera(w, "Chase", "MainCamera");
    cam->gameObject().AddComponent<SmoothFollow>();
    Frames(w, 1);
    EXPECT_EQ(screen.width(), c.width);
    EXPECT_EQ(screen.height(), c.height);
    EXPECT_EQ(screen.fullScreen(), c.fullScreen);
    EXPECT_NEAR(cam->aspect(), c.aspect, 1e-6f);
  }
}

// A level scene file with the chase camera, loaded by name like the game does.
constexpr const char* kLevel = R"({"objects": [
  {"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera"}, {"type": "SmoothFollow"}]}
]})";

TEST(SmoothFollowReloadTest, EachEntryLoadsTheSceneTwiceAndLeavesTheMarkerAt7) {
  TempContent content;
  content.Scene("Level", kLevel);
  World w({.contentDir = content.dir()});
  // The module must be added before the scene is loaded, or the first load would be missing from
  // the count.
  LoadCounter& counter = w.AddModule<LoadCounter>();
  Log::Clear();
  ASSERT_TRUE(w.LoadScene("Level").ok());
  // Far more frames than the reload needs, so a follower that kept reloading would push the count
  // past 2.
  Frames(w, 30);
  EXPECT_EQ(counter.loads, 2);
  // The second load turns the marker from 3 into 7. As 7 does not count as loaded, the next entry
  // begins with a fresh double load.
  EXPECT_EQ(w.store().GetInt("Loaded"), 7);
  // Entering again (retry, continue) loads it twice again.
  ASSERT_TRUE(w.LoadScene("Level").ok());
  Frames(w, 30);
  EXPECT_EQ(counter.loads, 4);
  EXPECT_EQ(w.store().GetInt("Loaded"), 7);
  for (const LogLine& l : Log::Lines()) EXPECT_NE(l.level, LogLevel::Error) << l.text;
}

TEST(SmoothFollowReloadTest, TheResolutionIsInForceWhenTheSecondLoadStarts) {
  TempContent content;
  content.Scene("Level", kLevel);
  World w({.contentDir = content.dir()});
  w.store().SetInt("Resolution", 1080);
  Screen& screen = w.Module<GraphicsWorld>().screen();
  struct Probe : WorldModule {
    explicit Probe(World& world) : w(world) {}
    // Records the width at the moment each load is reported, before later frames could change it;
    // reading the screen after the test would not show the order.
    void SceneLoaded() override { widths.push_back(w.Module<GraphicsWorld>().screen().width()); }
    World& w;
    std::vector<int> widths;
  };
  Probe& probe = w.AddModule<Probe>();
  ASSERT_TRUE(w.LoadScene("Level").ok());
  Frames(w, 5);
  // The size must be asserted first because the next line reads the second entry, the one for the
  // reload.
  ASSERT_EQ(probe.widths.size(), 2u);
  EXPECT_EQ(probe.widths[1], 1920);
  EXPECT_TRUE(screen.fullScreen());
}

TEST(SmoothFollowReloadTest, TwoChaseFollowersInOneSceneStillReloadOnlyOnce) {
  TempContent content;
  // Both followers start in the same frame and share one marker. If each caused a load of its own,
  // or if one took the other's 7 for a new entry, the count would exceed 2.
  content.Scene("Level", R"({"objects": [
    {"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera"}, {"type": "SmoothFollow"}]},
    {"name": "Spare", "components": [{"type": "Camera"}, {"type": "SmoothFollow"}]}
  ]})");
  World w({.contentDir = content.dir()});
  LoadCounter& counter = w.AddModule<LoadCounter>();
  ASSERT_TRUE(w.LoadScene("Level").ok());
  Frames(w, 30);
  EXPECT_EQ(counter.loads, 2);
  EXPECT_EQ(w.store().GetInt("Loaded"), 7);
}

TEST(SmoothFollowReloadTest, MarkerOutOfItsTwoValuesCountsAsNotLoaded) {
  // Only 3 marks a second load. Even 7, the value a finished entry leaves, has to lead to a
  // reload, as do 0, 1 and a negative number, and each case must still end at 7.
  for (int stored : {0, 7, 1, -3}) {
    SCOPED_TRACE(stored);
    TempContent content;
    content.Scene("Level", kLevel);
    World w({.contentDir = content.dir()});
    w.store().SetInt("Loaded", stored);
    LoadCounter& counter = w.AddModule<LoadCounter>();
    ASSERT_TRUE(w.LoadScene("Level").ok());
    Frames(w, 10);
    EXPECT_EQ(counter.loads, 2);
    EXPECT_EQ(w.store().GetInt("Loaded"), 7);
  }
}

}  // namespace
}  // namespace kerb::test

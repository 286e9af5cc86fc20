// The view switcher: gathering the chase camera and the vehicle's four views into their slots,
// the messages for missing ones, one camera on at a time, and the camera button's cycle.
#include "CameraTestScene.h"

#include "engine/base/Json.h"
#include "game/cameras/CameraManager.h"

namespace kerb::test {
namespace {

// A tag's index here is the slot its camera must end up in, and the tests rely on that order
// throughout. Most tests make tagged cameras and a CameraManager, run about 25 frames so that the
// delayed search for the vehicle's views is over, then press NextCam and look at which cameras are
// enabled. The manager's public CameraID and Cams are also set directly, before the first frame,
// to stand for values saved in a scene.
const char* const kViewTags[] = {"MainCamera", "Camera1", "Camera2", "Camera3", "Camera4"};

class CameraManagerTest : public ::testing::Test {
 protected:
  World world;
  Camera* views[5] = {};
  CameraManager* manager = nullptr;

  void SetUp() override {
    // The log outlives a single world, so it is emptied to keep earlier messages out of the checks
    // on its lines.
    Log::Clear();
    ASSERT_TRUE(world.LoadSceneJson("CamTest", R"({"objects": []})").ok());
  }
  // Makes the views whose slot is not in `missing`, then the manager.
  void Build(std::initializer_list<int> missing = {}) {
    for (int slot = 0; slot < 5; ++slot) {
      // A skipped slot stays null in views, which OnSlots passes over.
      if (std::find(missing.begin(), missing.end(), slot) != missing.end()) continue;
      views[slot] = MakeCamera(world, std::string("View") + std::to_string(slot), kViewTags[slot]);
    }
    manager = world.CreateObject("Cameras")->AddComponent<CameraManager>();
  }
  // Slots whose camera is switched on.
  std::vector<int> OnSlots() const {
    // Only the fixture's five views are looked at; a camera added to the manager by a test does
    // not show up here.
    std::vector<int> on;
    for (int slot = 0; slot < 5; ++slot)
      if (views[slot] && views[slot]->enabled()) on.push_back(slot);
    return on;
  }
};

TEST_F(CameraManagerTest, GathersTheFiveViewsAfterTheVehicleArrivesAndShowsSlotZero) {
  Build();
  Frames(world, 1);
  EXPECT_EQ(manager->CameraAt(0), views[0]) << "the chase camera is taken at once";
  EXPECT_EQ(manager->CameraAt(1), nullptr) << "the vehicle's views only after 0.3 s";
  Frames(world, 24);  // 0.39 s
  for (int slot = 0; slot < 5; ++slot) EXPECT_EQ(manager->CameraAt(slot), views[slot]) << slot;
  EXPECT_EQ(OnSlots(), std::vector<int>{0});
  EXPECT_TRUE(Log::Lines().empty());
}

TEST_F(CameraManagerTest, AViewThatArrivesWithinTheDelayIsFound) {
  manager = world.CreateObject("Cameras")->AddComponent<CameraManager>();
  views[0] = MakeCamera(world, "Chase", "MainCamera");
  Frames(world, 1);
  // These are made after the manager's first frame, so a search done only at start-up would miss
  // them.
  for (int slot = 1; slot < 5; ++slot) views[slot] = MakeCamera(world, "Late" + std::to_string(slot), kViewTags[slot]);
  Frames(world, 25);
  for (int slot = 1; slot < 5; ++slot) EXPECT_EQ(manager->CameraAt(slot), views[slot]) << slot;
}

TEST_F(CameraManagerTest, FivePressesCycleThroughEveryViewBackToTheChaseCamera) {
  Build();
  Frames(world, 25);
  for (int press = 1; press <= 5; ++press) {
    manager->NextCam();
    // Presses 1 to 4 show slots 1 to 4, and the fifth wraps to 0.
    const int expected = press % 5;
    EXPECT_EQ(manager->CameraID, expected);
    EXPECT_EQ(OnSlots(), std::vector<int>{expected}) << "press " << press;
  }
}

TEST_F(CameraManagerTest, DesignerStartSlotIsShownFirst) {
  Build();
  manager->CameraID = 2;
  Frames(world, 25);
  EXPECT_EQ(OnSlots(), std::vector<int>{2});
  manager->NextCam();
  EXPECT_EQ(OnSlots(), std::vector<int>{3});
}

struct MissingCase {
  int slot;
  const char* message;
};

TEST_F(CameraManagerTest, EachMissingViewIsReportedAndSkippedWhenSwitching) {
  const MissingCase cases[] = {{0, "Please drag ManCamera prefab to scene"},
                               {1, "Please add dashboard camera to car"},
                               {2, "Please add top view camera to car"},
                               {3, "Please add front view camera to car"},
                               {4, "Please add orbit view camera to car"}};
  for (const MissingCase& c : cases) {
    SCOPED_TRACE(c.message);
    // Each case gets its own world, because a camera left from the case before would fill the slot
    // meant to be empty.
    World w;
    Log::Clear();
    const bool loaded = w.LoadSceneJson("CamTest", R"({"objects": []})").ok();
    EXPECT_TRUE(loaded);
    // Skipping to the next case keeps the remaining messages tested; an ASSERT would end the whole
    // test.
    if (!loaded) continue;
    Camera* cams[5] = {};
    for (int slot = 0; slot < 5; ++slot)
      if (slot != c.slot) cams[slot] = MakeCamera(w, "View" + std::to_string(slot), kViewTags[slot]);
    auto* m = w.CreateObject("Cameras")->AddComponent<CameraManager>();
    Frames(w, 25);
    EXPECT_TRUE(Log::Contains(c.message));
    EXPECT_EQ(m->CameraAt(c.slot), nullptr);
    // A full round of presses never lands on the empty slot, and one camera is always on.
    for (int press = 0; press < 5; ++press) {
      m->NextCam();
      EXPECT_NE(m->CameraID, c.slot);
      int on = 0;
      for (Camera* cam : cams) on += (cam && cam->enabled()) ? 1 : 0;
      EXPECT_EQ(on, 1);
      EXPECT_TRUE(m->CameraAt(m->CameraID)->enabled());
    }
  }
}

TEST_F(CameraManagerTest, AMissingViewLeavesTheSlotTheSceneSet) {
  Camera* designerCamera = MakeCamera(world, "Spare", "Untagged");
  for (int slot = 0; slot < 4; ++slot) views[slot] = MakeCamera(world, "View" + std::to_string(slot), kViewTags[slot]);
  manager = world.CreateObject("Cameras")->AddComponent<CameraManager>();
  // The spare camera is untagged, so the search by tag cannot find it; it can only still be in
  // slot 4 if the failed search left the slot alone.
  manager->Cams[4] = designerCamera;
  Frames(world, 25);
  EXPECT_EQ(manager->CameraAt(4), designerCamera);
  EXPECT_TRUE(Log::Contains("Please add orbit view camera to car"));
}

TEST_F(CameraManagerTest, ExtraDesignerSlotsJoinTheCycle) {
  Build();
  Camera* extra = MakeCamera(world, "Extra", "Untagged");
  manager->Cams.push_back(extra);
  Frames(world, 25);
  // The extra camera has index 5, so five presses from slot 0 reach it. The next press returns to
  // 0, which shows that the cycle follows the length of Cams and not a fixed five.
  for (int press = 0; press < 5; ++press) manager->NextCam();
  EXPECT_EQ(manager->CameraID, 5);
  EXPECT_TRUE(extra->enabled());
  // None of the five tagged views may stay on while the extra one is shown.
  EXPECT_EQ(OnSlots(), std::vector<int>{});
  manager->NextCam();
  EXPECT_EQ(OnSlots(), std::vector<int>{0});
}

TEST_F(CameraManagerTest, AViewDestroyedWithItsVehicleIsPassedOver) {
  Build();
  Frames(world, 25);
  world.Destroy(&views[1]->gameObject());
  Frames(world, 1);
  // From slot 0 the next would be 1, but its camera is gone, so the press must land on 2.
  manager->NextCam();
  EXPECT_EQ(manager->CameraID, 2);
  EXPECT_TRUE(views[2]->enabled());
}

TEST_F(CameraManagerTest, TheCameraButtonIsWiredByName) {
  Build();
  Frames(world, 25);
  // The lookup is by string, so renaming the operation would still compile and fail only here, at
  // run time.
  const OperationInfo* op = CameraManager::StaticClass().FindOperation("NextCam");
  ASSERT_NE(op, nullptr);
  op->invoke(*manager, {});
  EXPECT_EQ(OnSlots(), std::vector<int>{1});
}

}  // namespace
}  // namespace kerb::test

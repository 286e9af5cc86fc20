// The sun's shadow of small objects far from the view: dropped by the shadow maps' cameras only
// beyond the reach of the object's size, never by a view, on OGRE's own cameras and objects.
#include <gtest/gtest.h>

#include <Ogre.h>

#include "engine/render/CasterReach.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace kerb::test {
namespace {

using render::CasterReach;
using CasterReachTest = WindowTest;

TEST(CasterReachTiers, SizesFallInTheirTier) {
  struct Case {
    float side;
    int tier;
  };
  for (Case c : {Case{0.2f, 0}, Case{0.99f, 0}, Case{1.0f, 1}, Case{2.9f, 1}, Case{3.0f, CasterReach::kNone},
                 Case{4.5f, CasterReach::kNone}, Case{200.0f, CasterReach::kNone}})
    EXPECT_EQ(CasterReach::TierFor(c.side), c.tier) << c.side;
  EXPECT_EQ(CasterReach::Of(CasterReach::kNone), nullptr);
  ASSERT_NE(CasterReach::Of(0), nullptr);
  ASSERT_NE(CasterReach::Of(1), nullptr);
  EXPECT_FLOAT_EQ(CasterReach::Of(0)->reach(), 15.0f);
  EXPECT_FLOAT_EQ(CasterReach::Of(1)->reach(), 30.0f);
}

TEST_F(CasterReachTest, ASmallCasterDropsItsShadowOnlyBeyondItsReach) {
  Open(R"({"objects": [{"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera", "fields": {}}]}]})");
  Ogre::SceneManager* scene = Ogre::Root::getSingleton().createSceneManager();
  Ogre::Camera* view = scene->createCamera("reach-view");
  scene->getRootSceneNode()->createChildSceneNode()->attachObject(view);
  Ogre::Camera* shadow = scene->createCamera("reach-shadow");
  scene->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(0, 80, 0))->attachObject(shadow);
  shadow->setLodCamera(view);
  struct Case {
    float side;      // the box's size, metres
    float distance;  // from the view to its nearest face
    bool casts;
  };
  const Case cases[] = {{0.5f, 5, true},    {0.5f, 14.5f, true}, {0.5f, 16, false}, {0.5f, 100, false},
                        {2.0f, 16, true},   {2.0f, 29, true},    {2.0f, 31, false}, {5.0f, 31, true},
                        {5.0f, 140, true}};
  for (const Case& c : cases) {
    Ogre::Entity* box = scene->createEntity(Ogre::SceneManager::PT_CUBE);  // 100 units a side
    Ogre::SceneNode* node = scene->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(0, 0, -(c.distance + c.side / 2)));
    node->setScale(Ogre::Vector3(c.side / 100));
    node->attachObject(box);
    node->_update(true, false);
    CasterReach* reach = CasterReach::Of(CasterReach::TierFor(c.side));
    EXPECT_EQ(reach == nullptr || reach->objectRendering(box, shadow), c.casts) << c.side << " m at " << c.distance;
    if (reach) {
      EXPECT_TRUE(reach->objectRendering(box, view)) << "the view always draws it";
    }
    scene->destroySceneNode(node);
    scene->destroyEntity(box);
  }
  Ogre::Root::getSingleton().destroySceneManager(scene);
}

}  // namespace
}  // namespace kerb::test

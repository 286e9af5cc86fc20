// Tests of clip playback (forwards, backwards from the middle, wrap modes, clips from scene
// files) and of the controller's parameters, transitions and cross-fades.
#include <gtest/gtest.h>

#include "engine/base/Json.h"
#include "engine/core/Core.h"
#include "engine/graphics/Animation.h"
#include "engine/graphics/Animator.h"

namespace kerb {
namespace {

// x goes from 0 to 10 over 2 seconds.
std::shared_ptr<AnimationClip> Slide(WrapMode mode = WrapMode::Once) {
  // Builds a new clip on each call, so a test that changes its copy's wrap mode or curve leaves
  // the other tests alone. The two keys give x a rate of 5 units per second, so 0.5 s reads as 2.5
  // and 1.5 s as 7.5, which is where the expected values below come from.
  auto c = std::make_shared<AnimationClip>();
  c->name = "Slide";
  c->wrapMode = mode;
  c->SetCurve("", AnimatedProperty::Position, {{0, {0, 0, 0}}, {2, {10, 0, 0}}});
  return c;
}

// Normalized time 0.5 is 1 s into the two-second clip, where x is 5. At speed -1, 5 frames go back
// 0.5 s to x 2.5; at speed -2, 2 frames go back 0.4 s to 0.6 s, so x is 3. Fifteen frames
// overshoot either end by 0.5 s, and a Once clip must then rest on that end's value and report
// that it has stopped.
TEST(AnimationTest, PlaysBackwardsFromTheMiddle) {
  struct Case {
    const char* what;
    float speed;
    float startNormalized;
    int frames;  // of 0.1 s
    float expectX;
    bool stillPlaying;
  };
  const std::vector<Case> cases = {
      {"backwards, half way back", -1, 0.5f, 5, 2.5f, true},
      {"backwards, past the start", -1, 0.5f, 15, 0, false},
      {"backwards, double speed", -2, 0.5f, 2, 3, true},
      {"forwards from the middle", 1, 0.5f, 5, 7.5f, true},
      {"forwards, past the end", 1, 0.5f, 15, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World world;
    GameObject* o = world.CreateObject("Barrier");
    auto* anim = o->AddComponent<Animation>();
    // Leaves the explicit Play below as the thing that starts the clip.
    anim->playAutomatically = false;
    anim->AddClip(Slide());
    // Speed and start time belong to the state, which exists once the clip has been added. They
    // are set before Play, so the rows also check that Play keeps a position set beforehand
    // instead of rewinding to 0.
    AnimationState* s = (*anim)["Slide"];
    EXPECT_NE(s, nullptr);
    // Skips to the next row instead of ending the test, so one bad row does not hide the results
    // of the others.
    if (!s) continue;
    s->speed = c.speed;
    s->SetNormalizedTime(c.startNormalized);
    EXPECT_TRUE(anim->Play("Slide"));
    if (!anim->IsPlaying("Slide")) continue;
    for (int i = 0; i < c.frames; ++i) world.Step(0.1f);
    EXPECT_NEAR(o->transform().localPosition().x, c.expectX, 1e-3f);
    EXPECT_EQ(anim->IsPlaying("Slide"), c.stillPlaying);
  }
}

// Loop takes 2.5 s back to 0.5 s, giving x 2.5. PingPong reflects it off the end to 1.5 s, giving
// 7.5. ClampForever holds the last key at 3 s, giving 10.
TEST(AnimationTest, WrapModesKeepTimeInsideTheClip) {
  struct Case {
    WrapMode mode;
    float seconds;
    float expectX;
  };
  const std::vector<Case> cases = {
      {WrapMode::Loop, 2.5f, 2.5f},
      {WrapMode::PingPong, 2.5f, 7.5f},
      {WrapMode::ClampForever, 3, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(EnumName(c.mode));
    World world;
    GameObject* o = world.CreateObject("Thing");
    auto* anim = o->AddComponent<Animation>();
    anim->AddClip(Slide(c.mode));
    anim->Play("Slide");
    // Turns seconds into whole 0.1 s frames. Adding a half before the cut rounds to nearest, so
    // 2.5 s gives 25 frames even if the product falls slightly below 25.
    for (int i = 0; i < static_cast<int>(c.seconds * 10 + 0.5f); ++i) world.Step(0.1f);
    EXPECT_NEAR(o->transform().localPosition().x, c.expectX, 1e-3f);
    // Holds for ClampForever too: unlike Once, it keeps playing after it has reached its end.
    EXPECT_TRUE(anim->isPlaying());
  }
}

TEST(AnimationTest, MissingClipIsLoggedAndNotPlayed) {
  World world;
  auto* anim = world.CreateObject("Door")->AddComponent<Animation>();
  // Drops earlier messages, so the warning found below must come from this Play call.
  Log::Clear();
  EXPECT_FALSE(anim->Play("Open"));
  EXPECT_TRUE(Log::Contains(LogLevel::Warning, "Open"));
}

// Nothing here calls Play, so the clip named in the "clip" field has to start by itself. The
// curve's path picks the child "Arm" of the object that holds the component.
TEST(AnimationTest, SceneFileClipAnimatesAChildAndPlaysAutomatically) {
  World world;
  Result<void> r = world.LoadSceneJson("Gate", R"({"objects": [{"name": "Gate", "components": [
      {"type": "Animation", "fields": {"clip": "Open", "clips": [
        {"name": "Open", "length": 1, "wrapMode": "ClampForever", "curves": [
          {"path": "Arm", "property": "rotation", "keys": [[0, 0, 0, 0], [1, 0, 0, 90]]}]}]}}],
      "children": [{"name": "Arm"}]}]})");
  ASSERT_TRUE(r.ok()) << r.error();
  // Half a second into a one-second turn from 0 to 90 degrees about z, which gives the 45 checked
  // below.
  for (int i = 0; i < 5; ++i) world.Step(0.1f);
  Vec3 e = world.Find("Gate/Arm")->transform().localEulerAngles();
  EXPECT_NEAR(e.z, 45, 0.1f);
  EXPECT_TRUE(world.Find("Gate")->GetComponent<Animation>()->IsPlaying("Open"));
}

TEST(AnimationTest, SceneFileClipErrorsAreClear) {
  World world;
  Result<void> r = world.LoadSceneJson("Bad", R"({"objects": [{"name": "G", "components": [
      {"type": "Animation", "fields": {"clips": [{"name": "X", "curves": [
        {"property": "colour", "keys": [[0, 1, 1, 1]]}]}]}}]}]})");
  EXPECT_FALSE(r.ok());
  // Looks for the list of accepted properties, so the message must tell a scene's author what to
  // write in place of "colour".
  EXPECT_NE(r.error().find("position, rotation or scale"), std::string::npos) << r.error();
}

// "Open" names both a parameter and a state. Opening has duration 0 and so happens at once, while
// closing fades over one second. "Null" has no pose and no transition leads to it, so a test gets
// there by asking for a cross-fade.
const char* kController = R"({"objects": [{"name": "Car", "components": [
    {"type": "Animator", "fields": {
      "parameters": [{"name": "Open", "type": "Bool"}, {"name": "Honk", "type": "Trigger"}],
      "defaultState": "Closed",
      "states": [
        {"name": "Closed"},
        {"name": "Open", "pose": {"path": "Door", "position": [0, 0, 4]}},
        {"name": "Null"}],
      "transitions": [
        {"from": "Closed", "to": "Open", "conditions": [{"parameter": "Open", "mode": "If"}], "duration": 0},
        {"from": "Open", "to": "Closed", "conditions": [{"parameter": "Open", "mode": "IfNot"}], "duration": 1}]}}],
    "children": [{"name": "Door"}]}]})";

TEST(AnimatorTest, BoolParameterDrivesTransitions) {
  World world;
  ASSERT_TRUE(world.LoadSceneJson("Car", kController).ok());
  auto* anim = world.Find("Car")->GetComponent<Animator>();
  Transform& door = world.Find("Car/Door")->transform();
  // With the parameter still at its default of false, a step must leave the animator in its
  // default state.
  world.Step(0.1f);
  EXPECT_EQ(anim->currentStateName(), "Closed");
  anim->SetBool("Open", true);
  EXPECT_TRUE(anim->GetBool("Open"));
  world.Step(0.1f);
  EXPECT_EQ(anim->currentStateName(), "Open");
  EXPECT_NEAR(door.localPosition().z, 4, 1e-4f);

  anim->SetBool("Open", false);
  for (int i = 0; i < 5; ++i) world.Step(0.1f);  // half way through a one-second fade
  // The current state's name is already the destination while the fade is still running;
  // IsInTransition tells the two situations apart.
  EXPECT_EQ(anim->currentStateName(), "Closed");
  EXPECT_TRUE(anim->IsInTransition());
  // The door moves 4 units in ten steps, or 0.4 a step, so this tolerance allows the fade to be
  // one step ahead or behind.
  EXPECT_NEAR(door.localPosition().z, 2, 0.45f);
  for (int i = 0; i < 10; ++i) world.Step(0.1f);
  EXPECT_FALSE(anim->IsInTransition());
  // "Closed" has no pose of its own, so the door must return to its starting position and not stay
  // where "Open" left it.
  EXPECT_NEAR(door.localPosition().z, 0, 1e-4f);
}

TEST(AnimatorTest, CrossFadeBlendsIntoTheNamedState) {
  World world;
  ASSERT_TRUE(world.LoadSceneJson("Car", kController).ok());
  auto* anim = world.Find("Car")->GetComponent<Animator>();
  Transform& door = world.Find("Car/Door")->transform();
  world.Step(0.1f);
  // The parameter "Open" is still false, so the transition from "Open" back to "Closed" already
  // has its condition met. The bounds below would fail if it cut in on the first step of this
  // fade.
  anim->CrossFadeInFixedTime("Open", 1);
  for (int i = 0; i < 5; ++i) world.Step(0.1f);
  // Half of the fade from 0 to 4 is about 2; the wide bounds check that a blend is under way, not
  // its exact value.
  EXPECT_GT(door.localPosition().z, 1);
  EXPECT_LT(door.localPosition().z, 3);
  anim->CrossFade("Null", 0.0003f);  // a fraction of a pose's zero length: at once
  world.Step(0.1f);
  EXPECT_EQ(anim->currentStateName(), "Null");
  EXPECT_NEAR(door.localPosition().z, 0, 1e-4f);
}

TEST(AnimatorTest, UnknownParametersAndStatesAreLoggedOnce) {
  World world;
  ASSERT_TRUE(world.LoadSceneJson("Car", kController).ok());
  auto* anim = world.Find("Car")->GetComponent<Animator>();
  Log::Clear();
  anim->SetBool("Lights", true);
  anim->SetBool("Lights", true);
  // Two identical calls give one warning. The count is taken before GetBool and CrossFade, so that
  // their messages cannot add to it.
  EXPECT_EQ(Log::Count(LogLevel::Warning), 1);
  EXPECT_FALSE(anim->GetBool("Lights"));
  anim->CrossFade("Flying", 0.1f);
  EXPECT_TRUE(Log::Contains(LogLevel::Warning, "Flying"));
  // A request for an unknown state leaves the current one in place. No step has run yet, so the
  // default state is also in force straight after loading.
  EXPECT_EQ(anim->currentStateName(), "Closed");
}

TEST(AnimatorTest, TriggerIsConsumedByItsTransition) {
  World world;
  GameObject* o = world.CreateObject("Horn");
  auto* anim = o->AddComponent<Animator>();
  // The records are filled in directly here, without a scene file, before the first step runs.
  anim->parameters = {{"Honk", AnimatorParameterType::Trigger, 0}};
  anim->states = {{"Idle", "", nullptr, 1}, {"Honking", "", nullptr, 1}};
  // The way back has no conditions but has an exit time of 0, so it can be taken on the first step
  // after "Honking" is entered.
  anim->transitions = {{"Idle", "Honking", {{"Honk", AnimatorConditionMode::If, 0}}, 0, false, 1},
                       {"Honking", "Idle", {}, 0, true, 0}};
  world.Step(0.1f);
  anim->SetTrigger("Honk");
  world.Step(0.1f);
  EXPECT_EQ(anim->currentStateName(), "Honking");
  // GetBool also reads a trigger's value; taking the transition has reset it.
  EXPECT_FALSE(anim->GetBool("Honk"));
  world.Step(0.1f);
  EXPECT_EQ(anim->currentStateName(), "Idle");
  // One more step in "Idle" shows that the trigger is spent: if it were still set, the animator
  // would go back to "Honking" here.
  world.Step(0.1f);
  EXPECT_EQ(anim->currentStateName(), "Idle");
}

}  // namespace
}  // namespace kerb

// The animator's and the particle system's records as scene files write them, and the wording
// of their errors.
#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "engine/graphics/Animator.h"
#include "engine/graphics/ParticleSystem.h"
#include "engine/graphics/Sprite.h"

namespace kerb::test {
namespace {

// Returns the error text of a load, or an empty text when the load succeeds. The record is passed
// by reference so that the caller can check what was read. The text has to be valid JSON, since
// the tests are about the record's own errors and not the parser's.
template <class R>
std::string LoadError(const char* text, R& v) {
  World world;
  LoadContext ctx(world, "t.json");
  return FieldTraits<R>::Load(v, Json::parse(text), ctx).error();
}

// An empty message means that the JSON must load without error.
struct Case {
  const char* json;
  const char* message;
};

template <class R>
void ExpectMessages(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // A new record for each case, so nothing read by one case carries over to the next.
    R v;
    // Compares the whole message and not a fragment, so any change of wording fails here and has
    // to be made in both places.
    EXPECT_EQ(LoadError(c.json, v), c.message) << c.json;
  }
}

TEST(GraphicsRecordsTest, AnimatorRecordErrorsKeepTheirWording) {
  // The rows go through a wrong shape, an unknown key, a wrong value type, an unknown enum name
  // and a missing name. An enum given as a number gets the same message as an unknown name,
  // because both need the same list of choices.
  ExpectMessages<AnimatorParameter>({
      {"3", R"(a parameter is {"name", "type", "default"})"},
      {R"({"name": "a", "kind": 1})", "unknown parameter key 'kind'"},
      {R"({"name": 3})", R"(parameter "name" must be a text)"},
      {R"({"name": "a", "type": "Str"})", R"(parameter "type" must be one of Float, Int, Bool, Trigger)"},
      {R"({"name": "a", "type": 1})", R"(parameter "type" must be one of Float, Int, Bool, Trigger)"},
      {R"({"name": "a", "default": "x"})", R"(parameter "default" must be a number)"},
      {R"({"type": "Bool"})", R"(a parameter needs a "name")"},
      {R"({"name": "a", "type": "Float", "default": 2.5})", ""},
  });
  // No key of a condition is required, so an empty object loads.
  ExpectMessages<AnimatorCondition>({
      {R"("x")", R"(a condition is {"parameter", "mode", "threshold"})"},
      {R"({"parameter": "p", "value": 1})", "unknown condition key 'value'"},
      {R"({"mode": "Big"})", R"(condition "mode" must be one of If, IfNot, Greater, Less, Equals, NotEqual)"},
      {R"({"threshold": "x"})", R"(condition "threshold" must be a number)"},
      {R"({})", ""},
  });
  // An error inside the list of conditions is prefixed with the element's index, counted from 0,
  // followed by the condition's own message. A bool has to be written as one: 1 is refused for
  // "hasExitTime".
  ExpectMessages<AnimatorTransition>({
      {"1", R"(a transition is {"from", "to", "conditions", "duration", ...})"},
      {R"({"to": "b", "after": 1})", "unknown transition key 'after'"},
      {R"({"to": "b", "hasExitTime": 1})", R"(transition "hasExitTime" must be a bool)"},
      {R"({"to": 2})", R"(transition "to" must be a text)"},
      {R"({"from": "a"})", R"(a transition needs a "to" state)"},
      {R"({"to": "b", "conditions": [{"mode": "X"}]})",
       R"(element 0: condition "mode" must be one of If, IfNot, Greater, Less, Equals, NotEqual)"},
      {R"({"to": "b", "conditions": 3})", "expected an array, got an integer"},
  });
  // Keys are checked inside the nested pose as well, and the message then speaks of the pose, not
  // the state.
  ExpectMessages<AnimatorState>({
      {"[]", R"(a state is {"name", "motion" | "clip" | "pose", "speed"})"},
      {R"({"name": "s", "loop": 1})", "unknown state key 'loop'"},
      {R"({"name": "s", "speed": "x"})", R"(state "speed" must be a number)"},
      {R"({"motion": "m"})", R"(a state needs a "name")"},
      {R"({"name": "s", "pose": {"path": "a", "size": [1, 1, 1]}})", "unknown pose key 'size'"},
  });
}

TEST(GraphicsRecordsTest, AnimatorRecordsLoadEveryKey) {
  AnimatorParameter p;
  ASSERT_EQ(LoadError(R"({"name": "Open", "type": "Trigger", "default": true})", p), "");
  EXPECT_EQ(p.name, "Open");
  EXPECT_EQ(p.type, AnimatorParameterType::Trigger);
  // The default is held as a number whatever the parameter's type, so true is stored as 1.
  EXPECT_FLOAT_EQ(p.defaultValue, 1.0f);

  AnimatorTransition t;
  ASSERT_EQ(LoadError(R"({"from": "A", "to": "B", "duration": 0.5, "hasExitTime": true, "exitTime": 0.75,
                          "conditions": [{"parameter": "Open", "mode": "Greater", "threshold": 2}]})", t), "");
  EXPECT_EQ(t.from, "A");
  EXPECT_EQ(t.to, "B");
  EXPECT_FLOAT_EQ(t.duration, 0.5f);
  EXPECT_TRUE(t.hasExitTime);
  EXPECT_FLOAT_EQ(t.exitTime, 0.75f);
  ASSERT_EQ(t.conditions.size(), 1u);
  EXPECT_EQ(t.conditions[0].parameter, "Open");
  EXPECT_EQ(t.conditions[0].mode, AnimatorConditionMode::Greater);
  EXPECT_FLOAT_EQ(t.conditions[0].threshold, 2.0f);

  // A pose becomes a clip named after its state.
  AnimatorState s;
  // Gives a motion and a pose together: neither displaces the other, and both must be there after
  // loading.
  ASSERT_EQ(LoadError(R"({"name": "Raised", "motion": "m", "speed": 2, "pose": {"path": "Arm", "position": [0, 1, 0]}})", s), "");
  EXPECT_EQ(s.name, "Raised");
  EXPECT_EQ(s.motion, "m");
  EXPECT_FLOAT_EQ(s.speed, 2.0f);
  // Stops the test here if there is no clip, since the next check reads through the pointer.
  ASSERT_TRUE(s.clip);
  EXPECT_EQ(s.clip->name, "Raised");

  AnimatorState copy;
  FieldTraits<AnimatorState>::Copy(copy, s, {});
  EXPECT_EQ(copy.name, "Raised");
  EXPECT_EQ(copy.motion, "m");
  EXPECT_FLOAT_EQ(copy.speed, 2.0f);
  // Compares pointers: a copied state shares the clip with its source instead of duplicating it.
  EXPECT_EQ(copy.clip, s.clip);
}

TEST(GraphicsRecordsTest, BurstErrorsKeepTheirWording) {
  // The count is a whole number, so 1e20 is a valid JSON number that does not fit. It has to be
  // refused before conversion, because converting an out-of-range floating-point value to an
  // integer is undefined in C++.
  ExpectMessages<ParticleBurst>({
      {"3", R"(expected a burst {"time", "count", "cycles", "interval"}, got an integer)"},
      {R"({"count": "x"})", "burst 'count' must be a number"},
      {R"({"size": 1})", "unknown burst key 'size'"},
      {R"({"count": 1e20})", "burst 'count' is out of range"},
  });
  ParticleBurst b;
  ASSERT_EQ(LoadError(R"({"time": 0.5, "count": 7.9, "cycles": 3, "interval": 0.2})", b), "");
  EXPECT_FLOAT_EQ(b.time, 0.5f);
  EXPECT_EQ(b.count, 7);  // a fraction is cut, as it always was
  EXPECT_EQ(b.cycles, 3);
  EXPECT_FLOAT_EQ(b.interval, 0.2f);
}

// A texture name is required and must be a text, so leaving it out and giving a number end in the
// same message. The other keys have messages of their own, which show the expected layout.
TEST(GraphicsRecordsTest, SpritesKeepTheirWordingAndAreReadWhole) {
  const std::string notASprite = R"(expected a sprite: a texture name or {"texture", "rect", "pivot"}, got )";
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"3", notASprite + "an integer"},
      {R"({"rect": [0, 0, 1, 1]})", notASprite + "an object"},
      {R"({"texture": 3})", notASprite + "an object"},
      {R"({"texture": "A", "size": 1})", "unknown sprite key 'size'"},
      {R"({"texture": "A", "rect": [1]})", R"(expected "rect" [x, y, width, height], got an array)"},
      {R"({"texture": "A", "pivot": "x"})", R"(expected "pivot" [x, y], got a text)"},
      {R"({"texture": "A", "name": 2})", R"(sprite "name" must be a text)"},
  };
  World world;
  LoadContext ctx(world, "t.json");
  for (const auto& [json, message] : cases) {
    Sprite s;
    // A marker value that shows whether a failed load wrote to the sprite. In the last row the
    // texture is good and the name is bad, so the loader must not store anything until all the
    // keys have been read.
    s.name = "kept";
    EXPECT_EQ(FieldTraits<Sprite>::Load(s, Json::parse(json), ctx).error(), message) << json;
    EXPECT_EQ(s.name, "kept") << json;  // a bad sprite leaves the field as it was
  }
  Sprite s;
  ASSERT_TRUE(FieldTraits<Sprite>::Load(s, Json::parse(R"({"texture": "Atlas", "rect": [0, 8, 16, 24], "pivot": [0, 1]})"), ctx).ok());
  // Without a "name" key the sprite takes its texture's name; the sprite "Arrow" below shows that
  // an explicit name wins.
  EXPECT_EQ(s.name, "Atlas");
  ASSERT_TRUE(s.texture);
  EXPECT_EQ(s.texture->name(), "Atlas");
  EXPECT_EQ(s.rect, (Rect{0, 8, 16, 24}));
  EXPECT_EQ(s.pivot, (Vec2{0, 1}));
  Sprite named;
  ASSERT_TRUE(FieldTraits<Sprite>::Load(named, Json::parse(R"({"texture": "Atlas", "name": "Arrow"})"), ctx).ok());
  EXPECT_EQ(named.name, "Arrow");
  Sprite copy;
  FieldTraits<Sprite>::Copy(copy, s, {});
  // The copy points to the same texture object, while the rectangle, pivot and name are copied as
  // values.
  EXPECT_EQ(copy.texture, s.texture);
  EXPECT_EQ(copy.rect, s.rect);
  EXPECT_EQ(copy.pivot, s.pivot);
  EXPECT_EQ(copy.name, "Atlas");
}

}  // namespace
}  // namespace kerb::test

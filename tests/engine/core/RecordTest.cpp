// Record descriptions: one line per member gives its key check, its load and its template copy,
// and each record keeps the wording of its errors.
#include <gtest/gtest.h>

#include "TestComponents.h"
#include "engine/core/Record.h"

namespace kerb {
namespace recordtest {

// Alike but for one line of their descriptions: only After describes `added`.
struct Before {
  // Described in both records. A later load that omits the key leaves the value as it was, because
  // loads merge into the existing record.
  int count = 1;
  // A described reference is remapped when a template is copied: one that points inside the
  // template's tree ends up at the matching object in the copy.
  Ref<GameObject> target;
  // A plain member here, absent from Before's description. Its key is therefore refused on load,
  // and a template copy keeps the default 0 whatever the original holds.
  float added = 0;
  int runTime = 0;  // never described: run-time state
};
struct After {
  int count = 1;
  Ref<GameObject> target;
  float added = 0;
  // Has no line in After's description either, so a copy starts again at 0 even when the original
  // was changed in code.
  int runTime = 0;
};

// Every part of a description at once, worded its own way.
struct Tuning {
  std::string name;
  std::vector<int> steps;
  // Derived from steps by the Finish hook and given no key of its own. Whatever changes steps
  // through a load or a copy must run that hook, or the two drift apart.
  int stepCount = 0;
  float gain = 1;
  bool loud = false;
};

}  // namespace recordtest

KERB_RECORD(recordtest::Before, "before")
KERB_RECORD(recordtest::After, "after")
KERB_RECORD(recordtest::Tuning, "tuning")

KERB_DEFINE_RECORD(recordtest::Before)
void DescribeRecord(RecordBuilder<recordtest::Before>& r) {
  r.Field("count", &recordtest::Before::count).Field("target", &recordtest::Before::target);
}

KERB_DEFINE_RECORD(recordtest::After)
void DescribeRecord(RecordBuilder<recordtest::After>& r) {
  // These three lines drive the key check, the load and the copy alike. A new member needs its
  // line here, or its key is unknown and copies lose its value.
  r.Field("count", &recordtest::After::count)
      .Field("target", &recordtest::After::target)
      .Field("added", &recordtest::After::added);
}

KERB_DEFINE_RECORD(recordtest::Tuning)
void DescribeRecord(RecordBuilder<recordtest::Tuning>& r) {
  using recordtest::Tuning;
  // The words in braces are filled in for each error: for the input [1], {kind} becomes "an
  // array". {keys} lists the accepted keys in the order they are described, without the ignored
  // "comment".
  r.NotAnObject("a tuning is an object, not {kind}")
      .UnknownKey("no '{key}' in a tuning (one of: {keys})")
      .MissingKey("a tuning needs \"{key}\"")
      .BadValue("tuning {key}: {error}")
      .Field("name", &Tuning::name)
      .Required()
      .Nested("steps", &Tuning::steps)
      .Field("gain", &Tuning::gain, [](float& v, const Json& j, LoadContext&) -> Result<void> {
        // The type test must come first, since get<double>() on a text would throw instead of
        // giving an error. The message returned here is wrapped by BadValue, so -1 reads "tuning
        // gain: must be a number from 0".
        if (!j.is_number() || j.get<double>() < 0) return Fail("must be a number from 0");
        v = j.get<float>();
        return Ok();
      })
      .Key("volume", [](Tuning& t, const Json& v, const Json&, LoadContext&) -> Result<void> {
        // Unlike a Field error, this message reaches the caller as written, with no "tuning
        // volume:" in front. The key has no member of its own name; it writes into loud.
        if (!v.is_string()) return Fail("volume is \"loud\" or \"soft\"");
        t.loud = v.get<std::string>() == "loud";
        return Ok();
      })
      .Field("loud", &Tuning::loud)
      .Ignore("comment")
      .Check([](const Tuning& t) -> Result<void> {
        // This rule spans two members, so it has to see the record after its keys are loaded. Gain
        // 11 passes the gain check alone and fails here once volume has set loud.
        if (t.gain > 10 && t.loud) return Fail("too loud");
        return Ok();
      })
      .Finish([](Tuning& t) { t.stepCount = static_cast<int>(t.steps.size()); });
}

namespace test {
namespace {

// Holds the two records, so that template copies go through the component's reflection.
class RecordHolder : public Component {
  KERB_COMPONENT(RecordHolder)
 public:
  recordtest::Before before;
  recordtest::After after;
  static void Reflect(ClassBuilder<RecordHolder>& c) {
    c.Field("before", &RecordHolder::before).Field("after", &RecordHolder::after);
  }
};
KERB_REGISTER_COMPONENT(RecordHolder)

template <class R>
std::string Load(R& v, const char* text) {
  // The world exists to give the load its context. The result is the error text, empty on success,
  // and the text passed in must be valid JSON because Json::parse throws otherwise.
  World world;
  LoadContext ctx(world, "t.json");
  return FieldTraits<R>::Load(v, Json::parse(text), ctx).error();
}

TEST(RecordTest, AFieldAddedToTheDescriptionIsCheckedLoadedAndCopied) {
  recordtest::Before before;
  recordtest::After after;
  // The struct has a member called added, but the key check goes by the description, so the key is
  // still unknown.
  EXPECT_EQ(Load(before, R"({"count": 2, "added": 5})"), "unknown key 'added'");
  EXPECT_EQ(Load(after, R"({"count": 2, "added": "x"})"), "added: expected a number, got a text");
  EXPECT_EQ(Load(after, R"({"count": 2.5})"), "count: expected an integer, got a fraction");
  ASSERT_EQ(Load(after, R"({"count": 2, "added": 5})"), "");
  EXPECT_EQ(after.count, 2);
  EXPECT_FLOAT_EQ(after.added, 5.0f);

  World world;
  Result<ObjectTemplate*> made = world.templates().AddFromJson("Holder", R"({
    "name": "Holder", "children": [{"name": "Aim"}],
    "components": [{"type": "RecordHolder", "fields": {
      "before": {"count": 3, "target": "Holder/Aim"}, "after": {"count": 4, "target": "Holder/Aim", "added": 7}}}]})");
  ASSERT_TRUE(made.ok()) << made.error();
  ObjectTemplate* t = made.value();
  // The template's own root is changed before copying, so that the copy shows which members travel
  // and which stay behind.
  auto* original = t->root->GetComponent<RecordHolder>();
  original->before.added = 7;  // set in code: not part of Before's description
  // A copy of the whole struct would carry this 9 along; the check for 0 below catches that.
  original->after.runTime = 9;
  GameObject* copy = world.Instantiate(*t, {}, Quat::Identity());
  ASSERT_NE(copy, nullptr);
  auto* h = copy->GetComponent<RecordHolder>();
  // The expected target is the copy's own first child. A reference copied as it stands would still
  // point at the template's Aim and fail the comparison.
  GameObject* aim = &copy->transform().GetChild(0)->gameObject();
  EXPECT_EQ(h->before.count, 3);
  EXPECT_EQ(h->before.target.get(), aim);
  EXPECT_FLOAT_EQ(h->before.added, 0.0f);
  EXPECT_EQ(h->after.count, 4);
  EXPECT_EQ(h->after.target.get(), aim);
  EXPECT_FLOAT_EQ(h->after.added, 7.0f);
  EXPECT_EQ(h->after.runTime, 0);
}

TEST(RecordTest, EachRecordWordsItsOwnErrors) {
  struct Case {
    const char* json;
    const char* message;
  };
  // Each row is made to fail in one part of the description, apart from the last, which loads. The
  // steps row has no "tuning steps:" prefix, which shows that Nested passes an element's error
  // through unwrapped.
  const std::vector<Case> cases = {
      {"[1]", "a tuning is an object, not an array"},
      {R"({"gain": 1})", R"(a tuning needs "name")"},
      {R"({"name": "a", "pitch": 1})", "no 'pitch' in a tuning (one of: name, steps, gain, volume, loud)"},
      {R"({"name": 3})", "tuning name: expected a text, got an integer"},
      {R"({"name": "a", "gain": -1})", "tuning gain: must be a number from 0"},
      {R"({"name": "a", "steps": [1, "x"]})", "element 1: expected an integer, got a text"},
      {R"({"name": "a", "volume": 3})", R"(volume is "loud" or "soft")"},
      {R"({"name": "a", "gain": 11, "volume": "loud"})", "too loud"},
      {R"({"name": "a", "comment": "kept out", "steps": [1, 2]})", ""},
  };
  for (const Case& c : cases) {
    // A fresh record for each row, since a load merges into what is already there and values from
    // one row would leak into the next.
    recordtest::Tuning t;
    EXPECT_EQ(Load(t, c.json), c.message) << c.json;
  }
}

TEST(RecordTest, LoadsMergeAndCopiesFinishInStep) {
  recordtest::Tuning t;
  ASSERT_EQ(Load(t, R"({"name": "a", "steps": [1, 2, 3], "volume": "loud"})"), "");
  EXPECT_EQ(t.stepCount, 3);
  EXPECT_TRUE(t.loud);
  // Neither steps nor volume is in this text, so the three steps from the first load must survive
  // while name and gain change.
  ASSERT_EQ(Load(t, R"({"name": "b", "gain": 2})"), "");
  EXPECT_EQ(t.steps, (std::vector<int>{1, 2, 3}));
  EXPECT_FLOAT_EQ(t.gain, 2.0f);

  recordtest::Tuning copy;
  // A wrong value on purpose. Copy does not carry stepCount itself, so 3 can appear below if
  // Finish ran on the copy and counted its steps.
  copy.stepCount = 99;
  FieldTraits<recordtest::Tuning>::Copy(copy, t, {});
  EXPECT_EQ(copy.name, "b");
  EXPECT_EQ(copy.steps, t.steps);
  EXPECT_EQ(copy.stepCount, 3);
  EXPECT_FLOAT_EQ(copy.gain, 2.0f);
  EXPECT_TRUE(copy.loud);
  // Source and target are the same record here; the copy must not empty a member before reading
  // it.
  FieldTraits<recordtest::Tuning>::Copy(copy, copy, {});
  EXPECT_EQ(copy.name, "b");
}

}  // namespace
}  // namespace test
}  // namespace kerb

// A toggle mirroring one store key: shown from the store without writing, saved 0.3 s after a
// change, not at all when its panel goes first; a missing key fails the scene's load.
#include "game/state/StoredToggle.h"

#include "tests/game/state/MenuFixture.h"

namespace kerb::test {
namespace {

// The two components are wired both ways: the toggle's change event calls Save on the
// StoredToggle, whose `toggle` field points back at the toggle it shows the key on.
const char* kNight = R"({"objects": [{"name": "Panel", "children": [
  {"name": "Night", "components": [
    {"type": "Toggle", "fields": {"onValueChanged": [{"object": "Panel/Night", "component": "StoredToggle", "operation": "Save"}]}},
    {"type": "StoredToggle", "fields": {"toggle": "Panel/Night", "key": "NightMode"}}]}]}]})";

class StoredToggleTest : public MenuFixture {
 protected:
  kerb::Toggle* Night() { return Find("Panel/Night")->GetComponent<kerb::Toggle>(); }
};

TEST_F(StoredToggleTest, ShowsTheKeyAndSavesAChangeAfterTheDelay) {
  struct Case {
    int stored;
    bool shown;
  };
  // Only 3 shows as on. The row with 1 also proves that nothing is written back, since saving its
  // shown off state would turn the 1 into 0.
  for (const Case& c : {Case{3, true}, Case{0, false}, Case{1, false}}) {
    SCOPED_TRACE(c.stored);
    store->SetInt("NightMode", c.stored);
    Load(kNight);
    Frames(1);
    // An assert, because the flip below is a change only if the toggle starts in the expected
    // state.
    ASSERT_EQ(Night()->isOn(), c.shown);
    Seconds(1);
    EXPECT_EQ(store->GetInt("NightMode"), c.stored) << "showing the key writes nothing";
    Night()->SetIsOn(!c.shown);
    Seconds(0.25);
    EXPECT_EQ(store->GetInt("NightMode"), c.stored) << "not yet";
    Seconds(0.1);
    EXPECT_EQ(store->GetInt("NightMode"), c.shown ? 0 : 3);
  }
}

TEST_F(StoredToggleTest, NothingIsSavedWhenThePanelGoesWithinTheWait) {
  // No key is stored, so the toggle starts off and the key reads as 0; a save that slipped through
  // would make it 3.
  Load(kNight);
  Frames(1);
  Night()->SetIsOn(true);
  Seconds(0.1);
  // Hides the parent and not the toggle's own object: going inactive through the parent must drop
  // the save as well.
  Find("Panel")->SetActive(false);
  Seconds(0.5);
  EXPECT_EQ(store->GetInt("NightMode"), 0);
}

TEST_F(StoredToggleTest, AToggleWithoutAKeyFailsTheLoad) {
  // Neither field is given. The scene is loaded through the world directly because the failed
  // result is what is examined, and its message must name both the component and the missing
  // field.
  Scene("NoKey", R"({"objects": [{"name": "T", "components": [{"type": "StoredToggle"}]}]})");
  Result<void> r = W().LoadScene("NoKey");
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.error().find("StoredToggle"), std::string::npos) << r.error();
  EXPECT_NE(r.error().find("key"), std::string::npos) << r.error();
}

}  // namespace
}  // namespace kerb::test

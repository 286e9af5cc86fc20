// The settings panel and the ambient-sound switch: toggles shown from the store and saved 0.3 s
// after a change (not at all when the panel goes first), quality and resolution stored, labelled
// and applied.
#include "game/state/Settings.h"

#include "engine/audio/AudioSource.h"
#include "engine/graphics/GraphicsWorld.h"
#include "game/state/FirstRun.h"
#include "game/state/SettingsLoader.h"
#include "tests/game/state/MenuFixture.h"

namespace kerb::test {
namespace {

// Builds a toggle whose change event calls `op` on the Settings component of "Panel". The function
// hides the class of the same name in this namespace, which is why the component is written
// kerb::Toggle below.
std::string Toggle(const char* name, const char* op) {
  return std::string(R"({"name": ")") + name + R"(", "components": [{"type": "Toggle", "fields": {"onValueChanged": [
      {"object": "Panel", "component": "Settings", "operation": ")" + op + R"("}]}}]})";
}

// Two objects are called "Ambient": the root one holds the looping sound, the one under Panel is
// its toggle, so the toggle is addressed by its full path. With playOnAwake off, the sound is
// heard only if the settings code starts it. The texts start as "as designed" so that a label left
// alone can be told from one that was written.
const std::string kPanel = std::string(R"({"objects": [
  {"name": "Ambient", "components": [{"type": "AudioSource", "fields": {"clip": "gen:ambient", "loop": true, "playOnAwake": false}},
                                     {"type": "SettingsLoader", "fields": {"AmbiantSound": "Ambient"}}]},
  {"name": "Panel", "components": [{"type": "Settings", "fields": {"AmbientSound": "Panel/Ambient", "Sea": "Panel/Sea",
      "amplifyColor": "Panel/Amplify", "resolutionState": "Panel/Res", "qualityState": "Panel/Quality"}}],
   "children": [)") + Toggle("Ambient", "Set_AmbientSound") + "," + Toggle("Sea", "Set_Sea") + "," +
                           Toggle("Amplify", "amplifyColor_Sea") + R"(,
     {"name": "Res", "components": [{"type": "UIText", "fields": {"text": "as designed"}}]},
     {"name": "Quality", "components": [{"type": "UIText", "fields": {"text": "as designed"}}]}]}]})";

class SettingsTest : public MenuFixture {
 protected:
  // Looked up on each call, so it finds the component of the latest load.
  Settings* Panel() { return W().FindComponent<Settings>(); }
  kerb::Toggle* ToggleAt(const char* path) { return Find(path)->GetComponent<kerb::Toggle>(); }
  std::string Text(const char* path) { return Find(path)->GetComponent<UIText>()->text; }
};

TEST_F(SettingsTest, OnAFirstRunStoreThePanelShowsTheDefaultsAndStoresResolution720) {
  WriteFirstRunDefaults(*store, 1400);
  Load(kPanel);
  Frames(1);
  EXPECT_TRUE(ToggleAt("Panel/Ambient")->isOn());
  EXPECT_TRUE(ToggleAt("Panel/Sea")->isOn());
  EXPECT_FALSE(ToggleAt("Panel/Amplify")->isOn());
  EXPECT_EQ(Text("Panel/Quality"), "Fastest");
  EXPECT_EQ(Text("Panel/Res"), "720P");
  EXPECT_EQ(store->GetInt("Resolution"), 720);
  // A second is well past the 0.3 s delay, so a save set off by showing the toggles would have
  // landed before the keys are counted.
  Seconds(1);
  EXPECT_EQ(store->All().size(), 11u) << "showing the stored toggles writes nothing back";
}

TEST_F(SettingsTest, StoredValuesOutsideTheTablesLeaveTheLabels) {
  // Neither 2 nor 800 has a label. The stored 800 must also survive: 720 is filled in for a first
  // run, not in place of an unknown value.
  store->SetInt("Quality", 2);
  store->SetInt("Resolution", 800);
  Load(kPanel);
  Frames(1);
  EXPECT_EQ(Text("Panel/Quality"), "as designed");
  EXPECT_EQ(Text("Panel/Res"), "as designed");
  EXPECT_EQ(store->GetInt("Resolution"), 800);
}

TEST_F(SettingsTest, EachToggleIsSavedThreeTenthsOfASecondAfterItsChange) {
  struct Case {
    const char* path;
    const char* key;
  };
  for (const Case& c : std::vector<Case>{{"Panel/Ambient", "AmbientSound"}, {"Panel/Sea", "Sea"}, {"Panel/Amplify", "amplifyColor"}}) {
    SCOPED_TRACE(c.key);
    // 3 is the stored form of on and 0 of off. Each round loads the panel afresh with its toggle
    // on, so switching it off is a real change.
    store->SetInt(c.key, 3);
    Load(kPanel);
    Frames(1);
    kerb::Toggle* t = ToggleAt(c.path);
    ASSERT_TRUE(t->isOn());
    t->SetIsOn(false);
    // Checked at 0.25 s and again at 0.35 s, on either side of the 0.3 s delay.
    Seconds(0.25);
    EXPECT_EQ(store->GetInt(c.key), 3) << "not yet";
    Seconds(0.1);
    EXPECT_EQ(store->GetInt(c.key), 0);
    // Quick changes: each routine writes the state the toggle has when it wakes.
    t->SetIsOn(true);
    Seconds(0.1);
    t->SetIsOn(false);
    Seconds(0.25);
    // Now 0.35 s after switching on: the first routine woke at 0.3 s, while the one started by
    // switching off at 0.1 s is due only at 0.4 s. Had the first kept the state it was started
    // with, the store would hold 3.
    EXPECT_EQ(store->GetInt(c.key), 0) << "the first wake finds it off again";
    // Switched on before the second routine wakes at 0.4 s, so that one finds the toggle on too,
    // and the last routine writes the same 3.
    t->SetIsOn(true);
    Seconds(0.4);
    EXPECT_EQ(store->GetInt(c.key), 3);
  }
}

TEST_F(SettingsTest, NothingIsSavedWhenThePanelGoesWithinTheWait) {
  store->SetInt("Sea", 3);
  Load(kPanel);
  Frames(1);
  GameObject* panel = Find("Panel");
  ToggleAt("Panel/Sea")->SetIsOn(false);
  Seconds(0.1);
  panel->SetActive(false);
  // Longer than the 0.2 s left of the wait, so a routine that outlived the hiding would have
  // written 0 by now.
  Seconds(0.5);
  EXPECT_EQ(store->GetInt("Sea"), 3) << "panel hidden";

  panel->SetActive(true);
  Frames(1);
  ToggleAt("Panel/Sea")->SetIsOn(false);
  Panel()->SetEnabled(false);
  Seconds(0.5);
  EXPECT_EQ(store->GetInt("Sea"), 3) << "component disabled";

  Panel()->SetEnabled(true);
  ToggleAt("Panel/Sea")->SetIsOn(true);
  // Ends on off, which differs from the stored 3, so a save that still ran after the destruction
  // would show up as 0.
  ToggleAt("Panel/Sea")->SetIsOn(false);
  W().Destroy(panel);
  Seconds(0.5);
  EXPECT_EQ(store->GetInt("Sea"), 3) << "panel destroyed";
}

TEST_F(SettingsTest, QualityIsStoredLabelledAndSwitchedAtOnce) {
  struct Case {
    int id;
    const char* label;  // null: the label stays
  };
  Load(kPanel);
  Frames(1);
  QualitySettings& quality = W().Module<GraphicsWorld>().quality();
  // Taken before the first switch, to be compared after all five levels have been through.
  const int aa = quality.activeAntiAliasing();
  // The order matters: 1 and 4 have no label of their own, so they must keep the "Fastest" written
  // by the row for 0.
  for (const Case& c : std::vector<Case>{{3, "Good"}, {5, "Fantastic"}, {0, "Fastest"}, {1, nullptr}, {4, nullptr}}) {
    SCOPED_TRACE(c.id);
    const std::string before = Text("Panel/Quality");
    Panel()->SetQualityLevel(c.id);
    EXPECT_EQ(store->GetInt("Quality"), c.id);
    EXPECT_EQ(quality.GetQualityLevel(), c.id);
    EXPECT_EQ(Text("Panel/Quality"), c.label ? c.label : before);
  }
  EXPECT_EQ(quality.activeAntiAliasing(), aa) << "no expensive changes during play";
}

TEST_F(SettingsTest, QualityOutsideZeroToFiveIsIgnored) {
  Load(kPanel);
  Frames(1);
  // A valid level first, so that the ignored ids have a known state to leave alone. -1 and 6 are
  // the nearest values outside the range.
  Panel()->SetQualityLevel(3);
  for (int id : {-1, 6, 99}) {
    Panel()->SetQualityLevel(id);
    EXPECT_EQ(store->GetInt("Quality"), 3) << id;
    EXPECT_EQ(W().Module<GraphicsWorld>().quality().GetQualityLevel(), 3) << id;
    EXPECT_EQ(Text("Panel/Quality"), "Good") << id;
  }
}

TEST_F(SettingsTest, ResolutionIsStoredAndLabelledButTheScreenWaitsForALevel) {
  Load(kPanel);
  Frames(1);
  Screen& screen = W().Module<GraphicsWorld>().screen();
  // Takes any change still pending from the start, so the check at the end speaks only of the
  // SetResolution calls.
  screen.TakeResolutionChange();
  struct Case {
    int id;
    const char* label;
  };
  // 506 is labelled without the "P" of the other two. 720 comes last because the unlabelled 600
  // below must leave "720P" standing.
  for (const Case& c : std::vector<Case>{{506, "506"}, {1080, "1080P"}, {720, "720P"}}) {
    Panel()->SetResolution(c.id);
    EXPECT_EQ(store->GetInt("Resolution"), c.id);
    EXPECT_EQ(Text("Panel/Res"), c.label);
  }
  Panel()->SetResolution(600);
  EXPECT_EQ(Text("Panel/Res"), "720P");
  EXPECT_FALSE(screen.resolutionChangePending());
}

TEST_F(SettingsTest, AmbientSoundPlaysByTheStoreAndFollowsTheToggle) {
  store->SetInt("AmbientSound", 3);
  Load(kPanel);
  Frames(1);
  AudioSource* ambient = Find("Ambient")->GetComponent<AudioSource>();
  EXPECT_TRUE(ambient->clipPlaying());
  ToggleAt("Panel/Ambient")->SetIsOn(false);
  Seconds(0.4);
  EXPECT_FALSE(ambient->clipPlaying()) << "stopped once the change is saved";
  ToggleAt("Panel/Ambient")->SetIsOn(true);
  Seconds(0.4);
  EXPECT_TRUE(ambient->clipPlaying());

  // The toggle has just saved 3, so the key is set back to off before the reload. The source is
  // then looked up again, as `ambient` belongs to the earlier load.
  store->SetInt("AmbientSound", 0);
  Load(kPanel);
  Frames(1);
  EXPECT_FALSE(Find("Ambient")->GetComponent<AudioSource>()->clipPlaying());
}

}  // namespace
}  // namespace kerb::test

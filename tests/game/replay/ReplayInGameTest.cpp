// Replays inside the game: the level panel's "Watch best run", the ghost beside the player and
// the pause screen's "Show me", each on the shipped scenes and a data folder on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Core.h"
#include "engine/graphics/MeshRenderer.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/store/ProgressStore.h"
#include "engine/ui/Button.h"
#include "game/autopilot/DemoHandover.h"
#include "game/autopilot/ParkingAutopilot.h"
#include "game/parking/ParkingManager.h"
#include "engine/ui/Toggle.h"
#include "game/state/StoredToggle.h"
#include "game/replay/ReplayGhost.h"
#include "game/replay/ReplaySession.h"
#include "game/replay/ReplayWatch.h"
#include "game/replay/ShowMe.h"
#include "game/state/FirstRun.h"
#include "game/state/Keys.h"
#include "tests/game/replay/ReplayFixture.h"

namespace kerb {
namespace {

class ReplayInGameTest : public test::ReplayFixture {
 protected:
  ReplayInGameTest() : ReplayFixture("ingame") {}
  void Steps(int n, float dt = 1.0f / 60.0f) {
    for (int i = 0; i < n; ++i) world->Step(dt);
  }
  // The autopilot parks car level 0, which saves its best run.
  ReplayOutcome SaveBestRun() {
    World& w = NewWorld();
    EXPECT_TRUE(w.LoadScene("MainLevel").ok());
    Ref<ParkingAutopilot> pilot = w.CreateObject("Autopilot")->AddComponent<ParkingAutopilot>();
    for (int f = 0; f < 120 * 60 && pilot && !pilot->over(); ++f) w.Step(1.0f / 60.0f);
    EXPECT_TRUE(std::filesystem::exists(dir / "replays" / "car-level0.json"));
    return w.Module<ReplaySession>().outcome();
  }
};

TEST_F(ReplayInGameTest, TheLevelPanelWatchesTheBestRunWithoutTouchingTheStore) {
  ReplayOutcome recorded = SaveBestRun();
  ASSERT_TRUE(recorded.finished);
  World& w = NewWorld();
  ASSERT_TRUE(w.LoadScene("Garage Car").ok());
  Steps(2);
  const auto before = store->All();
  ReplayWatch* watch = w.FindComponent<ReplayWatch>(true);
  ASSERT_NE(watch, nullptr);
  ASSERT_EQ(watch->watchButtons.size(), 3u);
  EXPECT_TRUE(watch->watchButtons[0]->activeSelf());   // level 0 has a best run
  EXPECT_FALSE(watch->watchButtons[1]->activeSelf());  // level 1 has none
  // The button as a player presses it.
  Button* button = watch->watchButtons[0]->GetComponent<Button>();
  ASSERT_NE(button, nullptr);
  button->onClick[0].Invoke();
  Steps(1);
  ASSERT_EQ(w.ActiveSceneName(), "MainLevel");
  ReplaySession& session = w.Module<ReplaySession>();
  ASSERT_TRUE(session.playing());
  // The window's frame times do not matter: the recorded ones are stepped.
  for (int f = 0; f < 200 * 60 && !session.playbackDone(); ++f) w.Step(1.0f / 30.0f);
  EXPECT_TRUE(session.outcome().finished);
  EXPECT_EQ(session.outcome().hits, recorded.hits);
  EXPECT_EQ(session.outcome().seconds, recorded.seconds);
  EXPECT_EQ(session.outcome().position.z, recorded.position.z);
  EXPECT_EQ(store->All(), before);
  // Leaving the level gives the player's store back.
  ASSERT_TRUE(w.LoadScene("Garage Car").ok());
  EXPECT_FALSE(session.playing());
  EXPECT_EQ(&w.store(), store.get());
}

TEST_F(ReplayInGameTest, TheGhostDrivesTheBestRunWithoutColliders) {
  SaveBestRun();
  struct Case {
    int setting;
    bool ghost;
  };
  for (Case c : {Case{0, false}, Case{Keys::kYes, true}}) {
    SCOPED_TRACE(c.setting);
    store->SetInt(ReplaySession::kGhostKey, c.setting);
    World& w = NewWorld();
    ASSERT_TRUE(w.LoadScene("MainLevel").ok());
    Steps(60 * 8);  // the player stands still; the best run has driven off by now
    ReplayGhost* ghost = w.FindComponent<ReplayGhost>();
    ASSERT_EQ(ghost != nullptr, c.ghost);
    if (!ghost) continue;
    ASSERT_TRUE(ghost->built());
    EXPECT_GT(ghost->gameObject().GetComponentsInChildren<MeshRenderer>().size(), 3u);
    EXPECT_TRUE(ghost->gameObject().GetComponentsInChildren<Collider>(true).empty());
    EXPECT_TRUE(ghost->gameObject().GetComponentsInChildren<RigidBody>(true).empty());
    for (MeshRenderer* r : ghost->gameObject().GetComponentsInChildren<MeshRenderer>()) {
      EXPECT_EQ(r->sharedMaterial()->shader(), "transparent");
      EXPECT_LT(r->sharedMaterial()->color().a, 1.0f);
    }
    GameObject* player = w.FindWithTag("Player");
    ASSERT_NE(player, nullptr);
    const Vec3 d = ghost->transform().position() - player->transform().root()->position();
    EXPECT_GT(d.Length(), 3.0f);
    ParkingManager* m = w.FindComponent<ParkingManager>();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->CollisionCount, 0);
  }
}

TEST_F(ReplayInGameTest, ShowMeParksTheCarForNothingAndHandsItBack) {
  World& w = NewWorld();
  ASSERT_TRUE(w.LoadScene("MainLevel").ok());
  Steps(60);
  const auto before = store->All();
  ShowMe* button = w.FindComponent<ShowMe>(true);
  ASSERT_NE(button, nullptr);
  w.time().SetTimeScale(0);  // pressed on the pause screen
  button->Show();
  Steps(1);
  ParkingAutopilot* pilot = w.FindComponent<ParkingAutopilot>();
  ASSERT_NE(pilot, nullptr);
  DemoHandover* handover = w.FindComponent<DemoHandover>();
  ASSERT_NE(handover, nullptr);
  EXPECT_EQ(handover->pilot.get(), pilot);
  for (int f = 0; f < 120 * 60 && !pilot->over(); ++f) w.Step(1.0f / 60.0f);
  EXPECT_TRUE(pilot->finished());
  // The finish was scored on the scratch store only; no best run was saved.
  EXPECT_GT(w.store().GetInt(Keys::kCoins), 1400);
  EXPECT_EQ(store->All(), before);
  EXPECT_FALSE(std::filesystem::exists(dir / "replays"));
  // A retry afterwards is the player's own run again, on the player's store.
  w.ReloadActiveScene();
  Steps(1);
  EXPECT_EQ(&w.store(), store.get());
  EXPECT_EQ(w.FindComponent<ParkingAutopilot>(), nullptr);
}

TEST_F(ReplayInGameTest, TheSettingsPanelsGhostToggleKeepsItsKey) {
  World& w = NewWorld();
  ASSERT_TRUE(w.LoadScene("MainMenu").ok());
  Steps(2);
  w.Find("Canvas/MainPanel/SettingsButton")->GetComponent<Button>()->Click();
  Steps(1);
  GameObject* toggleObject = w.Find("Canvas/SettingsPanel/Ghost");
  ASSERT_NE(toggleObject, nullptr);
  Toggle* toggle = toggleObject->GetComponent<Toggle>();
  ASSERT_NE(toggle, nullptr);
  ASSERT_NE(toggleObject->GetComponent<StoredToggle>(), nullptr);
  EXPECT_EQ(toggleObject->GetComponent<StoredToggle>()->key, ReplaySession::kGhostKey);
  EXPECT_FALSE(toggle->isOn());  // off until chosen
  toggle->SetIsOn(true);
  Steps(30);  // saved a moment after the change, like the panel's other toggles
  EXPECT_EQ(store->GetInt(ReplaySession::kGhostKey), Keys::kYes);
  // The next visit shows the stored choice.
  World& again = NewWorld();
  ASSERT_TRUE(again.LoadScene("MainMenu").ok());
  Steps(2);
  again.Find("Canvas/MainPanel/SettingsButton")->GetComponent<Button>()->Click();
  Steps(1);
  Toggle* shown = again.Find("Canvas/SettingsPanel/Ghost")->GetComponent<Toggle>();
  EXPECT_TRUE(shown->isOn());
  shown->SetIsOn(false);
  Steps(30);
  EXPECT_EQ(store->GetInt(ReplaySession::kGhostKey), 0);
}

}  // namespace
}  // namespace kerb

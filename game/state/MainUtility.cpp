// The menu shell.
#include "game/state/MainUtility.h"

#include <algorithm>

#include "engine/graphics/Camera.h"
#include "engine/platform/UrlOpener.h"
#include "engine/store/ProgressStore.h"
#include "game/state/FirstRun.h"
#include "game/state/Keys.h"
#include "game/state/Saturating.h"
#include "game/state/SceneSwitch.h"
#include "game/state/VideoAds.h"

namespace kerb {

// Runs a menu scene's shell: creation publishes it as the shared instance and writes the first-run
// defaults, start raises the main panel and shows the coins, and frames move the stat bars while
// the car selection is visible. The balance lives in the store and the text is only a view of it.
// Rewards need just the store and reach the screen through the shared instance.
KERB_REGISTER_COMPONENT(MainUtility)

void MainUtility::Reflect(ClassBuilder<MainUtility>& c) {
  c.Field("Loading", &MainUtility::Loading)
      .Field("MainMenuOBJ", &MainUtility::MainMenuOBJ)
      .Field("CarSelectOBJ", &MainUtility::CarSelectOBJ)
      .Field("PlayBtnGarage", &MainUtility::PlayBtnGarage)
      .Field("CashTxt", &MainUtility::CashTxt)
      .Field("startingScore", &MainUtility::startingScore)
      .Field("BrakeingImg", &MainUtility::BrakeingImg)
      .Field("SpeedImage", &MainUtility::SpeedImage)
      .Field("SpeedRandom", &MainUtility::SpeedRandom)
      .Field("BrakeRandom", &MainUtility::BrakeRandom)
      .Operation("SetTrue", &MainUtility::SetTrue)
      .Operation("SetFalse", &MainUtility::SetFalse)
      .Operation("ToggleObject", &MainUtility::ToggleObject)
      .Operation("LoadLevel", &MainUtility::LoadLevel)
      .Operation("OpenURL", &MainUtility::OpenURL)
      .Operation("Exit", &MainUtility::Exit)
      .Operation("UpdatedValues", &MainUtility::UpdatedValues)
      .Operation("ImageFilling", &MainUtility::ImageFilling)
      .Operation("ShowVideoAd", &MainUtility::ShowVideoAd)
      .Operation("GiveReward", &MainUtility::GiveReward);
}

void MainUtility::OnCreate() {
  instance = this;
  if (Camera* cam = Camera::main(world())) cam->SetAspect(kMenuAspect);
  // Done at creation so that ShowCoins in OnStart already reads the starting balance.
  WriteFirstRunDefaults(world().store(), startingScore);
}

void MainUtility::OnStart() {
  SetTrue(MainMenuOBJ.get());
  UpdatedValues();
  ShowCoins();
}

void MainUtility::OnFrame() {
  if (CarSelectOBJ && CarSelectOBJ->activeInHierarchy()) ImageFilling();
}

void MainUtility::SetTrue(GameObject* target) {
  if (target) target->SetActive(true);
}

void MainUtility::SetFalse(GameObject* target) {
  if (target) target->SetActive(false);
}

void MainUtility::ToggleObject(GameObject* target) {
  if (target) target->SetActive(!target->activeSelf());
}

void MainUtility::LoadLevel(std::string name) {
  LoadSceneFromControl(
      world(), name, "MainUtility.LoadLevel", [this] { SetTrue(Loading.get()); }, [this] { SetFalse(Loading.get()); });
}

void MainUtility::OpenURL(std::string val) { OpenUrl(val); }

void MainUtility::Exit() { world().RequestQuit(); }

void MainUtility::UpdatedValues() {
  // The bars' targets are random, not read from a vehicle.
  SpeedRandom = world().random().Range(0.3f, 0.9f);
  BrakeRandom = world().random().Range(0.3f, 0.7f);
}

void MainUtility::ImageFilling() {
  // At 0.02 s t is 0.04, so a bar at 0.5 with target 0.9 moves to 0.516. The cap makes a frame
  // longer than half a second land on the target instead of overshooting it.
  const float t = std::min(1.0f, 2.0f * world().time().deltaTime());
  if (UIImage* speed = SpeedImage.get()) speed->SetFillAmount(Lerp(speed->fillAmount(), SpeedRandom, t));
  if (UIImage* brake = BrakeingImg.get()) brake->SetFillAmount(Lerp(brake->fillAmount(), BrakeRandom, t));
}

void MainUtility::ShowVideoAd() {
  VideoAds* first = VideoAds::First();
  // The first network is used only with a video ready. The second is asked without that test,
  // since ShowVideo starts loading when it has none.
  if (first && first->IsVideoAdReady()) {
    first->ShowVideo();
  } else if (VideoAds* second = VideoAds::Second()) {
    second->ShowVideo();
  } else {
    Log::Warning("No ad network is running: no video to watch");
  }
}

void MainUtility::GiveReward() { GiveRewardIn(world().store()); }

void MainUtility::GiveRewardIn(ProgressStore& store) {
  // A balance of 2147483600 plus 200 stops at 2147483647.
  store.SetInt(Keys::kCoins, SaturatingAdd(store.GetInt(Keys::kCoins), kRewardCoins));
  if (MainUtility* shell = instance.get(); shell && !shell->destroying()) shell->ShowCoins();
}

void MainUtility::ShowCoins() {
  if (UIText* text = CashTxt.get()) text->SetText(std::to_string(world().store().GetInt(Keys::kCoins)));
}

}  // namespace kerb

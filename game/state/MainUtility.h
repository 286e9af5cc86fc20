// The shell of a menu or garage scene: first-run defaults, the main panel at start, the small
// operations the panels' buttons call, the rewarded-video hand-out and the garage's stat bars.
#pragma once

#include <string>

#include "engine/core/Core.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/UIText.h"

namespace kerb {

class ProgressStore;

class MainUtility : public Component {
  KERB_COMPONENT(MainUtility)

 public:
  static constexpr int kRewardCoins = 200;
  static constexpr float kMenuAspect = 16.0f / 9.0f;

  // The shell created last; reads empty once that shell is gone.
  static inline Ref<MainUtility> instance;

  Ref<GameObject> Loading;
  Ref<GameObject> MainMenuOBJ;
  Ref<GameObject> CarSelectOBJ;
  Ref<GameObject> PlayBtnGarage;
  Ref<UIText> CashTxt;
  int startingScore = 1400;
  Ref<UIImage> BrakeingImg;
  Ref<UIImage> SpeedImage;
  float SpeedRandom = 0;
  float BrakeRandom = 0;

  static void Reflect(ClassBuilder<MainUtility>& c);

  void SetTrue(GameObject* target);
  void SetFalse(GameObject* target);
  void ToggleObject(GameObject* target);
  // Shows Loading and loads the scene; a name that is no scene is logged and nothing changes.
  void LoadLevel(std::string name);
  // Opens an absolute http or https address in the browser; anything else is logged and refused.
  void OpenURL(std::string val);
  void Exit();
  void UpdatedValues();
  void ImageFilling();
  void ShowVideoAd();
  void GiveReward();

  // The reward of a rewarded video watched to the end: the coins go into the store first, then
  // the live shell's coin text (if any) shows the new balance. The ad managers call this, so a
  // reward that comes after the menu was left is not lost.
  static void GiveRewardIn(ProgressStore& store);
  // Shows the stored coin balance in CashTxt.
  void ShowCoins();

  void OnCreate() override;
  void OnStart() override;
  void OnFrame() override;
};

}  // namespace kerb

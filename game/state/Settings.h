// The settings panel: three stored toggles (saved 0.3 s after a change), the quality level and
// the screen resolution, each with its label.
#pragma once

#include <string>

#include "engine/core/Core.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UIText.h"

namespace kerb {

class Settings : public Component {
  KERB_COMPONENT(Settings)

 public:
  static constexpr float kSaveDelay = 0.3f;
  static constexpr int kMaxQualityLevel = 5;

  Ref<Toggle> AmbientSound;
  Ref<Toggle> Sea;
  Ref<Toggle> amplifyColor;
  Ref<UIText> resolutionState;
  Ref<UIText> qualityState;

  static void Reflect(ClassBuilder<Settings>& c);

  void Set_AmbientSound();
  void Set_Sea();
  void amplifyColor_Sea();
  void SetQualityLevel(int id);
  void SetResolution(int id);

  // The labels of the quality levels and resolutions that have one; null for the others, which
  // leave the label as it was.
  static const char* QualityLabel(int level);
  static const char* ResolutionLabel(int height);

  void OnStart() override;

 private:
  Routine SaveToggle(Ref<Toggle> toggle, const char* key);
};

}  // namespace kerb

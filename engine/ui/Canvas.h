// The root of a widget tree drawn over the cameras' picture. Its rectangle is the screen,
// scaled so a layout made for the reference resolution fits other screens.
#pragma once

#include "engine/core/Core.h"

namespace kerb {

enum class CanvasRenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };
KERB_ENUM_NAMES(CanvasRenderMode, {"ScreenSpaceOverlay", 0}, {"ScreenSpaceCamera", 1}, {"WorldSpace", 2})
enum class CanvasScaleMode { ConstantPixelSize, ScaleWithScreenSize };
KERB_ENUM_NAMES(CanvasScaleMode, {"ConstantPixelSize", 0}, {"ScaleWithScreenSize", 1})

class Canvas : public Component {
  KERB_COMPONENT(Canvas)
 public:
  CanvasRenderMode renderMode = CanvasRenderMode::ScreenSpaceOverlay;
  int sortingOrder = 0;  // higher canvases draw on top
  CanvasScaleMode scaleMode = CanvasScaleMode::ConstantPixelSize;
  Vec2 referenceResolution{800, 600};
  float matchWidthOrHeight = 0;  // 0: scale by width, 1: by height, between: a blend
  float scaleFactor = 1;         // for ConstantPixelSize

  static void Reflect(ClassBuilder<Canvas>& c);

  // No canvas above it: this one fits the screen.
  bool isRootCanvas() const;
  // The scale from canvas units to screen pixels for the current screen.
  float EffectiveScale() const;
  // Places the root canvas over the whole screen.
  void FitScreen();

  void OnCreate() override;
  void OnDestroyed() override;
};

}  // namespace kerb

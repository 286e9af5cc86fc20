// A picture on a widget: a sprite tinted by the colour, drawn whole or filled in part
// (a gauge or a countdown ring) by a fill amount from 0 to 1.
#pragma once

#include "engine/graphics/Sprite.h"
#include "engine/ui/Graphic.h"

namespace kerb {

enum class ImageType { Simple, Sliced, Tiled, Filled };
KERB_ENUM_NAMES(ImageType, {"Simple", 0}, {"Sliced", 1}, {"Tiled", 2}, {"Filled", 3})
enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };
KERB_ENUM_NAMES(FillMethod, {"Horizontal", 0}, {"Vertical", 1}, {"Radial90", 2}, {"Radial180", 3}, {"Radial360", 4})

class UIImage : public Graphic {
  KERB_COMPONENT(UIImage)
 public:
  Sprite sprite;
  ImageType type = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Radial360;
  int fillOrigin = 0;
  bool fillClockwise = true;
  bool preserveAspect = false;

  static void Reflect(ClassBuilder<UIImage>& c);

  // Only Filled images use it; always within 0..1.
  float fillAmount() const { return Clamp01(fillAmount_); }
  void SetFillAmount(float f) { fillAmount_ = Clamp01(f); }
  void SetSprite(Sprite s) { sprite = std::move(s); }

 private:
  float fillAmount_ = 1;
};

}  // namespace kerb

// Image widget settings.
#include "engine/ui/UIImage.h"

namespace kerb {

// Exposes the image settings by name; fillAmount is bound to the raw member, past SetFillAmount's
// clamp, so the fillAmount() getter is what keeps readers within 0..1.
KERB_REGISTER_COMPONENT(UIImage)

void UIImage::Reflect(ClassBuilder<UIImage>& c) {
  ReflectGraphic(c);
  c.Field("sprite", &UIImage::sprite)
      .Field("type", &UIImage::type)
      .Field("fillMethod", &UIImage::fillMethod)
      .Field("fillOrigin", &UIImage::fillOrigin)
      .Field("fillClockwise", &UIImage::fillClockwise)
      .Field("preserveAspect", &UIImage::preserveAspect)
      .Field("fillAmount", &UIImage::fillAmount_)
      .Operation("SetFillAmount", &UIImage::SetFillAmount);
}

}  // namespace kerb

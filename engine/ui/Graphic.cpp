// Widget colour and material.
#include "engine/ui/Graphic.h"

#include "engine/ui/RectTransform.h"

namespace kerb {

// Gives every graphic's object a RectTransform at creation, and makes an unlit material on first
// request if none is set.
std::shared_ptr<Material> Graphic::material() {
  if (!material_) material_ = std::make_shared<Material>(gameObject().name() + " (UI)", "unlit");
  return material_;
}

RectTransform& Graphic::rectTransform() { return RectTransform::Of(gameObject()); }

void Graphic::OnCreate() { RectTransform::Of(gameObject()); }

}  // namespace kerb

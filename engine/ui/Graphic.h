// The base of widgets that show something (text, images): a colour, a material, and whether
// the pointer can hit it. A graphic's object always has a RectTransform.
#pragma once

#include "engine/core/Core.h"
#include "engine/graphics/Material.h"

namespace kerb {

class RectTransform;

class Graphic : public Component {
 public:
  Color color = Color::White();
  bool raycastTarget = true;

  // The material drawn with: the one set, or (made on first use) one of this widget's own,
  // so changing its texture offset moves only this widget.
  std::shared_ptr<Material> material();
  void SetMaterial(std::shared_ptr<Material> m) { material_ = std::move(m); }
  bool hasMaterial() const { return material_ != nullptr; }
  RectTransform& rectTransform();

  void OnCreate() override;

 protected:
  template <class C>
  static void ReflectGraphic(ClassBuilder<C>& c) {
    c.Field("color", &Graphic::color).Field("raycastTarget", &Graphic::raycastTarget).Field("material", &Graphic::material_);
  }
  std::shared_ptr<Material> material_;
};

}  // namespace kerb

// Canvas scaling and registration with the interface system.
#include "engine/ui/Canvas.h"

#include <cmath>

#include "engine/base/Log.h"
#include "engine/graphics/GraphicsWorld.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UISystem.h"

namespace kerb {

// Fits a root canvas to the screen, so that its size times its scale equals the screen in pixels.
// Creation gives the object a RectTransform and registers the canvas with the UISystem;
// destruction unregisters it. RectTransform's layout calls FitScreen, which gets its scale from
// EffectiveScale and hands the resulting size back to the RectTransform.
KERB_REGISTER_COMPONENT(Canvas)

void Canvas::Reflect(ClassBuilder<Canvas>& c) {
  c.Field("renderMode", &Canvas::renderMode)
      .Field("sortingOrder", &Canvas::sortingOrder)
      .Field("scaleMode", &Canvas::scaleMode)
      .Field("referenceResolution", &Canvas::referenceResolution)
      .Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
      .Field("scaleFactor", &Canvas::scaleFactor);
}

void Canvas::OnCreate() {
  if (renderMode != CanvasRenderMode::ScreenSpaceOverlay)
    Log::Warning("Canvas '{}': only screen-space overlay canvases are supported; drawn as one", gameObject().name());
  RectTransform::Of(gameObject());
  world().Module<UISystem>().Register(this);
}

void Canvas::OnDestroyed() { world().Module<UISystem>().Unregister(this); }

bool Canvas::isRootCanvas() const {
  for (Transform* p = transform().parent(); p; p = p->parent())
    if (p->gameObject().GetComponent<Canvas>()) return false;
  return true;
}

float Canvas::EffectiveScale() const {
  Screen& s = world().Module<GraphicsWorld>().screen();
  // A zero or negative factor becomes 1, since FitScreen divides by the result.
  if (scaleMode == CanvasScaleMode::ConstantPixelSize) return scaleFactor > 0 ? scaleFactor : 1;
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
  // Blend in log space so halving one side and doubling the other cancel out.
  float lw = std::log2(s.width() / referenceResolution.x);
  float lh = std::log2(s.height() / referenceResolution.y);
  // For reference 800x600 on a 1600x600 screen, lw is 1 and lh is 0; a match of 0.5 gives 2^0.5,
  // about 1.41.
  return std::pow(2.0f, LerpUnclamped(lw, lh, Clamp01(matchWidthOrHeight)));
}

void Canvas::FitScreen() {
  Screen& s = world().Module<GraphicsWorld>().screen();
  float k = EffectiveScale();
  RectTransform& rt = RectTransform::Of(gameObject());
  // Set before SetFixedRect, which works out the rectangle's corner from the pivot.
  rt.pivot = {0.5f, 0.5f};
  rt.anchorMin = rt.anchorMax = {0, 0};
  // 1600 pixels at k = 2 make 800 canvas units.
  Vec2 size{s.width() / k, s.height() / k};
  rt.sizeDelta = size;
  rt.SetFixedRect(size);
  Transform& t = transform();
  Vec3 pos{s.width() * 0.5f, s.height() * 0.5f, 0};
  if (!(t.position() == pos)) t.SetPosition(pos);
  if (!(t.rotation() == Quat::Identity())) t.SetRotation(Quat::Identity());
  Vec3 scale{k, k, k};
  if (!(t.localScale() == scale)) t.SetLocalScale(scale);
}

}  // namespace kerb

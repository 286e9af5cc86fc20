// The rectangle of a widget inside its parent's: anchors (fractions of the parent), the offset
// of the pivot from the anchors, the size beyond the anchors' span and the pivot. The object's
// transform carries the result (its local position), plus the widget's rotation and scale.
// Under a screen-space canvas, world units are screen pixels.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/Core.h"
#include "engine/graphics/Rect.h"

namespace kerb {

class RectTransform : public Component {
  KERB_COMPONENT(RectTransform)
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 anchoredPosition{0, 0};
  Vec2 sizeDelta{100, 100};
  Vec2 pivot{0.5f, 0.5f};

  static void Reflect(ClassBuilder<RectTransform>& c);

  // The object's RectTransform, added if it has none.
  static RectTransform& Of(GameObject& o);

  // The rectangle in the object's own space (relative to the pivot), after layout.
  Rect rect();
  Vec2 size() { return rect().size(); }
  // Corners in world space: lower left, upper left, upper right, lower right.
  std::array<Vec3, 4> GetWorldCorners();
  std::array<Vec3, 4> GetLocalCorners();
  // Whether a world point on the widget's plane, seen along +z, lies inside the rectangle.
  bool ContainsScreenPoint(Vec2 screen);

  // Brings this widget and its parents up to date with their anchors. A move of the transform
  // made in code is taken into anchoredPosition first, so both ways of moving a widget work.
  void Layout();
  // Layout() once per numbered pass (the interface system's frame layout): a parent already laid
  // out in the same pass is not laid out again for each of its children. Pass 0 always lays out.
  void LayoutInPass(unsigned pass);

  // For the canvas: a rectangle set from outside (the screen) instead of from a parent.
  void SetFixedRect(Vec2 size);

 private:
  Rect ParentRect(unsigned pass);
  // The object's canvas and the parent's widget, found again only when the world's objects or
  // components changed (a search is a cast over every component, on every widget, every frame).
  void FindLinks();
  class Canvas* canvas_ = nullptr;
  RectTransform* parentWidget_ = nullptr;
  uint64_t linksVersion_ = 0;
  bool linksFound_ = false;
  Rect rect_;
  unsigned pass_ = 0;   // the last numbered pass that laid this widget out
  Vec3 written_;        // the local position this component last wrote
  bool laidOut_ = false;
  bool fixed_ = false;
  Vec2 fixedSize_;
};

}  // namespace kerb

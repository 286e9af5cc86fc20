// Conversions between widget rectangles and screen points. For screen-space overlay canvases
// pass no camera: world units there are already screen pixels.
#pragma once

#include "engine/base/Math.h"

namespace kerb {

class Camera;
class RectTransform;

class RectTransformUtility {
 public:
  static Vec2 WorldToScreenPoint(const Camera* camera, Vec3 world);
  // The point in the rectangle's own space under a screen point; false if the rectangle's
  // plane is seen edge-on.
  static bool ScreenPointToLocalPointInRectangle(RectTransform& rect, Vec2 screen, const Camera* camera, Vec2& local);
  static bool RectangleContainsScreenPoint(RectTransform& rect, Vec2 screen, const Camera* camera = nullptr);
};

}  // namespace kerb

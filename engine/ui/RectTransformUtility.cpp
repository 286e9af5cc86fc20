// Widget and screen point conversions.
#include "engine/ui/RectTransformUtility.h"

#include "engine/graphics/Camera.h"
#include "engine/ui/RectTransform.h"

namespace kerb {

// Converts between world, screen and widget space, treating world x and y as screen pixels when
// there is no camera. The containment test builds on the local-point conversion, which meets a ray
// with the widget's plane.
Vec2 RectTransformUtility::WorldToScreenPoint(const Camera* camera, Vec3 world) {
  if (!camera) return {world.x, world.y};
  Vec3 s = camera->WorldToScreenPoint(world);
  return {s.x, s.y};
}

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(RectTransform& rect, Vec2 screen, const Camera* camera,
                                                              Vec2& local) {
  // Brings the transform up to date before its position and rotation are read.
  rect.Layout();
  const Transform& t = rect.transform();
  Vec3 origin{screen.x, screen.y, -1e5f}, dir = Vec3::Forward();
  if (camera) {
    Ray r = camera->ScreenPointToRay(screen);
    origin = r.origin;
    dir = r.direction;
  }
  Vec3 n = t.rotation() * Vec3::Forward();
  float denom = Dot(dir, n);
  if (std::fabs(denom) < 1e-6f) return false;
  // Without a camera, an unrotated widget at z = 0 gives (0 + 1e5) / 1, so the hit lands at z = 0.
  Vec3 hit = origin + dir * (Dot(t.position() - origin, n) / denom);
  Vec3 p = t.InverseTransformPoint(hit);
  local = {p.x, p.y};
  return true;
}

bool RectTransformUtility::RectangleContainsScreenPoint(RectTransform& rect, Vec2 screen, const Camera* camera) {
  Vec2 local;
  // The && keeps local from being tested when no point was found.
  return ScreenPointToLocalPointInRectangle(rect, screen, camera, local) && rect.rect().Contains(local);
}

}  // namespace kerb

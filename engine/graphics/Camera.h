// Camera components: projection settings and conversions between world, viewport (0..1) and
// screen points. Screen points are pixels from the lower-left corner of the window, with z the
// distance in front of the camera. The camera looks along its object's forward (+z).
#pragma once

#include <vector>

#include "engine/core/Core.h"
#include "engine/geometry/Bounds.h"
#include "engine/graphics/Frustum.h"
#include "engine/geometry/Ray.h"
#include "engine/graphics/Rect.h"

namespace kerb {

enum class CameraClearFlags { Skybox, SolidColor, Depth, Nothing };
KERB_ENUM_NAMES(CameraClearFlags, {"Skybox", 0}, {"SolidColor", 1}, {"Depth", 2}, {"Nothing", 3})

class Camera : public Component {
  KERB_COMPONENT(Camera)
 public:
  float fieldOfView = 60;     // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  float depth = 0;            // drawing order: lower first
  CameraClearFlags clearFlags = CameraClearFlags::Skybox;
  Color backgroundColor{0.19f, 0.3f, 0.47f, 1};
  int cullingMask = -1;       // layers drawn, one bit per layer
  bool orthographic = false;
  float orthographicSize = 5; // half the view height in world units
  Rect rect{0, 0, 1, 1};      // the part of the screen drawn, as fractions

  static void Reflect(ClassBuilder<Camera>& c);

  // The first enabled camera tagged "MainCamera"; null if none.
  static Camera* main(World& world);
  // Enabled cameras on active objects, lowest depth first.
  static std::vector<Camera*> allCameras(World& world);

  // Width over height: the viewport's own unless set.
  float aspect() const;
  void SetAspect(float a) { aspectOverride_ = a > 0 ? a : 0; }
  void ResetAspect() { aspectOverride_ = 0; }
  Rect pixelRect() const;
  int pixelWidth() const;
  int pixelHeight() const;

  Vec3 WorldToViewportPoint(Vec3 world) const;
  Vec3 ViewportToWorldPoint(Vec3 viewport) const;
  Vec3 WorldToScreenPoint(Vec3 world) const;
  Vec3 ScreenToWorldPoint(Vec3 screen) const;
  Ray ViewportPointToRay(Vec2 viewport) const;
  Ray ScreenPointToRay(Vec2 screen) const;
  Ray ScreenPointToRay(Vec3 screen) const { return ScreenPointToRay(Vec2{screen.x, screen.y}); }

  // True if some part of the world box lies inside the view volume (conservative).
  bool SeesBounds(const Bounds& worldBounds) const { return ViewFrustum().MaySee(worldBounds); }
  // The view volume now, in world space (make it once for many tests).
  Frustum ViewFrustum() const;
  bool DrawsLayer(int layer) const { return (static_cast<unsigned>(cullingMask) >> layer) & 1u; }

  void OnCreate() override;
  void OnDestroyed() override;

 private:
  float aspectOverride_ = 0;
};

}  // namespace kerb

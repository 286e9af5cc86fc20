// Projection arithmetic and the main-camera lookup.
#include "engine/graphics/Camera.h"

#include "engine/graphics/GraphicsWorld.h"

namespace kerb {

// Converts points between world, viewport and screen space and builds the camera's rays and
// culling planes. The conversions rest on the half extents of the view, which need the aspect,
// which comes from the pixel rectangle unless an override is set. World to screen goes through
// viewport space, and screen to world comes back the same way. Nothing is cached here, so a call
// sees the transform, fields and screen size of that moment.
KERB_REGISTER_COMPONENT(Camera)

void Camera::Reflect(ClassBuilder<Camera>& c) {
  c.Field("fieldOfView", &Camera::fieldOfView)
      .Field("nearClipPlane", &Camera::nearClipPlane)
      .Field("farClipPlane", &Camera::farClipPlane)
      .Field("depth", &Camera::depth)
      .Field("clearFlags", &Camera::clearFlags)
      .Field("backgroundColor", &Camera::backgroundColor)
      .Field("cullingMask", &Camera::cullingMask)
      .Field("orthographic", &Camera::orthographic)
      .Field("orthographicSize", &Camera::orthographicSize)
      .Field("rect", &Camera::rect)
      .Field("aspect", &Camera::aspectOverride_);
}

Camera* Camera::main(World& world) { return world.Module<GraphicsWorld>().MainCamera(); }

std::vector<Camera*> Camera::allCameras(World& world) { return world.Module<GraphicsWorld>().ActiveCameras(); }

void Camera::OnCreate() { world().Module<GraphicsWorld>().Register(this); }
void Camera::OnDestroyed() { world().Module<GraphicsWorld>().Unregister(this); }

Rect Camera::pixelRect() const {
  Screen& s = world().Module<GraphicsWorld>().screen();
  // Clamps the edges, not the size, so a rect reaching past the screen is cut: x 0.5 with width 1
  // on 1920 pixels gives x1 = 1 and a width of 960.
  float x0 = Clamp01(rect.x), y0 = Clamp01(rect.y);
  float x1 = Clamp01(rect.x + rect.width), y1 = Clamp01(rect.y + rect.height);
  return {x0 * s.width(), y0 * s.height(), (x1 - x0) * s.width(), (y1 - y0) * s.height()};
}

int Camera::pixelWidth() const { return static_cast<int>(pixelRect().width + 0.5f); }
int Camera::pixelHeight() const { return static_cast<int>(pixelRect().height + 0.5f); }

float Camera::aspect() const {
  if (aspectOverride_ > 0) return aspectOverride_;
  Rect r = pixelRect();
  // A viewport without height gives 1, which avoids a division by zero.
  return r.height > 0 ? r.width / r.height : 1.0f;
}

namespace {
// Half extents of the view at distance 1 (perspective) or of the view box (orthographic).
Vec2 HalfExtents(const Camera& c) {
  // The tangent takes half the vertical angle: 60 degrees gives tan(30) = 0.577, and an aspect of
  // 2 then makes the half width 1.155.
  float halfH = c.orthographic ? c.orthographicSize : std::tan(c.fieldOfView * 0.5f * kDeg2Rad);
  return {halfH * c.aspect(), halfH};
}
}  // namespace

Vec3 Camera::WorldToViewportPoint(Vec3 world) const {
  const Transform& t = transform();
  Vec3 v = t.rotation().Inverse() * (world - t.position());
  Vec2 h = HalfExtents(*this);
  if (orthographic) return {v.x / h.x * 0.5f + 0.5f, v.y / h.y * 0.5f + 0.5f, v.z};
  // Points behind the camera mirror through it, as with any perspective divide.
  float z = std::fabs(v.z) > 1e-6f ? v.z : 1e-6f;
  // z goes out undivided, because ViewportToWorldPoint needs the depth to undo the divide.
  return {v.x / (z * h.x) * 0.5f + 0.5f, v.y / (z * h.y) * 0.5f + 0.5f, v.z};
}

Vec3 Camera::ViewportToWorldPoint(Vec3 vp) const {
  const Transform& t = transform();
  Vec2 h = HalfExtents(*this);
  float nx = (vp.x - 0.5f) * 2, ny = (vp.y - 0.5f) * 2;
  // In perspective the offsets grow with depth, so at z = 0 every viewport point lands on the
  // camera's position.
  Vec3 local = orthographic ? Vec3{nx * h.x, ny * h.y, vp.z} : Vec3{nx * h.x * vp.z, ny * h.y * vp.z, vp.z};
  return t.position() + t.rotation() * local;
}

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
  Vec3 vp = WorldToViewportPoint(world);
  Rect r = pixelRect();
  return {r.x + vp.x * r.width, r.y + vp.y * r.height, vp.z};
}

Vec3 Camera::ScreenToWorldPoint(Vec3 screen) const {
  Rect r = pixelRect();
  Vec3 vp{r.width > 0 ? (screen.x - r.x) / r.width : 0.5f, r.height > 0 ? (screen.y - r.y) / r.height : 0.5f, screen.z};
  return ViewportToWorldPoint(vp);
}

Ray Camera::ViewportPointToRay(Vec2 vp) const {
  // The perspective ray runs from the camera through this point, so nearClipPlane must not be 0
  // there or no direction is left.
  Vec3 nearPoint = ViewportToWorldPoint({vp.x, vp.y, nearClipPlane});
  if (orthographic) return Ray(nearPoint, transform().forward());
  return Ray(nearPoint, nearPoint - transform().position());
}

Ray Camera::ScreenPointToRay(Vec2 screen) const {
  Rect r = pixelRect();
  return ViewportPointToRay({r.width > 0 ? (screen.x - r.x) / r.width : 0.5f,
                             r.height > 0 ? (screen.y - r.y) / r.height : 0.5f});
}

Frustum Camera::ViewFrustum() const {
  const Transform& t = transform();
  const Quat q = t.rotation();
  const Vec3 pos = t.position();
  const Vec2 h = HalfExtents(*this);
  Frustum f;
  // Planes written in the camera's space (outside where dot(n, p) > k), carried to the world.
  auto add = [&](Vec3 n, float k) {
    Vec3 w = q * n;
    // For a world point p, dot(w, p) equals the camera-space dot plus dot(w, pos), so the limit
    // moves by that amount.
    f.AddPlane(w, k + Dot(w, pos));
  };
  // With a near distance of 0.3, a point at z = 0.2 gives -0.2 > -0.3 and is outside.
  add({0, 0, -1}, -nearClipPlane);
  add({0, 0, 1}, farClipPlane);
  if (orthographic) {
    add({1, 0, 0}, h.x);
    add({-1, 0, 0}, h.x);
    add({0, 1, 0}, h.y);
    add({0, -1, 0}, h.y);
  } else {
    // Outside where x > h.x * z; the side planes pass through the camera, hence the limit 0.
    add({1, 0, -h.x}, 0);
    add({-1, 0, -h.x}, 0);
    add({0, 1, -h.y}, 0);
    add({0, -1, -h.y}, 0);
  }
  return f;
}

}  // namespace kerb

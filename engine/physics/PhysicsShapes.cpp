// Bullet shapes from the colliders' descriptions: boxes, spheres, capsules and triangle meshes,
// scaled by their objects.
#include "engine/physics/PhysicsShapes.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"

namespace kerb {

namespace {

// Above this size a static box is built from triangles: rays and wheels land exactly on
// triangles, while Bullet's convex ray test drifts by centimetres on very large boxes.
constexpr float kLargeStaticBox = 10.0f;

Vec3 AbsVec(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

}  // namespace

// Takes the snapshot of description and scale that WorldPose reads and the sync later compares
// against to notice changes, so this runs before either pose method. Every case leaves `s.shape`
// set.
void PhysicsShapes::Build(ColliderState& s, bool asStatic) {
  Collider& c = *s.owner;
  const Transform& t = c.transform();
  s.desc = c.Describe();
  s.scale = t.lossyScale();
  s.mesh.reset();
  s.shape.reset();
  Vec3 sc = AbsVec(s.scale);
  const ShapeDesc& d = s.desc;
  auto triangles = [&](const std::vector<Vec3>& v, const std::vector<int>& idx, Vec3 scale, Vec3 offset) {
    auto mesh = std::make_unique<btTriangleMesh>();
    // Leftover indices that do not fill a triangle are dropped: 7 indices give 2 triangles.
    for (size_t i = 0; i + 2 < idx.size(); i += 3)
      mesh->addTriangle(ToBt(Scale(v[idx[i]] + offset, scale)), ToBt(Scale(v[idx[i + 1]] + offset, scale)),
                        ToBt(Scale(v[idx[i + 2]] + offset, scale)));
    if (mesh->getNumTriangles() == 0) return false;
    // The shape keeps a plain pointer to the triangle data, so `s.mesh` has to live as long as
    // `s.shape`.
    s.shape = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
    s.mesh = std::move(mesh);
    return true;
  };
  switch (d.kind) {
    case ShapeDesc::Kind::Box: {
      Vec3 half = Scale(AbsVec(d.size), sc) * 0.5f;
      half = {std::max(half.x, 1e-3f), std::max(half.y, 1e-3f), std::max(half.z, 1e-3f)};
      // The longest full side decides: 12 x 1 x 1 becomes triangles, exactly 10 stays a box.
      // Triggers and body children pass false and stay boxes at any size.
      if (asStatic && std::max({half.x, half.y, half.z}) * 2 > kLargeStaticBox) {
        std::vector<Vec3> v;
        std::vector<int> idx;
        // Bits 0, 1 and 2 of the corner number pick the sign of x, y and z: corner 5 is (+x, -y,
        // +z).
        for (int i = 0; i < 8; ++i) v.push_back({(i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y, (i & 4) ? half.z : -half.z});
        // Two triangles a side, in the order +y, -y, +x, -x, +z, -z, wound so that their normals
        // point outwards.
        static const int kFaces[36] = {2, 6, 7, 2, 7, 3, 0, 1, 5, 0, 5, 4, 1, 3, 7, 1, 7, 5,
                                       0, 4, 6, 0, 6, 2, 4, 5, 7, 4, 7, 6, 0, 2, 3, 0, 3, 1};
        idx.assign(kFaces, kFaces + 36);
        triangles(v, idx, {1, 1, 1}, {});
      } else {
        auto box = std::make_unique<btBoxShape>(ToBt(half));
        // A fixed margin would swallow a thin box: a smallest half size of 0.05 gets 0.01, from
        // 0.2 up it is 0.04.
        box->setMargin(std::min(0.04f, 0.2f * std::min({half.x, half.y, half.z})));
        s.shape = std::move(box);
      }
      break;
    }
    case ShapeDesc::Kind::Sphere:
      s.shape = std::make_unique<btSphereShape>(std::max(1e-3f, std::fabs(d.radius) * std::max({sc.x, sc.y, sc.z})));
      break;
    case ShapeDesc::Kind::Capsule: {
      float along = d.direction == 0 ? sc.x : (d.direction == 1 ? sc.y : sc.z);
      float across = d.direction == 0 ? std::max(sc.y, sc.z) : (d.direction == 1 ? std::max(sc.x, sc.z) : std::max(sc.x, sc.y));
      float r = std::max(1e-3f, std::fabs(d.radius) * across);
      // The described height includes both caps, Bullet's does not: height 2 and radius 0.5 leave
      // 1. A height below the diameter leaves 0, a sphere.
      float cyl = std::max(0.0f, std::fabs(d.height) * along - 2 * r);
      if (d.direction == 0)
        s.shape = std::make_unique<btCapsuleShapeX>(r, cyl);
      else if (d.direction == 2)
        s.shape = std::make_unique<btCapsuleShapeZ>(r, cyl);
      else
        s.shape = std::make_unique<btCapsuleShape>(r, cyl);
      break;
    }
    case ShapeDesc::Kind::Mesh:
      // Scale and the centre are baked into the vertices; the shape sits at the object.
      if (!triangles(*d.vertices, *d.indices, s.scale, {})) {
        Log::Warning("MeshCollider on '{}' has no triangles; it collides with nothing", c.gameObject().name());
        // Callers use the shape without a null check, so an empty one stands in.
        s.shape = std::make_unique<btEmptyShape>();
      }
      break;
  }
}

btTransform PhysicsShapes::WorldPose(const ColliderState& s) {
  const Transform& t = s.owner->transform();
  // The signed scale mirrors the offset too: centre x 1 at scale -2 lands at -2.
  Vec3 centre = s.desc.kind == ShapeDesc::Kind::Mesh ? Vec3{} : Scale(s.desc.center, s.scale);
  Quat q = t.rotation();
  return Pose(t.position() + q * centre, q);
}

btTransform PhysicsShapes::RelativeToBody(const ColliderState& s, const BodyState& b) {
  const Transform& bt = b.owner->transform();
  btTransform objPose = Pose(bt.position(), bt.rotation());
  // Relative to the object's origin, not the centre of mass; RebuildBody shifts children by that
  // separately.
  return objPose.inverse() * WorldPose(s);
}

}  // namespace kerb

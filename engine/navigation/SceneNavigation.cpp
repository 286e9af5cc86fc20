// Building the scene's navigation mesh from its colliders, and the "navigation" scene section.
#include "engine/navigation/SceneNavigation.h"

#include <filesystem>

#include "engine/base/Json.h"
#include "engine/base/Log.h"
#include "engine/navigation/NavMeshBuilder.h"
#include "engine/navigation/StaticGeometry.h"
#include "engine/physics/Collider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"

namespace kerb {

Result<void> SceneNavigation::BuildFromColliders(LayerMask walkable, LayerMask obstacles,
                                                const NavMeshSettings& settings) {
  mesh_.reset();
  NavGeometry g;
  CollectStaticGeometry(world_, walkable, obstacles, g.vertices, g.indices, g.walkable);
  if (g.Empty()) return Fail("no static colliders on the walkable layers");
  // Triangles are surfaces: the floor inside a building box would stay walkable (an island
  // of its own) unless the box's volume clears it.
  std::vector<Vec3> points;
  std::vector<int> unused;
  for (Collider* c : world_.FindComponents<Collider>()) {
    if (!c->isActiveAndEnabled() || c->destroying() || c->isTrigger || c->attachedRigidbody()) continue;
    const LayerMask bit = 1u << c->gameObject().layer();
    if ((walkable & bit) || !(obstacles & bit)) continue;
    const ShapeDesc d = c->Describe();
    const auto* mc = dynamic_cast<const MeshCollider*>(c);
    bool closedConvex = d.kind != ShapeDesc::Kind::Mesh || (mc && !mc->sharedMesh && mc->primitive == MeshPrimitive::Box);
    if (!closedConvex) continue;
    points.clear();
    unused.clear();
    c->AppendTriangles(points, unused);
    g.AddSolidAround(points);
  }
  Result<NavMeshBuild> r = NavMeshBuilder::Build(g, settings);
  if (!r.ok()) return Fail(r.error());
  mesh_ = std::move(r->mesh);
  return Ok();
}

bool SceneNavigation::SamplePosition(const World& world, Vec3 point, float maxDistance, NavHit& hit) {
  const NavMesh* m = Find(world);
  if (!m) {
    hit = NavHit{};
    return false;
  }
  return m->SamplePosition(point, maxDistance, hit);
}

NavPath SceneNavigation::CalculatePath(const World& world, Vec3 from, Vec3 to) {
  const NavMesh* m = Find(world);
  return m ? m->CalculatePath(from, to) : NavPath{};
}

bool SceneNavigation::FindClosestEdge(const World& world, Vec3 point, NavHit& hit) {
  const NavMesh* m = Find(world);
  if (!m) {
    hit = NavHit{};
    return false;
  }
  return m->FindClosestEdge(point, hit);
}

namespace {

Result<void> ReadLayers(const Layers& layers, const Json& j, const char* key, LayerMask& out) {
  out = 0;
  if (!j.is_array()) return Fail(std::string(key) + ": expected an array of layer names");
  for (const Json& n : j) {
    if (!n.is_string()) return Fail(std::string(key) + ": expected layer names, got " + JsonKind(n));
    int layer = layers.NameToLayer(n.get<std::string>());
    if (layer < 0) return Fail(std::string(key) + ": no layer named '" + n.get<std::string>() + "'");
    out |= 1u << layer;
  }
  return Ok();
}

Result<void> ReadSettings(const Json& j, NavMeshSettings& s) {
  if (!j.is_object()) return Fail("settings: expected an object");
  for (auto& [keyName, keyValue] : j.items()) {
    // Plain references: clang 14 (the fuzz build) cannot capture structured bindings.
    const auto& key = keyName;
    const auto& value = keyValue;
    if (key == "partition") {
      if (!value.is_string() || !ParseNavPartition(value.get<std::string>(), s.partition))
        return Fail("settings.partition: expected \"watershed\", \"monotone\" or \"layers\"");
      continue;
    }
    bool known = false;
    std::string err;
    NavMeshSettings::VisitFields(s, [&](const char* name, auto& field) {
      if (key != name) return;
      known = true;
      using F = std::decay_t<decltype(field)>;
      if (!value.is_number() || (std::is_integral_v<F> && !value.is_number_integer()))
        err = "settings." + key + ": expected " + (std::is_integral_v<F> ? "an integer" : "a number");
      else
        field = value.get<F>();
    });
    if (!known) return Fail("settings: unknown field '" + key + "'");
    if (!err.empty()) return Fail(err);
  }
  if (Result<void> valid = s.Validate(); !valid) return valid.Prefixed("settings: ");
  return Ok();
}

// A scene names content, never other files of the machine (nor says whether they exist).
bool InsideContent(const std::string& path) {
  const std::filesystem::path p(path);
  if (p.is_absolute() || path.find('\\') != std::string::npos || path.find('\0') != std::string::npos) return false;
  for (const auto& part : p)
    if (part == "..") return false;
  return true;
}

// {"walkableLayers": ["Road"], "obstacleLayers": ["Default"], "settings": {"agentRadius": 1}}
// builds the mesh from the colliders; {"file": "navigation/City.knav"} reads a baked one
// (relative to the content folder). With both, a file that cannot be read is logged and the
// mesh is built from the colliders instead.
struct NavSection {
  LayerMask walkable = 0, obstacles = 0;
  NavMeshSettings settings;
  std::string file;
};

Result<void> ParseSection(const Layers& layers, const Json& j, NavSection& out) {
  if (!j.is_object()) return Fail("expected an object like {\"walkableLayers\": [\"Road\"]}");
  for (auto& [key, value] : j.items()) {
    Result<void> r;
    if (key == "walkableLayers") r = ReadLayers(layers, value, "walkableLayers", out.walkable);
    else if (key == "obstacleLayers") r = ReadLayers(layers, value, "obstacleLayers", out.obstacles);
    else if (key == "settings") r = ReadSettings(value, out.settings);
    else if (key == "file") {
      if (!value.is_string() || value.get<std::string>().empty()) r = Fail("file: expected a path");
      else if (!InsideContent(value.get<std::string>()))
        r = Fail("file: must be a relative path inside the content folder, without '..'");
      else out.file = value.get<std::string>();
    } else {
      r = Fail("unknown key '" + key + "' (one of: walkableLayers, obstacleLayers, settings, file)");
    }
    if (!r) return r;
  }
  return Ok();
}

// Whether the object will be awake once its scene is: it and every object above it active.
bool WillBeActive(const GameObject& o) {
  for (const Transform* t = &o.transform(); t; t = t->parent())
    if (!t->gameObject().activeSelf()) return false;
  return true;
}

bool UnderABody(const GameObject& o) {
  for (const Transform* t = &o.transform(); t; t = t->parent())
    for (const auto& c : t->gameObject().components())
      if (const auto* rb = dynamic_cast<const RigidBody*>(c.get()); rb && rb->enabled()) return true;
  return false;
}

// Whether the mesh will have ground to stand on: an enabled, solid, static collider on a
// walkable layer among the new scene's objects (staged, so judged by their own flags) or the
// objects kept across the load.
bool HasWalkableCollider(const World& world, const std::vector<GameObject*>& stagedRoots, LayerMask walkable) {
  auto walkableCollider = [walkable](const Collider& c) {
    return c.enabled() && !c.isTrigger && (walkable & (1u << c.gameObject().layer()));
  };
  for (GameObject* root : stagedRoots) {
    bool found = false;
    ForEachInTree(static_cast<const GameObject&>(*root), [&](const GameObject& o) {
      if (found || !WillBeActive(o)) return;
      for (const auto& c : o.components())
        if (const auto* col = dynamic_cast<const Collider*>(c.get()); col && walkableCollider(*col) && !UnderABody(o))
          found = true;
    });
    if (found) return true;
  }
  for (const Collider* c : world.FindComponents<Collider>())
    if (c->gameObject().transform().root()->gameObject().persistent() && walkableCollider(*c) &&
        !c->attachedRigidbody() && !c->destroying())
      return true;
  return false;
}

// The description the load applies: the layers, settings and file as read, and the baked mesh
// itself when the file could be read.
struct NavPlan {
  NavSection section;
  // Shared: the apply step is a copyable function; the mesh moves out when it runs (once).
  std::shared_ptr<std::unique_ptr<NavMesh>> baked;
  std::string bakedError;          // why the named file was not used (then built from colliders)
};

const char* const kNoWalkableLayer = "walkableLayers: name at least one layer (or give a baked file)";

Result<SceneSectionApply> ParseNavigation(World& world, const Json& j, LoadContext& ctx) {
  NavPlan plan;
  if (Result<void> r = ParseSection(ctx.layers(), j, plan.section); !r) return r.failure();
  const NavSection& n = plan.section;
  const SceneNavigation* nav = world.FindModule<SceneNavigation>();
  const bool ignoreBaked = nav && nav->ignoreBakedFile();
  if (!n.file.empty() && !ignoreBaked) {
    Result<std::unique_ptr<NavMesh>> mesh = NavMesh::Load((world.contentDir() / n.file).string());
    if (mesh) plan.baked = std::make_shared<std::unique_ptr<NavMesh>>(std::move(mesh.value()));
    else if (n.walkable == 0) return mesh.failure();
    else plan.bakedError = mesh.error();
  }
  if (!plan.baked) {
    if (n.walkable == 0) return Fail(kNoWalkableLayer);
    if (!HasWalkableCollider(world, ctx.roots(), n.walkable))
      return Fail("building the navigation mesh: no static colliders on the walkable layers");
  }
  return SceneSectionApply([plan = std::move(plan), file = ctx.file()](World& w) {
    SceneNavigation& nav = w.Module<SceneNavigation>();
    nav.SetBakedFile(plan.section.file);
    if (plan.baked) {
      nav.SetMesh(std::move(*plan.baked));
      return;
    }
    if (!plan.bakedError.empty())
      Log::Warning("Navigation mesh: {}; building it from the colliders instead", plan.bakedError);
    // The physics world knows the colliders once its module exists.
    w.Module<PhysicsWorld>();
    const NavSection& s = plan.section;
    Result<void> built = nav.BuildFromColliders(s.walkable, s.obstacles, s.settings);
    if (!built) {
      // The awake objects gave less than their files promised (a hook turned the ground off):
      // the scene runs without a mesh and its queries report failure.
      Log::Error("{}: section 'navigation': building the navigation mesh: {}", file, built.error());
      return;
    }
    Log::Info("Navigation mesh: {} polygons in {} tiles", nav.mesh()->PolygonCount(), nav.mesh()->TileCount());
  });
}

[[maybe_unused]] const bool kSectionRegistered = (RegisterSceneSection("navigation", ParseNavigation), true);

}  // namespace

KERB_REGISTER_MODULE(SceneNavigation, ModuleRank::kNavigation)

}  // namespace kerb

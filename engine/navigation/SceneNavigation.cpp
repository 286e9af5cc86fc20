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

namespace kerb {

std::string SceneNavigation::BuildFromColliders(LayerMask walkable, LayerMask obstacles,
                                                const NavMeshSettings& settings) {
  mesh_.reset();
  NavGeometry g;
  CollectStaticGeometry(world_, walkable, obstacles, g.vertices, g.indices, g.walkable);
  if (g.Empty()) return "no static colliders on the walkable layers";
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
  NavMeshBuildResult r = NavMeshBuilder::Build(g, settings);
  if (!r.Ok()) return r.error;
  mesh_ = std::move(r.mesh);
  return "";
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

std::string ReadLayers(World& world, const Json& j, const char* key, LayerMask& out) {
  out = 0;
  if (!j.is_array()) return std::string(key) + ": expected an array of layer names";
  for (const Json& n : j) {
    if (!n.is_string()) return std::string(key) + ": expected layer names, got " + JsonKind(n);
    int layer = world.layers().NameToLayer(n.get<std::string>());
    if (layer < 0) return std::string(key) + ": no layer named '" + n.get<std::string>() + "'";
    out |= 1u << layer;
  }
  return "";
}

std::string ReadSettings(const Json& j, NavMeshSettings& s) {
  if (!j.is_object()) return "settings: expected an object";
  for (auto& [keyName, keyValue] : j.items()) {
    // Plain references: clang 14 (the fuzz build) cannot capture structured bindings.
    const auto& key = keyName;
    const auto& value = keyValue;
    if (key == "partition") {
      if (!value.is_string() || !ParseNavPartition(value.get<std::string>(), s.partition))
        return "settings.partition: expected \"watershed\", \"monotone\" or \"layers\"";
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
    if (!known) return "settings: unknown field '" + key + "'";
    if (!err.empty()) return err;
  }
  return s.Validate().empty() ? "" : "settings: " + s.Validate();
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

std::string ParseSection(World& world, const Json& j, NavSection& out) {
  if (!j.is_object()) return "expected an object like {\"walkableLayers\": [\"Road\"]}";
  LayerMask& walkable = out.walkable;
  LayerMask& obstacles = out.obstacles;
  NavMeshSettings& settings = out.settings;
  std::string& file = out.file;
  for (auto& [key, value] : j.items()) {
    std::string err;
    if (key == "walkableLayers") err = ReadLayers(world, value, "walkableLayers", walkable);
    else if (key == "obstacleLayers") err = ReadLayers(world, value, "obstacleLayers", obstacles);
    else if (key == "settings") err = ReadSettings(value, settings);
    else if (key == "file") {
      if (!value.is_string() || value.get<std::string>().empty()) err = "file: expected a path";
      else if (!InsideContent(value.get<std::string>()))
        err = "file: must be a relative path inside the content folder, without '..'";
      else file = value.get<std::string>();
    } else {
      err = "unknown key '" + key + "' (one of: walkableLayers, obstacleLayers, settings, file)";
    }
    if (!err.empty()) return err;
  }
  return "";
}

// Before the running scene is touched: a section the load would refuse, refused now.
std::string CheckSection(World& world, const Json& j, LoadContext&) {
  NavSection n;
  if (std::string err = ParseSection(world, j, n); !err.empty()) return err;
  if (n.walkable != 0) return "";
  if (n.file.empty()) return "walkableLayers: name at least one layer (or give a baked file)";
  const SceneNavigation* nav = world.FindModule<SceneNavigation>();
  if (nav && nav->ignoreBakedFile()) return "walkableLayers: name at least one layer (or give a baked file)";
  std::string err;
  return NavMesh::Load((world.contentDir() / n.file).string(), &err) ? "" : err;
}

std::string LoadSection(World& world, const Json& j, LoadContext&) {
  NavSection n;
  if (std::string err = ParseSection(world, j, n); !err.empty()) return err;
  const LayerMask walkable = n.walkable, obstacles = n.obstacles;
  const NavMeshSettings& settings = n.settings;
  const std::string& file = n.file;
  SceneNavigation& nav = world.Module<SceneNavigation>();
  nav.SetBakedFile(file);
  if (!file.empty() && !nav.ignoreBakedFile()) {
    std::string err;
    std::unique_ptr<NavMesh> mesh = NavMesh::Load((world.contentDir() / file).string(), &err);
    if (mesh) {
      nav.SetMesh(std::move(mesh));
      return "";
    }
    if (walkable == 0) return err;
    Log::Warning("Navigation mesh: {}; building it from the colliders instead", err);
  }
  if (walkable == 0) return "walkableLayers: name at least one layer (or give a baked file)";
  // The physics world knows the colliders once its module exists.
  world.Module<PhysicsWorld>();
  std::string err = nav.BuildFromColliders(walkable, obstacles, settings);
  if (!err.empty()) return "building the navigation mesh: " + err;
  Log::Info("Navigation mesh: {} polygons in {} tiles", nav.mesh()->PolygonCount(), nav.mesh()->TileCount());
  return "";
}

[[maybe_unused]] const bool kSectionRegistered = (RegisterSceneSection("navigation", LoadSection, CheckSection), true);

}  // namespace

KERB_REGISTER_MODULE(SceneNavigation, ModuleRank::kNavigation)

}  // namespace kerb

// navmesh_bake: writes the baked navigation mesh file the game loads (format in
// docs/navigation.md), built either from a scene's colliders as its "navigation" section
// describes, or from a JSON description of boxes and quads.
#include <fmt/format.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/Core.h"
#include "engine/base/Log.h"
#include "engine/navigation/NavBakeDescription.h"
#include "engine/navigation/NavMeshBuilder.h"
#include "engine/navigation/SceneNavigation.h"

namespace {

constexpr const char* kUsage =
    "usage: navmesh_bake --scene <scene name or file.json> [output.knav]\n"
    "       navmesh_bake <description.json> <output.knav>\n"
    "  --scene: loads the scene and builds its mesh from the colliders its \"navigation\" section\n"
    "    names (walkableLayers, obstacleLayers, settings); the output defaults to the section's\n"
    "    \"file\", under the content folder.\n"
    "  description: {\"settings\": {...}, \"walkable\": [{\"box\": {\"center\": [x, y, z], "
    "\"size\": [x, y, z]}} or {\"quad\": {\"center\": [x, y, z], \"size\": [x, z]}}, ...], "
    "\"obstacles\": [...]}\n";

// The mesh of a scene, built from its colliders even where its section names a baked file.
std::unique_ptr<kerb::NavMesh> BakeScene(const std::string& scene, std::string& defaultOutput) {
  kerb::World world;
  world.Module<kerb::SceneNavigation>().SetIgnoreBakedFile(true);
  const bool isFile = std::filesystem::path(scene).extension() == ".json";
  kerb::Result<void> r = isFile ? world.LoadSceneFile(scene) : world.LoadScene(scene);
  if (!r.ok()) {
    kerb::Log::Error("navmesh_bake: {}", r.error());
    return nullptr;
  }
  kerb::SceneNavigation& nav = world.Module<kerb::SceneNavigation>();
  if (!nav.bakedFile().empty()) defaultOutput = (world.contentDir() / nav.bakedFile()).string();
  std::unique_ptr<kerb::NavMesh> mesh = nav.TakeMesh();
  // A section whose build failed once the scene was awake has logged why already.
  if (!mesh) kerb::Log::Error("navmesh_bake: scene '{}' gave no navigation mesh (see above, or it has no \"navigation\" section)", scene);
  return mesh;
}

std::unique_ptr<kerb::NavMesh> BakeDescription(const std::string& input) {
  kerb::Result<kerb::NavBakeDescription> read = kerb::NavBakeDescription::LoadFile(input);
  if (!read) {
    kerb::Log::Error("navmesh_bake: {}", read.error());
    return nullptr;
  }
  const kerb::NavBakeDescription& description = read.value();
  kerb::Result<kerb::NavMeshBuild> result = kerb::NavMeshBuilder::Build(description.geometry, description.settings);
  if (!result.ok()) {
    kerb::Log::Error("navmesh_bake: {}: cannot build a navigation mesh: {}", input, result.error());
    return nullptr;
  }
  return std::move(result->mesh);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
    fmt::print("{}", kUsage);
    return 0;
  }
  const bool sceneMode = argc >= 2 && std::string(argv[1]) == "--scene";
  if (sceneMode ? (argc != 3 && argc != 4) : argc != 3) {
    fmt::print(stderr, "navmesh_bake: wrong arguments\n{}", kUsage);
    return 2;
  }
  // Errors reach stderr through the log's echo; the bake's own summary goes to stdout.
  kerb::Log::SetEchoLevel(kerb::LogLevel::Warning);

  std::string output = sceneMode ? (argc == 4 ? argv[3] : "") : argv[2];
  std::string defaultOutput;
  std::unique_ptr<kerb::NavMesh> mesh = sceneMode ? BakeScene(argv[2], defaultOutput) : BakeDescription(argv[1]);
  if (!mesh) return 1;
  if (output.empty()) {
    if (defaultOutput.empty()) {
      kerb::Log::Error("navmesh_bake: the scene's \"navigation\" section names no \"file\"; give the output path");
      return 2;
    }
    output = defaultOutput;
    // The section's folder inside the content may not exist before the first bake.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(output).parent_path(), ec);
  }
  if (!mesh->Save(output)) {
    kerb::Log::Error("navmesh_bake: could not write {}", output);
    return 1;
  }
  const kerb::Vec3 lo = mesh->BoundsMin(), hi = mesh->BoundsMax();
  fmt::print("{}: {} polygons in {} tile(s), bounds ({:.1f}, {:.1f}, {:.1f}) to ({:.1f}, {:.1f}, {:.1f})\n", output,
             mesh->PolygonCount(), mesh->TileCount(), lo.x, lo.y, lo.z, hi.x, hi.y, hi.z);
  return 0;
}

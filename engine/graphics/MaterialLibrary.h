// Named shared materials, textures and meshes of the running game. Scene files name them
// ("Road"); a scene's "materials" section and content/materials/NAME.json define them, and
// code can add its own.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "engine/graphics/Material.h"
#include "engine/geometry/Mesh.h"
#include "engine/graphics/Texture.h"

namespace kerb {

class World;

class MaterialLibrary {
 public:
  explicit MaterialLibrary(World& world) : world_(world) {}

  // The named material: added in code, defined by a scene, or read from
  // content/materials/NAME.json; null if none of these has it.
  std::shared_ptr<Material> Find(const std::string& name);
  // Like Find, but a name nobody defined gets a plain white material that a later "materials"
  // section can still fill in; such names are reported once the scene has loaded.
  std::shared_ptr<Material> Resolve(const std::string& name);
  // Adds or replaces; renderers holding the old pointer keep it.
  void Add(std::shared_ptr<Material> m);
  // A material read from a definition, not (yet) in the library.
  Result<std::shared_ptr<Material>> Read(const std::string& name, const Json& definition);
  // Defines (or redefines in place, so renderers that already hold it see the change).
  void Define(const Material& definition);
  Result<void> Define(const std::string& name, const Json& definition);

  // The named texture: added in code, drawn by a registered painter (TexturePainters.h), or
  // else a placeholder without pixels.
  std::shared_ptr<Texture> GetTexture(const std::string& name);
  void AddTexture(std::shared_ptr<Texture> t);

  // A mesh added in code, else a primitive by name, else content/meshes/NAME.json; null if none.
  std::shared_ptr<Mesh> GetMesh(const std::string& name);
  void AddMesh(const std::string& name, std::shared_ptr<Mesh> m);

  // Names that were used but never defined (see Resolve); cleared by ReportUndefined.
  const std::set<std::string>& undefined() const { return undefined_; }
  void ReportUndefined();

 private:
  World& world_;
  std::map<std::string, std::shared_ptr<Material>> materials_;
  std::map<std::string, std::shared_ptr<Texture>> textures_;
  std::map<std::string, std::shared_ptr<Mesh>> meshes_;
  std::set<std::string> undefined_;
  std::set<std::string> loading_;  // mesh files being read (a file naming itself fails)
};

}  // namespace kerb

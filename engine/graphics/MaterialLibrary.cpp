// Lookup and definition of named materials, textures and meshes.
#include "engine/graphics/MaterialLibrary.h"

#include <fstream>
#include <sstream>

#include "engine/base/JsonText.h"
#include "engine/base/Log.h"
#include "engine/core/World.h"
#include "engine/graphics/TexturePainters.h"

namespace kerb {

// Keeps named materials, textures and meshes in maps, so users of one name normally share one
// object. Find asks the map first, then reads a JSON file and stores the outcome through Define.
// Resolve builds on Find: when that yields nothing, it stores a plain material and notes the name
// in undefined_, which Define and Add clear again. GetTexture always hands back an object, while
// Find and GetMesh may return null. A failed file lookup is not remembered, so the next call tries
// the disk again.
std::shared_ptr<Material> MaterialLibrary::Find(const std::string& name) {
  if (auto it = materials_.find(name); it != materials_.end()) return it->second;
  // The map was asked first, so a material added in code may have a name that is turned down here
  // as a file name.
  if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) return nullptr;
  std::filesystem::path file = world_.contentDir() / "materials" / (name + ".json");
  std::ifstream in(file);
  if (!in) return nullptr;
  std::stringstream ss;
  ss << in.rdbuf();
  Result<Json> doc = ParseJsonText(ss.str());
  if (!doc) {
    Log::Error("{}: {}", file.string(), doc.error());
    return nullptr;
  }
  if (Result<void> defined = Define(name, doc.value()); !defined) {
    Log::Error("{}: {}", file.string(), defined.error());
    return nullptr;
  }
  return materials_[name];
}

std::shared_ptr<Material> MaterialLibrary::Resolve(const std::string& name) {
  if (auto m = Find(name)) return m;
  auto m = std::make_shared<Material>(name);
  materials_[name] = m;
  undefined_.insert(name);
  return m;
}

void MaterialLibrary::Add(std::shared_ptr<Material> m) {
  if (!m) return;
  undefined_.erase(m->name());
  // The key is the name at this moment; a later SetName does not move the entry.
  materials_[m->name()] = std::move(m);
}

Result<std::shared_ptr<Material>> MaterialLibrary::Read(const std::string& name, const Json& definition) {
  auto m = std::make_shared<Material>(name);
  if (Result<void> r = ApplyMaterialJson(*m, definition, world_); !r)
    return Fail("material '" + name + "': " + r.error(), "", name);
  return m;
}

void MaterialLibrary::Define(const Material& definition) {
  const std::string& name = definition.name();
  auto it = materials_.find(name);
  std::shared_ptr<Material> m = it != materials_.end() ? it->second : std::make_shared<Material>(name);
  m->CopyPropertiesFrom(definition);
  materials_[name] = m;
  undefined_.erase(name);
}

Result<void> MaterialLibrary::Define(const std::string& name, const Json& definition) {
  // Read apart first, so a bad definition leaves the old one whole.
  Result<std::shared_ptr<Material>> m = Read(name, definition);
  if (!m) return m.failure();
  Define(*m.value());
  return Ok();
}

std::shared_ptr<Texture> MaterialLibrary::GetTexture(const std::string& name) {
  // A reference into a std::map survives other insertions, so t still names this slot if the
  // painter adds textures.
  auto& t = textures_[name];
  if (!t) {
    t = Texture::Placeholder(name);
    if (TexturePainter paint = FindTexturePainter(name)) paint(*t);
  }
  return t;
}

void MaterialLibrary::AddTexture(std::shared_ptr<Texture> t) {
  if (t) textures_[t->name()] = std::move(t);
}

std::shared_ptr<Mesh> MaterialLibrary::GetMesh(const std::string& name) {
  if (auto it = meshes_.find(name); it != meshes_.end()) return it->second;
  // Primitives are not put in meshes_, so a mesh added in code under a primitive's name wins.
  if (auto prim = Mesh::Primitive(name)) return prim;
  // A mesh of content/meshes/NAME.json (a merged mesh of parts, or a primitive with its size),
  // read once and shared by every object that names it.
  if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) return nullptr;
  // Also stops longer circles: if A's parts name B and B's name A, the second request for A ends
  // here instead of recursing without end.
  if (loading_.count(name)) {
    Log::Error("content/meshes/{}.json: contains itself", name);
    return nullptr;
  }
  std::filesystem::path file = world_.contentDir() / "meshes" / (name + ".json");
  std::ifstream in(file);
  if (!in) return nullptr;
  std::stringstream ss;
  ss << in.rdbuf();
  Json doc = Json::parse(ss.str(), nullptr, false);
  if (doc.is_discarded()) {
    Log::Error("{}: not valid JSON", file.string());
    return nullptr;
  }
  loading_.insert(name);
  std::shared_ptr<Mesh> mesh;
  Result<void> r = MeshFromJson(mesh, doc, world_);
  // Taken off before the result is checked, so a file that failed can be read again later.
  loading_.erase(name);
  if (!r || !mesh) {
    Log::Error("{}: {}", file.string(), r.error());
    return nullptr;
  }
  mesh->name = name;
  meshes_[name] = mesh;
  return mesh;
}

void MaterialLibrary::AddMesh(const std::string& name, std::shared_ptr<Mesh> m) {
  if (m) meshes_[name] = std::move(m);
}

void MaterialLibrary::ReportUndefined() {
  for (const std::string& n : undefined_)
    Log::Warning("Material '{}' is used but not defined; it draws plain white", n);
  undefined_.clear();
}

}  // namespace kerb

// Engine meshes converted to OGRE meshes (see MeshCache.h).
#include "engine/render/MeshCache.h"

#include <vector>

#include "engine/render/OgreConvert.h"
#include "engine/render/OgreSetup.h"

namespace kerb::render {

// Converts an engine mesh into an OGRE mesh the first time it is asked for, then returns the
// stored one until the version changes. Entries are keyed by address, so the weak source must
// still lock to `m`; otherwise the entry starts afresh. `m` must not be null. Purge later drops
// entries whose source has expired.
Ogre::MeshPtr MeshCache::MeshFor(const std::shared_ptr<Mesh>& m) {
  Entry& e = meshes_[m.get()];
  if (e.source.lock() != m) e = Entry{};
  if (e.mesh && e.version == m->version()) return e.mesh;
  if (e.mesh) Ogre::MeshManager::getSingleton().remove(e.mesh);
  e.mesh.reset();
  e.source = m;
  e.version = m->version();
  // The entry has no mesh at this point, so a rejected mesh is checked again on every call.
  if (m->vertices.empty() || m->indices.empty() || !m->Validate()) return {};
  Ogre::ManualObject* mo = ogre_.scene().createManualObject();
  bool hasNormals = m->normals.size() == m->vertices.size();
  bool hasUvs = m->uvs.size() == m->vertices.size();
  bool hasColors = m->colors.size() == m->vertices.size();
  for (int s = 0; s < m->subMeshCount(); ++s) {
    Mesh::SubMesh sm = m->GetSubMesh(s);
    mo->begin(ogre_.defaultMaterial()->getName(), Ogre::RenderOperation::OT_TRIANGLE_LIST, kGroup);
    // Each section has its own vertices: keep only those its triangles use.
    std::unordered_map<uint32_t, uint32_t> local;
    std::vector<uint32_t> order;
    for (uint32_t i = sm.start; i < sm.start + sm.count && i < m->indices.size(); ++i) {
      uint32_t v = m->indices[i];
      // Only a first sighting succeeds: indices 7, 9, 7 give `order` {7, 9} and map 7 to 0, 9 to
      // 1.
      if (local.emplace(v, static_cast<uint32_t>(order.size())).second) order.push_back(v);
    }
    for (uint32_t v : order) {
      mo->position(ToOgre(m->vertices[v]));
      mo->normal(hasNormals ? ToOgre(m->normals[v]) : Ogre::Vector3::UNIT_Y);
      if (hasUvs) mo->textureCoord(m->uvs[v].x, m->uvs[v].y);
      else mo->textureCoord(0, 0);
      if (hasColors) mo->colour(ToOgre(m->colors[v]));
    }
    // The zero-area triangle also keeps section numbers equal to sub-mesh numbers.
    if (order.empty()) {  // OGRE refuses an empty section
      mo->position(0, 0, 0);
      mo->normal(0, 1, 0);
      mo->textureCoord(0, 0);
      if (hasColors) mo->colour(1, 1, 1, 1);
      mo->triangle(0, 0, 0);
    }
    // Swapping the last two corners reverses the winding: local 0, 1, 2 goes in as 0, 2, 1.
    // Leftover indices short of a triangle are ignored.
    for (uint32_t i = sm.start; i + 2 < sm.start + sm.count && i + 2 < m->indices.size(); i += 3)
      mo->triangle(local[m->indices[i]], local[m->indices[i + 2]], local[m->indices[i + 1]]);
    mo->end();
  }
  e.mesh = mo->convertToMesh(ogre_.NewName("mesh"), kGroup);
  ogre_.scene().destroyManualObject(mo);
  return e.mesh;
}

void MeshCache::Purge(const std::unordered_set<const Ogre::Mesh*>& used) {
  for (auto it = meshes_.begin(); it != meshes_.end();) {
    if (it->second.source.expired()) {
      // A mesh still drawn keeps its entry, so a later sweep can remove it.
      if (!used.count(it->second.mesh.get())) {
        if (it->second.mesh) Ogre::MeshManager::getSingleton().remove(it->second.mesh);
        it = meshes_.erase(it);
        continue;
      }
    }
    ++it;
  }
}

}  // namespace kerb::render

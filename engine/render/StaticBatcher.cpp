// Batches of renderers that keep their place: built when their members are first seen, rebuilt
// when one leaves, and drawn in place of the members' own objects.
#include "engine/render/StaticBatcher.h"

#include <algorithm>
#include <cmath>

#include <Ogre.h>

#include "engine/core/Core.h"
#include "engine/geometry/Mesh.h"
#include "engine/graphics/MeshRenderer.h"
#include "engine/render/CasterReach.h"

namespace kerb {

namespace {

// The same mirror as the renderer's own objects (left-handed engine, right-handed OGRE).
Ogre::Vector3 ToOgre(Vec3 v) { return {v.x, v.y, -v.z}; }
Ogre::Quaternion ToOgre(Quat q) { return {q.w, -q.x, -q.y, q.z}; }

bool Near(Vec3 a, Vec3 b, float tolerance) {
  return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance && std::abs(a.z - b.z) <= tolerance;
}

const Transform& RootOf(const Transform& t) {
  const Transform* at = &t;
  while (at->parent()) at = at->parent();
  return *at;
}

// The outermost object above `t` (or `t` itself) that carries a body, found by the body's
// registered class so that drawing need not know physics. A vehicle is filed with the scene's
// still pieces after its load and again whenever it stood for a while; merged with them it would
// be taken out and merged again each time it drives off.
const Transform* BodyOf(const Transform& t) {
  static const ComponentClass* body = ComponentRegistry::Get().Find("RigidBody");
  if (!body) return nullptr;
  const Transform* found = nullptr;
  for (const Transform* at = &t; at; at = at->parent())
    for (const auto& c : at->gameObject().components())
      if (&c->Class() == body) found = at;
  return found;
}

// What a renderer's batch is placed by: its vehicle's body, else (drawn as moving) the root of
// its tree, else nothing (the world).
const Transform* AnchorOf(const Transform& t, bool inStaticIndex) {
  if (const Transform* b = BodyOf(t)) return b;
  return inStaticIndex ? nullptr : &RootOf(t);
}

}  // namespace

StaticBatcher::StaticBatcher(Ogre::SceneManager& scene, MaterialSource materialFor, float cellSize)
    : scene_(scene), materialFor_(std::move(materialFor)), cellSize_(cellSize) {}

StaticBatcher::~StaticBatcher() {
  for (auto& [key, g] : groups_) {
    if (g.object) scene_.destroyManualObject(g.object);
    if (g.node) scene_.destroySceneNode(g.node);
  }
}

int StaticBatcher::batchCount() const {
  int n = 0;
  for (const auto& [key, g] : groups_) n += g.object && g.object->isVisible() && !g.parts.empty();
  return n;
}

int StaticBatcher::memberCount() const { return memberCount_; }

StaticBatcher::Pose StaticBatcher::RelativePose(const Transform& t, const Transform& anchor) {
  Quat inv = anchor.rotation().Inverse();
  return {inv * (t.position() - anchor.position()), inv * t.rotation(), t.lossyScale()};
}

void StaticBatcher::BeginFrame() {
  for (auto& [r, m] : members_) m.seen = false;
  joiningThisFrame_.clear();
}

bool StaticBatcher::MayJoinThisFrame(const Transform* anchor) {
  if (std::find(joiningThisFrame_.begin(), joiningThisFrame_.end(), anchor) != joiningThisFrame_.end()) {
    return true;
  }
  if (static_cast<int>(joiningThisFrame_.size()) >= kVehiclesJoiningPerFrame) return false;
  joiningThisFrame_.push_back(anchor);
  return true;
}

bool StaticBatcher::Eligible(MeshRenderer& r, Member& m) const {
  std::shared_ptr<Mesh> mesh = r.mesh();
  if (!mesh || mesh->vertices.empty() || mesh->indices.empty()) return false;
  if (m.checkedMesh != mesh.get() || m.checkedVersion != mesh->version()) {
    m.checkedMesh = mesh.get();
    m.checkedVersion = mesh->version();
    m.checkedOk = mesh->Validate().ok();
  }
  if (!m.checkedOk) return false;
  const Transform& t = r.transform();
  Vec3 s = t.lossyScale();
  // A mirrored object would turn its triangles inside out once its pose is baked in.
  if (!(s.x > 0 && s.y > 0 && s.z > 0)) return false;
  const Transform* anchor = AnchorOf(t, r.inStaticIndex());
  if (anchor == &t) return false;  // moves on its own: nothing to merge it with
  const bool painted = mesh->colors.size() == mesh->vertices.size();
  const auto& mats = r.sharedMaterials();
  std::vector<Ogre::Material*> drawn;
  for (int i = 0; i < mesh->subMeshCount(); ++i) {
    std::shared_ptr<Material> mat = mats.empty() ? nullptr : mats[std::min<size_t>(static_cast<size_t>(i), mats.size() - 1)];
    Ogre::Material* om = materialFor_(mat, painted);
    // Blended surfaces are drawn back to front one by one; merged they could not be.
    if (!om || om->getNumTechniques() == 0 || om->getTechnique(0)->getNumPasses() == 0 ||
        om->getTechnique(0)->getPass(0)->isTransparent())
      return false;
    drawn.push_back(om);
  }
  m.mesh = mesh.get();
  m.meshVersion = mesh->version();
  m.worldVersion = t.worldVersion();
  m.anchor = anchor;
  if (anchor) m.relative = RelativePose(t, *anchor);
  m.materials = std::move(drawn);
  m.visibility = 1u << (r.gameObject().layer() & 31);
  m.castShadows = r.castShadows;
  return true;
}

bool StaticBatcher::SameAsBatched(MeshRenderer& r, const Member& m) const {
  std::shared_ptr<Mesh> mesh = r.mesh();
  if (mesh.get() != m.mesh || mesh->version() != m.meshVersion) return false;
  if ((1u << (r.gameObject().layer() & 31)) != m.visibility || r.castShadows != m.castShadows) return false;
  const bool painted = mesh->colors.size() == mesh->vertices.size();
  const auto& mats = r.sharedMaterials();
  for (size_t i = 0; i < m.materials.size(); ++i) {
    std::shared_ptr<Material> mat = mats.empty() ? nullptr : mats[std::min(i, mats.size() - 1)];
    if (materialFor_(mat, painted) != m.materials[i]) return false;
  }
  return true;
}

void StaticBatcher::Join(MeshRenderer& r, Member& m) {
  const Mesh& mesh = *m.mesh;
  GroupKey key;
  key.anchor = m.anchor;
  if (!m.anchor) {
    Bounds b = r.bounds();
    key.cellX = static_cast<int>(std::floor(b.center.x / cellSize_));
    key.cellZ = static_cast<int>(std::floor(b.center.z / cellSize_));
    // A vehicle's batch is one object of a car's size: only the scene's pieces go by their own.
    if (m.castShadows) key.reachTier = render::CasterReach::TierFor(2 * std::max({b.extents.x, b.extents.y, b.extents.z}));
  }
  key.visibility = m.visibility;
  key.castShadows = m.castShadows;
  key.painted = mesh.colors.size() == mesh.vertices.size();
  m.groups.clear();
  for (int i = 0; i < mesh.subMeshCount(); ++i) {
    key.material = m.materials[static_cast<size_t>(i)];
    Group& g = groups_[key];
    g.parts.emplace_back(&r, i);
    g.dirty = true;
    m.groups.push_back(key);
  }
  m.state = State::Batched;
  ++memberCount_;
}

void StaticBatcher::Leave(MeshRenderer& r, Member& m) {
  for (const GroupKey& key : m.groups) {
    auto it = groups_.find(key);
    if (it == groups_.end()) continue;
    auto& parts = it->second.parts;
    std::erase_if(parts, [&](const std::pair<MeshRenderer*, int>& p) { return p.first == &r; });
    it->second.dirty = true;
  }
  m.groups.clear();
  if (m.state == State::Batched) --memberCount_;
  m.state = State::Watching;
  m.settled = 0;
}

bool StaticBatcher::Take(MeshRenderer& r, bool shown) {
  Member& m = members_[&r];
  m.seen = true;
  if (m.state == State::Alone) return false;
  if (m.state == State::Batched) {
    const Transform& t = r.transform();
    bool moved;
    if (!m.anchor) {
      moved = t.worldVersion() != m.worldVersion || !r.inStaticIndex();
    } else {
      moved = AnchorOf(t, r.inStaticIndex()) != m.anchor;
      if (!moved && t.worldVersion() != m.worldVersion) {
        Pose p = RelativePose(t, *m.anchor);
        moved = !Near(p.position, m.relative.position, 1e-4f) || std::abs(Dot(p.rotation, m.relative.rotation)) < 1 - 1e-6f ||
                !Near(p.scale, m.relative.scale, 1e-5f);
        m.worldVersion = t.worldVersion();
      }
    }
    if (moved) {
      // Drawn on its own from now on; a piece of a vehicle placed in the scene (the player's car,
      // a parked one knocked away) may join its vehicle's batch once it keeps still on it.
      Leave(r, m);
      return false;
    }
    if (shown && SameAsBatched(r, m)) return true;
    Leave(r, m);
    if (++m.regroups > kMaxRegroups) m.state = State::Alone;
    return false;
  }
  // Watching: static pieces join at once, vehicle parts once they kept still on their vehicle.
  if (!shown) {
    m.settled = 0;
    return false;
  }
  Member candidate = m;
  const bool eligible = Eligible(r, candidate);
  m.checkedMesh = candidate.checkedMesh;
  m.checkedVersion = candidate.checkedVersion;
  m.checkedOk = candidate.checkedOk;
  if (!eligible) {
    m.settled = 0;
    // A static piece that cannot be merged (blended, mirrored, not drawable) stays so.
    if (r.inStaticIndex()) m.state = State::Alone;
    return false;
  }
  if (candidate.anchor) {
    bool still = m.anchor == candidate.anchor && Near(m.relative.position, candidate.relative.position, 1e-4f) &&
                 std::abs(Dot(m.relative.rotation, candidate.relative.rotation)) >= 1 - 1e-6f &&
                 Near(m.relative.scale, candidate.relative.scale, 1e-5f);
    candidate.settled = still ? m.settled + 1 : 0;
    m = candidate;
    // Past the budget it stays settled and asks again next frame.
    if (m.settled < kSettleFrames || !MayJoinThisFrame(m.anchor)) return false;
  } else {
    m = candidate;
  }
  Join(r, m);
  return true;
}

void StaticBatcher::EndFrame() {
  // Renderers gone from the world take their share of the batches with them.
  for (auto it = members_.begin(); it != members_.end();) {
    if (it->second.seen) {
      ++it;
      continue;
    }
    Leave(*it->first, it->second);
    it = members_.erase(it);
  }
  for (auto it = groups_.begin(); it != groups_.end();) {
    Group& g = it->second;
    if (g.parts.empty()) {
      if (g.object) scene_.destroyManualObject(g.object);
      if (g.node) scene_.destroySceneNode(g.node);
      it = groups_.erase(it);
      continue;
    }
    if (g.dirty) Rebuild(it->first, g);
    if (it->first.anchor) {
      const Transform& a = *it->first.anchor;
      g.node->setPosition(ToOgre(a.position()));
      g.node->setOrientation(ToOgre(a.rotation()));
    }
    ++it;
  }
}

void StaticBatcher::Rebuild(const GroupKey& key, Group& g) {
  g.dirty = false;
  if (!g.node) g.node = scene_.getRootSceneNode()->createChildSceneNode();
  if (!g.object) {
    g.object = scene_.createManualObject();
    g.node->attachObject(g.object);
  }
  g.object->clear();
  size_t vertexCount = 0, indexCount = 0;
  for (auto& [r, sub] : g.parts) {
    Mesh::SubMesh sm = r->mesh()->GetSubMesh(sub);
    indexCount += sm.count;
    vertexCount += std::min<size_t>(sm.count, r->mesh()->vertices.size());
  }
  g.object->estimateVertexCount(vertexCount);
  g.object->estimateIndexCount(indexCount);
  g.object->begin(key.material->getName(), Ogre::RenderOperation::OT_TRIANGLE_LIST, key.material->getGroup());
  uint32_t base = 0;
  std::unordered_map<uint32_t, uint32_t> local;
  std::vector<uint32_t> order;
  for (auto& [r, sub] : g.parts) {
    const Mesh& m = *r->mesh();
    const Member& member = members_.at(r);
    // The member's pose in the batch's frame, as its own object would be placed.
    Ogre::Vector3 position;
    Ogre::Quaternion rotation;
    Vec3 s;
    if (key.anchor) {
      position = ToOgre(member.relative.position);
      rotation = ToOgre(member.relative.rotation);
      s = member.relative.scale;
    } else {
      const Transform& t = r->transform();
      position = ToOgre(t.position());
      rotation = ToOgre(t.rotation());
      s = t.lossyScale();
    }
    const Ogre::Vector3 scale(s.x, s.y, s.z);
    const bool hasNormals = m.normals.size() == m.vertices.size();
    const bool hasUvs = m.uvs.size() == m.vertices.size();
    Mesh::SubMesh sm = m.GetSubMesh(sub);
    local.clear();
    order.clear();
    for (uint32_t i = sm.start; i < sm.start + sm.count && i < m.indices.size(); ++i)
      if (local.emplace(m.indices[i], static_cast<uint32_t>(order.size())).second) order.push_back(m.indices[i]);
    for (uint32_t v : order) {
      g.object->position(position + rotation * (scale * ToOgre(m.vertices[v])));
      Ogre::Vector3 n = hasNormals ? ToOgre(m.normals[v]) : Ogre::Vector3::UNIT_Y;
      // Normals go through the inverse scale, as the lighting does for a scaled object.
      g.object->normal((rotation * (n / scale)).normalisedCopy());
      if (hasUvs) g.object->textureCoord(m.uvs[v].x, m.uvs[v].y);
      else g.object->textureCoord(0, 0);
      if (key.painted) {
        Color c = m.colors[v];
        g.object->colour(c.r, c.g, c.b, c.a);
      }
    }
    for (uint32_t i = sm.start; i + 2 < sm.start + sm.count && i + 2 < m.indices.size(); i += 3)
      g.object->triangle(base + local[m.indices[i]], base + local[m.indices[i + 2]], base + local[m.indices[i + 1]]);
    base += static_cast<uint32_t>(order.size());
  }
  if (base == 0) {  // OGRE refuses an empty section
    g.object->position(0, 0, 0);
    g.object->normal(0, 1, 0);
    g.object->textureCoord(0, 0);
    if (key.painted) g.object->colour(1, 1, 1, 1);
    g.object->triangle(0, 0, 0);
  }
  g.object->end();
  g.object->setCastShadows(key.castShadows);
  g.object->setListener(render::CasterReach::Of(key.reachTier));
  g.object->setVisibilityFlags(key.visibility);
}

}  // namespace kerb

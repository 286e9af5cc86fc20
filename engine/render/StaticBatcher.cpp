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

bool StaticBatcher::StillPose(const Pose& a, const Pose& b) {
  return Near(a.position, b.position, 1e-4f) && std::abs(Dot(a.rotation, b.rotation)) >= 1 - 1e-6f &&
         Near(a.scale, b.scale, 1e-5f);
}

void StaticBatcher::BeginFrame() {
  ++frame_;
  seenThisFrame_ = 0;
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

const Transform* StaticBatcher::AnchorFor(MeshRenderer& r, Member& m) const {
  // The walk up the tree looks at every component of every ancestor: only a change of the
  // world's structure (a reparent, a component added or destroyed) or of the filing moves it.
  const uint64_t structure = r.world().structureVersion();
  const bool inStatic = r.inStaticIndex();
  if (m.anchorStructure != structure || m.anchorStatic != inStatic) {
    m.foundAnchor = AnchorOf(r.transform(), inStatic);
    m.anchorStructure = structure;
    m.anchorStatic = inStatic;
  }
  return m.foundAnchor;
}

void StaticBatcher::MakeDrawnMaterials(MeshRenderer& r, const Mesh& mesh, Member& m) {
  const bool painted = mesh.colors.size() == mesh.vertices.size();
  const auto& mats = r.sharedMaterials();
  m.materials.clear();
  m.sourcesOk = true;
  for (int i = 0; i < mesh.subMeshCount(); ++i) {
    Ogre::Material* om = materialFor_(render::SubMeshMaterial(mats, static_cast<size_t>(i)), painted);
    // Blended surfaces are drawn back to front one by one; merged they could not be.
    if (!om || om->getNumTechniques() == 0 || om->getTechnique(0)->getNumPasses() == 0 ||
        om->getTechnique(0)->getPass(0)->isTransparent()) {
      m.sourcesOk = false;
      m.materials.clear();
      break;
    }
    m.materials.push_back(om);
  }
  m.sources.Take(mats);
  m.sourcesMesh = &mesh;
  m.sourcesMeshVersion = mesh.version();
}

bool StaticBatcher::Eligible(MeshRenderer& r, Member& m, const Transform* carrier) {
  const std::shared_ptr<Mesh>& mesh = r.drawnMesh();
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
  const Transform* vehicle = AnchorFor(r, m);
  if (vehicle == &t) return false;  // moves on its own: nothing to merge it with
  // The drawn materials are looked up again only when the renderer's materials changed.
  if (m.sourcesMesh != mesh.get() || m.sourcesMeshVersion != mesh->version() || !m.sources.Same(r.sharedMaterials()))
    MakeDrawnMaterials(r, *mesh, m);
  if (!m.sourcesOk) return false;
  m.mesh = mesh.get();
  m.meshVersion = mesh->version();
  m.worldVersion = t.worldVersion();
  m.vehicle = vehicle;
  m.anchor = carrier;
  if (carrier) {
    m.relative = RelativePose(t, *carrier);
    m.chainStamp = t.ChainStampUnder(*carrier);
  }
  m.visibility = 1u << (r.gameObject().layer() & 31);
  m.castShadows = r.castShadows;
  return true;
}

bool StaticBatcher::SameAsBatched(MeshRenderer& r, Member& m) {
  const std::shared_ptr<Mesh>& mesh = r.drawnMesh();
  if (mesh.get() != m.mesh || !mesh || mesh->version() != m.meshVersion) return false;
  if ((1u << (r.gameObject().layer() & 31)) != m.visibility || r.castShadows != m.castShadows) return false;
  if (m.sources.Same(r.sharedMaterials())) return true;
  // A material edited (or another set) may still give the same drawn ones: a look shared by
  // materials that look alike. Then the batch stays as it is.
  std::vector<Ogre::Material*> batched = m.materials;
  MakeDrawnMaterials(r, *mesh, m);
  return m.sourcesOk && m.materials == batched;
}

void StaticBatcher::Join(Member& m) {
  MeshRenderer& r = *m.renderer;
  const Mesh& mesh = *m.mesh;
  GroupKey key;
  key.anchor = m.anchor;
  if (!m.anchor || m.anchor != m.vehicle) {
    Bounds b = r.bounds();
    if (!m.anchor) {
      key.cellX = static_cast<int>(std::floor(b.center.x / cellSize_));
      key.cellZ = static_cast<int>(std::floor(b.center.z / cellSize_));
    }
    // A vehicle's batch is one object of a car's size: the scene's pieces and a wheel's go by
    // their own.
    if (m.castShadows) key.reachTier = render::CasterReach::TierFor(2 * std::max({b.extents.x, b.extents.y, b.extents.z}));
  }
  key.visibility = m.visibility;
  key.castShadows = m.castShadows;
  key.painted = mesh.colors.size() == mesh.vertices.size();
  m.groups.clear();
  for (int i = 0; i < mesh.subMeshCount(); ++i) {
    key.material = m.materials[static_cast<size_t>(i)];
    auto [at, made] = groups_.try_emplace(key);
    Group& g = at->second;
    if (made && key.anchor) {
      g.anchor = key.anchor;
      anchored_.push_back(&g);
    }
    g.parts.emplace_back(members_.SlotOf(m), i);
    g.dirty = true;
    groupsChanged_ = true;
    m.groups.push_back(key);
  }
  m.state = State::Batched;
  ++memberCount_;
}

void StaticBatcher::Leave(Member& m) {
  const uint32_t slot = members_.SlotOf(m);
  for (const GroupKey& key : m.groups) {
    auto it = groups_.find(key);
    if (it == groups_.end()) continue;
    auto& parts = it->second.parts;
    std::erase_if(parts, [&](const std::pair<uint32_t, int>& p) { return p.first == slot; });
    it->second.dirty = true;
    groupsChanged_ = true;
  }
  m.groups.clear();
  if (m.state == State::Batched) --memberCount_;
  m.state = State::Watching;
  m.settled = 0;
  m.hangerSettled = 0;
}

void StaticBatcher::PrefetchRecord(const MeshRenderer& r) const {
  // What a batched member's frame reads: its state, mesh, versions, anchor and materials.
  if (const Member* m = members_.InSlotOf(r)) render::PrefetchWhole(m);
}

void StaticBatcher::PrefetchMaterials(const MeshRenderer& r) const {
  if (const Member* m = members_.InSlotOf(r)) m->sources.Prefetch();
}

bool StaticBatcher::StillOnAnchor(const Transform& t, Member& m) {
  // Nothing between the part and its anchor changed its local pose or its parent: it stands
  // where it was merged, whatever the anchor did.
  const uint64_t chain = t.ChainStampUnder(*m.anchor);
  if (chain == m.chainStamp) return true;
  if (!StillPose(m.relative, RelativePose(t, *m.anchor))) return false;
  m.chainStamp = chain;
  return true;
}

bool StaticBatcher::Take(MeshRenderer& r, bool shown) {
  Member& m = members_.Of(r);
  if (m.stamp != frame_) {
    m.stamp = frame_;
    ++seenThisFrame_;
  }
  if (m.state == State::Alone) return false;
  const Transform& t = r.transform();
  if (m.state == State::Batched) {
    bool moved;
    if (!m.anchor) {
      moved = t.worldVersion() != m.worldVersion || !r.inStaticIndex();
    } else {
      // Still on the same vehicle, and a wheel's part still on that wheel.
      moved = AnchorFor(r, m) != m.vehicle || (m.anchor != m.vehicle && t.parent() != m.anchor) ||
              !StillOnAnchor(t, m);
    }
    if (!moved && m.anchor && m.anchor != m.vehicle) {
      // On a wheel that stopped turning (a parked car's): once it kept still on the vehicle too,
      // it goes over to the vehicle's batches, which draw it at no extra cost.
      if (t.worldVersion() != m.onVehicleVersion) {
        Pose p = RelativePose(t, *m.vehicle);
        m.settled = StillPose(m.onVehicle, p) ? m.settled + 1 : 0;
        m.onVehicle = p;
        m.onVehicleVersion = t.worldVersion();
      } else {
        ++m.settled;
      }
      if (m.settled >= kSettleFrames) {
        const int settled = m.settled;
        Leave(m);
        m.settled = settled;
        return false;
      }
    }
    if (moved) {
      // Drawn on its own from now on; a piece of a vehicle placed in the scene (the player's car,
      // a parked one knocked away) may join its vehicle's batch once it keeps still on it.
      Leave(m);
      return false;
    }
    if (shown && SameAsBatched(r, m)) return true;
    Leave(m);
    if (++m.regroups > kMaxRegroups) m.state = State::Alone;
    return false;
  }
  // Watching: static pieces join at once, vehicle parts once they kept still on their vehicle.
  if (!shown) {
    m.settled = 0;
    m.hangerSettled = 0;
    return false;
  }
  const Transform* vehicle = AnchorFor(r, m);
  if (vehicle && vehicle != &t) {
    // A part on a vehicle: first whether it kept its pose on it, which needs only the two poses;
    // the rest is asked once it has settled. A wheel's parts never keep still on the vehicle but
    // do on the wheel they hang from: they join a batch of that wheel, which follows it.
    Pose p = RelativePose(t, *vehicle);
    m.settled = m.vehicle == vehicle && StillPose(m.onVehicle, p) ? m.settled + 1 : 0;
    m.vehicle = vehicle;
    m.onVehicle = p;
    m.onVehicleVersion = t.worldVersion();
    const Transform* hanger = t.parent() != vehicle ? t.parent() : nullptr;
    if (hanger && m.settled < kSettleFrames) {
      Pose q = RelativePose(t, *hanger);
      m.hangerSettled = m.hanger == hanger && StillPose(m.onHanger, q) ? m.hangerSettled + 1 : 0;
      m.onHanger = q;
    } else {
      m.hangerSettled = 0;
    }
    m.hanger = hanger;
    // The vehicle's batches first: a wheel only while it turns (it moved on the vehicle just now).
    const Transform* carrier = m.settled >= kSettleFrames                           ? vehicle
                               : m.hangerSettled >= kSettleFrames && m.settled == 0 ? hanger
                                                                                   : nullptr;
    // Past the budget it stays settled and asks again next frame.
    if (!carrier || !MayJoinThisFrame(vehicle)) return false;
    if (!Eligible(r, m, carrier)) {
      // Blended, mirrored or not drawable as it is now: asked again after it settles anew.
      m.settled = 0;
      m.hangerSettled = 0;
      return false;
    }
  } else if (!Eligible(r, m, nullptr)) {
    m.settled = 0;
    // A static piece that cannot be merged (blended, mirrored, not drawable) stays so.
    if (r.inStaticIndex()) m.state = State::Alone;
    return false;
  }
  Join(m);
  return true;
}

void StaticBatcher::EndFrame() {
  // Renderers gone from the world take their share of the batches with them; when every member
  // was seen, none went.
  if (seenThisFrame_ != members_.live()) {
    for (Member& m : members_) {
      if (!m.renderer || m.stamp == frame_) continue;
      Leave(m);
      members_.Free(m);
    }
  }
  if (groupsChanged_) {
    groupsChanged_ = false;
    for (auto it = groups_.begin(); it != groups_.end();) {
      Group& g = it->second;
      if (g.parts.empty()) {
        if (g.object) scene_.destroyManualObject(g.object);
        if (g.node) scene_.destroySceneNode(g.node);
        if (g.anchor) std::erase(anchored_, &g);
        it = groups_.erase(it);
        continue;
      }
      if (g.dirty) Rebuild(it->first, g);
      ++it;
    }
  }
  // A vehicle's batch follows its root; placing a node makes OGRE work its bounds out again,
  // so only when the root moved.
  for (Group* g : anchored_) {
    const Transform& a = *g->anchor;
    if (g->placed && g->anchorVersion == a.worldVersion()) continue;
    g->node->setPosition(ToOgre(a.position()));
    g->node->setOrientation(ToOgre(a.rotation()));
    g->anchorVersion = a.worldVersion();
    g->placed = true;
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
  for (auto& [slot, sub] : g.parts) {
    const Mesh& m = *members_[slot].renderer->drawnMesh();
    Mesh::SubMesh sm = m.GetSubMesh(sub);
    indexCount += sm.count;
    vertexCount += std::min<size_t>(sm.count, m.vertices.size());
  }
  g.object->estimateVertexCount(vertexCount);
  g.object->estimateIndexCount(indexCount);
  g.object->begin(key.material->getName(), Ogre::RenderOperation::OT_TRIANGLE_LIST, key.material->getGroup());
  uint32_t base = 0;
  std::unordered_map<uint32_t, uint32_t> local;
  std::vector<uint32_t> order;
  for (auto& [slot, sub] : g.parts) {
    const Member& member = members_[slot];
    const MeshRenderer* r = member.renderer;
    const Mesh& m = *r->drawnMesh();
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
  if (render::CasterReach* tier = render::CasterReach::Of(key.reachTier))
    g.object->setListener(tier);
  else
    g.object->setListener(&render::LampChoice::Shared());
  g.object->setVisibilityFlags(key.visibility);
}

}  // namespace kerb

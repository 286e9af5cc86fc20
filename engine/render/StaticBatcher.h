// Merges renderers that do not move against what carries them into few large drawn meshes, one
// per material: the scene's static geometry by ground cell (so the cameras and each shadow split
// still cull by cell), and a vehicle's rigid parts by the object tree they hang in.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/base/Math.h"
#include "engine/render/MaterialSlots.h"
#include "engine/render/RendererRecords.h"

namespace Ogre {
class Material;
class ManualObject;
class SceneManager;
class SceneNode;
}  // namespace Ogre

namespace kerb {

class Mesh;
class MeshRenderer;
class Transform;

class StaticBatcher {
 public:
  // The drawn material for a renderer's material slot, as the renderer's own path makes it
  // (shared by look), so a batch and a single object of the same look draw the same.
  using MaterialSource = std::function<Ogre::Material*(const std::shared_ptr<Material>&, bool vertexColors)>;

  StaticBatcher(Ogre::SceneManager& scene, MaterialSource materialFor, float cellSize = 40);
  ~StaticBatcher();
  StaticBatcher(const StaticBatcher&) = delete;
  StaticBatcher& operator=(const StaticBatcher&) = delete;

  // Once per frame, around the renderers' pass.
  void BeginFrame();
  // True when a batch draws `r` this frame (its own object stays hidden). A part of a vehicle (an
  // object under a body) only ever joins its vehicle's batches, even while filed as still. A static renderer that
  // moves leaves its batch on that frame and is drawn on its own (or, a part of a vehicle, with
  // its vehicle once it keeps still on it); one whose mesh, materials, layer or shadow flag
  // change, or that is hidden, leaves it and may join again.
  bool Take(MeshRenderer& r, bool shown);
  // Rebuilds the batches whose members changed and places the vehicles' batches.
  void EndFrame();
  // Asks the memory for `r`'s record a few renderers before Take reads it (see SceneMirror),
  // then, nearer, for what the record points to.
  void PrefetchRecord(const MeshRenderer& r) const;
  void PrefetchMaterials(const MeshRenderer& r) const;

  // Batches drawn (each one object, one draw call per camera or shadow split that sees it).
  int batchCount() const;
  // Renderers drawn through a batch.
  int memberCount() const;

  // Frames a part must keep its pose on its vehicle before it joins (wheels never do).
  static constexpr int kSettleFrames = 20;
  // Vehicles whose parts may start joining their batches in one frame: after a level's load
  // its thirty-odd cars all settle on the same frame, and merging them at once held that frame
  // for about twenty milliseconds; the others join on the frames after.
  static constexpr int kVehiclesJoiningPerFrame = 4;
  // Material or mesh changes a renderer may make before it is drawn on its own for good.
  static constexpr int kMaxRegroups = 6;

 private:
  struct Pose {
    Vec3 position;
    Quat rotation;
    Vec3 scale;
  };
  struct GroupKey {
    const Transform* anchor = nullptr;  // null: the world (static), else the vehicle or its wheel
    int cellX = 0, cellZ = 0;
    Ogre::Material* material = nullptr;
    uint32_t visibility = 0;
    bool castShadows = false;
    bool painted = false;
    int reachTier = -1;  // small static pieces cast within a reach of the view (CasterReach.h)
    bool operator<(const GroupKey& o) const {
      return std::tie(anchor, cellX, cellZ, material, visibility, castShadows, painted, reachTier) <
             std::tie(o.anchor, o.cellX, o.cellZ, o.material, o.visibility, o.castShadows, o.painted, o.reachTier);
    }
  };
  enum class State { Watching, Batched, Alone };
  struct Member {
    // Whose record this is (a free one has none): the renderer's slot is checked against both.
    MeshRenderer* renderer = nullptr;
    uint64_t serial = 0;
    State state = State::Watching;
    unsigned stamp = 0;  // the frame it was last seen in
    int regroups = 0;
    int settled = 0;
    // What the batch was made from: any change takes the member out.
    const Mesh* mesh = nullptr;
    unsigned meshVersion = 0;
    unsigned worldVersion = 0;
    // What the batch is placed by: the vehicle, or the part's parent on it (a wheel, which
    // turns), and the part's pose in its frame.
    const Transform* anchor = nullptr;
    Pose relative;
    // The chain of local poses from the part up to its anchor as it was when `relative` was last
    // found still (Transform::ChainStampUnder): while it holds, the part has not moved on its
    // anchor, and its world pose (which the anchor's moves make stale) need not be worked out.
    uint64_t chainStamp = 0;
    // Watching a vehicle's part: its pose on the vehicle and on its own parent, and for how many
    // frames in a row each kept still.
    const Transform* vehicle = nullptr;
    Pose onVehicle;
    unsigned onVehicleVersion = 0;  // the transform's world version onVehicle was taken at
    const Transform* hanger = nullptr;
    Pose onHanger;
    int hangerSettled = 0;
    std::vector<Ogre::Material*> materials;
    uint32_t visibility = 0;
    bool castShadows = false;
    std::vector<GroupKey> groups;
    // The last mesh checked for being drawable, and the answer.
    const Mesh* checkedMesh = nullptr;
    unsigned checkedVersion = 0;
    bool checkedOk = false;
    // The anchor found for the tree as it stood at this structure version of the world (a
    // reparent or a body added or removed moves it on) and this filing in the static index.
    const Transform* foundAnchor = nullptr;
    uint64_t anchorStructure = ~uint64_t{0};
    bool anchorStatic = false;
    // The renderer's materials the drawn ones in `materials` were made from (for this mesh's
    // sub-mesh count and painting), and whether all of them can be merged.
    render::MaterialSlots sources;
    const Mesh* sourcesMesh = nullptr;
    unsigned sourcesMeshVersion = 0;
    bool sourcesOk = false;
  };
  struct Group {
    Ogre::ManualObject* object = nullptr;
    Ogre::SceneNode* node = nullptr;
    // The member's slot (not its renderer: a new one may take a gone one's address on the frame
    // the gone one's record is swept), and the sub-mesh.
    std::vector<std::pair<uint32_t, int>> parts;
    bool dirty = true;
    const Transform* anchor = nullptr;  // the key's
    unsigned anchorVersion = 0;  // the anchor's world version the node was placed at
    bool placed = false;
  };

  // Whether `r` can be batched now, placed by `carrier` (null: the world), with the key data
  // filled into `m`.
  bool Eligible(MeshRenderer& r, Member& m, const Transform* carrier);
  // Makes `m`'s drawn materials from `r`'s again (when `m.sources` says they changed).
  void MakeDrawnMaterials(MeshRenderer& r, const Mesh& mesh, Member& m);
  bool SameAsBatched(MeshRenderer& r, Member& m);
  // What `r`'s batch would be placed by (kept against the world's structure version).
  const Transform* AnchorFor(MeshRenderer& r, Member& m) const;
  // Whether the parts of the vehicle rooted at `anchor` may join its batches this frame.
  bool MayJoinThisFrame(const Transform* anchor);
  void Join(Member& m);
  void Leave(Member& m);
  void Rebuild(const GroupKey& key, Group& g);
  // Whether a batched part still has the pose on its anchor it was merged with.
  bool StillOnAnchor(const Transform& t, Member& m);
  static Pose RelativePose(const Transform& t, const Transform& anchor);
  // The same pose, within what a frame's rounding moves it.
  static bool StillPose(const Pose& a, const Pose& b);

  Ogre::SceneManager& scene_;
  MaterialSource materialFor_;
  float cellSize_;
  // By slot (MeshRenderer::drawSlots.batch): the frame's walk finds each record without a search.
  render::RendererRecords<Member> members_{&MeshRenderer::DrawSlots::batch};
  // The vehicles whose parts started joining this frame (at most kVehiclesJoiningPerFrame).
  std::vector<const Transform*> joiningThisFrame_;
  std::map<GroupKey, Group> groups_;
  // The groups placed by an anchor (a vehicle, a wheel), walked each frame to follow it; the
  // whole map only when a member joined or left.
  std::vector<Group*> anchored_;
  bool groupsChanged_ = false;
  int memberCount_ = 0;
  unsigned frame_ = 0;
  size_t seenThisFrame_ = 0;
};

}  // namespace kerb

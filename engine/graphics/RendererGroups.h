// The renderers outside the static index grouped by the root of their tree (a vehicle and its
// parts), each group with one box in the root's own frame around the parts that keep their pose
// on the root, so a visibility pass tests one box per vehicle instead of every part.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/geometry/Bounds.h"
#include "engine/graphics/Frustum.h"

namespace kerb {

class GameObject;
class MeshRenderer;
class Transform;

class RendererGroups {
 public:
  // A group's bookkeeping (members point at theirs).
  struct Member {
    MeshRenderer* renderer;
    uint64_t chain;  // Transform::ChainStampUnder(root) when last looked at
  };
  // Parts that keep their pose on the root, inside one box in the root's frame.
  struct Box {
    std::vector<Member> members;  // watched in the tree
    Bounds bounds;                // in the root's frame
    bool valid = false;
    int seen = 0;  // members seen in the last pass (at most)
    // The last pass found the box wholly in or out of every view, with these layers drawn by
    // the views holding it and this many activity changes counted.
    bool settled = false;
    unsigned settledLayers = 0;
    uint64_t settledActivity = 0;
    // Takes in a member's box (the first one sets it).
    void Grow(const Bounds& b) {
      if (valid) {
        bounds.Encapsulate(b);
      } else {
        bounds = b;
        valid = true;
      }
    }
  };
  // The box round the root, and one for parts kept together far from it (the traffic cars'
  // spare lamps parked 10 km below them).
  enum BoxKind : size_t { kNearBox = 0, kFarBox = 1, kBoxKinds = 2 };
  struct Group {
    Ref<GameObject> root;  // its transform is `rootTransform` while alive
    Transform* rootTransform = nullptr;
    Box boxes[kBoxKinds];
    std::vector<Member> loose;  // tested one by one
    unsigned seenTreeEdits = 0;
    uint64_t seenMeshEdits = 0;
    uint64_t seenComponentChanges = 0;
    // Passes in a row in which neither the root nor any boxed member moved.
    unsigned seenRootVersion = 0;
    int stillPasses = 0;
    size_t boxedSize() const { return boxes[kNearBox].members.size() + boxes[kFarBox].members.size(); }
  };


  // Passes a part must keep its pose on its root before it counts in its group's box.
  static constexpr int kStillPassesToJoinBox = 20;
  // How far from its root (in the root's frame) a part's box may lie and still join the near
  // box; a part farther joins the far box when it lies this close to that box's first member.
  static constexpr float kBoxReach = 100;

  RendererGroups() = default;
  RendererGroups(const RendererGroups&) = delete;
  RendererGroups& operator=(const RendererGroups&) = delete;

  // Joins the group of the renderer's root, tested one by one until it has kept its pose on
  // the root for a while.
  void Add(MeshRenderer* r);
  void Remove(MeshRenderer* r);
  void Clear();
  size_t size() const { return size_; }
  size_t groupCount() const { return groups_.size(); }
  // Members inside their group's boxes (not tested one by one while a box is out of view).
  size_t boxedCount() const;
  // Of those, the members in far boxes.
  size_t farBoxedCount() const;
  bool Contains(const MeshRenderer* r) const;

  // One visibility pass over every member. `views` are the cameras' view volumes and
  // `layers` the layers each draws (one bit per layer). `test(r)` tests a renderer on its own
  // and returns whether it is seen; `show(r, seen)` records a member's state without testing
  // its own box. `test(r, refile)` may file a renderer standing still again when `refile`.
  // The boxed members of a group are not tested one by one when the group's box lies, for every view, wholly beyond one of its planes (none can be seen) or wholly inside
  // (each is seen when it is shown and some view holding the box draws its layer); with that
  // unchanged since the last pass and nothing woken, put to sleep or moved to another layer,
  // they are not visited at all. A skipped renderer alone in its tree that has not moved for
  // `stillPassesToRefile` passes goes to `refile(r)` (tested ones count their own still passes).
  template <class Test, class Show, class Refile>
  void Pass(const std::vector<Frustum>& views, const std::vector<unsigned>& layers, int stillPassesToRefile,
            Test&& test, Show&& show, Refile&& refile) {
    Maintain();
    const uint64_t activity = Component::ActivityChanges();
    for (auto& gp : groups_) {
      Group& g = *gp;
      const unsigned rootVersion = g.rootTransform->worldVersion();
      g.stillPasses = rootVersion == g.seenRootVersion ? g.stillPasses + 1 : 0;
      g.seenRootVersion = rootVersion;
      // Parts are filed again after standing still only where the box does not spare testing
      // them (it straddles a view, as a whole town's would) or when alone in the tree: a still
      // group costs one box test a pass, and a filed part moving again would make the next
      // pass look at every filed renderer.
      const bool alone = g.boxedSize() + g.loose.size() == 1;
      for (Box& box : g.boxes) {
        if (box.members.empty()) continue;
        bool straddles = true;
        unsigned drawn = 0;  // layers drawn by the views that hold the whole box
        if (box.valid) straddles = !Classify(views, layers, box.bounds, *g.rootTransform, drawn);
        if (straddles) {
          int seen = 0;
          for (const Member& m : box.members) seen += test(m.renderer, true) ? 1 : 0;
          box.seen = seen;
          box.settled = false;
          continue;
        }
        const bool same = box.settled && box.settledLayers == drawn && box.settledActivity == activity;
        if (!same && (drawn != 0 || box.seen > 0)) {
          int seen = 0;
          for (const Member& m : box.members) {
            MeshRenderer* r = m.renderer;
            const bool s = drawn != 0 && ShownOn(*r, drawn);
            show(r, s);
            seen += s ? 1 : 0;
          }
          box.seen = seen;
        }
        box.settled = true;
        box.settledLayers = drawn;
        box.settledActivity = activity;
        if (alone && g.stillPasses >= stillPassesToRefile) {
          g.stillPasses = 0;
          for (const Member& m : box.members) refile(m.renderer);
        }
      }
      for (const Member& m : g.loose) test(m.renderer, alone);
    }
  }

 private:
  // Members whose root changed move to their root's group, boxed ones whose pose on the root
  // changed are tested one by one, loose ones still long enough join the box, and boxes are
  // made again after mesh edits or components coming and going.
  void Maintain();
  void Rebox(Group& g);
  void JoinBox(Group& g, Box& box, Member m, const Bounds& b);
  // The box a still part with this box in the root's frame may join; null: none (it stays loose).
  static Box* BoxFor(Group& g, const Bounds& b);
  Group& GroupOf(Transform& root);
  void DropMember(MeshRenderer* r);
  // False when the box (in the frame of `root`) straddles a plane of some view; otherwise
  // `drawn` gets the layers of the views that hold it whole (0: out of every view).
  static bool Classify(const std::vector<Frustum>& views, const std::vector<unsigned>& layers, const Bounds& box,
                       const Transform& root, unsigned& drawn);
  static bool ShownOn(const MeshRenderer& r, unsigned drawn);

  std::vector<std::unique_ptr<Group>> groups_;
  std::unordered_map<const Transform*, Group*> byRoot_;
  size_t size_ = 0;
};

}  // namespace kerb

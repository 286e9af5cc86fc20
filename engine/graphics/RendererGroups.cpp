// Groups of moving renderers by their tree's root, their boxes in the root's frame and the
// upkeep that keeps each box around the members it holds.
#include "engine/graphics/RendererGroups.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/GameObject.h"
#include "engine/graphics/MeshRenderer.h"

namespace kerb {

namespace {

Vec3 Abs(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

// The renderer's mesh box in the frame of `root`, an ancestor (or its own transform).
Bounds BoxUnder(const MeshRenderer& r, const Mesh* mesh, const Transform& root) {
  Vec3 origin, axes[3];
  r.transform().PoseUnder(root, origin, axes);
  const Bounds local = mesh ? mesh->bounds() : Bounds(Vec3{}, Vec3{});
  Bounds out;
  out.center = origin + axes[0] * local.center.x + axes[1] * local.center.y + axes[2] * local.center.z;
  out.extents = Abs(axes[0]) * local.extents.x + Abs(axes[1]) * local.extents.y + Abs(axes[2]) * local.extents.z;
  return out;
}

template <class T>
void SwapRemoveAt(std::vector<T>& v, size_t i) {
  v[i] = v.back();
  v.pop_back();
}

}  // namespace

RendererGroups::Group& RendererGroups::GroupOf(Transform& root) {
  auto [it, added] = byRoot_.try_emplace(&root, nullptr);
  if (!added && it->second->root.get() != &root.gameObject()) {
    // A group left by a root now gone, whose transform's memory serves another: its members
    // are looked at again as loose ones (the upkeep moves any that belong elsewhere).
    Group& stale = *it->second;
    for (Box& box : stale.boxes) {
      for (Member& m : box.members) {
        m.renderer->transform().WatchInTree(false);
        m.renderer->groupStill_ = 0;
        stale.loose.push_back(m);
      }
      box = Box{};
    }
    stale.root = &root.gameObject();
    stale.rootTransform = &root;
    stale.seenTreeEdits = root.treeEdits();
  }
  if (added) {
    groups_.push_back(std::make_unique<Group>());
    Group& g = *groups_.back();
    g.root = &root.gameObject();
    g.rootTransform = &root;
    g.seenTreeEdits = root.treeEdits();
    it->second = &g;
  }
  return *it->second;
}

void RendererGroups::Add(MeshRenderer* r) {
  if (r->group_) return;
  Transform& root = *r->transform().root();
  Group& g = GroupOf(root);
  g.loose.push_back({r, r->transform().ChainStampUnder(root)});
  r->group_ = &g;
  r->groupStill_ = 0;
  ++size_;
}

void RendererGroups::DropMember(MeshRenderer* r) {
  Group& g = *r->group_;
  for (Box& box : g.boxes)
    for (size_t i = 0; i < box.members.size(); ++i)
      if (box.members[i].renderer == r) {
        r->transform().WatchInTree(false);
        SwapRemoveAt(box.members, i);
        if (box.members.empty()) box.valid = false;  // larger than needed is still correct otherwise
        box.settled = false;
        break;
      }
  for (size_t i = 0; i < g.loose.size(); ++i)
    if (g.loose[i].renderer == r) {
      SwapRemoveAt(g.loose, i);
      break;
    }
  r->group_ = nullptr;
  --size_;
}

void RendererGroups::Remove(MeshRenderer* r) {
  if (r->group_) DropMember(r);
}

void RendererGroups::Clear() {
  for (auto& g : groups_) {
    for (Box& box : g->boxes)
      for (Member& m : box.members) {
        m.renderer->transform().WatchInTree(false);
        m.renderer->group_ = nullptr;
      }
    for (Member& m : g->loose) m.renderer->group_ = nullptr;
  }
  groups_.clear();
  byRoot_.clear();
  size_ = 0;
}

size_t RendererGroups::boxedCount() const {
  size_t n = 0;
  for (const auto& g : groups_) n += g->boxedSize();
  return n;
}

size_t RendererGroups::farBoxedCount() const {
  size_t n = 0;
  for (const auto& g : groups_) n += g->boxes[kFarBox].members.size();
  return n;
}

bool RendererGroups::Contains(const MeshRenderer* r) const { return r->group_ != nullptr; }

void RendererGroups::JoinBox(Group& g, Box& box, Member m, const Bounds& b) {
  box.Grow(b);
  m.renderer->transform().WatchInTree(true);
  box.members.push_back(m);
  g.stillPasses = 0;
  box.settled = false;
  // A member joining unseen would let a skipped pass miss hiding it: count it as seen.
  if (m.renderer->visible_) ++box.seen;
}

RendererGroups::Box* RendererGroups::BoxFor(Group& g, const Bounds& b) {
  auto farther = [](Vec3 a, Vec3 c) {
    return std::max({std::fabs(a.x - c.x), std::fabs(a.y - c.y), std::fabs(a.z - c.z)}) > kBoxReach;
  };
  if (!farther(b.center, Vec3{})) return &g.boxes[kNearBox];
  // Far parts kept together share a box; one elsewhere again would stretch that box over the
  // map, and stays on its own.
  Box& far = g.boxes[kFarBox];
  if (far.members.empty() || !far.valid) return &far;
  const Member& first = far.members.front();
  const Bounds anchor = BoxUnder(*first.renderer, first.renderer->rawMesh(), *g.rootTransform);
  return farther(b.center, anchor.center) ? nullptr : &far;
}

void RendererGroups::Rebox(Group& g) {
  g.stillPasses = 0;
  for (Box& box : g.boxes) {
    box.valid = false;
    box.settled = false;
    for (const Member& m : box.members) box.Grow(BoxUnder(*m.renderer, m.renderer->rawMesh(), *g.rootTransform));
  }
}

void RendererGroups::Maintain() {
  const uint64_t meshEdits = Mesh::Edits(), componentChanges = Transform::ComponentChanges();
  std::vector<MeshRenderer*> regroup;
  auto leave = [&](MeshRenderer* r) {
    regroup.push_back(r);
    r->group_ = nullptr;
    --size_;
  };
  for (auto& gp : groups_) {
    Group& g = *gp;
    Transform* root = g.root.get() ? g.rootTransform : nullptr;
    if (!root || root->parent()) {
      // The tree was hung under another (or its root is gone): every member finds its root again.
      for (Box& box : g.boxes) {
        for (Member& m : box.members) {
          m.renderer->transform().WatchInTree(false);
          leave(m.renderer);
        }
        box = Box{};
      }
      for (Member& m : g.loose) leave(m.renderer);
      g.loose.clear();
      continue;
    }
    if (root->treeEdits() != g.seenTreeEdits) {
      g.seenTreeEdits = root->treeEdits();
      for (Box& box : g.boxes) {
        for (size_t i = 0; i < box.members.size();) {
          Member m = box.members[i];
          Transform& t = m.renderer->transform();
          const bool elsewhere = t.root() != root;
          const uint64_t chain = elsewhere ? 0 : t.ChainStampUnder(*root);
          if (!elsewhere && chain == m.chain) {
            ++i;
            continue;
          }
          // Moved on its root (a wheel turning, a door opening) or to another tree: the box
          // stays as it is (larger than needed is still correct) and the member is tested alone.
          t.WatchInTree(false);
          SwapRemoveAt(box.members, i);
          g.stillPasses = 0;
          box.settled = false;
          if (elsewhere) {
            leave(m.renderer);
          } else {
            m.chain = chain;
            m.renderer->groupStill_ = 0;
            g.loose.push_back(m);
          }
        }
        if (box.members.empty()) box.valid = false;
      }
    }
    for (size_t i = 0; i < g.loose.size();) {
      Member& m = g.loose[i];
      Transform& t = m.renderer->transform();
      if (t.root() != root) {
        MeshRenderer* r = m.renderer;
        SwapRemoveAt(g.loose, i);
        leave(r);
        continue;
      }
      const uint64_t chain = t.ChainStampUnder(*root);
      if (chain != m.chain) {
        m.chain = chain;
        m.renderer->groupStill_ = 0;
      } else if (++m.renderer->groupStill_ >= kStillPassesToJoinBox) {
        // A part put far from its vehicle (a hidden one parked underground) joins the far
        // box, or, far from that box too, stays on its own until it moves on the root.
        const Bounds b = BoxUnder(*m.renderer, m.renderer->rawMesh(), *root);
        if (Box* box = BoxFor(g, b)) {
          Member joining = m;
          SwapRemoveAt(g.loose, i);
          JoinBox(g, *box, joining, b);
          continue;
        }
        m.renderer->groupStill_ = std::numeric_limits<int>::min();
      }
      ++i;
    }
    if (g.seenMeshEdits != meshEdits || g.seenComponentChanges != componentChanges) {
      g.seenMeshEdits = meshEdits;
      g.seenComponentChanges = componentChanges;
      Rebox(g);
    }
  }
  // Groups left empty go (a tree whose renderers all went or were filed as static).
  for (size_t i = 0; i < groups_.size();) {
    Group& g = *groups_[i];
    if (g.boxedSize() == 0 && g.loose.empty()) {
      auto it = byRoot_.find(g.rootTransform);
      if (it != byRoot_.end() && it->second == &g) byRoot_.erase(it);
      groups_[i] = std::move(groups_.back());
      groups_.pop_back();
      continue;
    }
    ++i;
  }
  for (MeshRenderer* r : regroup) Add(r);
}

bool RendererGroups::Classify(const std::vector<Frustum>& views, const std::vector<unsigned>& layers,
                              const Bounds& box, const Transform& root, unsigned& drawn) {
  Bounds world = box.TransformedBy(root);
  // Wider by more than the rounding between carrying a part's box through its own chain of
  // poses and through the root's, so each verdict holds for every member's own box: a box
  // wholly beyond a plane hides them all, one wholly inside shows them all.
  auto big = [](Vec3 v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); };
  const float margin = 1e-3f + 1e-5f * (big(world.center) + big(world.extents));
  world.extents = world.extents + Vec3{margin, margin, margin};
  drawn = 0;
  for (size_t i = 0; i < views.size(); ++i) {
    if (!views[i].MaySee(world)) continue;
    if (!views[i].Contains(world)) return false;
    drawn |= layers[i];
  }
  return true;
}

bool RendererGroups::ShownOn(const MeshRenderer& r, unsigned drawn) {
  return r.isActiveAndEnabled() && ((drawn >> r.gameObject().layer()) & 1u);
}

}  // namespace kerb

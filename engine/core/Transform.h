// An object's place in the tree: local position, rotation and scale under its parent, and
// the world pose derived from them (kept until this transform or an ancestor changes).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Math.h"

namespace kerb {

class GameObject;

enum class Space { Self, World };

class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject& gameObject() const { return owner_; }

  // ----- world pose -----
  Vec3 position() const;
  void SetPosition(Vec3 p);
  Quat rotation() const;
  void SetRotation(Quat q);
  void SetPositionAndRotation(Vec3 p, Quat q);
  Vec3 eulerAngles() const { return rotation().EulerAngles(); }
  void SetEulerAngles(Vec3 e) { SetRotation(Quat::Euler(e)); }
  Vec3 lossyScale() const;

  // ----- local pose -----
  Vec3 localPosition() const { return localPosition_; }
  void SetLocalPosition(Vec3 p) { localPosition_ = p; Touch(); }
  Quat localRotation() const { return localRotation_; }
  void SetLocalRotation(Quat q) { localRotation_ = q.Normalized(); Touch(); }
  void SetLocalPositionAndRotation(Vec3 p, Quat q) { localPosition_ = p; localRotation_ = q.Normalized(); Touch(); }
  Vec3 localEulerAngles() const { return localRotation_.EulerAngles(); }
  void SetLocalEulerAngles(Vec3 e) { SetLocalRotation(Quat::Euler(e)); }
  Vec3 localScale() const { return localScale_; }
  void SetLocalScale(Vec3 s) { localScale_ = s; Touch(); }

  // ----- axes in world space -----
  Vec3 forward() const { return rotation() * Vec3::Forward(); }
  Vec3 right() const { return rotation() * Vec3::Right(); }
  Vec3 up() const { return rotation() * Vec3::Up(); }
  // The shortest turn that brings the object's up (or forward) axis onto `dir`.
  void SetUp(Vec3 dir);
  void SetForward(Vec3 dir);
  void LookAt(Vec3 worldPoint, Vec3 worldUp = Vec3::Up());

  // ----- moving and turning -----
  void Translate(Vec3 delta, Space space = Space::Self);
  void Rotate(Vec3 eulerDegrees, Space space = Space::Self);
  void Rotate(Vec3 axis, float degrees, Space space = Space::Self);
  void RotateAround(Vec3 point, Vec3 axis, float degrees);

  // ----- converting between local and world space -----
  Vec3 TransformPoint(Vec3 p) const;
  Vec3 InverseTransformPoint(Vec3 p) const;
  Vec3 TransformDirection(Vec3 d) const { return rotation() * d; }
  Vec3 InverseTransformDirection(Vec3 d) const { return rotation().Inverse() * d; }
  Vec3 TransformVector(Vec3 v) const;
  Vec3 InverseTransformVector(Vec3 v) const;

  // ----- hierarchy -----
  Transform* parent() const { return parent_; }
  // Keeps the world pose by default, like moving an object in the editor's tree.
  void SetParent(Transform* newParent, bool worldPositionStays = true);
  size_t childCount() const { return children_.size(); }
  Transform* GetChild(size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
  const std::vector<Transform*>& children() const { return children_; }
  // A child by name, or a path of names separated by '/'.
  Transform* Find(const std::string& path) const;
  Transform* root();
  bool IsChildOf(const Transform& other) const;
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);

  // Increases whenever this transform's local pose or parent changes (for modules that
  // mirror poses, e.g. static colliders).
  unsigned version() const { return version_; }
  // Changes whenever the world pose may have changed: this transform's or an ancestor's local
  // pose or parent. Caches of world-space data (renderer bounds) compare against it.
  unsigned worldVersion() const {
    if (dirty_) Refresh();
    return worldVersion_;
  }

  // A transform something has filed by its place (the static renderer index) is watched: its
  // next move after a read of its pose counts in WatchedChanges(), which the filer compares
  // to learn whether anything it filed may have moved. Other changes such a filer must hear
  // of (components added or removed) count too.
  void Watch(bool on) { watchers_ += on ? 1 : -1; }
  static uint64_t WatchedChanges() { return watchedChanges_.load(std::memory_order_relaxed); }
  static void NoteWatchedChange() { watchedChanges_.fetch_add(1, std::memory_order_relaxed); }

  // Poses kept on a root (a vehicle's parts on the vehicle): a transform watched in its tree
  // counts itself and every ancestor; a change of the local pose or the parent of any of them
  // below the root moves the root's treeEdits() on. Moving the root itself does not. The
  // counts go with a subtree when it is moved to another parent, so watching and unwatching
  // along the current chain always match.
  void WatchInTree(bool on);
  unsigned treeEdits() const { return treeEdits_; }
  // The local pose summed over the chain from this transform up to `ancestor` (not included):
  // the world origin and axes this transform would have if `ancestor` had the identity pose.
  void PoseUnder(const Transform& ancestor, Vec3& origin, Vec3 axes[3]) const;
  // A stamp of the same chain (which transforms and their version()): it changes whenever the
  // pose under `ancestor` may have changed, a move to another parent in the same tree included.
  uint64_t ChainStampUnder(const Transform& ancestor) const;

  // Components added or removed anywhere (a renderer's mesh filter may be another now).
  static uint64_t ComponentChanges() { return componentChanges_.load(std::memory_order_relaxed); }
  static void NoteComponentChange() { componentChanges_.fetch_add(1, std::memory_order_relaxed); }

 private:
  friend class GameObject;
  friend class World;
  void Touch() {
    ++version_;
    localDirty_ = true;
    if (treeWatch_ > 0 && parent_) NoteTreeEdit();
    MarkDirty();
  }
  void NoteTreeEdit();
  void AddTreeWatch(int n);
  // A dirty transform has only dirty descendants, so the walk stops at the first dirty one.
  void MarkDirty();
  // The world origin and axes; the world rotation and scale are made on demand after it.
  void Refresh() const;
  void RefreshRotation() const;
  void DetachFromParent();

  GameObject& owner_;
  Vec3 localPosition_;
  Quat localRotation_;
  Vec3 localScale_{1, 1, 1};
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  unsigned version_ = 0;
  int watchers_ = 0;
  static inline std::atomic<uint64_t> watchedChanges_{0};
  static inline std::atomic<uint64_t> componentChanges_{0};
  int treeWatch_ = 0;  // watched transforms at or below this one
  // Children whose cached world pose is valid: only they can have valid ones below them, so
  // marking a subtree dirty stops once none is left.
  mutable int cleanChildren_ = 0;
  unsigned treeEdits_ = 0;

  // The cached world pose: valid while !dirty_. axes_ are the world images of the local unit
  // axes (rotation and scale), origin_ the world position.
  mutable bool dirty_ = true;
  mutable bool rotationDirty_ = true;  // only while dirty_ or just after a Refresh
  mutable bool localDirty_ = true;
  mutable Vec3 localAxes_[3];
  mutable unsigned worldVersion_ = 0;
  mutable Vec3 origin_;
  mutable Quat worldRotation_;
  mutable Vec3 worldScale_{1, 1, 1};
  mutable Vec3 axes_[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

}  // namespace kerb

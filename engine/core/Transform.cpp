// World pose from the local pose chain (cached until something above changes), and the tree
// operations.
#include "engine/core/Transform.h"

#include <algorithm>

#include "engine/core/GameObject.h"

namespace kerb {

// Only the change from clean to dirty counts, so three moves without a read in between raise
// worldVersion_ once. That is enough for callers of worldVersion(), which refreshes first and so
// arms the next change.
void Transform::MarkDirty() {
  if (dirty_) return;
  dirty_ = true;
  rotationDirty_ = true;
  ++worldVersion_;
  if (watchers_ > 0) NoteWatchedChange();
  // The parent counts its clean children, and this one just stopped being clean. In the loop
  // below, each child lowers this transform's count the same way, which is what ends it: with one
  // clean child at index 3 of 40, four are visited.
  if (parent_) --parent_->cleanChildren_;
  // A vehicle moved every frame has dozens of parts nobody reads: they stay dirty, and the
  // walk stops at the last clean child instead of visiting them all.
  for (size_t i = 0; i < children_.size() && cleanChildren_ > 0; ++i) children_[i]->MarkDirty();
}

void Transform::NoteTreeEdit() {
  Transform* r = this;
  while (r->parent_) r = r->parent_;
  ++r->treeEdits_;
}

// Ancestors are included, so treeWatch_ holds the sum for a whole subtree and can be moved in one
// go when the subtree changes parent.
void Transform::AddTreeWatch(int n) {
  for (Transform* t = this; t; t = t->parent_) t->treeWatch_ += n;
}

void Transform::WatchInTree(bool on) { AddTreeWatch(on ? 1 : -1); }

// Works from local poses alone and leaves the cached world pose untouched. Each step up applies
// scale, then rotation, then position: a point at x = 1 under an unrotated parent at x = 5 with
// scale 2 ends at 7.
void Transform::PoseUnder(const Transform& ancestor, Vec3& origin, Vec3 axes[3]) const {
  if (this == &ancestor) {
    origin = Vec3{};
    axes[0] = {1, 0, 0};
    axes[1] = {0, 1, 0};
    axes[2] = {0, 0, 1};
    return;
  }
  origin = localPosition_;
  axes[0] = localRotation_ * Vec3{localScale_.x, 0, 0};
  axes[1] = localRotation_ * Vec3{0, localScale_.y, 0};
  axes[2] = localRotation_ * Vec3{0, 0, localScale_.z};
  for (const Transform* p = parent_; p && p != &ancestor; p = p->parent_) {
    origin = p->localPosition_ + p->localRotation_ * Scale(p->localScale_, origin);
    for (int i = 0; i < 3; ++i) axes[i] = p->localRotation_ * Scale(p->localScale_, axes[i]);
  }
}

// Address and version of each link are mixed in order from the bottom up; the transform itself as
// ancestor gives 0.
uint64_t Transform::ChainStampUnder(const Transform& ancestor) const {
  uint64_t h = 0;
  for (const Transform* t = this; t && t != &ancestor; t = t->parent_)
    h = (h ^ (reinterpret_cast<uintptr_t>(t) >> 4)) * 0x9E3779B97F4A7C15ull + t->version_;
  return h;
}

// The local axes are cached apart from the world ones, so a move of an ancestor alone does not
// rebuild them. A dirty parent is refreshed first, which keeps the rule that a clean transform has
// clean ancestors.
void Transform::Refresh() const {
  if (localDirty_) {
    localAxes_[0] = localRotation_ * Vec3{localScale_.x, 0, 0};
    localAxes_[1] = localRotation_ * Vec3{0, localScale_.y, 0};
    localAxes_[2] = localRotation_ * Vec3{0, 0, localScale_.z};
    localDirty_ = false;
  }
  if (!parent_) {
    origin_ = localPosition_;
    for (int i = 0; i < 3; ++i) axes_[i] = localAxes_[i];
  } else {
    const Transform& p = *parent_;
    if (p.dirty_) p.Refresh();
    origin_ = p.TransformPoint(localPosition_);
    for (int i = 0; i < 3; ++i) axes_[i] = p.TransformVector(localAxes_[i]);
  }
  // Counted while dirty_ is still set, so that refreshing a clean transform cannot count it twice.
  if (dirty_ && parent_) ++parent_->cleanChildren_;
  dirty_ = false;
}

// The world scale is a product per axis (2 over 3 gives 6). Skew from a rotated child under an
// uneven scale shows in axes_, not here.
void Transform::RefreshRotation() const {
  if (!parent_) {
    worldRotation_ = localRotation_;
    worldScale_ = localScale_;
  } else {
    worldRotation_ = (parent_->rotation() * localRotation_).Normalized();
    worldScale_ = Scale(parent_->lossyScale(), localScale_);
  }
  rotationDirty_ = false;
}

Vec3 Transform::position() const {
  if (dirty_) Refresh();
  return origin_;
}

void Transform::SetPosition(Vec3 p) {
  localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
  Touch();
}

Quat Transform::rotation() const {
  if (dirty_) Refresh();
  if (rotationDirty_) RefreshRotation();
  return worldRotation_;
}

void Transform::SetRotation(Quat q) {
  localRotation_ = (parent_ ? parent_->rotation().Inverse() * q : q).Normalized();
  Touch();
}

void Transform::SetPositionAndRotation(Vec3 p, Quat q) {
  SetPosition(p);
  SetRotation(q);
}

Vec3 Transform::lossyScale() const {
  if (dirty_) Refresh();
  if (rotationDirty_) RefreshRotation();
  return worldScale_;
}

void Transform::SetUp(Vec3 dir) {
  if (dir.SqrLength() < 1e-12f) return;
  SetRotation(Quat::FromToRotation(up(), dir) * rotation());
}

// The rotation is built from dir and world up alone, so the present roll does not carry over.
void Transform::SetForward(Vec3 dir) {
  if (dir.SqrLength() < 1e-12f) return;
  SetRotation(Quat::LookRotation(dir, Vec3::Up()));
}

void Transform::LookAt(Vec3 worldPoint, Vec3 worldUp) {
  Vec3 d = worldPoint - position();
  if (d.SqrLength() < 1e-12f) return;
  SetRotation(Quat::LookRotation(d, worldUp));
}

void Transform::Translate(Vec3 delta, Space space) {
  SetPosition(position() + (space == Space::Self ? rotation() * delta : delta));
}

// A turn about the object's own axes multiplies on the right of the local rotation; one about
// world axes multiplies on the left of the world rotation.
void Transform::Rotate(Vec3 e, Space space) {
  Quat q = Quat::Euler(e);
  if (space == Space::Self)
    SetLocalRotation(localRotation_ * q);
  else
    SetRotation(q * rotation());
}

void Transform::Rotate(Vec3 axis, float degrees, Space space) {
  if (space == Space::Self)
    SetLocalRotation(localRotation_ * Quat::AngleAxis(degrees, axis));
  else
    SetRotation(Quat::AngleAxis(degrees, axis) * rotation());
}

void Transform::RotateAround(Vec3 point, Vec3 axis, float degrees) {
  Quat q = Quat::AngleAxis(degrees, axis);
  SetPosition(point + q * (position() - point));
  SetRotation(q * rotation());
}

Vec3 Transform::TransformPoint(Vec3 p) const {
  if (dirty_) Refresh();
  return origin_ + axes_[0] * p.x + axes_[1] * p.y + axes_[2] * p.z;
}

// An axis scaled to zero gives 0 instead of infinity: 6 / 2 is 3, 6 / 0 is 0.
static Vec3 SafeDivide(Vec3 a, Vec3 s) {
  auto div = [](float v, float d) { return std::fabs(d) < 1e-12f ? 0.0f : v / d; };
  return {div(a.x, s.x), div(a.y, s.y), div(a.z, s.z)};
}

// Recursion reaches the root first, then each level undoes position, rotation and scale on the way
// back down.
Vec3 Transform::InverseTransformPoint(Vec3 p) const {
  Vec3 inParent = parent_ ? parent_->InverseTransformPoint(p) : p;
  return SafeDivide(localRotation_.Inverse() * (inParent - localPosition_), localScale_);
}

Vec3 Transform::TransformVector(Vec3 v) const {
  if (dirty_) Refresh();
  return axes_[0] * v.x + axes_[1] * v.y + axes_[2] * v.z;
}

Vec3 Transform::InverseTransformVector(Vec3 v) const {
  Vec3 inParent = parent_ ? parent_->InverseTransformVector(v) : v;
  return SafeDivide(localRotation_.Inverse() * inParent, localScale_);
}

void Transform::DetachFromParent() {
  if (!parent_) return;
  if (treeWatch_ > 0) {
    // The old root's watchers learn that part of their tree left; the counts leave with it.
    NoteTreeEdit();
    parent_->AddTreeWatch(-treeWatch_);
  }
  // The parent's count is lowered here because MarkDirty runs after parent_ is cleared and can no
  // longer do it.
  if (!dirty_) --parent_->cleanChildren_;
  auto& sib = parent_->children_;
  sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  parent_ = nullptr;
  MarkDirty();
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  if (newParent == parent_) return;
  // Refuse cycles: a parent cannot become its own descendant.
  for (Transform* t = newParent; t; t = t->parent_)
    if (t == this) return;
  // The world pose must be read before the detach, while the old chain still exists.
  Vec3 p = position();
  Quat r = rotation();
  Vec3 s = lossyScale();
  DetachFromParent();
  parent_ = newParent;
  if (parent_) {
    parent_->children_.push_back(this);
    if (!dirty_) ++parent_->cleanChildren_;  // a root taken in keeps its pose until Touch below
    if (treeWatch_ > 0) parent_->AddTreeWatch(treeWatch_);
  }
  if (worldPositionStays) {
    SetPosition(p);
    SetRotation(r);
    Vec3 ps = parent_ ? parent_->lossyScale() : Vec3::One();
    // Written straight to the field, as Touch below announces it: world scale 6 under a parent of
    // 2 becomes 3.
    localScale_ = SafeDivide(s, ps);
  }
  Touch();
  owner_.OnParentChanged();
}

// Siblings may share a name, so a failed branch does not end the search: for "Door/Handle" a
// second "Door" is tried when the first has no "Handle".
Transform* Transform::Find(const std::string& path) const {
  size_t slash = path.find('/');
  std::string head = path.substr(0, slash);
  for (Transform* c : children_) {
    if (c->owner_.name() != head) continue;
    if (slash == std::string::npos) return c;
    if (Transform* t = c->Find(path.substr(slash + 1))) return t;
  }
  return nullptr;
}

Transform* Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return t;
}

// A transform counts as a child of itself.
bool Transform::IsChildOf(const Transform& other) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &other) return true;
  return false;
}

int Transform::GetSiblingIndex() const {
  if (!parent_) return 0;
  auto& sib = parent_->children_;
  return static_cast<int>(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

void Transform::SetSiblingIndex(int index) {
  if (!parent_) return;
  auto& sib = parent_->children_;
  sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  // Clamped after this transform was taken out, so of four siblings the last place is 3, and an
  // index of 99 lands there.
  index = std::clamp(index, 0, static_cast<int>(sib.size()));
  sib.insert(sib.begin() + index, this);
}

}  // namespace kerb

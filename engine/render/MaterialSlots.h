// What a renderer's material array was when something was last made from it (an entity's look,
// a batch member's drawn materials), to tell on later frames whether it must be made again.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/graphics/Material.h"

namespace kerb::render {

// The same object, or both none: a weak pointer keeps its control block, so a new object made
// at a freed one's address is never taken for it.
template <class T>
bool SameOwner(const std::weak_ptr<T>& held, const std::shared_ptr<T>& now) {
  return !held.owner_before(now) && !now.owner_before(held);
}

// The material a renderer draws sub-mesh `i` with: the last one serves the sub-meshes beyond
// the array, none when the array is empty.
inline std::shared_ptr<Material> SubMeshMaterial(const std::vector<std::shared_ptr<Material>>& mats, size_t i) {
  return mats.empty() ? nullptr : mats[std::min(i, mats.size() - 1)];
}

class MaterialSlots {
 public:
  // Whether `now` holds the same materials, each at the version it was taken at.
  bool Same(const std::vector<std::shared_ptr<Material>>& now) const {
    if (now.size() != slots_.size()) return false;
    for (size_t i = 0; i < now.size(); ++i) {
      if (!SameOwner(slots_[i].source, now[i])) return false;
      if (now[i] && now[i]->version() != slots_[i].version) return false;
    }
    return true;
  }
  // Asks the memory for the slots ahead of a Same (a walk over many records).
  void Prefetch() const { __builtin_prefetch(slots_.data()); }
  void Take(const std::vector<std::shared_ptr<Material>>& now) {
    slots_.resize(now.size());
    for (size_t i = 0; i < now.size(); ++i) slots_[i] = {now[i], now[i] ? now[i]->version() : 0};
  }

 private:
  struct Slot {
    std::weak_ptr<Material> source;  // held weakly: see SameOwner
    unsigned version = 0;
  };
  std::vector<Slot> slots_;
};

}  // namespace kerb::render

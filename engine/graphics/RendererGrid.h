// The static renderers of a scene binned on a ground grid, each cell with the box around its
// members, so a camera's visibility pass skips whole cells it cannot see.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/geometry/Bounds.h"
#include "engine/graphics/Frustum.h"

namespace kerb {

class MeshRenderer;

class RendererGrid {
 public:
  explicit RendererGrid(float cellSize = 48) : cellSize_(cellSize) {}

  void Clear();
  // Files the renderer by the centre of its world bounds (taken now).
  void Insert(MeshRenderer* r);
  void Remove(MeshRenderer* r);
  size_t size() const { return size_; }
  size_t cellCount() const { return cells_.size(); }

  // Calls `visit` for every member of every cell whose box the view may see. A cell is
  // skipped only when its whole box lies beyond one of the view planes, and then so does each
  // member's box, so the members visited are a superset of those the camera sees.
  template <class F>
  void ForEachNear(const Frustum& view, F&& visit) const {
    for (const Cell& c : cells_) {
      if (c.members.empty() || !CellSeen(view, c)) continue;
      for (MeshRenderer* r : c.members) visit(r);
    }
  }

 private:
  struct Cell {
    Bounds box;
    std::vector<MeshRenderer*> members;
  };
  static bool CellSeen(const Frustum& view, const Cell& c);

  float cellSize_;
  std::vector<Cell> cells_;
  std::unordered_map<int64_t, int> cellOf_;
  size_t size_ = 0;
};

}  // namespace kerb

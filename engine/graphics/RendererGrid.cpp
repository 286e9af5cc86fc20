// Grid cells of static renderers and their boxes.
#include "engine/graphics/RendererGrid.h"

#include <algorithm>
#include <cmath>

#include "engine/graphics/MeshRenderer.h"

namespace kerb {

void RendererGrid::Clear() {
  for (Cell& c : cells_)
    for (MeshRenderer* r : c.members) {
      r->staticCell_ = -1;
      r->transform().Watch(false);
    }
  cells_.clear();
  cellOf_.clear();
  size_ = 0;
}

void RendererGrid::Insert(MeshRenderer* r) {
  if (r->staticCell_ >= 0) return;
  Bounds b = r->bounds();
  auto cellIndex = [&](float v) {
    float f = std::floor(v / cellSize_);
    return static_cast<int64_t>(std::clamp(f, -1.0e6f, 1.0e6f));
  };
  int64_t key = (cellIndex(b.center.x) << 32) ^ (cellIndex(b.center.z) & 0xffffffff);
  auto [it, added] = cellOf_.try_emplace(key, static_cast<int>(cells_.size()));
  if (added) cells_.push_back({b, {}});
  Cell& cell = cells_[static_cast<size_t>(it->second)];
  if (cell.members.empty())
    cell.box = b;
  else
    cell.box.Encapsulate(b);
  cell.members.push_back(r);
  r->staticCell_ = it->second;
  r->transform().Watch(true);
  ++size_;
}

void RendererGrid::Remove(MeshRenderer* r) {
  if (r->staticCell_ < 0 || r->staticCell_ >= static_cast<int>(cells_.size())) return;
  auto& m = cells_[static_cast<size_t>(r->staticCell_)].members;
  auto it = std::find(m.begin(), m.end(), r);
  if (it != m.end()) {
    *it = m.back();
    m.pop_back();
    --size_;
  }
  // The cell's box stays as it was: larger than needed is still correct.
  r->staticCell_ = -1;
  r->transform().Watch(false);
}

bool RendererGrid::CellSeen(const Frustum& view, const Cell& c) {
  // A hair larger, so rounding in the box arithmetic never makes the cell look tighter than
  // the members it holds.
  Bounds b = c.box;
  b.extents = b.extents + Vec3{1e-3f, 1e-3f, 1e-3f} + b.extents * 1e-5f;
  return view.MaySee(b);
}

}  // namespace kerb

// Private to engine/render: a table of records kept per mesh renderer, each found through the
// slot the renderer keeps for that table (MeshRenderer::drawSlots), without a search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/graphics/MeshRenderer.h"

namespace kerb::render {

// Asks for the whole of `*p` to be read into the cache ahead of its use.
template <class T>
void PrefetchWhole(const T* p) {
  const char* at = reinterpret_cast<const char*>(p);
  for (size_t offset = 0; offset < sizeof(T); offset += 64) __builtin_prefetch(at + offset);
}

// `Record` names its renderer (`MeshRenderer* renderer`, none while free) and that renderer's
// registration (`uint64_t serial`): a slot is trusted only when both match, so a renderer made at
// a gone one's address, or one holding another table's slot, gets a record of its own.
template <class Record>
class RendererRecords {
 public:
  using Slot = uint32_t MeshRenderer::DrawSlots::*;
  explicit RendererRecords(Slot slot) : slot_(slot) {}

  // The record of `r`, or a new one (a freed slot first).
  Record& Of(MeshRenderer& r) {
    uint32_t& slot = r.drawSlots.*slot_;
    if (slot < records_.size() && records_[slot].renderer == &r && records_[slot].serial == r.serial())
      return records_[slot];
    if (free_.empty()) {
      slot = static_cast<uint32_t>(records_.size());
      records_.emplace_back();
    } else {
      slot = free_.back();
      free_.pop_back();
    }
    Record& rec = records_[slot];
    rec.renderer = &r;
    rec.serial = r.serial();
    ++live_;
    return rec;
  }
  // What lies in `r`'s slot (perhaps not its record yet), for a read ahead; null past the end.
  const Record* InSlotOf(const MeshRenderer& r) const {
    const uint32_t slot = r.drawSlots.*slot_;
    return slot < records_.size() ? &records_[slot] : nullptr;
  }
  // Empties `rec` and gives its slot back.
  void Free(Record& rec) {
    free_.push_back(SlotOf(rec));
    rec = Record{};
    --live_;
  }

  uint32_t SlotOf(const Record& rec) const { return static_cast<uint32_t>(&rec - records_.data()); }
  Record& operator[](uint32_t slot) { return records_[slot]; }
  const Record& operator[](uint32_t slot) const { return records_[slot]; }
  // Records in use.
  size_t live() const { return live_; }
  // Every slot, free ones (renderer null) too.
  auto begin() { return records_.begin(); }
  auto end() { return records_.end(); }
  auto begin() const { return records_.begin(); }
  auto end() const { return records_.end(); }

 private:
  Slot slot_;
  std::vector<Record> records_;
  std::vector<uint32_t> free_;
  size_t live_ = 0;
};

}  // namespace kerb::render

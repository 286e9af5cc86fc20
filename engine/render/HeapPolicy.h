// How the process's allocator keeps large blocks once a window draws: apart, in mappings of
// their own, so a long session's resident size does not creep.
#pragma once

#include <cstddef>

namespace kerb::render {

// Blocks of at least this size get a mapping of their own, returned to the system when freed.
inline constexpr size_t kLargeBlockBytes = 128 * 1024;
// Free space at the top of the main heap kept rather than given back: what a drawn frame takes
// and frees again each frame stays mapped (the resident size between frames is then that of the
// frame's peak, which it reached anyway).
inline constexpr size_t kTopKeptBytes = 32 * 1024 * 1024;

// Fixes the allocator's threshold for large blocks at kLargeBlockBytes and lets the heap's top
// keep up to kTopKeptBytes free (once per process; later calls do nothing). Done as a program that links the renderer starts; the renderer calls it
// again on opening. True when the allocator took it.
bool KeepLargeBlocksApart();

}  // namespace kerb::render

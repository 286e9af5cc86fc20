// The allocator setting for drawing processes (see HeapPolicy.h).
#include "engine/render/HeapPolicy.h"

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kerb::render {

bool KeepLargeBlocksApart() {
  static std::once_flag once;
  static bool taken = false;
  std::call_once(once, [] {
#if defined(__GLIBC__)
    // glibc raises its threshold to the largest mapped block freed so far (up to 32 MB). The
    // drawing frees such blocks all the time (a vehicle's batch rebuilt, the software GL's
    // buffers of some hundred KB), so after the first minutes they come out of the heaps
    // instead, and the holes they leave between long-lived blocks are kept: the windowed game
    // grew by about 1 MB a minute with the blocks in use flat. A fixed threshold turns that
    // adjustment (and the trim threshold's, which follows it) off.
    taken = mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBlockBytes)) == 1;
    // With the adjustment off, the heap's top would be given back whenever 128 KB of it are
    // free: the software GL frees some MB of small blocks at the end of each pass and takes them
    // again in the next, so every frame paid for trimming and then faulting those pages in (a
    // fifth of the main thread's time at "Good"). The top keeps up to kTopKeptBytes instead.
    if (taken) mallopt(M_TRIM_THRESHOLD, static_cast<int>(kTopKeptBytes));
#endif
  });
  return taken;
}

namespace {
// Set as the program starts, before a scene loads: set later, the holes a load leaves in the
// heaps take the large blocks in and keep growing. Every program that links the renderer gets it.
[[maybe_unused]] const bool kAtStart = KeepLargeBlocksApart();
}  // namespace

}  // namespace kerb::render

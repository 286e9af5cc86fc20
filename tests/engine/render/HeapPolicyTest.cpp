// Large blocks stay apart from the heaps once a renderer draws: a large block freed does not
// pull the next ones into the heaps, where the holes they leave would stay resident.
#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/render/HeapPolicy.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace kerb::test {
namespace {

using HeapPolicyTest = WindowTest;

// The sanitizers bring allocators of their own, which keep no such threshold.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Bytes the allocator holds in mappings of their own.
size_t MappedBytes() { return mallinfo2().hblkhd; }

TEST_F(HeapPolicyTest, AfterTheRendererStartsABlockFreedDoesNotPullTheNextIntoTheHeaps) {
  Open(R"({"objects": [{"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera", "fields": {}}]}]})");
  Draw();
  // What the drawing frees all the time: a block of some MB (glibc's own rule would raise its
  // threshold to this size) ...
  void* big = std::malloc(4 << 20);
  ASSERT_NE(big, nullptr);
  std::memset(big, 1, 4 << 20);
  std::free(big);
  // ... and then blocks between the threshold and that size, as a rebuilt batch asks for (from
  // twice the threshold: a block just over it may still fit in the room a heap keeps at its top).
  for (size_t size : {2 * render::kLargeBlockBytes, 5 * render::kLargeBlockBytes, size_t{2} << 20}) {
    SCOPED_TRACE(size);
    const size_t before = MappedBytes();
    void* block = std::malloc(size);
    ASSERT_NE(block, nullptr);
    EXPECT_GE(MappedBytes(), before + size) << "in a mapping of its own";
    std::free(block);
    EXPECT_EQ(MappedBytes(), before) << "given back when freed";
  }
  // Small blocks stay in the heaps.
  const size_t before = MappedBytes();
  void* small = std::malloc(render::kLargeBlockBytes / 2);
  EXPECT_EQ(MappedBytes(), before);
  std::free(small);
  EXPECT_TRUE(render::KeepLargeBlocksApart()) << "taken once, and so on later calls";
}

// The software GL takes some MB of small blocks in each pass and frees them at its end. Given
// back at once, the heap's top would be taken from the system and faulted in again every frame.
TEST_F(HeapPolicyTest, SmallBlocksFreedAtTheHeapsTopStayForTheNextFrame) {
  Open(R"({"objects": [{"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera", "fields": {}}]}]})");
  Draw();
  constexpr size_t kBlock = 2048, kCount = 2048;  // 4 MB, each block far below the threshold
  std::vector<void*> blocks;
  blocks.reserve(kCount);
  for (size_t i = 0; i < kCount; ++i) {
    blocks.push_back(std::malloc(kBlock));
    ASSERT_NE(blocks.back(), nullptr);
    std::memset(blocks.back(), 1, kBlock);
  }
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
  // What the top holds free, ready for the next frame, rather than trimmed down to 128 KB.
  EXPECT_GE(mallinfo2().keepcost, kBlock * kCount / 2);
  EXPECT_LE(kBlock * kCount, render::kTopKeptBytes) << "a frame's blocks fit in what is kept";
}
#endif

}  // namespace
}  // namespace kerb::test

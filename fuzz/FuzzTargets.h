// The fuzzed entry points: each takes bytes from outside the game the way the game reads them.
// The libFuzzer programs (fuzz/) and the regression test of found inputs (tests/fuzz/) call
// the same functions, so every crash found stays fixed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kerb::fuzz {

using Target = void (*)(const uint8_t* data, size_t size);

// A scene file, and the same text as an object template.
void SceneFile(const uint8_t* data, size_t size);
// An input script, parsed and played for a few frames against a small scene.
void InputScript(const uint8_t* data, size_t size);
// The store's progress.db: opened, read, written, reopened.
void StoreFile(const uint8_t* data, size_t size);
// A picture file (plate pictures, textures).
void Picture(const uint8_t* data, size_t size);
// A baked navigation mesh file, with a path query when it loads.
void NavigationFile(const uint8_t* data, size_t size);
// A replay file: read as `kerbside replay` and the level panel read it, checked against this
// build, written back and read again.
void ReplayFile(const uint8_t* data, size_t size);

struct NamedTarget {
  const char* name;  // also the folder of its seeds and found inputs
  Target run;
};
const std::vector<NamedTarget>& Targets();

}  // namespace kerb::fuzz

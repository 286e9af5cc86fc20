// The plate-picture folder and the checks a picture the player dropped there must pass
// before the texture loader reads it: a regular file, PNG or JPEG by its content, at most
// 16 MiB and 4096 x 4096 pixels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/Result.h"

namespace kerb {

class World;

namespace plates {

// The device folder the plate components name by default; it stands for "Plate/" in the
// game's data folder (next to the saved progress).
inline constexpr const char* kDeviceFolder = "/mnt/sdcard/Stallwick/Plate/";
inline constexpr int64_t kMaxFileBytes = int64_t{16} * 1024 * 1024;
inline constexpr int kMaxSide = 4096;

// The folder that `path` names: the data folder's "Plate" for the device folder (empty when
// the progress lives in memory only, so there is no data folder), else `path` itself.
std::filesystem::path Folder(World& world, const std::string& path);

// The regular files directly in `folder`, sorted by name; empty for a missing folder.
std::vector<std::string> List(const std::filesystem::path& folder);

// Whether `file` may be loaded as a plate picture; the failure says why not.
Result<void> Check(const std::filesystem::path& file);

}  // namespace plates
}  // namespace kerb

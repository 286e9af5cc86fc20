// Listing the files of a folder on the device's storage (where the player drops pictures).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kerb {

// The regular files directly inside `folder` (no sub-folders, not recursive), as full paths
// sorted by file name. A missing or unreadable folder gives an empty list and a log line.
std::vector<std::string> ListFiles(const std::filesystem::path& folder);

}  // namespace kerb

// Folder listing on std::filesystem, with error codes so nothing throws into the game.
#include "engine/platform/FileList.h"

#include <algorithm>
#include <system_error>

#include "engine/base/Log.h"

namespace kerb {

std::vector<std::string> ListFiles(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::vector<fs::path> found;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    Log::Warning("folder '{}' does not exist or is not a folder; no files listed", folder.string());
    return {};
  }
  fs::directory_iterator it(folder, ec);
  if (ec) {
    Log::Warning("folder '{}' cannot be read ({}); no files listed", folder.string(), ec.message());
    return {};
  }
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) {
      Log::Warning("listing folder '{}' stopped early ({})", folder.string(), ec.message());
      break;
    }
    std::error_code typeError;
    // is_regular_file follows links: a link to a picture counts, a dangling one does not.
    if (it->is_regular_file(typeError)) found.push_back(it->path());
  }
  std::sort(found.begin(), found.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
  std::vector<std::string> out;
  out.reserve(found.size());
  for (auto& p : found) out.push_back(p.string());
  return out;
}

}  // namespace kerb

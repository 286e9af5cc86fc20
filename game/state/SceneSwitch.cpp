// Scene loads asked for by controls.
#include "game/state/SceneSwitch.h"

#include <filesystem>
#include <system_error>

#include "engine/base/Log.h"
#include "engine/core/World.h"

namespace kerb {

// Puts a file check in front of scene loads: the name must be a bare one whose .json file exists
// in the scenes folder, and LoadSceneFromControl runs beforeLoad only after that test.
bool IsSceneOfGame(const World& world, const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
      name.find("..") != std::string::npos)
    return false;
  // The cast keeps bytes of UTF-8 names, negative where char is signed, from being taken for
  // control characters.
  for (char ch : name)
    if (static_cast<unsigned char>(ch) < 0x20) return false;
  std::error_code ec;
  // With ec passed, a file system error yields false instead of an exception.
  return std::filesystem::is_regular_file(world.contentDir() / "scenes" / (name + ".json"), ec);
}

bool LoadSceneFromControl(World& world, const std::string& name, const char* who,
                          const std::function<void()>& beforeLoad, const std::function<void()>& onFailure) {
  if (!IsSceneOfGame(world, name)) {
    Log::Error("{}: '{}' is not a scene of the game; staying on this screen", who, name);
    return false;
  }
  if (beforeLoad) beforeLoad();
  Result<void> r = world.LoadScene(name, onFailure);
  if (!r.ok()) {
    Log::Error("{}: {}", who, r.error());
    return false;
  }
  return true;
}

}  // namespace kerb

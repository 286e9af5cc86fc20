// The load's frames told from the world's count of loaded scenes (see LoadFrames.h).
#include "app/LoadFrames.h"

#include "engine/core/World.h"

namespace kerb::app {

LoadFrames::LoadFrames(const World& world) : world_(world), loadsSeen_(world.sceneLoadCount()) {}

LoadFrames::Drawing LoadFrames::AfterStep() {
  const uint64_t loads = world_.sceneLoadCount();
  if (loads != loadsSeen_) {
    loadsSeen_ = loads;
    entering_ = true;
    return Drawing::Skip;
  }
  if (entering_) {
    entering_ = false;
    return Drawing::Prepare;
  }
  return Drawing::Draw;
}

}  // namespace kerb::app

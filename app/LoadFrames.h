// Which stepped frames a window draws around a scene load, so the work of a load (a level
// reloads itself once on entry, then places the vehicle and the traffic) is done behind the
// picture already up instead of in frames the player sees.
#pragma once

#include <cstdint>

namespace kerb {
class World;
}  // namespace kerb

namespace kerb::app {

class LoadFrames {
 public:
  enum class Drawing {
    Skip,     // the frame ended in a load: nothing of the new scene has run yet
    Prepare,  // the first frame of the scene loaded last: the load's last frame, drawn with
              // every shader, batch and buffer made (Renderer::Prepare)
    Draw,     // a played frame
  };

  // On a world whose scene has just loaded (none of its frames run yet).
  explicit LoadFrames(const World& world);
  // What to do with the frame just stepped. After Skip and Prepare the next frame steps the frame
  // time, not the wall time the load took.
  Drawing AfterStep();

 private:
  const World& world_;
  uint64_t loadsSeen_;
  bool entering_ = true;
};

}  // namespace kerb::app

// The standalone level countdown.
#include "game/parking/TimeDown.h"

#include <cmath>

#include "game/parking/LevelUtil.h"
#include "game/parking/ParkingManager.h"

namespace kerb {

KERB_REGISTER_COMPONENT(TimeDown)

void TimeDown::Reflect(ClassBuilder<TimeDown>& c) {
  c.Field("_text", &TimeDown::_text).Field("seconds", &TimeDown::seconds).Field("minutes", &TimeDown::minutes);
}

void TimeDown::OnFrame() {
  if (stopped_) return;
  ParkingManager* manager = GetComponent<ParkingManager>();
  // Nothing to fail any more: a finished, failed or removed level keeps its screen.
  if (!manager || manager->LevelOver()) {
    stopped_ = true;
    return;
  }
  if (seconds > 0) {
    seconds = std::max(0.0f, seconds - world().time().deltaTime());
    level::Write(_text, std::to_string(static_cast<int>(minutes)) + ":" +
                            std::to_string(static_cast<int>(std::floor(seconds))));
  } else {
    seconds = 59.0f;
    if (minutes >= 1) {
      minutes -= 1;
    } else {
      minutes = 0;
      seconds = 0;
      level::Write(_text, "0:00");
    }
  }
  if (minutes <= 0 && seconds <= 0) {
    stopped_ = true;
    manager->TimeFailed();
  }
}

}  // namespace kerb

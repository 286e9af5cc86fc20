// The standalone level countdown.
#include "game/parking/TimeDown.h"

#include <cmath>

#include "game/parking/LevelUtil.h"
#include "game/parking/ParkingManager.h"

namespace kerb {

// Counts down its own minutes and seconds, separate from the manager's fields of the same names,
// and needs a ParkingManager on the same object. Once stopped_ is set nothing clears it.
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
  switch (level::StepCountdown(minutes, seconds, world().time().deltaTime())) {
    case level::CountdownStep::Counting:
      // No zero padding here: 1 minute and 5.4 seconds reads "1:5".
      level::Write(_text, std::to_string(static_cast<int>(minutes)) + ":" +
                              std::to_string(static_cast<int>(std::floor(seconds))));
      break;
    case level::CountdownStep::AtZero: level::Write(_text, "0:00"); break;
    case level::CountdownStep::NextMinute: break;
  }
  if (minutes <= 0 && seconds <= 0) {
    // Set before the call, so this component asks for the time-out once.
    stopped_ = true;
    manager->TimeFailed();
  }
}

}  // namespace kerb

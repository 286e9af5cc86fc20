// The elapsed-time display.
#include "game/parking/Timer.h"

#include <cmath>

#include "game/parking/LevelUtil.h"

namespace kerb {

KERB_REGISTER_COMPONENT(Timer)

void Timer::Reflect(ClassBuilder<Timer>& c) {
  c.Field("timerLabel", &Timer::timerLabel)
      .Field("timecount", &Timer::timecount)
      .Field("starttime", &Timer::starttime)
      .Field("fraction", &Timer::fraction)
      .Field("minutes", &Timer::minutes)
      .Field("seconds", &Timer::seconds);
}

std::string Timer::Format(int minutes, int seconds, int fraction) {
  return fmt::format("{:02} : {:02} : {:02}", minutes, seconds, fraction);
}

void Timer::OnStart() { starttime = static_cast<float>(world().time().time()); }

void Timer::OnFrame() {
  // In double: a float count loses the hundredths after a few minutes. The nudge keeps a
  // count like 67.25, summed from binary frame times, from reading 67.249999.
  const double elapsed = world().time().time() - static_cast<double>(starttime) + 1e-7;
  timecount = static_cast<float>(elapsed);
  minutes = static_cast<int>(std::floor(elapsed / 60.0));
  seconds = static_cast<int>(std::floor(std::fmod(elapsed, 60.0)));
  fraction = static_cast<int>(std::floor(std::fmod(elapsed * 100.0, 100.0)));
  level::Write(timerLabel, Format(minutes, seconds, fraction));
}

}  // namespace kerb

// What the two simulated ad networks share: their settings, the worker that delivers their
// notifications, the ads' screen and the clock (unscaled game seconds).
#pragma once

#include <functional>

#include "engine/core/World.h"
#include "engine/platform/AdDelivery.h"
#include "engine/platform/AdSettings.h"
#include "engine/platform/SimulatedAdScreen.h"

namespace kerb {

struct AdSimCore {
  explicit AdSimCore(World& w) : world(w), delivery(w.mainThread()), screen(w) {}

  double Now() const { return world.time().unscaledTime(); }
  // `notify` reaches the main thread `seconds` from now, through the worker.
  void After(double seconds, std::function<void()> notify) { delivery.Schedule(Now() + seconds, std::move(notify)); }

  World& world;
  AdSettings settings;
  AdDelivery delivery;
  SimulatedAdScreen screen;
};

}  // namespace kerb

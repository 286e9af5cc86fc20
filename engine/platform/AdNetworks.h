// The two ad networks of the running game, as a world module: local simulated networks that
// behave like real ones (delayed loads that may fail, notifications from a worker thread handed
// to the main thread, ads drawn on a canvas of their own). Nothing leaves the machine.
#pragma once

#include <filesystem>
#include <memory>

#include "engine/core/World.h"
#include "engine/platform/AdSettings.h"
#include "engine/platform/PlacementAdNetwork.h"
#include "engine/platform/SimulatedAdScreen.h"
#include "engine/platform/UnitAdNetwork.h"

namespace kerb {

struct AdSimCore;
class SimulatedUnitNetwork;
class SimulatedPlacementNetwork;

class AdNetworks : public WorldModule {
 public:
  explicit AdNetworks(World& world);
  ~AdNetworks() override;

  UnitAdNetwork& first();
  PlacementAdNetwork& second();
  SimulatedUnitNetwork& simulatedFirst() { return *first_; }
  SimulatedPlacementNetwork& simulatedSecond() { return *second_; }

  // Where networks made from now on read their settings (the data folder's file, see
  // AdSettings.h); empty: the built-in defaults.
  static void UseSettingsFile(std::filesystem::path file) { settingsFile_ = std::move(file); }

  // The settings in force; a change applies to the next load or show.
  AdSettings& settings();
  void Configure(AdSettings settings);
  SimulatedAdScreen& screen();
  // Notifications scheduled and not yet handed to the main thread.
  size_t notificationsWaiting() const;

  // Hands due notifications to the main thread and moves the ad on the screen along.
  void BeginFrame() override;

 private:
  static inline std::filesystem::path settingsFile_;
  std::shared_ptr<AdSimCore> core_;
  std::unique_ptr<SimulatedUnitNetwork> first_;
  std::unique_ptr<SimulatedPlacementNetwork> second_;
};

}  // namespace kerb

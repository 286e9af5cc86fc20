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
  SimulatedUnitNetwork& simulatedFirst();
  SimulatedPlacementNetwork& simulatedSecond();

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

  // Brings the networks into use: reads their settings and makes their screen's root object
  // ("SimulatedAds", which input scripts reach) -- at the first use, not with the world, so a
  // world that shows no ads has neither. Every other call starts them too; later calls do nothing.
  void Start();

 private:
  bool started_ = false;
  static inline std::filesystem::path settingsFile_;
  std::shared_ptr<AdSimCore> core_;
  std::unique_ptr<SimulatedUnitNetwork> first_;
  std::unique_ptr<SimulatedPlacementNetwork> second_;
};

}  // namespace kerb

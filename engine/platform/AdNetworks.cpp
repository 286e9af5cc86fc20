// The ad networks module.
#include "engine/platform/AdNetworks.h"

#include "engine/platform/AdSimCore.h"
#include "engine/platform/SimulatedAds.h"
#include "engine/platform/SimulatedPlacementNetwork.h"
#include "engine/platform/SimulatedUnitNetwork.h"

namespace kerb {

AdNetworks::AdNetworks(World& world)
    : core_(std::make_shared<AdSimCore>(world)),
      first_(std::make_unique<SimulatedUnitNetwork>(core_)),
      second_(std::make_unique<SimulatedPlacementNetwork>(core_)) {
  if (!settingsFile_.empty()) core_->settings = LoadAdSettings(settingsFile_);
  // The settings object is there from the start, so input scripts can reach it.
  GameObject& root = core_->screen.Root();
  if (!root.GetComponent<SimulatedAds>()) root.AddComponent<SimulatedAds>();
}

AdNetworks::~AdNetworks() {
  // The networks first: their ads unhook from the screen while it is still there.
  second_.reset();
  first_.reset();
  core_.reset();
}

UnitAdNetwork& AdNetworks::first() { return *first_; }
PlacementAdNetwork& AdNetworks::second() { return *second_; }
AdSettings& AdNetworks::settings() { return core_->settings; }
void AdNetworks::Configure(AdSettings settings) { core_->settings = std::move(settings); }
SimulatedAdScreen& AdNetworks::screen() { return core_->screen; }
size_t AdNetworks::notificationsWaiting() const { return core_->delivery.waiting(); }

void AdNetworks::BeginFrame() {
  const double now = core_->Now();
  core_->screen.Step(now);
  core_->delivery.Release(now);
}

}  // namespace kerb

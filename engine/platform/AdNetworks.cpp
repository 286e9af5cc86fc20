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
      second_(std::make_unique<SimulatedPlacementNetwork>(core_)) {}

void AdNetworks::Start() {
  if (started_) return;
  started_ = true;
  if (!settingsFile_.empty()) core_->settings = LoadAdSettings(settingsFile_);
  // The settings object is there from the first use on, so input scripts can reach it.
  GameObject& root = core_->screen.Root();
  if (!root.GetComponent<SimulatedAds>()) root.AddComponent<SimulatedAds>();
}

AdNetworks::~AdNetworks() {
  // The networks first: their ads unhook from the screen while it is still there.
  second_.reset();
  first_.reset();
  core_.reset();
}

UnitAdNetwork& AdNetworks::first() {
  Start();
  return *first_;
}
PlacementAdNetwork& AdNetworks::second() {
  Start();
  return *second_;
}
SimulatedUnitNetwork& AdNetworks::simulatedFirst() {
  Start();
  return *first_;
}
SimulatedPlacementNetwork& AdNetworks::simulatedSecond() {
  Start();
  return *second_;
}
AdSettings& AdNetworks::settings() {
  Start();
  return core_->settings;
}
void AdNetworks::Configure(AdSettings settings) {
  Start();
  core_->settings = std::move(settings);
}
SimulatedAdScreen& AdNetworks::screen() {
  Start();
  return core_->screen;
}
size_t AdNetworks::notificationsWaiting() const { return core_->delivery.waiting(); }

void AdNetworks::BeginFrame() {
  const double now = core_->Now();
  core_->screen.Step(now);
  core_->delivery.Release(now);
}

KERB_REGISTER_MODULE(AdNetworks, ModuleRank::kAds)

}  // namespace kerb

// The second network's stand-in.
#include "engine/platform/SimulatedPlacementNetwork.h"

#include <algorithm>

#include "engine/base/Log.h"

namespace kerb {

namespace {
// Plays the part of a placement-based ad network with scheduled callbacks in place of real
// traffic. A placement id moves from loading_ to ready_ after the set delay and leaves ready_ when
// it is shown, and listeners are told of each step through Notify. Videos go to the shared ad
// screen, which reports back how they ended. The single banner appears once it is both loaded and
// wanted, in whichever order those happen. The core is held weakly throughout, so calls made after
// it is gone do nothing.
bool Has(const std::vector<std::string>& list, const std::string& id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}
// Removes every equal entry and does nothing when there is none, so Show may call it for an id
// that was never ready.
void Drop(std::vector<std::string>& list, const std::string& id) {
  list.erase(std::remove(list.begin(), list.end(), id), list.end());
}
}  // namespace

// Calls `each(listener)` on the main thread `delay` seconds from now for every listener that is
// still registered then.
template <class F>
void SimulatedPlacementNetwork::Notify(double delay, F each) {
  auto core = core_.lock();
  if (!core) return;
  // The task captures a raw this, so it must check this token, which dies with the network, before
  // touching any member.
  std::weak_ptr<bool> alive = alive_;
  core->After(delay, [this, alive, each] {
    if (alive.expired()) return;
    // A listener may add or remove listeners from inside its callback, so the loop walks a copy.
    // The search in the live list skips one removed during the round; one added then waits for the
    // next notification.
    const std::vector<PlacementListener*> now = listeners_;
    for (PlacementListener* l : now)
      if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end()) each(*l);
  });
}

// Null and repeated pointers are ignored, so a listener hears each event once. The list does not
// own them: a listener must be removed before it is destroyed.
void SimulatedPlacementNetwork::AddListener(PlacementListener* listener) {
  if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
    listeners_.push_back(listener);
}

void SimulatedPlacementNetwork::RemoveListener(PlacementListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void SimulatedPlacementNetwork::Initialize(const std::string& gameId, bool testMode) {
  gameId_ = gameId;
  testMode_ = testMode;
  // An empty id also undoes an earlier successful initialisation.
  initialized_ = !gameId.empty();
  if (!initialized_) Notify(0, [](PlacementListener& l) { l.OnAdError("Missing game id"); });
}

void SimulatedPlacementNetwork::Load(const std::string& placementId) {
  auto core = core_.lock();
  // A repeated Load of a placement that is loading or ready is dropped without any event.
  if (!core || Has(loading_, placementId) || Has(ready_, placementId)) return;
  if (!initialized_) {
    Notify(0, [](PlacementListener& l) { l.OnAdError("The network is not initialised"); });
    return;
  }
  const SimulatedNetworkSettings& s = core->settings.second;
  const std::string failure = placementId.empty() ? std::string("Missing placement id")
                              : s.loadFails       ? s.failMessage
                                                  : std::string();
  loading_.push_back(placementId);
  std::weak_ptr<bool> alive = alive_;
  core->After(s.loadSeconds, [this, alive, placementId, failure] {
    if (alive.expired()) return;
    Drop(loading_, placementId);
    if (failure.empty()) ready_.push_back(placementId);
  });
  // Listeners hear it in the same frame as the ad becomes ready (scheduled right after it).
  if (failure.empty())
    Notify(s.loadSeconds, [placementId](PlacementListener& l) { l.OnAdReady(placementId); });
  else
    Notify(s.loadSeconds, [failure](PlacementListener& l) { l.OnAdError(failure); });
}

bool SimulatedPlacementNetwork::IsReady(const std::string& placementId) const { return Has(ready_, placementId); }

void SimulatedPlacementNetwork::Show(const std::string& placementId) {
  auto core = core_.lock();
  if (!core) return;
  const SimulatedNetworkSettings& s = core->settings.second;
  // A placement that is not ready and a video set to fail end alike: listeners get a Failed finish
  // and no start, and a ready ad is used up.
  if (!Has(ready_, placementId) || s.videoEnd == VideoEnd::Failed) {
    Drop(ready_, placementId);
    Notify(0, [placementId](PlacementListener& l) { l.OnAdFinish(placementId, ShowResult::Failed); });
    return;
  }
  std::weak_ptr<AdSimCore> weakCore = core;
  std::weak_ptr<bool> alive = alive_;
  auto ended = [this, alive, weakCore, placementId](bool watched) {
    if (alive.expired() || weakCore.expired()) return;
    const ShowResult result = watched ? ShowResult::Finished : ShowResult::Skipped;
    Notify(0, [placementId, result](PlacementListener& l) { l.OnAdFinish(placementId, result); });
  };
  // A negative time lets the video run to its end. The player's skip button still works then and
  // reports Skipped.
  const double skipAt = s.videoEnd == VideoEnd::Skipped ? s.skipAfterSeconds : -1;
  // When the screen is taken the placement stays in ready_, so a later Show can still use it.
  if (!core->screen.PlayVideo("Simulated video: " + placementId, s.videoSeconds, skipAt, ended)) {
    Log::Info("Simulated ad network 2: another ad is on the screen");
    return;
  }
  Drop(ready_, placementId);  // a show uses the ad up
  Notify(0, [placementId](PlacementListener& l) { l.OnAdStart(placementId); });
}

// Shows the placement that has been ready longest; with none ready, the failure is reported under
// an empty id.
void SimulatedPlacementNetwork::Show() {
  if (ready_.empty()) {
    Notify(0, [](PlacementListener& l) { l.OnAdFinish("", ShowResult::Failed); });
    return;
  }
  // A copy: the show takes the name out of the list.
  const std::string first = ready_.front();
  Show(first);
}

void SimulatedPlacementNetwork::LoadBanner(const std::string& placementId) {
  auto core = core_.lock();
  if (!core || !initialized_ || placementId.empty()) return;
  bannerPlacement_ = placementId;
  if (core->settings.second.loadFails) return;
  std::weak_ptr<bool> alive = alive_;
  core->After(core->settings.second.loadSeconds, [this, alive, placementId] {
    // If another placement was chosen or the banner destroyed during the delay, this late load is
    // ignored.
    if (alive.expired() || bannerPlacement_ != placementId) return;
    bannerLoaded_ = true;
    ShowBannerNow();
  });
}

void SimulatedPlacementNetwork::ShowBanner(const std::string& placementId) {
  // Set before the loaded check, so a load that finishes later knows it should put the banner up.
  bannerWanted_ = true;
  if (bannerPlacement_ != placementId || !bannerLoaded_) {
    // Shown once it has loaded.
    if (bannerPlacement_ != placementId) LoadBanner(placementId);
    return;
  }
  ShowBannerNow();
}

// Moves a visible banner by drawing it again under the same key; otherwise the position is just
// remembered.
void SimulatedPlacementNetwork::SetBannerPosition(BannerPosition position) {
  bannerPosition_ = position;
  ShowBannerNow();
}

// A plain hide keeps the banner loaded, so ShowBanner brings it back at once. With destroy the
// cleared name also cancels a load still on its way.
void SimulatedPlacementNetwork::HideBanner(bool destroy) {
  bannerWanted_ = false;
  if (destroy) {
    bannerLoaded_ = false;
    bannerPlacement_.clear();
  }
  if (auto core = core_.lock()) core->screen.HideBanner(kBannerKey);
}

bool SimulatedPlacementNetwork::bannerShown() const {
  auto core = core_.lock();
  return core && core->screen.BannerShown(kBannerKey);
}

void SimulatedPlacementNetwork::ShowBannerNow() {
  auto core = core_.lock();
  if (!core || !bannerLoaded_ || !bannerWanted_) return;
  // The screen uses the anchor as the pivot too, so {1, 0} puts the banner's own bottom right
  // corner in that corner of the screen.
  BannerPlace place;
  switch (bannerPosition_) {
    case BannerPosition::TopLeft: place.anchor = {0, 1}; break;
    case BannerPosition::TopCenter: place.anchor = {0.5f, 1}; break;
    case BannerPosition::TopRight: place.anchor = {1, 1}; break;
    case BannerPosition::BottomLeft: place.anchor = {0, 0}; break;
    case BannerPosition::BottomCenter: place.anchor = {0.5f, 0}; break;
    case BannerPosition::BottomRight: place.anchor = {1, 0}; break;
    case BannerPosition::Center: place.anchor = {0.5f, 0.5f}; break;
  }
  core->screen.ShowBanner(kBannerKey, "Simulated banner: " + bannerPlacement_, place);
}

}  // namespace kerb

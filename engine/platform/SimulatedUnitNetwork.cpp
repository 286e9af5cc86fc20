// The first network's stand-in.
#include "engine/platform/SimulatedUnitNetwork.h"

#include "engine/base/Log.h"
#include "engine/base/Result.h"

namespace kerb {

// Imitates an ad network that hands out one object per banner or interstitial and a single shared
// rewarded video. Each object loads through the core's scheduler, which sets its loaded flag and
// fires its events after the delay set for the first network, and then shows itself on the shared
// ad screen. Scheduled tasks and screen callbacks hold both the ad and the core weakly, so
// dropping the last reference to an ad silences whatever is still on its way. Interstitials and
// videos need a new load after every show.
void AdSizePoints(AdSize size, int& width, int& height) {
  switch (size) {
    case AdSize::Standard: width = 320, height = 50; break;
    case AdSize::Large: width = 320, height = 100; break;
    case AdSize::MediumRectangle: width = 300, height = 250; break;
    case AdSize::FullBanner: width = 468, height = 60; break;
    case AdSize::Leaderboard: width = 728, height = 90; break;
    case AdSize::Smart: width = 1280, height = 50; break;
    case AdSize::Custom: break;
  }
}

namespace {

// Turns a named position into a canvas place. The width and height are used as they come, and x
// and y matter only for Custom.
BannerPlace PlaceAt(AdPosition position, int width, int height, int x, int y) {
  BannerPlace p;
  p.size = {static_cast<float>(width), static_cast<float>(height)};
  switch (position) {
    case AdPosition::Top: p.anchor = {0.5f, 1}; break;
    case AdPosition::Bottom: p.anchor = {0.5f, 0}; break;
    case AdPosition::TopLeft: p.anchor = {0, 1}; break;
    case AdPosition::TopRight: p.anchor = {1, 1}; break;
    case AdPosition::BottomLeft: p.anchor = {0, 0}; break;
    case AdPosition::BottomRight: p.anchor = {1, 0}; break;
    case AdPosition::Center: p.anchor = {0.5f, 0.5f}; break;
    case AdPosition::Custom:
      // Points from the top left corner, down the screen.
      p.anchor = {0, 1};
      // Canvas offsets grow upwards, so y changes sign: x 10 and y 20 become {10, -20}, 20 units
      // below the top edge.
      p.offset = {static_cast<float>(x), static_cast<float>(-y)};
      break;
  }
  return p;
}

// A load of `unitId` as the settings say: its outcome after the delay. A failing network
// fails even when its message is empty.
Result<void> LoadOutcome(const SimulatedNetworkSettings& s, const std::string& unitId) {
  // Checked first, so a missing id is reported as such even when loads are set to fail.
  if (unitId.empty()) return Fail("Missing ad unit id");
  if (s.loadFails) return Fail(s.failMessage);
  return Ok();
}

// A banner strip with its own key on the screen. It must be owned by a shared_ptr, as CreateBanner
// arranges, because loading and showing call shared_from_this.
class SimBanner : public BannerView, public std::enable_shared_from_this<SimBanner> {
 public:
  SimBanner(std::weak_ptr<AdSimCore> core, std::string unitId, int key, BannerPlace place)
      : core_(std::move(core)), unitId_(std::move(unitId)), key_(key), place_(place) {}
  // Takes the strip off the screen when the last owner lets go, even if Destroy was never called.
  ~SimBanner() override { Unshow(); }

  void LoadAd(const AdRequest&) override {
    auto core = core_.lock();
    if (!core || destroyed_) return;
    // The outcome is fixed when the load starts; changing the settings during the delay does not
    // affect it.
    const Result<void> outcome = LoadOutcome(core->settings.first, unitId_);
    std::weak_ptr<SimBanner> self = shared_from_this();
    core->After(core->settings.first.loadSeconds, [self, outcome] {
      auto b = self.lock();
      if (!b || b->destroyed_) return;
      if (!outcome) {
        b->OnAdFailedToLoad.Fire(b.get(), {outcome.error()});
        return;
      }
      // The flag must be set before Reshow, which refuses an unloaded banner. The event comes
      // last, so its handlers find the strip already up and may hide it.
      b->loaded_ = true;
      b->Reshow();
      b->OnAdLoaded.Fire(b.get(), {});
    });
  }
  // Before the load is done this only clears the flag. A banner starts out not hidden, so it
  // appears on loading even without a call to Show.
  void Show() override {
    hidden_ = false;
    Reshow();
  }
  void Hide() override {
    hidden_ = true;
    Unshow();
  }
  // Final: later loads, shows and load results still on their way all check destroyed_ and do
  // nothing.
  void Destroy() override {
    destroyed_ = true;
    loaded_ = false;
    Unshow();
  }

 private:
  void Reshow() {
    auto core = core_.lock();
    if (!core || !loaded_ || hidden_ || destroyed_) return;
    std::weak_ptr<SimBanner> self = shared_from_this();
    std::weak_ptr<AdSimCore> weakCore = core;
    // A click-through as the network reports it: the ad opens, the player leaves, comes back.
    auto clicked = [self, weakCore] {
      auto c = weakCore.lock();
      if (!c) return;
      // Each event is a task of its own, scheduled in this order. The banner is looked up again
      // each time, so if a handler releases it the remaining events are dropped.
      for (AdEvent BannerView::*event : {&BannerView::OnAdOpening, &BannerView::OnAdLeavingApplication, &BannerView::OnAdClosed})
        c->After(0, [self, event] {
          if (auto b = self.lock()) (b.get()->*event).Fire(b.get(), {});
        });
    };
    // Using the same key replaces this banner's old strip instead of adding a second. The label
    // reads, for instance, "Simulated banner 320x50".
    core->screen.ShowBanner(key_, "Simulated banner " + std::to_string(static_cast<int>(place_.size.x)) + "x" +
                                      std::to_string(static_cast<int>(place_.size.y)),
                            place_, clicked);
  }
  void Unshow() {
    if (auto core = core_.lock()) core->screen.HideBanner(key_);
  }

  std::weak_ptr<AdSimCore> core_;
  std::string unitId_;
  int key_;
  BannerPlace place_;
  bool loaded_ = false, hidden_ = false, destroyed_ = false;
};

// A full-screen ad good for one show per load. Like the banner it must be owned by a shared_ptr.
class SimInterstitial : public InterstitialAd, public std::enable_shared_from_this<SimInterstitial> {
 public:
  SimInterstitial(std::weak_ptr<AdSimCore> core, std::string unitId) : core_(std::move(core)), unitId_(std::move(unitId)) {}

  void LoadAd(const AdRequest&) override {
    auto core = core_.lock();
    if (!core || destroyed_) return;
    const Result<void> outcome = LoadOutcome(core->settings.first, unitId_);
    std::weak_ptr<SimInterstitial> self = shared_from_this();
    core->After(core->settings.first.loadSeconds, [self, outcome] {
      auto ad = self.lock();
      if (!ad || ad->destroyed_) return;
      if (!outcome) {
        ad->OnAdFailedToLoad.Fire(ad.get(), {outcome.error()});
        return;
      }
      ad->loaded_ = true;
      ad->OnAdLoaded.Fire(ad.get(), {});
    });
  }
  bool IsLoaded() const override { return loaded_ && !destroyed_; }
  void Show() override {
    auto core = core_.lock();
    if (!core || !IsLoaded()) {
      Log::Info("Simulated interstitial: not loaded, nothing to show");
      return;
    }
    std::weak_ptr<SimInterstitial> self = shared_from_this();
    // Builds a task that fires the given event if the ad still exists when the task runs.
    auto fire = [self](AdEvent InterstitialAd::*event) {
      return [self, event] {
        if (auto ad = self.lock()) (ad.get()->*event).Fire(ad.get(), {});
      };
    };
    // The screen stores the callbacks below, so they hold the core weakly and an open ad does not
    // prolong its life.
    std::weak_ptr<AdSimCore> weakCore = core;
    // Reached from every way of closing: the button, the auto-close time and a click on the ad.
    auto closed = [weakCore, fire] {
      if (auto c = weakCore.lock()) c->After(0, fire(&InterstitialAd::OnAdClosed));
    };
    // A click leaves for the advertiser (nothing opens here) and the ad closes behind it.
    auto clicked = [weakCore, fire] {
      auto c = weakCore.lock();
      if (!c) return;
      // Scheduled before Close, whose callback schedules OnAdClosed, so the leaving event is
      // queued ahead of the closing one.
      c->After(0, fire(&InterstitialAd::OnAdLeavingApplication));
      c->screen.Close();
    };
    // On refusal loaded_ stays set, so the same ad can be shown later without another load.
    if (!core->screen.ShowInterstitial("Simulated interstitial", core->settings.first.interstitialSeconds, closed,
                                       clicked)) {
      Log::Info("Simulated interstitial: another ad is on the screen");
      return;
    }
    loaded_ = false;  // a show uses the ad up
    core->After(0, fire(&InterstitialAd::OnAdOpening));
  }
  void Destroy() override {
    destroyed_ = true;
    loaded_ = false;
  }

 private:
  std::weak_ptr<AdSimCore> core_;
  std::string unitId_;
  bool loaded_ = false, destroyed_ = false;
};

// The one rewarded video object, reused for each video: the unit id comes with every LoadAd, and
// loaded_ is used up by a show.
class SimRewardedVideo : public RewardedVideoAd, public std::enable_shared_from_this<SimRewardedVideo> {
 public:
  explicit SimRewardedVideo(std::weak_ptr<AdSimCore> core) : core_(std::move(core)) {}

  void LoadAd(const AdRequest&, const std::string& unitId) override {
    auto core = core_.lock();
    // A second request during a load is ignored, even for another unit id, and gets no event of
    // its own.
    if (!core || loading_) return;
    loading_ = true;
    const Result<void> outcome = LoadOutcome(core->settings.first, unitId);
    std::weak_ptr<SimRewardedVideo> self = shared_from_this();
    core->After(core->settings.first.loadSeconds, [self, outcome] {
      auto v = self.lock();
      if (!v) return;
      // Cleared before any event fires, so a failure handler can call LoadAd again straight away.
      v->loading_ = false;
      if (!outcome) {
        v->OnAdFailedToLoad.Fire(v.get(), {outcome.error()});
        return;
      }
      v->loaded_ = true;
      v->OnAdLoaded.Fire(v.get(), {});
    });
  }
  bool IsLoaded() const override { return loaded_; }
  void Show() override {
    auto core = core_.lock();
    if (!core || !loaded_) {
      Log::Info("Simulated rewarded video: not loaded, nothing to show");
      return;
    }
    const SimulatedNetworkSettings& s = core->settings.first;
    std::weak_ptr<SimRewardedVideo> self = shared_from_this();
    // The arguments are copied into the task, since it runs after Show has returned.
    auto fire = [self](AdEvent RewardedVideoAd::*event, AdEventArgs args = {}) {
      return [self, event, args] {
        if (auto v = self.lock()) (v.get()->*event).Fire(v.get(), args);
      };
    };
    // A failing video never reaches the screen. It uses up the load and is reported through the
    // load failure event.
    if (s.videoEnd == VideoEnd::Failed) {
      loaded_ = false;
      core->After(0, fire(&RewardedVideoAd::OnAdFailedToLoad, {"The video could not be played"}));
      return;
    }
    std::weak_ptr<AdSimCore> weakCore = core;
    auto ended = [weakCore, fire](bool watched) {
      auto c = weakCore.lock();
      if (!c) return;
      // The reward, always 10 coins, is scheduled before the close. A skipped video gets only the
      // close.
      if (watched) c->After(0, fire(&RewardedVideoAd::OnAdRewarded, {"", "coins", 10}));
      c->After(0, fire(&RewardedVideoAd::OnAdClosed));
    };
    const double skipAt = s.videoEnd == VideoEnd::Skipped ? s.skipAfterSeconds : -1;
    // Unlike the interstitial, a click here only reports leaving; the video plays on.
    auto clicked = [weakCore, fire] {
      if (auto c = weakCore.lock()) c->After(0, fire(&RewardedVideoAd::OnAdLeavingApplication));
    };
    // The loaded flag is cleared only once the screen has accepted the video, so a refused show
    // can be tried again.
    if (!core->screen.PlayVideo("Simulated rewarded video", s.videoSeconds, skipAt, ended, clicked)) {
      Log::Info("Simulated rewarded video: another ad is on the screen");
      return;
    }
    loaded_ = false;
    core->After(0, fire(&RewardedVideoAd::OnAdOpening));
    core->After(0, fire(&RewardedVideoAd::OnAdStarted));
  }

 private:
  std::weak_ptr<AdSimCore> core_;
  bool loaded_ = false, loading_ = false;
};

}  // namespace

SimulatedUnitNetwork::SimulatedUnitNetwork(std::weak_ptr<AdSimCore> core)
    : core_(core), video_(std::make_shared<SimRewardedVideo>(core)) {}

void SimulatedUnitNetwork::Initialize(const std::string& appId) {
  appId_ = appId;
  initialized_ = true;
  // An empty identifier only draws a warning here; the network still counts as initialised.
  if (appId.empty()) Log::Warning("Simulated ad network 1: initialised without an app identifier");
}

std::shared_ptr<BannerView> SimulatedUnitNetwork::CreateBanner(const std::string& unitId, AdSize size,
                                                               AdPosition position) {
  // These starting values are what AdSize::Custom ends up with, because AdSizePoints leaves both
  // untouched for it. Leaderboard, by contrast, gives 728 by 90.
  int w = 320, h = 50;
  AdSizePoints(size, w, h);
  // Every banner takes a fresh key, so several can be on the screen at once without replacing each
  // other.
  return std::make_shared<SimBanner>(core_, unitId, nextBannerKey_++, PlaceAt(position, w, h, 0, 0));
}

std::shared_ptr<BannerView> SimulatedUnitNetwork::CreateBanner(const std::string& unitId, int width, int height,
                                                               int x, int y) {
  return std::make_shared<SimBanner>(core_, unitId, nextBannerKey_++, PlaceAt(AdPosition::Custom, width, height, x, y));
}

std::shared_ptr<InterstitialAd> SimulatedUnitNetwork::CreateInterstitial(const std::string& unitId) {
  return std::make_shared<SimInterstitial>(core_, unitId);
}

const UnitTestIds& SimulatedUnitNetwork::TestIds() const {
  // Static, so the returned reference stays valid when the core is gone.
  static const UnitTestIds kNone;
  auto core = core_.lock();
  return core ? core->settings.testIds : kNone;
}

}  // namespace kerb

// The first ad network's manager.
#include "game/ads/AdsManager.h"

#include "engine/platform/AdNetworks.h"
#include "game/state/MainUtility.h"

namespace kerb {

// Runs the banner, interstitial and rewarded video of one ad network for a single manager that
// outlives scene changes. OnCreate claims the shared instance or marks itself a duplicate, OnStart
// initializes the network and hooks up the rewarded video, and OnDestroyed undoes the
// registrations. Loading and showing are separate calls, and the network answers through events
// that Call routes to the Handle methods. Those mostly log; the interstitial's loaded and failed
// handlers also settle a pending show, and the rewarded handler pays the coins.
KERB_REGISTER_COMPONENT(AdsManager)

void AdsManager::Reflect(ClassBuilder<AdsManager>& c) {
  c.Field("ANDROID_AppId", &AdsManager::ANDROID_AppId)
      .Field("ANDROID_BannerId", &AdsManager::ANDROID_BannerId)
      .Field("ANDROID_InterstitialId", &AdsManager::ANDROID_InterstitialId)
      .Field("ANDROID_RewardedId", &AdsManager::ANDROID_RewardedId)
      .Field("bannerAdsize", &AdsManager::bannerAdsize)
      .Field("bannerAdPosition", &AdsManager::bannerAdPosition)
      .Field("loadBannerInStart", &AdsManager::loadBannerInStart)
      .Field("testAds", &AdsManager::testAds)
      .Operation("RequestBanner", &AdsManager::RequestStandardBanner)
      .Operation("ShowBannerAd", &AdsManager::ShowBannerAd)
      .Operation("HideBannerAd", &AdsManager::HideBannerAd)
      .Operation("DestroyBannerAd", &AdsManager::DestroyBannerAd)
      .Operation("RequestInterstitial", &AdsManager::RequestInterstitial)
      .Operation("ShowInterstitial", &AdsManager::ShowInterstitial)
      .Operation("RequestRewardedVideo", &AdsManager::RequestRewardedVideo)
      .Operation("ShowRewardBasedVideo", &AdsManager::ShowRewardBasedVideo);
}

void AdsManager::OnCreate() {
  // A second manager, such as one from loading its scene again, gives way to the live one. An
  // instance already being destroyed does not count, so its successor can take over.
  if (AdsManager* live = instance.get(); live && live != this && !live->destroying()) {
    // The flag keeps OnStart and OnDestroyed from touching the network or the live manager's
    // registrations on behalf of this duplicate.
    duplicate_ = true;
    world().Destroy(&gameObject());
    return;
  }
  instance = this;
  world().DontDestroyOnLoad(&gameObject());
  // The networks (and their settings object for input scripts) are there from the scene's load.
  world().Module<AdNetworks>().Start();
  // Both registrations are undone in OnDestroyed; a duplicate never gets this far and so has
  // nothing to undo.
  Interstitials::Register(this);
  VideoAds::RegisterFirst(this);
}

void AdsManager::OnStart() {
  if (duplicate_) return;
  UnitAdNetwork* net = Network();
  // With testAds set, the network's own test id replaces the configured one; the requests that
  // check testAds do the same.
  net->Initialize(testAds ? net->TestIds().app : ANDROID_AppId);
  rewardBasedVideo = &net->RewardedVideo();
  RegisterRewardEvents();
  // Comes last, so that the network is initialized before the first banner is requested.
  if (loadBannerInStart) RequestBanner();
}

void AdsManager::OnDestroyed() {
  if (duplicate_) return;
  DropBanner();
  if (interstitial) interstitial->Destroy();
  interstitial.reset();
  Interstitials::Unregister(this);
  VideoAds::Unregister(this);
  // Cleared only if it is still this manager, since a successor may have claimed it while this one
  // was being destroyed.
  if (instance.get() == this) instance = nullptr;
}

UnitAdNetwork* AdsManager::Network() { return &world().Module<AdNetworks>().first(); }

namespace {
// A subscription that calls the manager's handler while the manager lives.
template <class H>
AdEvent::Handler Call(AdsManager* self, H handler) {
  // The ad object may fire after the manager has gone. The handler therefore holds a Ref, not the
  // raw pointer, and does nothing once the Ref resolves to null.
  Ref<AdsManager> ref = self;
  return [ref, handler](const void* sender, const AdEventArgs& args) {
    if (AdsManager* m = ref.get()) (m->*handler)(sender, args);
  };
}
}  // namespace

// Called from OnStart, not on each request: the rewarded video is one object that is loaded again
// and again, whereas each banner or interstitial request creates a new object that needs its own
// subscriptions.
void AdsManager::RegisterRewardEvents() {
  if (!rewardBasedVideo) return;
  RewardedVideoAd& v = *rewardBasedVideo;
  v.OnAdLoaded.Subscribe(Call(this, &AdsManager::HandleRewardBasedVideoLoaded));
  v.OnAdFailedToLoad.Subscribe(Call(this, &AdsManager::HandleRewardBasedVideoFailedToLoad));
  v.OnAdOpening.Subscribe(Call(this, &AdsManager::HandleRewardBasedVideoOpened));
  v.OnAdStarted.Subscribe(Call(this, &AdsManager::HandleRewardBasedVideoStarted));
  v.OnAdRewarded.Subscribe(Call(this, &AdsManager::HandleRewardBasedVideoRewarded));
  v.OnAdClosed.Subscribe(Call(this, &AdsManager::HandleRewardBasedVideoClosed));
  v.OnAdLeavingApplication.Subscribe(Call(this, &AdsManager::HandleRewardBasedVideoLeftApplication));
}

// ----- banner -----

void AdsManager::DropBanner() {
  if (!bannerView) return;
  bannerView->Destroy();
  bannerView.reset();
}

// Needs bannerView to be set, as it is used unchecked. The requests call this before LoadAd, so
// that no event of the load is missed.
void AdsManager::SubscribeBanner() {
  BannerView& b = *bannerView;
  b.OnAdLoaded.Subscribe(Call(this, &AdsManager::HandleAdLoaded));
  b.OnAdFailedToLoad.Subscribe(Call(this, &AdsManager::HandleAdFailedToLoad));
  b.OnAdOpening.Subscribe(Call(this, &AdsManager::HandleAdOpened));
  b.OnAdClosed.Subscribe(Call(this, &AdsManager::HandleAdClosed));
  b.OnAdLeavingApplication.Subscribe(Call(this, &AdsManager::HandleAdLeftApplication));
}

namespace {
// Maps case by case rather than by number, so the two enums need not share values or order.
AdSize NetworkSize(BannerAdSizes size) {
  switch (size) {
    case BannerAdSizes::StandardBanner_320x50: return AdSize::Standard;
    case BannerAdSizes::LargeBanner_320x100: return AdSize::Large;
    case BannerAdSizes::IABMediumRectangle_300x250: return AdSize::MediumRectangle;
    case BannerAdSizes::IABBanner_468x60: return AdSize::FullBanner;
    case BannerAdSizes::Leaderboard_728x90: return AdSize::Leaderboard;
    case BannerAdSizes::SmartBanner: return AdSize::Smart;
  }
  return AdSize::Custom;  // a stored value outside the list: no banner
}
}  // namespace

void AdsManager::RequestBanner() {
  // Dropped before the size is checked, so a refused size leaves no banner at all rather than the
  // old one.
  DropBanner();
  const AdSize size = NetworkSize(bannerAdsize);
  if (size == AdSize::Custom) {
    Log::Warning("AdsManager: banner size {} is not one of the sizes; no banner", static_cast<int>(bannerAdsize));
    return;
  }
  UnitAdNetwork* net = Network();
  bannerView = net->CreateBanner(testAds ? net->TestIds().banner : ANDROID_BannerId, size, bannerAdPosition);
  SubscribeBanner();
  bannerView->LoadAd(AdRequest{});
}

// The fractions are cut off, not rounded: a size of 320.9 by 50.5 asks for 320 by 50.
void AdsManager::RequestBanner(Vec2 custom_BannerSize, Vec2 custom_BannerPos) {
  DropBanner();
  // The custom request always uses the configured unit, test ads or not.
  bannerView = Network()->CreateBanner(ANDROID_BannerId, static_cast<int>(custom_BannerSize.x),
                                       static_cast<int>(custom_BannerSize.y), static_cast<int>(custom_BannerPos.x),
                                       static_cast<int>(custom_BannerPos.y));
  SubscribeBanner();
  bannerView->LoadAd(AdRequest{});
}

void AdsManager::RequestBanner(AdSize BannerSize, AdPosition BannerPos, bool Hide) {
  DropBanner();
  UnitAdNetwork* net = Network();
  bannerView = net->CreateBanner(testAds ? net->TestIds().banner : ANDROID_BannerId, BannerSize, BannerPos);
  SubscribeBanner();
  bannerView->LoadAd(AdRequest{});
  // The banner is requested as usual and then hidden; ShowBannerAd brings it out later.
  if (Hide) bannerView->Hide();
}

void AdsManager::ShowBannerAd() {
  if (bannerView) bannerView->Show();
}

void AdsManager::HideBannerAd() {
  if (bannerView) bannerView->Hide();
}

void AdsManager::DestroyBannerAd() { DropBanner(); }

// ----- interstitial -----

void AdsManager::RequestInterstitial(bool showInstantly) {
  // The old ad is destroyed before its replacement is made. Its pending show ends too, since
  // showWhenLoaded_ is overwritten with this request's choice.
  if (interstitial) interstitial->Destroy();
  UnitAdNetwork* net = Network();
  interstitial = net->CreateInterstitial(testAds ? net->TestIds().interstitial : ANDROID_InterstitialId);
  InterstitialAd& ad = *interstitial;
  ad.OnAdLoaded.Subscribe(Call(this, &AdsManager::HandleInterstitialLoaded));
  ad.OnAdFailedToLoad.Subscribe(Call(this, &AdsManager::HandleInterstitialFailedToLoad));
  ad.OnAdOpening.Subscribe(Call(this, &AdsManager::HandleInterstitialOpened));
  ad.OnAdClosed.Subscribe(Call(this, &AdsManager::HandleInterstitialClosed));
  ad.OnAdLeavingApplication.Subscribe(Call(this, &AdsManager::HandleInterstitialLeftApplication));
  ad.LoadAd(AdRequest{});
  // Asking a loading interstitial to show does nothing: it is shown when it has loaded.
  showWhenLoaded_ = showInstantly;
}

bool AdsManager::IsInterstitialReady() { return interstitial && interstitial->IsLoaded(); }

// Does nothing if no interstitial is loaded, and unlike ShowRewardBasedVideo it does not request
// one.
void AdsManager::ShowInterstitial() {
  if (IsInterstitialReady()) interstitial->Show();
}

// ----- rewarded video -----

void AdsManager::RequestRewardedVideo() {
  UnitAdNetwork* net = Network();
  // The unit id travels with each load, because the shared video object is not created for one
  // unit as banners and interstitials are.
  adUnitId = testAds ? net->TestIds().rewarded : ANDROID_RewardedId;
  // Covers a request made before OnStart has set the pointer.
  if (!rewardBasedVideo) rewardBasedVideo = &net->RewardedVideo();
  rewardBasedVideo->LoadAd(AdRequest{}, adUnitId);
}

bool AdsManager::IsVideoAdReady() { return rewardBasedVideo && rewardBasedVideo->IsLoaded(); }

// With no video ready it shows nothing and asks the live manager to load one. The loaded event
// only logs, so another call is needed to show that video.
void AdsManager::ShowRewardBasedVideo() {
  if (IsVideoAdReady()) {
    rewardBasedVideo->Show();
    return;
  }
  if (AdsManager* live = instance.get()) live->RequestRewardedVideo();
}

// ----- notifications -----

void AdsManager::HandleAdLoaded(const void*, const AdEventArgs&) { Log::Info("HandleAdLoaded event received"); }
void AdsManager::HandleAdFailedToLoad(const void*, const AdEventArgs& args) {
  Log::Info("HandleFailedToReceiveAd event received with message: {}", args.message);
}
void AdsManager::HandleAdOpened(const void*, const AdEventArgs&) { Log::Info("HandleAdOpened event received"); }
void AdsManager::HandleAdClosed(const void*, const AdEventArgs&) { Log::Info("HandleAdClosed event received"); }
void AdsManager::HandleAdLeftApplication(const void*, const AdEventArgs&) {
  Log::Info("HandleAdLeftApplication event received");
}

void AdsManager::HandleInterstitialLoaded(const void* sender, const AdEventArgs&) {
  Log::Info("HandleInterstitialLoaded event received");
  // The sender check ignores a late event from an interstitial that has since been replaced, which
  // would otherwise use up the new one's pending show. The flag is cleared before Show, so one
  // request leads to one automatic show.
  if (showWhenLoaded_ && interstitial && sender == interstitial.get()) {
    showWhenLoaded_ = false;
    interstitial->Show();
  }
}
void AdsManager::HandleInterstitialFailedToLoad(const void* sender, const AdEventArgs& args) {
  Log::Info("HandleInterstitialFailedToLoad event received with message: {}", args.message);
  // A failed load cancels the pending show, but only if it is the current ad that failed; an older
  // one must not cancel the new request.
  if (interstitial && sender == interstitial.get()) showWhenLoaded_ = false;
}
void AdsManager::HandleInterstitialOpened(const void*, const AdEventArgs&) {
  Log::Info("HandleInterstitialOpened event received");
}
void AdsManager::HandleInterstitialClosed(const void*, const AdEventArgs&) {
  Log::Info("HandleInterstitialClosed event received");
}
void AdsManager::HandleInterstitialLeftApplication(const void*, const AdEventArgs&) {
  Log::Info("HandleInterstitialLeftApplication event received");
}

void AdsManager::HandleRewardBasedVideoLoaded(const void*, const AdEventArgs&) {
  Log::Info("HandleRewardBasedVideoLoaded event received");
}
void AdsManager::HandleRewardBasedVideoFailedToLoad(const void*, const AdEventArgs& args) {
  Log::Info("HandleRewardBasedVideoFailedToLoad event received with message: {}", args.message);
}
void AdsManager::HandleRewardBasedVideoOpened(const void*, const AdEventArgs&) {
  Log::Info("HandleRewardBasedVideoOpened event received");
}
void AdsManager::HandleRewardBasedVideoStarted(const void*, const AdEventArgs&) {
  Log::Info("HandleRewardBasedVideoStarted event received");
}
void AdsManager::HandleRewardBasedVideoRewarded(const void*, const AdEventArgs&) {
  // Whatever the network grants, the reward is the game's own 200 coins.
  MainUtility::GiveRewardIn(world().store());
}
// Closing pays nothing here: the coins come with the rewarded event alone.
void AdsManager::HandleRewardBasedVideoClosed(const void*, const AdEventArgs&) {
  Log::Info("HandleRewardBasedVideoClosed event received");
}
void AdsManager::HandleRewardBasedVideoLeftApplication(const void*, const AdEventArgs&) {
  Log::Info("HandleRewardBasedVideoLeftApplication event received");
}

}  // namespace kerb

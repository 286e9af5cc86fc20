// The simulated ads' widgets.
#include "engine/platform/SimulatedAdScreen.h"

#include <cmath>

#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/UIText.h"

namespace kerb {

namespace {
// Builds the widgets of simulated ads on a canvas of their own and runs the timing of the
// full-screen one. Banners live in a map by key, independent of one another, while interstitials
// and videos share one slot guarded by showing_, so a second full-screen ad is refused until the
// first has ended. Step must be called with the current time for videos to count down and for ads
// to end by themselves. Each way out of a full-screen ad first clears the slot through
// EndFullScreen and then runs the caller's callback.
constexpr int kAdCanvasOrder = 1000;  // over every canvas of the game
const Color kBannerColor{0.96f, 0.78f, 0.18f, 1};
const Color kCurtainColor{0.06f, 0.07f, 0.1f, 0.96f};
const Color kButtonColor{0.85f, 0.85f, 0.88f, 1};
const Color kDark{0.08f, 0.08f, 0.1f, 1};
}  // namespace

GameObject& SimulatedAdScreen::Root() {
  // A root that is already being destroyed counts as gone, so new ads are never hung on an object
  // about to vanish.
  if (GameObject* r = root_.get(); r && !r->destroying()) return *r;
  GameObject* root = world_.CreateObject("SimulatedAds");
  world_.DontDestroyOnLoad(root);
  auto* canvas = root->AddComponent<Canvas>();
  canvas->scaleMode = CanvasScaleMode::ScaleWithScreenSize;
  canvas->referenceResolution = {1280, 720};
  canvas->matchWidthOrHeight = 0.5f;
  canvas->sortingOrder = kAdCanvasOrder;
  root_ = root;
  return *root;
}

GameObject* SimulatedAdScreen::Panel(const char* name, GameObject* parent, Color color, Vec2 anchorMin,
                                     Vec2 anchorMax, Vec2 pivot, Vec2 offset, Vec2 size) {
  GameObject* o = world_.CreateObject(name, parent);
  auto* image = o->AddComponent<UIImage>();
  image->color = color;
  RectTransform& rt = RectTransform::Of(*o);
  rt.anchorMin = anchorMin;
  rt.anchorMax = anchorMax;
  rt.pivot = pivot;
  rt.anchoredPosition = offset;
  rt.sizeDelta = size;
  return o;
}

UIText* SimulatedAdScreen::Label(GameObject* parent, const std::string& text, int fontSize, Color color,
                                 Vec2 offset, Vec2 size) {
  GameObject* o = world_.CreateObject("Label", parent);
  auto* label = o->AddComponent<UIText>();
  label->text = text;
  label->fontSize = fontSize;
  label->alignment = TextAnchor::MiddleCenter;
  label->color = color;
  // The text must not be a click target, or it would take clicks meant for the panel or button
  // beneath it.
  label->raycastTarget = false;
  RectTransform& rt = RectTransform::Of(*o);
  rt.anchoredPosition = offset;
  rt.sizeDelta = size;
  return label;
}

GameObject* SimulatedAdScreen::ButtonOn(GameObject* parent, const char* label, Vec2 offset, std::function<void()> click) {
  // Anchor and pivot are both the parent's top right corner, so an offset of {-24, -24} puts the
  // button 24 units in from the right and top edges.
  GameObject* b = Panel(label, parent, kButtonColor, {1, 1}, {1, 1}, {1, 1}, offset, {160, 56});
  Label(b, label, 22, kDark, {0, 0}, {160, 56});
  b->AddComponent<Button>()->AddClickListener(std::move(click));
  return b;
}

void SimulatedAdScreen::ShowBanner(int key, const std::string& label, const BannerPlace& place,
                                   std::function<void()> clicked) {
  // Showing a key again replaces its old strip, so there is at most one banner for each key.
  HideBanner(key);
  GameObject* b = Panel("Banner", &Root(), kBannerColor, place.anchor, place.anchor, place.anchor, place.offset,
                        place.size);
  Label(b, label, 18, kDark, {0, 0}, place.size);
  // Without a callback the banner gets no Button at all and is plain decoration.
  if (clicked) b->AddComponent<Button>()->AddClickListener(std::move(clicked));
  banners_[key] = b;
}

void SimulatedAdScreen::HideBanner(int key) {
  auto it = banners_.find(key);
  if (it == banners_.end()) return;
  // The object may already be gone by another route; the map entry is erased either way.
  if (GameObject* b = it->second.get()) world_.Destroy(b);
  banners_.erase(it);
}

bool SimulatedAdScreen::BannerShown(int key) const {
  auto it = banners_.find(key);
  return it != banners_.end() && it->second && !it->second->destroying();
}

bool SimulatedAdScreen::ShowInterstitial(const std::string& label, double autoCloseSeconds,
                                         std::function<void()> closed, std::function<void()> clicked) {
  if (showing_ != Showing::None) return false;
  // Anchors at opposite corners with a zero size stretch the curtain over the whole canvas.
  GameObject* curtain = Panel("Interstitial", &Root(), kCurtainColor, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  curtain->AddComponent<Button>()->AddClickListener([this] { ClickAd(); });
  Label(curtain, label, 40, Color::White(), {0, 40}, {1000, 60});
  Label(curtain, "Simulated ad: nothing leaves this machine", 20, Color{0.7f, 0.7f, 0.75f, 1}, {0, -20}, {1000, 40});
  ButtonOn(curtain, "Close", {-24, -24}, [this] { Close(); });
  fullScreen_ = curtain;
  showing_ = Showing::Interstitial;
  // A negative start means the clock has not begun; the next Step sets it.
  start_ = -1;
  autoClose_ = autoCloseSeconds;
  closed_ = std::move(closed);
  clicked_ = std::move(clicked);
  return true;
}

bool SimulatedAdScreen::PlayVideo(const std::string& label, double seconds, double skipAt,
                                  std::function<void(bool watched)> ended, std::function<void()> clicked) {
  if (showing_ != Showing::None) return false;
  GameObject* curtain = Panel("Video", &Root(), kCurtainColor, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  curtain->AddComponent<Button>()->AddClickListener([this] { ClickAd(); });
  Label(curtain, label, 40, Color::White(), {0, 60}, {1000, 60});
  countdownText_ = Label(curtain, "", 32, kBannerColor, {0, -10}, {1000, 50});
  ButtonOn(curtain, "Skip", {-24, -24}, [this] { Skip(); });
  fullScreen_ = curtain;
  showing_ = Showing::Video;
  start_ = -1;
  end_ = seconds;
  skipAt_ = skipAt;
  ended_ = std::move(ended);
  clicked_ = std::move(clicked);
  // Starts the clock at the last time Step was given and fills the empty countdown label before
  // the first frame.
  Step(now_);
  return true;
}

void SimulatedAdScreen::ClickAd() {
  if (showing_ == Showing::None || !clicked_) return;
  // A copy: the click may close the ad, which drops the stored callback.
  std::function<void()> clicked = clicked_;
  clicked();
}

// Frees the slot but leaves closed_ and ended_ alone, so callers move their callback out first and
// run it afterwards.
void SimulatedAdScreen::EndFullScreen() {
  if (GameObject* f = fullScreen_.get()) world_.Destroy(f);
  fullScreen_ = nullptr;
  countdownText_ = nullptr;
  showing_ = Showing::None;
  clicked_ = nullptr;
}

void SimulatedAdScreen::Close() {
  if (showing_ != Showing::Interstitial) return;
  // The callback runs last, when showing_ is None again, so it may itself put up the next ad.
  auto closed = std::move(closed_);
  EndFullScreen();
  if (closed) closed();
}

void SimulatedAdScreen::Skip() {
  if (showing_ != Showing::Video) return;
  auto ended = std::move(ended_);
  EndFullScreen();
  if (ended) ended(false);
}

std::string SimulatedAdScreen::countdown() const {
  const UIText* t = countdownText_.get();
  return t ? t->text : std::string();
}

void SimulatedAdScreen::Step(double now) {
  now_ = now;
  if (showing_ == Showing::None) return;
  // Times count from the first frame the ad is up.
  if (start_ < 0) start_ = now;
  const double shown = now - start_;
  if (showing_ == Showing::Interstitial) {
    // An auto-close time of zero or less leaves the interstitial up until Close is called.
    if (autoClose_ > 0 && shown >= autoClose_) Close();
    return;
  }
  // The skip counts only before the end. With a length of 5 and skipAt 2, a step at 2.1 skips, but
  // a long frame that jumps from 1.9 to 5.1 counts as watched.
  if (skipAt_ >= 0 && shown >= skipAt_ && shown < end_) {
    Skip();
    return;
  }
  if (shown >= end_) {
    auto ended = std::move(ended_);
    EndFullScreen();
    if (ended) ended(true);
    return;
  }
  // Rounded up, so with 2.6 seconds left it reads 3, and it never reads 0 because the end was
  // handled above.
  if (UIText* t = countdownText_.get())
    t->SetText("Reward in " + std::to_string(static_cast<int>(std::ceil(end_ - shown))) + " s");
}

}  // namespace kerb

// What the simulated ad networks put on the screen, through the engine's interface on a canvas
// of their own that is kept across scene loads and drawn over the game's: banner strips, a
// full-screen interstitial with a close button, and a rewarded video as a full-screen
// countdown with a skip button. Headless runs build the same widgets and draw nothing.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "engine/core/Core.h"

namespace kerb {

class UIText;

// Where a banner sits on the canvas (laid out for 1280x720): an anchor and pivot in fractions
// of the screen, an offset from the anchor and a size, in canvas units.
struct BannerPlace {
  Vec2 anchor{0.5f, 1.0f};
  Vec2 offset{0, 0};
  Vec2 size{320, 50};
};

class SimulatedAdScreen {
 public:
  enum class Showing { None, Interstitial, Video };

  explicit SimulatedAdScreen(World& world) : world_(world) {}

  // The canvas's root object ("SimulatedAds"), made on first use.
  GameObject& Root();

  // `clicked` runs when the player clicks the banner (a click-through that leaves nothing).
  void ShowBanner(int key, const std::string& label, const BannerPlace& place, std::function<void()> clicked = {});
  void HideBanner(int key);
  bool BannerShown(int key) const;

  // One full-screen ad at a time; false (and nothing shown) while another is up.
  // `clicked` runs when the player clicks the ad itself (not its button).
  bool ShowInterstitial(const std::string& label, double autoCloseSeconds, std::function<void()> closed,
                        std::function<void()> clicked = {});
  // `skipAt` < 0: the viewer never skips on their own (the skip button still does).
  bool PlayVideo(const std::string& label, double seconds, double skipAt, std::function<void(bool watched)> ended,
                 std::function<void()> clicked = {});
  // A click on the full-screen ad's body (tests and scripts; the player clicks it).
  void ClickAd();
  // The close button of an interstitial; the skip button of a video.
  void Close();
  void Skip();

  // Advances the full-screen ad to `now` (unscaled seconds): countdown, self-closing, the end.
  void Step(double now);
  Showing showing() const { return showing_; }
  // The video's countdown text ("Reward in 3 s"), "" when no video plays.
  std::string countdown() const;

 private:
  GameObject* Panel(const char* name, GameObject* parent, Color color, Vec2 anchorMin, Vec2 anchorMax,
                    Vec2 pivot, Vec2 offset, Vec2 size);
  UIText* Label(GameObject* parent, const std::string& text, int fontSize, Color color, Vec2 offset, Vec2 size);
  GameObject* ButtonOn(GameObject* parent, const char* label, Vec2 offset, std::function<void()> click);
  void EndFullScreen();

  World& world_;
  Ref<GameObject> root_;
  std::map<int, Ref<GameObject>> banners_;
  Ref<GameObject> fullScreen_;
  Ref<UIText> countdownText_;
  Showing showing_ = Showing::None;
  double start_ = -1, end_ = 0, skipAt_ = -1, autoClose_ = 0, now_ = 0;
  std::function<void()> closed_, clicked_;
  std::function<void(bool)> ended_;
};

}  // namespace kerb

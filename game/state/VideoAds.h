// The narrow door through which the menu shell asks for a rewarded video without depending on
// the ad managers: each live manager registers itself in its network's slot and leaves on
// destruction.
#pragma once

namespace kerb {

class VideoAds {
 public:
  virtual ~VideoAds() = default;
  // Whether a rewarded video is loaded and can be shown now.
  virtual bool IsVideoAdReady() = 0;
  // Shows the loaded video, or starts loading one when none is ready.
  virtual void ShowVideo() = 0;

  // The first and the second network's managers; null when none lives.
  static VideoAds* First() { return first_; }
  static VideoAds* Second() { return second_; }
  static bool RegisterFirst(VideoAds* provider);
  static bool RegisterSecond(VideoAds* provider);
  static void Unregister(VideoAds* provider);

 private:
  static inline VideoAds* first_ = nullptr;
  static inline VideoAds* second_ = nullptr;
};

}  // namespace kerb

// The narrow door through which level code asks for an interstitial ad without depending on
// the ad managers: the live ad manager registers itself here and leaves on destruction.
#pragma once

namespace kerb {

class Interstitials {
 public:
  virtual ~Interstitials() = default;
  virtual bool IsInterstitialLoaded() = 0;
  virtual void ShowInterstitial() = 0;

  // The registered provider, or null when no ad manager lives.
  static Interstitials* Current() { return current_; }
  // Takes the slot if it is free; false when another provider holds it.
  static bool Register(Interstitials* provider);
  // Frees the slot if `provider` holds it.
  static void Unregister(Interstitials* provider);

 private:
  static inline Interstitials* current_ = nullptr;
};

}  // namespace kerb

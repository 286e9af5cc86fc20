// The simulated ad networks' object in the scene ("SimulatedAds", kept across loads): input
// scripts and tests call its operations to set how ads behave and to press the ads' buttons.
#pragma once

#include <string>

#include "engine/core/Core.h"

namespace kerb {

class SimulatedAds : public Component {
  KERB_COMPONENT(SimulatedAds)

 public:
  static void Reflect(ClassBuilder<SimulatedAds>& c);

  // "watched", "skipped" or "failed" for each network's next videos.
  void SetFirstVideoEnd(std::string end);
  void SetSecondVideoEnd(std::string end);
  void SetFirstLoadFails(bool fails);
  void SetSecondLoadFails(bool fails);
  // Both networks' load delay.
  void SetLoadSeconds(float seconds);
  void SetVideoSeconds(float seconds);
  // The buttons of the ad on the screen.
  void CloseAd();
  void SkipAd();
};

}  // namespace kerb

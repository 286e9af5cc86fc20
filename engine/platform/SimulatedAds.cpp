// The simulated ads' script operations.
#include "engine/platform/SimulatedAds.h"

#include <cmath>

#include "engine/platform/AdNetworks.h"

namespace kerb {

// Exposes the simulated ads to scripts as named operations on a scene component. The component
// keeps no state: each call goes through the world's AdNetworks module, either to change the
// settings of one or both networks or to press a button on the ad screen.
KERB_REGISTER_COMPONENT(SimulatedAds)

void SimulatedAds::Reflect(ClassBuilder<SimulatedAds>& c) {
  c.Operation("SetFirstVideoEnd", &SimulatedAds::SetFirstVideoEnd)
      .Operation("SetSecondVideoEnd", &SimulatedAds::SetSecondVideoEnd)
      .Operation("SetFirstLoadFails", &SimulatedAds::SetFirstLoadFails)
      .Operation("SetSecondLoadFails", &SimulatedAds::SetSecondLoadFails)
      .Operation("SetLoadSeconds", &SimulatedAds::SetLoadSeconds)
      .Operation("SetVideoSeconds", &SimulatedAds::SetVideoSeconds)
      .Operation("CloseAd", &SimulatedAds::CloseAd)
      .Operation("SkipAd", &SimulatedAds::SkipAd);
}

namespace {
// The parser writes straight into the setting; a word it refuses is only logged, so a typo in a
// script does not stop it.
void SetEnd(SimulatedNetworkSettings& s, const std::string& end) {
  if (!ParseVideoEnd(end, s.videoEnd))
    Log::Warning("SimulatedAds: video end '{}' is not \"watched\", \"skipped\" or \"failed\"; unchanged", end);
}
// Both limits are allowed: 0 and 3600 pass, while -1, 3601, NaN and infinity are refused with a
// warning.
bool Seconds(float seconds, const char* what) {
  if (std::isfinite(seconds) && seconds >= 0 && seconds <= 3600) return true;
  Log::Warning("SimulatedAds: {} {} is not from 0 to 3600 seconds; unchanged", what, seconds);
  return false;
}
}  // namespace

void SimulatedAds::SetFirstVideoEnd(std::string end) { SetEnd(world().Module<AdNetworks>().settings().first, end); }
void SimulatedAds::SetSecondVideoEnd(std::string end) { SetEnd(world().Module<AdNetworks>().settings().second, end); }
void SimulatedAds::SetFirstLoadFails(bool fails) { world().Module<AdNetworks>().settings().first.loadFails = fails; }
void SimulatedAds::SetSecondLoadFails(bool fails) { world().Module<AdNetworks>().settings().second.loadFails = fails; }

// One delay serves both networks. A load already on its way keeps the delay it was scheduled with.
void SimulatedAds::SetLoadSeconds(float seconds) {
  if (!Seconds(seconds, "load delay")) return;
  AdSettings& s = world().Module<AdNetworks>().settings();
  s.first.loadSeconds = s.second.loadSeconds = seconds;
}

void SimulatedAds::SetVideoSeconds(float seconds) {
  if (!Seconds(seconds, "video length")) return;
  AdSettings& s = world().Module<AdNetworks>().settings();
  s.first.videoSeconds = s.second.videoSeconds = seconds;
}

// Close acts only on an interstitial and Skip only on a video; with the other kind up, or no ad,
// they do nothing.
void SimulatedAds::CloseAd() { world().Module<AdNetworks>().screen().Close(); }
void SimulatedAds::SkipAd() { world().Module<AdNetworks>().screen().Skip(); }

}  // namespace kerb

// The rewarded-video provider slots.
#include "game/state/VideoAds.h"

#include "engine/core/Singleton.h"

namespace kerb {

// Keeps two independent provider slots, claimed and released through the shared singleton helpers.
bool VideoAds::RegisterFirst(VideoAds* provider) { return ClaimInstance(first_, provider); }
bool VideoAds::RegisterSecond(VideoAds* provider) { return ClaimInstance(second_, provider); }

void VideoAds::Unregister(VideoAds* provider) {
  // The caller does not say which slot it took, so both are tried.
  ReleaseInstance(first_, provider);
  ReleaseInstance(second_, provider);
}

}  // namespace kerb

// The interstitial provider slot.
#include "game/state/Interstitials.h"

#include "engine/core/Singleton.h"

namespace kerb {

// Fills and empties the single provider slot through the shared singleton helpers, which decide
// whether a claim succeeds.
bool Interstitials::Register(Interstitials* provider) { return ClaimInstance(current_, provider); }

void Interstitials::Unregister(Interstitials* provider) { ReleaseInstance(current_, provider); }

}  // namespace kerb

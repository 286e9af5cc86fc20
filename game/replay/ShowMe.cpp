// The pause screen's demonstration button.
#include "game/replay/ShowMe.h"

#include "game/replay/ReplaySession.h"

namespace kerb {

KERB_REGISTER_COMPONENT(ShowMe)

void ShowMe::Reflect(ClassBuilder<ShowMe>& c) { c.Operation("Show", &ShowMe::Show); }

void ShowMe::Show() { world().Module<ReplaySession>().ShowMe(); }

}  // namespace kerb

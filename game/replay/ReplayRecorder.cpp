// The level's hook into the replay service.
#include "game/replay/ReplayRecorder.h"

#include "game/replay/ReplaySession.h"

namespace kerb {

KERB_REGISTER_COMPONENT(ReplayRecorder)

void ReplayRecorder::Reflect(ClassBuilder<ReplayRecorder>&) {}

// Made during the scene load, so the service exists when the load completes and sees the level.
void ReplayRecorder::OnCreate() { world().Module<ReplaySession>(); }
void ReplayRecorder::OnFrame() { world().Module<ReplaySession>().WatchLevel(); }
void ReplayRecorder::OnLateFrame() { world().Module<ReplaySession>().LateFrame(); }

}  // namespace kerb

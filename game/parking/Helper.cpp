// The guidance arrow.
#include "game/parking/Helper.h"

#include "engine/graphics/MeshRenderer.h"

namespace kerb {

// Points the arrow at the parking place each frame until it is near. OnFrame does nothing until
// Begin has set Started.
KERB_REGISTER_COMPONENT(Helper)

void Helper::Reflect(ClassBuilder<Helper>& c) {
  c.Field("Target", &Helper::Target)
      .Field("DistanceToHide", &Helper::DistanceToHide)
      .Field("Started", &Helper::Started);
}

void Helper::OnStart() { StartRoutine(Begin()); }

Routine Helper::Begin() {
  if (world().ActiveSceneName() == "Garage") {
    world().Destroy(&gameObject());
    co_return;
  }
  // The search finds active objects only, so the wait gives a layout switched on at start time to
  // appear.
  co_await Wait(kLookupDelay);
  Started = true;
  Target = world().FindWithTag("ParkPlace");
  if (!Target) Log::Warning("Helper '{}': no object tagged ParkPlace to point at", gameObject().name());
}

void Helper::OnFrame() {
  if (!Started) return;
  Transform& t = transform();
  t.SetEulerAngles({0, t.eulerAngles().y, 0});
  GameObject* target = Target.get();
  if (!target) return;
  const Vec3 goal = target->transform().position();
  // Measured from the arrow itself, so its height counts: 3 above the goal and 4 to the side is a
  // distance of 5.
  if (Distance(t.position(), goal) <= DistanceToHide) {
    // Never switched on again: once reached, the arrow stays hidden for the level.
    if (auto* renderer = GetComponentInChildren<MeshRenderer>()) renderer->SetEnabled(false);
  } else {
    t.LookAt(goal);
  }
}

}  // namespace kerb

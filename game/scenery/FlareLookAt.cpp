// Camera-facing flares hidden behind walls.
#include "game/scenery/FlareLookAt.h"

#include "engine/graphics/MeshRenderer.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/scenery/SceneryCamera.h"

namespace kerb {

// Two independent paths drive the flare. OnFrame turns it to the camera while the visibility
// events hold canCompute true. The SightLine routine switches the renderer by raycast and ignores
// canCompute, so it can turn a hidden flare back on.
KERB_REGISTER_COMPONENT(FlareLookAt)

void FlareLookAt::Reflect(ClassBuilder<FlareLookAt>& c) {
  c.Field("canCompute", &FlareLookAt::canCompute)
      .Field("cam", &FlareLookAt::cam)
      .Field("updateInterval", &FlareLookAt::updateInterval)
      .Field("Raycast", &FlareLookAt::Raycast)
      .Field("renderM", &FlareLookAt::renderM);
}

void FlareLookAt::OnStart() {
  ResolveSceneryCamera(world(), cam);
  if (!renderM) renderM = GetComponent<MeshRenderer>();
  if (Raycast) StartRoutine(SightLine());
}

void FlareLookAt::OnFrame() {
  if (!canCompute || !ResolveSceneryCamera(world(), cam)) return;
  transform().LookAt(cam->transform().position());
}

bool FlareLookAt::SightBlocked() {
  Vec3 from = transform().position();
  Vec3 to = cam->transform().position();
  Vec3 line = to - from;
  float length = line.Length();
  // At almost no distance the line has no usable direction, so the flare counts as in view.
  if (length <= 1e-4f) return false;
  // Trigger volumes are invisible, and a collider on the flare itself is not in the way.
  for (const RaycastHit& hit :
       world().Module<PhysicsWorld>().RaycastAll(from, line, {.maxDistance = length, .triggers = QueryTriggers::Ignore})) {
    // All hits are needed because the flare's own collider may come first and hide a wall behind
    // it.
    if (hit.collider && &hit.collider->gameObject() == &gameObject()) continue;
    return true;
  }
  return false;
}

Routine FlareLookAt::SightLine() {
  co_await Wait(updateInterval);
  for (;;) {
    // The camera must be resolved first, as SightBlocked uses `cam` unchecked.
    if (ResolveSceneryCamera(world(), cam))
      if (MeshRenderer* r = renderM.get()) r->SetEnabled(!SightBlocked());
    co_await Wait(updateInterval);
  }
}

}  // namespace kerb

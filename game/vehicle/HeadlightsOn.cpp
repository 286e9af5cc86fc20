// The vehicle's night lights.
#include "game/vehicle/HeadlightsOn.h"

#include "engine/graphics/Light.h"

namespace kerb {

// Looks each frame for an object tagged Player, then hangs two spot beams and one red point light
// as child objects, so they move with their parents. The found vehicle is kept in vehicle_, which
// ends the search and stops a second set being added. The range, angle and intensity fields are
// read only while the lights are created, so later changes do not reach them.
KERB_REGISTER_COMPONENT(HeadlightsOn)

void HeadlightsOn::Reflect(ClassBuilder<HeadlightsOn>& c) {
  c.Field("range", &HeadlightsOn::range)
      .Field("spotAngle", &HeadlightsOn::spotAngle)
      .Field("intensity", &HeadlightsOn::intensity)
      .Field("tailRange", &HeadlightsOn::tailRange);
}

void HeadlightsOn::AddLight(GameObject& parent, const char* name, Vec3 local, Vec3 euler, bool beam) {
  GameObject* o = world().CreateObject(name, &parent);
  o->transform().SetLocalPosition(local);
  o->transform().SetLocalEulerAngles(euler);
  auto* light = o->AddComponent<Light>();
  if (beam) {
    light->type = LightType::Spot;
    light->range = range;
    light->spotAngle = spotAngle;
    light->intensity = intensity;
    light->color = Color{1.0f, 0.95f, 0.82f, 1.0f};
  } else {
    light->type = LightType::Point;
    light->range = tailRange;
    light->intensity = 1.2f;
    light->color = Color{1.0f, 0.1f, 0.05f, 1.0f};
  }
}

void HeadlightsOn::OnFrame() {
  if (vehicle_) return;
  GameObject* v = world().FindWithTag("Player");
  if (!v) return;
  vehicle_ = v;
  // The nose and tail colliders mark the vehicle's ends; without them a car's length is taken.
  Transform* front = nullptr;
  Transform* back = nullptr;
  for (GameObject* o : world().FindAllWithTag("Front"))
    if (o->transform().IsChildOf(v->transform())) front = &o->transform();
  // The tail is the last "Back": a trailer's when one hangs behind the tractor.
  for (GameObject* o : world().FindAllWithTag("Back")) back = &o->transform();
  // Without a Front object the beams sit at z 2.2 + 0.2 = 2.4.
  const float nose = front ? front->localPosition().z : 2.2f;
  for (float side : {-0.6f, 0.6f})
    AddLight(*v, "Headlight", {side, 0.8f, nose + 0.2f}, {8.0f, 0.0f, 0.0f}, true);
  // The Back object's local position is relative to its own parent, so the light must hang on that
  // parent; on a trailer it then swings with the trailer.
  GameObject* tailOwner = back && back->parent() ? &back->parent()->gameObject() : v;
  AddLight(*tailOwner, "TailLight", {0.0f, 0.9f, (back ? back->localPosition().z : -2.2f) - 0.3f}, {}, false);
}

}  // namespace kerb

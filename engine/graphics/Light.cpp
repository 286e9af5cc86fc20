// Light settings and registration.
#include "engine/graphics/Light.h"

#include "engine/graphics/GraphicsWorld.h"

namespace kerb {

// Exposes the light's settings by name and keeps the light in GraphicsWorld's list from creation
// to destruction.
KERB_REGISTER_COMPONENT(Light)

void Light::Reflect(ClassBuilder<Light>& c) {
  c.Field("type", &Light::type)
      .Field("intensity", &Light::intensity)
      .Field("color", &Light::color)
      .Field("range", &Light::range)
      .Field("spotAngle", &Light::spotAngle)
      .Field("shadows", &Light::shadows)
      .Field("shadowStrength", &Light::shadowStrength)
      .Field("cullingMask", &Light::cullingMask);
}

void Light::OnCreate() { world().Module<GraphicsWorld>().Register(this); }
// The list holds raw pointers, so the light must leave it before its memory goes.
void Light::OnDestroyed() { world().Module<GraphicsWorld>().Unregister(this); }

}  // namespace kerb

// Camera-facing flares that grow with distance.
#include "game/scenery/SimpleFlare.h"

#include "game/scenery/SceneryCamera.h"

namespace kerb {

// OnStart stores the target's scale and the stretch formula, then OnFrame measures the camera's
// distance and applies both. Turning depends on visibility, stretching on being within FadeDist.
KERB_REGISTER_COMPONENT(SimpleFlare)

void SimpleFlare::Reflect(ClassBuilder<SimpleFlare>& c) {
  c.Field("flareType", &SimpleFlare::flareType)
      .Field("multiplier", &SimpleFlare::multiplier)
      .Field("FadeDist", &SimpleFlare::FadeDist)
      .Field("canCompute", &SimpleFlare::canCompute)
      .Field("canFade", &SimpleFlare::canFade)
      .Field("Dist", &SimpleFlare::Dist)
      .Field("cam", &SimpleFlare::cam)
      .Field("target", &SimpleFlare::target)
      .Field("temp", &SimpleFlare::temp)
      .Field("positive", &SimpleFlare::positive);
}

void SimpleFlare::OnStart() {
  if (!target) target = &gameObject();
  temp = target->transform().localScale();
  ResolveSceneryCamera(world(), cam);
  positive = flareType != FlareType::Negative;
}

float SimpleFlare::ScaleX(float distance) const {
  // With multiplier 3, temp.x 2 and distance 50, positive gives 3 * 2 * 50 / 100 = 3, the other 2
  // + 0.5 * 3 = 3.5.
  return positive ? multiplier * temp.x * distance / 100.0f : temp.x + distance / 100.0f * multiplier;
}

void SimpleFlare::OnFrame() {
  GameObject* t = target.get();
  if (!t || !ResolveSceneryCamera(world(), cam)) return;
  Vec3 eye = cam->transform().position();
  Dist = Distance(transform().position(), eye);
  canFade = Dist <= FadeDist;
  if (canCompute) t->transform().LookAt(eye);
  // Scaling from the stored `temp` keeps the stretch from compounding each frame. Beyond FadeDist
  // the last scale stays.
  if (canFade) t->transform().SetLocalScale({ScaleX(Dist), temp.y, temp.z});
}

}  // namespace kerb

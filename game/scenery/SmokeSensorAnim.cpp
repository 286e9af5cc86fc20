// Blinking smoke-sensor diodes.
#include "game/scenery/SmokeSensorAnim.h"

#include "engine/graphics/MeshRenderer.h"

namespace kerb {

KERB_REGISTER_COMPONENT(SmokeSensorAnim)

void SmokeSensorAnim::Reflect(ClassBuilder<SmokeSensorAnim>& c) {
  c.Field("Diode", &SmokeSensorAnim::Diode)
      .Field("EmissionIntensity", &SmokeSensorAnim::EmissionIntensity)
      .Field("FlashingInterval", &SmokeSensorAnim::FlashingInterval);
}

void SmokeSensorAnim::OnStart() {
  if (!Diode) Diode = GetComponent<MeshRenderer>();
  InvokeRepeating("Switch", FlashingInterval, FlashingInterval, [this] { Switch(); });
}

void SmokeSensorAnim::Switch() {
  MeshRenderer* r = Diode.get();
  if (!r) return;
  // The renderer's own copy: sensors sharing one material would otherwise switch it back and
  // forth between them and never blink.
  std::shared_ptr<Material> m = r->material();
  if (!m) return;
  float now = m->GetFloat(Material::kEmissionIntensity);
  m->SetFloat(Material::kEmissionIntensity, now == 0 ? EmissionIntensity : 0);
}

}  // namespace kerb

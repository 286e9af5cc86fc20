// Light shafts fading with the camera's distance.
#include "game/scenery/ShaftVolume.h"

#include "engine/graphics/MeshRenderer.h"
#include "game/scenery/SceneryCamera.h"

namespace kerb {

KERB_REGISTER_COMPONENT(ShaftVolume)

void ShaftVolume::Reflect(ClassBuilder<ShaftVolume>& c) {
  c.Field("target", &ShaftVolume::target)
      .Field("mat", &ShaftVolume::mat)
      .Field("mainColor", &ShaftVolume::mainColor)
      .Field("multiplier", &ShaftVolume::multiplier)
      .Field("distance", &ShaftVolume::distance)
      .Field("canCompute", &ShaftVolume::canCompute);
}

void ShaftVolume::OnStart() {
  ResolveSceneryCamera(world(), target);
  // The renderer's own copy: shafts sharing one material each fade by their own distance.
  if (!mat)
    if (MeshRenderer* r = GetComponent<MeshRenderer>()) mat = r->material();
  if (mat) mainColor = mat->GetColor(Material::kTintColor);
}

void ShaftVolume::OnFrame() {
  if (!mat || !canCompute || !ResolveSceneryCamera(world(), target)) return;
  distance = Distance(transform().position(), target->transform().position());
  mat->SetColor(Material::kTintColor, {mainColor.r, mainColor.g, mainColor.b, distance / multiplier});
}

}  // namespace kerb

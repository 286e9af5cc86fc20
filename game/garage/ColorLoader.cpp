// Paint at creation.
#include "game/garage/ColorLoader.h"

#include "engine/graphics/MeshRenderer.h"
#include "engine/store/ProgressStore.h"
#include "game/state/Keys.h"

namespace kerb {

KERB_REGISTER_COMPONENT(ColorLoader)

void ColorLoader::Reflect(ClassBuilder<ColorLoader>& c) {
  c.Field("Colors", &ColorLoader::Colors)
      .Field("mat", &ColorLoader::mat)
      .Field("CarID", &ColorLoader::CarID)
      .Field("vehicleType", &ColorLoader::vehicleType);
}

void ColorLoader::OwnPaint() {
  // Every copy of a template shares its paint; each vehicle takes a paint of its own for all of
  // its painted parts, so painting one never repaints another or the template.
  auto own = std::make_shared<Material>(*mat);
  own->SetName(mat->name());
  for (MeshRenderer* r : transform().root()->gameObject().GetComponentsInChildren<MeshRenderer>(true)) {
    std::vector<std::shared_ptr<Material>> materials = r->sharedMaterials();
    bool uses = false;
    for (auto& m : materials)
      if (m == mat) {
        m = own;
        uses = true;
      }
    if (uses) r->SetSharedMaterials(std::move(materials));
  }
  mat = std::move(own);
}

void ColorLoader::OnCreate() {
  if (mat) OwnPaint();
}

void ColorLoader::OnStart() {
  const Keys::TypeKeys* keys = Keys::For(vehicleType);
  if (!keys || !mat) return;
  // The index text is part of the key, so only plain decimal digits may go into it.
  if (CarID.empty() || CarID.size() > 9 || CarID.find_first_not_of("0123456789") != std::string::npos) {
    Log::Warning("ColorLoader on '{}': CarID '{}' is not a vehicle index; the paint stays", gameObject().name(), CarID);
    return;
  }
  const int paint = world().store().GetInt(std::string(keys->color) + CarID);
  if (paint < 0 || paint >= kHonouredPaints || paint >= static_cast<int>(Colors.size())) return;
  mat->SetColor(Colors[static_cast<size_t>(paint)]);
}

}  // namespace kerb

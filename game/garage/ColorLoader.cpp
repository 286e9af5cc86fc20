// Paint at creation.
#include "game/garage/ColorLoader.h"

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

// Storing and showing a paint choice.
#include "game/garage/ColorPicker.h"

#include "engine/graphics/Material.h"
#include "engine/store/ProgressStore.h"
#include "game/garage/ColorLoader.h"
#include "game/garage/Showroom.h"
#include "game/state/Keys.h"

namespace kerb {

// Handles a paint choice in two steps: it stores the colour index under a key built from the
// vehicle type and its chosen index, then recolours the vehicle on show.
KERB_REGISTER_COMPONENT(ColorPicker)

void ColorPicker::Reflect(ClassBuilder<ColorPicker>& c) {
  c.Field("Colors", &ColorPicker::Colors)
      .Field("vehicleType", &ColorPicker::vehicleType)
      .Operation("SetColor", &ColorPicker::SetColor);
}

void ColorPicker::SetColor(int id) {
  if (!garage::InList(id, Colors.size(), "ColorPicker", "colour")) return;
  const std::string idKey = Keys::IdKey(vehicleType);
  if (idKey.empty()) return;
  ProgressStore& store = world().store();
  // The key follows the stored index, which CarSelect::Step updates before it swaps the vehicle,
  // so the paint is filed under the one on show.
  const std::string colorKey = Keys::ColorKey(vehicleType, store.GetInt(idKey));
  if (colorKey.empty()) {
    Log::Warning("ColorPicker: {} holds a negative vehicle index; the paint is not stored", idKey);
    return;
  }
  store.SetInt(colorKey, id);
  GameObject* shown = garage::VehicleOnShow(world());
  ColorLoader* loader = shown ? shown->GetComponentInChildren<ColorLoader>() : nullptr;
  // This material is the vehicle's own copy, made in ColorLoader::OnCreate, so the template keeps
  // its colour.
  if (loader && loader->mat) loader->mat->SetColor(Colors[static_cast<size_t>(id)]);
}

}  // namespace kerb

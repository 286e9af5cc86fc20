// The garage's shared look-ups.
#include "game/garage/Showroom.h"

namespace kerb::garage {

// Climbs from the tagged object to the root of its vehicle, and checks list indices: the sign is
// tested before the cast to size_t, and a count of 0 rejects every index.
GameObject* VehicleOnShow(World& world) {
  GameObject* tagged = world.FindWithTag("Player");
  if (!tagged) return nullptr;
  return &tagged->transform().root()->gameObject();
}

bool InList(int index, size_t count, const char* who, const char* what) {
  if (index >= 0 && static_cast<size_t>(index) < count) return true;
  Log::Warning("{}: {} {} is not one of the {} there are; nothing is selected", who, what, index, count);
  return false;
}

}  // namespace kerb::garage

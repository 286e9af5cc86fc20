// Per-type key selection and the key composer.
#include "game/state/Keys.h"

#include "engine/base/Log.h"

namespace kerb::Keys {

// Turns a vehicle type and an index into a saved-progress key. For picks the type's table of
// words, ForType takes one word from it, and Join adds the indices through the Append overloads.
// Failure travels as an empty string, for an unknown type as well as for a negative index.
const TypeKeys* For(VehicleType type) {
  if (type == VehicleType::Car) return &kCarKeys;
  if (type == VehicleType::Bus) return &kBusKeys;
  if (type == VehicleType::Truck) return &kTruckKeys;
  return nullptr;
}

namespace detail {
void Append(std::string& out, std::string_view word) { out.append(word); }

bool Append(std::string& out, long long index) {
  // Zero passes: the first-run defaults use it for vehicle 0, as in "Car0".
  if (index < 0) {
    Log::Warning("Saved-progress key after '{}' got the negative index {}; no key is used", out,
                 index);
    return false;
  }
  out += std::to_string(index);
  return true;
}
}  // namespace detail

namespace {
// The member pointer lets the key functions below share one null check: Bus, &TypeKeys::minutes
// and 4 give "BusMinutes4".
template <class... Parts>
std::string ForType(VehicleType type, const char* TypeKeys::*word, const Parts&... parts) {
  const TypeKeys* keys = For(type);
  return keys ? Join(keys->*word, parts...) : std::string();
}
}  // namespace

std::string OwnedKey(VehicleType type, int vehicle) { return ForType(type, &TypeKeys::owned, vehicle); }
std::string IdKey(VehicleType type) { return ForType(type, &TypeKeys::id); }
std::string ColorKey(VehicleType type, int vehicle) { return ForType(type, &TypeKeys::color, vehicle); }
std::string LevelNumKey(VehicleType type) { return ForType(type, &TypeKeys::levelNum); }
std::string LevelIdKey(VehicleType type) { return ForType(type, &TypeKeys::levelId); }
std::string MinutesKey(VehicleType type, int level) { return ForType(type, &TypeKeys::minutes, level); }
std::string SecondsKey(VehicleType type, int level) { return ForType(type, &TypeKeys::seconds, level); }

}  // namespace kerb::Keys

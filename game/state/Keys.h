// The saved-progress key literals, the yes value and the one helper that composes indexed
// keys ("CarMinutes" + 10 -> "CarMinutes10"). Per-type literals are picked by testing the type.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "game/state/VehicleType.h"

namespace kerb::Keys {

// In the store 3 means yes (owned, bought, on, first run done); anything else means no.
inline constexpr int kYes = 3;
inline constexpr bool IsYes(int value) { return value == kYes; }

inline constexpr const char* kFirstRun = "FirstRun";
inline constexpr const char* kCoins = "Coins";
inline constexpr const char* kNightMode = "NightMode";
inline constexpr const char* kAmbientSound = "AmbientSound";
inline constexpr const char* kSea = "Sea";
inline constexpr const char* kAmplifyColor = "amplifyColor";
inline constexpr const char* kQuality = "Quality";
inline constexpr const char* kResolution = "Resolution";
inline constexpr const char* kControll = "Controll";
inline constexpr const char* kLoaded = "Loaded";
inline constexpr const char* kRing = "Ring";
inline constexpr const char* kRingID = "RingID";

// The literals of one vehicle type. Every word is spelled out: no key is derived from the
// enumeration's name at run time.
struct TypeKeys {
  const char* owned;     // + n: 3 = vehicle n owned ("Car", "Bus", "Truck")
  const char* id;        // vehicle last shown or chosen ("CarID")
  const char* color;     // + n: paint of vehicle n ("CarColor")
  const char* levelNum;  // number of open levels ("CarLevelNum")
  const char* levelId;   // level to play ("CarLevelID")
  const char* minutes;   // + l: best-finish minutes ("CarMinutes"), float
  const char* seconds;   // + l: best-finish seconds with fraction ("CarSeconds"), float
};

inline constexpr TypeKeys kCarKeys{"Car", "CarID", "CarColor", "CarLevelNum", "CarLevelID",
                                   "CarMinutes", "CarSeconds"};
inline constexpr TypeKeys kBusKeys{"Bus", "BusID", "BusColor", "BusLevelNum", "BusLevelID",
                                   "BusMinutes", "BusSeconds"};
inline constexpr TypeKeys kTruckKeys{"Truck", "TruckID", "TruckColor", "TruckLevelNum",
                                     "TruckLevelID", "TruckMinutes", "TruckSeconds"};

// The type's literals, tested Car, Bus, Truck in turn; null for a value outside 0..2, so
// the caller then neither reads nor writes per-type keys.
const TypeKeys* For(VehicleType type);

namespace detail {
void Append(std::string& out, std::string_view word);
// False (and logged) for a negative index: composed keys never carry a sign.
bool Append(std::string& out, long long index);
}  // namespace detail

// Joins literal words and decimal indices with no separator: Join("CarMinutes", 10) is
// "CarMinutes10", Join(12, "Ring", 2) is "12Ring2". A negative index yields "" (no key).
template <class... Parts>
std::string Join(const Parts&... parts) {
  std::string out;
  bool ok = true;
  auto add = [&](const auto& part) {
    using P = std::decay_t<decltype(part)>;
    if constexpr (std::is_integral_v<P>) {
      ok = detail::Append(out, static_cast<long long>(part)) && ok;
    } else {
      detail::Append(out, std::string_view(part));
    }
  };
  (add(parts), ...);
  return ok ? out : std::string();
}

// c + "Ring" + r: 3 = rim set r bought for car c.
inline std::string RingKey(int car, int ringSet) { return Join(car, kRing, ringSet); }
// c + "RingID": the rim set fitted to car c.
inline std::string RingIdKey(int car) { return Join(car, kRingID); }

// Per-type keys; "" when the type is outside 0..2 (or the index is negative).
std::string OwnedKey(VehicleType type, int vehicle);
std::string IdKey(VehicleType type);
std::string ColorKey(VehicleType type, int vehicle);
std::string LevelNumKey(VehicleType type);
std::string LevelIdKey(VehicleType type);
std::string MinutesKey(VehicleType type, int level);
std::string SecondsKey(VehicleType type, int level);

}  // namespace kerb::Keys

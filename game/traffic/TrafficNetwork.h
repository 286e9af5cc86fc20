// Turns the lane objects of a level scene into the lane records of a traffic map when the
// level loads, and checks the lanes' caches against their objects.
#pragma once

#include <string>

#include "game/traffic/TrafficTypes.h"

namespace kerb {

class LaneBezierHandler;

class TrafficNetwork {
 public:
  // For every road with a RoadObj and no lane records yet, one lane per child object that
  // starts a lane, in child order; following lanes resolved to road and lane ids. Every lane
  // (built or given) gets its caches checked. Problems are logged naming the lane; returns
  // how many were found.
  static int Build(MapTrafficData& map, int mapId);
  // Checks one lane's caches, filling directions that were never authored and regenerating
  // caches that disagree with the objects; returns the number of problems logged.
  static int CheckLaneCaches(LaneBezierHandler& lane, const std::string& where);
  // "Root/Child/Lane" for messages.
  static std::string PathOf(const GameObject& o);
};

}  // namespace kerb

// A small traffic level built in code for the traffic tests: a manager, lanes under road
// objects, a car template from JSON and a player object to monitor.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Core.h"
#include "engine/core/Template.h"
#include "game/traffic/LaneBezierHandler.h"
#include "game/traffic/TrafficLaneManager.h"

namespace kerb::test {

// The component references are paths that start at the car's own root name, such as
// "TestCar/WheelL". HazardsOn sits at y = -10000 and HazardsOff at y = 1: both objects are active,
// and the unlit state comes from keeping the On object far below the level.
inline const char* kTestCarJson = R"({
  "name": "TestCar",
  "components": [
    {"type": "RigidBody", "fields": {"mass": 1200, "isKinematic": true, "useGravity": false}},
    {"type": "BoxCollider", "fields": {"size": [1.8, 1.4, 4.2], "center": [0, 0.7, 0]}},
    {"type": "AudioSource", "fields": {"clip": "gen:horn", "playOnAwake": false}},
    {"type": "AICarHandler"},
    {"type": "VehicleRefData", "fields": {
      "Wheels": ["TestCar/WheelL", "TestCar/WheelR"], "HornAudio": "TestCar", "CarHandlerScript": "TestCar",
      "Rigidbody": "TestCar", "HazardLightsOff": "TestCar/HazardsOff", "HazardLightsOn": "TestCar/HazardsOn"}}
  ],
  "children": [
    {"name": "WheelL", "position": [-0.9, 0.35, 1.3]},
    {"name": "WheelR", "position": [0.9, 0.35, 1.3]},
    {"name": "HazardsOff", "position": [0, 1, 0]},
    {"name": "HazardsOn", "position": [0, -10000, 0]}
  ]
})";

// A test constructs this, adds roads, then lanes on them, links lanes where needed and finally
// calls Activate. The helpers work on map 0. AddLane builds scene objects only and adds no
// TrafficLaneData, so Lane and Record depend on the manager having filled its lane lists.
struct TrafficTestScene {
  World world;
  GameObject* managerObj = nullptr;
  TrafficLaneManager* mgr = nullptr;
  GameObject* mapRoot = nullptr;
  GameObject* player = nullptr;

  TrafficTestScene() {
    Log::Clear();
    Result<ObjectTemplate*> car = world.templates().AddFromJson("TestCar", kTestCarJson);
    // A fatal ASSERT cannot be used in a constructor, so a bad template is recorded here and
    // VehicleObj below is simply left null.
    EXPECT_TRUE(car.ok()) << car.error();
    managerObj = world.CreateObject("Traffic");
    mgr = managerObj->AddComponent<TrafficLaneManager>();
    mgr->NeverRaycast = true;  // flat test lanes; alignment tests switch rays on
    VehicleTrafficData tmpl;
    if (car) tmpl.VehicleObj = car.value()->root;
    mgr->CarTemplates.push_back(tmpl);
    // An empty map 0, which the helpers index without checking.
    mgr->TrafficData.emplace_back();
    mapRoot = world.CreateObject("Map");
    player = world.CreateObject("Player");
    // About 7,070 m from the origin, so the monitored object is far from lanes built near it until
    // a test moves it.
    player->transform().SetPosition({5000, 0, 5000});
  }

  // Returns the index that AddLane and Lane expect: 0 for the first road. The object's name is
  // taken from the list size before the add, so that road is called "Road 0".
  int AddRoad(int intersectionId = -1) {
    TrafficRoadData road;
    road.RoadObj = world.CreateObject("Road " + std::to_string(mgr->TrafficData[0].RoadData.size()), mapRoot);
    road.IntersectionID = intersectionId;
    mgr->TrafficData[0].AddRoad(std::move(road));
    return mgr->TrafficData[0].RoadCount - 1;
  }

  // Builds a lane from a to b under a road made by AddRoad. The start object carries the handler,
  // and the end and control points are its children. The controls are kept in the order given, and
  // without them BezierPoints stays empty.
  LaneBezierHandler* AddLane(int road, Vec3 a, Vec3 b, std::vector<Vec3> controls = {}) {
    GameObject* roadObj = mgr->TrafficData[0].RoadData[static_cast<size_t>(road)].RoadObj.get();
    GameObject* start = world.CreateObject("Lane " + std::to_string(roadObj->transform().childCount()), roadObj);
    start->transform().SetPosition(a);
    GameObject* end = world.CreateObject("End", start);
    end->transform().SetPosition(b);
    auto* h = start->AddComponent<LaneBezierHandler>();
    h->IsStartPoint = true;
    h->EndPoint = end;
    for (size_t i = 0; i < controls.size(); ++i) {
      GameObject* c = world.CreateObject("Bezier " + std::to_string(i), start);
      c->transform().SetPosition(controls[i]);
      h->BezierPoints.push_back(c);
    }
    // Has to come last: the caches are built from the end point and control points, so anything
    // set afterwards would not be in them.
    h->RegenerateCaches();
    return h;
  }

  // Joins one way only, from the first lane into the second. A joint in both directions takes two
  // calls.
  static void Link(LaneBezierHandler* from, LaneBezierHandler* to) { from->JointLanes.push_back(&to->gameObject()); }

  void Activate() {
    mgr->SetActiveMap(0);
    mgr->AddMonitoredTransform(player);
  }

  // The indices are unchecked, and a negative one would turn into a huge unsigned value, so pass
  // only a road and lane that exist.
  TrafficLaneData& Lane(int road, int lane) {
    return mgr->TrafficData[0].RoadData[static_cast<size_t>(road)].Lanes[static_cast<size_t>(lane)];
  }

  // The lane record of a car, wherever it is now; null if it has none.
  AIVehicleLaneData* Record(int vehicleId, int* roadOut = nullptr, int* laneOut = nullptr) {
    auto& map = mgr->TrafficData[0];
    // The loops run to the stored counts, not to the list sizes, so this relies on the counts
    // matching their lists.
    for (int r = 0; r < map.RoadCount; ++r)
      for (int l = 0; l < map.RoadData[static_cast<size_t>(r)].LaneCount; ++l)
        for (auto& rec : Lane(r, l).ActiveAIVehicles)
          if (rec.VehicleID == vehicleId) {
            // The outputs are written only on a hit and keep their old values when null is
            // returned. The pointer refers into the lane's list, so use it before the next step
            // can move or remove the record.
            if (roadOut) *roadOut = r;
            if (laneOut) *laneOut = l;
            return &rec;
          }
    return nullptr;
  }

  // At the default step, 60 steps make one second of simulated time.
  void Steps(int n, float dt = 1.0f / 60.0f) {
    for (int i = 0; i < n; ++i) world.Step(dt);
  }
};

}  // namespace kerb::test

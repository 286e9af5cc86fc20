// The shipped levels as places to drive: the ground is continuous up to walls at the world's
// edge, drives off the lot stay on it, a vehicle that leaves the world is put back at its spawn
// point, traffic passes the car lot, the gate lets a car through, the arrow rides over the
// vehicle and hides near the place, the harbour follows "Sea" and the night scenes are lit.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Core.h"
#include "engine/graphics/Light.h"
#include "engine/graphics/Material.h"
#include "engine/graphics/MeshRenderer.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/store/ProgressStore.h"
#include "engine/ui/UIText.h"
#include "game/parking/LevelLoader.h"
#include "game/parking/Success.h"
#include "game/parking/VehicleRespawn.h"
#include "game/scenery/ShaftVolume.h"
#include "game/scenery/SimpleFlare.h"
#include "game/traffic/TrafficLaneManager.h"
#include "game/vehicle/CarInput.h"

namespace kerb {
namespace {

constexpr float kDt = 1.0f / 60.0f;

struct Level {
  const char* scene;
  const char* levelKey;
  const char* set;  // the dressing template's root
};
const std::vector<Level> kLevels = {{"MainLevel", "CarLevelID", "CarLot"},
                                    {"BusLevel", "BusLevelID", "BusDepot"},
                                    {"TruckLevel", "TruckLevelID", "FreightYard"},
                                    {"MainLevelNight", "CarLevelID", "CarLot"},
                                    {"BusLevelNight", "BusLevelID", "BusDepot"},
                                    {"TruckLevelNight", "TruckLevelID", "FreightYard"}};

struct Played {
  World world;
  explicit Played(const Level& l, int layout = 0, float seconds = 1.5f) {
    Log::Clear();
    world.store().SetInt(l.levelKey, layout);
    Result<void> r = world.LoadScene(l.scene);
    EXPECT_TRUE(r.ok()) << r.error();
    Run(seconds);  // both loads, the vehicle settled
  }
  void Run(float seconds) {
    for (int f = 0; f < static_cast<int>(seconds * 60); ++f) world.Step(kDt);
  }
  GameObject* Body() { return world.FindWithTag("Player"); }
  Transform* Spawn() {
    const LevelLoader* loader = world.FindComponent<LevelLoader>();
    return loader->Levels[static_cast<size_t>(loader->activeLevel())]->transform().Find("SpawnPoint");
  }
  // Puts the vehicle's body at a pose, at rest.
  void Put(Vec3 p, float heading) {
    GameObject* b = Body();
    Quat q = Quat::Euler(0, heading, 0);
    b->transform().SetPosition(p);
    b->transform().SetRotation(q);
    auto* rb = b->GetComponent<RigidBody>();
    rb->SetPosition(p);
    rb->SetRotation(q);
    rb->SetVelocity({});
    rb->SetAngularVelocity({});
  }
  CarInput* Input() { return world.FindComponent<CarInput>(); }
};

// The floor slab of the level's dressing: its extent is the world.
void FloorBounds(World& world, const char* set, Vec3& lo, Vec3& hi) {
  GameObject* floor = world.Find(std::string(set) + "/Floor");
  ASSERT_NE(floor, nullptr);
  auto* box = floor->GetComponent<BoxCollider>();
  ASSERT_NE(box, nullptr);
  lo = box->center - box->size * 0.5f;
  hi = box->center + box->size * 0.5f;
}

// The night scenes are copies of the day ones with other lights: the day scenes stand for them.
TEST(LevelGroundTest, GroundIsContinuousAndWalledAtTheEdge) {
  for (const Level& l : {kLevels[0], kLevels[1], kLevels[2]}) {
    SCOPED_TRACE(l.scene);
    Played p(l, 0, 0.1f);
    Vec3 lo, hi;
    FloorBounds(p.world, l.set, lo, hi);
    PhysicsWorld& physics = p.world.Module<PhysicsWorld>();
    int holes = 0, rays = 0;
    for (float x = lo.x + 1; x < hi.x; x += 3.7f)
      for (float z = lo.z + 1; z < hi.z; z += 3.7f) {
        RaycastHit hit;
        ++rays;
        bool ground = physics.Raycast({x, 60, z}, Vec3::Down(), hit, {.maxDistance = 100.0f, .triggers = QueryTriggers::Ignore});
        if (!ground || hit.point.y < -0.02f) ++holes;
      }
    EXPECT_EQ(holes, 0) << "of " << rays << " rays";
    // Out from the middle toward each side, a wall stands before the floor ends.
    const Vec3 mid{(lo.x + hi.x) / 2, 1, (lo.z + hi.z) / 2};
    for (Vec3 dir : {Vec3{1, 0, 0}, Vec3{-1, 0, 0}, Vec3{0, 0, 1}, Vec3{0, 0, -1}}) {
      const float toEdge = std::fabs(dir.x) > 0 ? (hi.x - lo.x) / 2 : (hi.z - lo.z) / 2;
      RaycastHit hit;
      // Started near the edge so the ray misses the buildings of the middle.
      Vec3 from = mid + dir * (toEdge - 3.0f);
      EXPECT_TRUE(physics.Raycast(from, dir, hit, {.maxDistance = 5.0f, .triggers = QueryTriggers::Ignore}))
          << dir.x << "," << dir.z;
    }
  }
}

// Full throttle from a point of the level straight off the lot: across the roads, kerbs and
// grass the vehicle stays on the ground and is stopped inside the world.
TEST(LevelGroundTest, DrivesOffTheLotStayOnTheGround) {
  struct Drive {
    Level level;
    Vec3 from;
    float heading;
  };
  const std::vector<Drive> drives = {
      {kLevels[0], {-27, 0.6f, 30}, 0},      // the car lot's north driveway, over the road into the block
      {kLevels[0], {-45, 0.6f, 0}, -90},     // the west driveway, across the road
      {kLevels[0], {0, 0.6f, -35}, 180},     // the south driveway, across the road onto the sidewalk
      {kLevels[1], {0, 0.9f, -80}, 180},     // out of the depot's gate to the world's edge
      {kLevels[2], {0, 1.1f, -75}, 180},     // out of the yard's gate
  };
  for (const Drive& d : drives) {
    SCOPED_TRACE(std::string(d.level.scene) + " from " + std::to_string(d.from.x) + "," + std::to_string(d.from.z));
    Played p(d.level);
    p.Put(d.from, d.heading);
    p.Run(0.2f);
    p.Input()->Throttle();
    float lowest = 100, farthest = 0;
    for (int f = 0; f < 9 * 60; ++f) {
      p.world.Step(kDt);
      Vec3 at = p.Body()->transform().position();
      lowest = std::min(lowest, at.y);
      farthest = std::max(farthest, Distance(Vec3{at.x, 0, at.z}, Vec3{d.from.x, 0, d.from.z}));
    }
    EXPECT_GT(lowest, -0.3f);
    EXPECT_GT(farthest, 15.0f);  // it really drove off the lot and across a road
    EXPECT_EQ(p.world.FindComponent<VehicleRespawn>()->resets(), 0);
  }
}

// From each layout's spawn point, as a player would: throttle held, steering pressed left or
// right toward the next mark of a loop that leaves the lot over a road and comes back onto it.
// Every frame the vehicle is above the ground and never put back at its spawn.
TEST(LevelGroundTest, LoopsFromEverySpawnPointStayOnTheGround) {
  struct Course {
    Level level;
    float lot[4];             // x0, x1, z0, z1 of the lot to leave
    std::vector<Vec3> marks;  // driven through in turn (x, z)
  };
  // The car lot: out of the south driveway, west along the road's near lane, back over the kerb.
  // The depot and the yard: round, out of the gate in the south fence and a left turn along it.
  const Course car{kLevels[0], {-55, 35, -45, 40}, {{0, 0, -36}, {0, 0, -48}, {-18, 0, -48}, {-18, 0, -36}}};
  const Course bus{kLevels[1], {-99, 99, -99, 99}, {{0, 0, -60}, {0, 0, -108}, {20, 0, -117}, {50, 0, -117}}};
  const Course truck{kLevels[2], {-99, 99, -99, 99}, {{0, 0, -60}, {0, 0, -108}, {20, 0, -117}, {50, 0, -117}}};
  const std::vector<std::pair<const Course*, int>> runs = {{&car, 0}, {&car, 1},   {&car, 2}, {&bus, 0},
                                                           {&bus, 1}, {&truck, 0}, {&truck, 1}};
  for (auto [c, layout] : runs) {
    SCOPED_TRACE(std::string(c->level.scene) + " layout " + std::to_string(layout));
    Played p(c->level, layout, 0.5f);
    CarInput* input = p.Input();
    bool throttle = false;
    float lowest = 100;
    bool offLot = false;
    size_t next = 0;
    int steering = 0;  // -1 left, 0 none, 1 right: what the player holds
    std::string track;
    for (int f = 0; f < 60 * 60 && next < c->marks.size(); ++f) {
      Transform& body = p.Body()->transform();
      Vec3 at = body.position(), to = c->marks[next] - Vec3{at.x, 0, at.z};
      if (to.Length() < 5.0f) {
        ++next;
        continue;
      }
      Vec3 ahead = body.forward();
      const float side = Dot(Vec3{ahead.z, 0, -ahead.x}.Normalized(), to.Normalized());  // + to the right
      const bool behind = Dot(ahead, to) < 0;
      const int want = side > 0.06f || (behind && side >= 0) ? 1 : side < -0.06f || behind ? -1 : 0;
      if (want != steering) {
        if (want == 0) input->SteerRelease();
        else input->Steer(want < 0);
        steering = want;
      }
      // Off the gas above a walking pace in the turns and a modest one on the straights.
      const bool fast = p.Body()->GetComponent<RigidBody>()->velocity().Length() > (want == 0 ? 8.0f : 4.0f);
      if (fast == throttle) {
        if (fast) input->ThrottleRalease();
        else input->Throttle();
        throttle = !fast;
      }
      p.world.Step(kDt);
      at = body.position();
      lowest = std::min(lowest, at.y);
      offLot = offLot || at.x < c->lot[0] || at.x > c->lot[1] || at.z < c->lot[2] || at.z > c->lot[3];
      if (f % 60 == 0) track += " (" + std::to_string(int(at.x)) + "," + std::to_string(int(at.z)) + ")";
    }
    EXPECT_EQ(next, c->marks.size()) << "round the loop:" << track;
    EXPECT_TRUE(offLot) << track;
    EXPECT_GT(lowest, -0.3f) << track;
    EXPECT_EQ(p.world.FindComponent<VehicleRespawn>()->resets(), 0) << track;
    EXPECT_FALSE(Log::Contains("put back at the spawn point"));
  }
}

TEST(LevelGroundTest, VehicleLeavingTheWorldIsPutBackAtTheSpawn) {
  for (const Level& l : {kLevels[0], kLevels[1], kLevels[2], kLevels[5]}) {
    SCOPED_TRACE(l.scene);
    Played p(l);
    const Vec3 spawn = p.Spawn()->position();
    // Through the floor: back on the next frame.
    p.Put({500, -20, 500}, 0);
    p.Run(2 * kDt);
    EXPECT_LT(Distance(p.Body()->transform().position(), spawn), 1.5f);
    EXPECT_TRUE(Log::Contains("put back at the spawn point"));
    // On its roof: left there for three seconds, then back on its wheels at the spawn.
    p.Run(1.0f);
    GameObject* b = p.Body();
    Vec3 roof = spawn + Vec3{12, 1.5f, 0};
    b->transform().SetPosition(roof);
    b->transform().SetRotation(Quat::Euler(0, 0, 180));
    b->GetComponent<RigidBody>()->SetPosition(roof);
    b->GetComponent<RigidBody>()->SetRotation(Quat::Euler(0, 0, 180));
    if (GameObject* trailer = p.world.FindWithTag("Trailer")) {  // the whole rig on its roof
      Vec3 behind = roof + Vec3{0, 0, -7.2f};
      trailer->transform().SetPosition(behind);
      trailer->transform().SetRotation(Quat::Euler(0, 0, 180));
      trailer->GetComponent<RigidBody>()->SetPosition(behind);
      trailer->GetComponent<RigidBody>()->SetRotation(Quat::Euler(0, 0, 180));
    }
    p.Run(2.0f);
    EXPECT_LT(b->transform().up().y, 0.0f) << "not before its time";
    p.Run(1.5f);
    EXPECT_GT(b->transform().up().y, 0.9f);
    EXPECT_LT(Distance(b->transform().position(), spawn), 1.5f);
    EXPECT_EQ(p.world.FindComponent<VehicleRespawn>()->resets(), 2);
  }
}

// Traffic comes within 30 units of every car layout's place within a minute.
TEST(LevelGroundTest, TrafficPassesNearTheCarPlaces) {
  for (int layout = 0; layout < 3; ++layout) {
    SCOPED_TRACE(layout);
    Played p(kLevels[0], layout);
    Vec3 place = p.world.FindWithTag("ParkPlace")->transform().position();
    TrafficLaneManager* mgr = TrafficLaneManager::Instance;
    EXPECT_NE(mgr, nullptr);
    if (!mgr) continue;
    EXPECT_EQ(mgr->TrafficActionWhenHit, ActionWhenHit::SmartAIDynamicallyRejoin);
    float nearest = 1e9f;
    for (int f = 0; f < 60 * 60 && nearest > 30; ++f) {
      p.world.Step(kDt);
      for (VehicleTrafficData& car : mgr->CarObjects)
        if (car.VehicleObj && car.IsOnRoad)
          nearest = std::min(nearest, Distance(car.VehicleObj->transform().position(), place));
    }
    EXPECT_LE(nearest, 30.0f);
  }
}

// Car layout 0: the gate's arm pivots on its post, and open it lets the car drive through.
TEST(LevelGroundTest, GateOpensForTheCarAndLetsItThrough) {
  Played p(kLevels[0], 0);
  GameObject* arm = p.world.Find("Level/Layout0/Gate/Barrier/Arm");
  ASSERT_NE(arm, nullptr);
  const float closedY = arm->transform().position().y;
  p.Put({0, 0.6f, -14}, 0);
  p.Run(0.2f);
  p.Input()->Throttle();
  bool raised = false;
  for (int f = 0; f < 60 * 5 && p.Body()->transform().position().z < 0; ++f) {
    p.world.Step(kDt);
    raised = raised || arm->transform().position().y > closedY + 1.5f;
  }
  EXPECT_TRUE(raised) << "the arm swings up about its post";
  EXPECT_GT(p.Body()->transform().position().z, 0.0f) << "through the gate";
  const Transform& post = p.world.Find("Level/Layout0/Gate/Barrier")->transform();
  EXPECT_NEAR(post.position().x, -2.5f, 0.01f);
}

// The arrow rides over the vehicle, points at the place, and hides once the vehicle is near it.
TEST(LevelGroundTest, ArrowFollowsTheVehicleAndHidesNearThePlace) {
  for (const Level& l : {kLevels[0], kLevels[1], kLevels[2]}) {
    SCOPED_TRACE(l.scene);
    Played p(l);
    p.Input()->ToggleHelper();  // the arrow starts hidden; the player shows it
    GameObject* arrow = p.world.FindWithTag("Helper");
    ASSERT_NE(arrow, nullptr);
    auto* mesh = arrow->GetComponentInChildren<MeshRenderer>();
    Vec3 body = p.Body()->transform().position();
    Vec3 at = arrow->transform().position();
    EXPECT_NEAR(at.x, body.x, 0.3f);
    EXPECT_NEAR(at.z, body.z, 0.3f);
    EXPECT_GT(at.y, body.y + 2.0f);
    Vec3 place = p.world.FindWithTag("ParkPlace")->transform().position();
    Vec3 toPlace = place - at;
    toPlace.y = 0;
    EXPECT_GT(Dot(arrow->transform().forward(), toPlace.Normalized()), 0.95f);
    EXPECT_TRUE(mesh->isActiveAndEnabled());
    p.Put(place + Vec3{0, 1.0f, 0}, 0);
    p.Run(0.5f);
    EXPECT_FALSE(mesh->isActiveAndEnabled());
  }
}

// The harbour shows behind the "Sea" setting: on when it reads 3 (the first-run default), off
// otherwise; its water scrolls.
TEST(LevelGroundTest, HarbourFollowsTheSeaSetting) {
  struct Case {
    Level level;
    int sea;
    bool shown;
  };
  const std::vector<Case> cases = {{kLevels[0], 3, true}, {kLevels[0], 0, false}, {kLevels[2], 3, true},
                                   {kLevels[2], 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.level.scene) + " Sea " + std::to_string(c.sea));
    Log::Clear();
    World world;
    world.store().SetInt("Sea", c.sea);
    const bool loaded = world.LoadScene(c.level.scene).ok();
    EXPECT_TRUE(loaded);
    if (!loaded) continue;
    for (int f = 0; f < 60; ++f) world.Step(kDt);
    GameObject* water = world.Find(std::string(c.level.set) + "/Harbour/Water");
    EXPECT_EQ(water != nullptr, c.shown);  // searches see active objects only
    if (!water) continue;
    auto* mat = water->GetComponent<MeshRenderer>()->material().get();
    const float before = mat->GetTextureOffset("_MainTex").x;
    for (int f = 0; f < 60; ++f) world.Step(kDt);
    EXPECT_NE(mat->GetTextureOffset("_MainTex").x, before);
  }
}

// The night scenes: lamps lit (a point light under each lamp head, with its flare and shaft),
// the city's street lamps too, and the vehicle's headlights and tail light on.
TEST(LevelGroundTest, NightScenesLightTheLampsAndTheVehicle) {
  for (const Level& l : {kLevels[3], kLevels[4], kLevels[5]}) {
    SCOPED_TRACE(l.scene);
    Played p(l);
    for (const LogLine& line : Log::Lines()) EXPECT_NE(line.level, LogLevel::Error) << line.text;
    int lamps = 0, beams = 0, tails = 0;
    for (Light* light : p.world.FindComponents<Light>()) {
      if (!light->isActiveAndEnabled()) continue;
      const std::string& name = light->gameObject().name();
      if (name.rfind("Lamp ", 0) == 0 && light->type == LightType::Point) ++lamps;
      if (name == "Headlight" && light->type == LightType::Spot) ++beams;
      if (name == "TailLight") ++tails;
    }
    EXPECT_GE(lamps, 8);
    EXPECT_EQ(beams, 2);
    EXPECT_EQ(tails, 1);
    GameObject* night = p.world.Find("NightLights");
    ASSERT_NE(night, nullptr);
    EXPECT_GE(night->GetComponentsInChildren<SimpleFlare>().size(), 8u);
    EXPECT_GE(night->GetComponentsInChildren<ShaftVolume>().size(), 8u);
    if (std::string(l.scene) == "MainLevelNight") {
      // The city's street lamps glow too; the ones across the roads round the lot also light it
      // and shine down in a shaft, each near the lot.
      GameObject* street = p.world.Find("TrafficCity/StreetLights");
      ASSERT_NE(street, nullptr);
      const size_t flares = street->GetComponentsInChildren<SimpleFlare>().size();
      EXPECT_GE(flares, 60u);
      std::vector<Light*> lit = street->GetComponentsInChildren<Light>();
      EXPECT_GE(lit.size(), 8u);
      EXPECT_LT(lit.size(), flares);
      EXPECT_EQ(street->GetComponentsInChildren<ShaftVolume>().size(), lit.size());
      for (Light* light : lit) {
        const Vec3 at = light->transform().position();
        EXPECT_TRUE(at.x > -75 && at.x < 55 && at.z > -65 && at.z < 60) << at.x << "," << at.z;
      }
    }
    // The beams ride on the vehicle, pointing ahead.
    GameObject* body = p.Body();
    for (Light* light : body->GetComponentsInChildren<Light>())
      if (light->gameObject().name() == "Headlight") {
        EXPECT_GT(Dot(light->transform().forward(), body->transform().forward()), 0.9f);
      }
  }
}

// Every level's finish screen says "Loading..." when a button leaves the level: Exit pressed during
// a frame, and the text read later in the same frame, before the garage replaces the level.
TEST(LevelGroundTest, LeavingALevelShowsLoading) {
  for (const Level& l : {kLevels[0], kLevels[1], kLevels[2], kLevels[3]}) {
    SCOPED_TRACE(l.scene);
    Played p(l);
    auto* screens = p.world.FindComponent<Success>();
    ASSERT_NE(screens, nullptr);
    ASSERT_TRUE(screens->LoadingTXT) << "wired";
    // The finish screen's own text (the screen is hidden until the finish, so found by its parent).
    EXPECT_EQ(screens->LoadingTXT->gameObject().name(), "Loading");
    EXPECT_EQ(screens->LoadingTXT->transform().parent()->gameObject().name(), "Finish");
    std::string shown;
    bool pending = false;
    screens->Invoke("PressExit", 0.0f, [screens] { screens->Exit(); });
    screens->Invoke("ReadText", 0.0f, [&, screens] {
      shown = screens->LoadingTXT->text;
      pending = p.world.SceneLoadPending();
    });
    p.Run(2.0f / 60.0f);
    EXPECT_TRUE(pending) << "Exit asked for its garage";
    EXPECT_EQ(shown, "Loading...");
  }
}

}  // namespace
}  // namespace kerb

// EasySuspension's formulas, the trailer's wheels, skid-mark hysteresis and the engine sound.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "VehicleTestScene.h"
#include "engine/base/Json.h"
#include "engine/core/Template.h"
#include "engine/geometry/Mesh.h"
#include "engine/graphics/Material.h"
#include "engine/graphics/MeshRenderer.h"
#include "engine/physics/WheelCollider.h"
#include "game/vehicle/EasySuspension.h"
#include "game/vehicle/SkidMarks.h"
#include "game/vehicle/TowHitch.h"
#include "game/vehicle/Trailer.h"

namespace kerb::test {
namespace {

// Checks the parts that surround the car: suspension tuning, a trailer's wheels, the tow hitch,
// skid marks and the car's sounds. Many tests build a car on flat ground, step the world at 60
// frames a second and compare the wheels, bodies or sounds with values worked out here. The hitch
// tests share a rig that settles for a second before it is driven, and most skid-mark tests feed
// slip values straight to the tracker, with no physics involved. Components do their work during a
// frame, so inputs are set before a step and results read after it.
TEST(EasySuspensionTest, SpringDamperForcePointAndTravelFromTheFormulas) {
  struct Case {
    float frequency, ratio, target;
    bool setDistance;
  };
  const std::vector<Case> cases = {{10, 0.8f, 0.5f, true}, {6, 0.3f, 0.4f, true}, {10, 0.8f, 0.5f, false}};
  for (const Case& c : cases) {
    World world;
    MakeGround(world);
    TestCar t = MakeTestCar(world);
    // The tuner reads the target position and leaves it as it is, so it has to be in place before
    // the frame.
    for (auto* w : t.wheels) w->suspensionSpring.targetPosition = c.target;
    auto* es = t.root->AddComponent<EasySuspension>();
    es->naturalFrequency = c.frequency;
    es->dampingRatio = c.ratio;
    es->setSuspensionDistance = c.setDistance;
    world.Step(1.0f / 60.0f);
    for (WheelCollider* w : t.wheels) {
      float m = w->sprungMass();
      // A share of 0 would make the spring and damper checks below pass on zeros.
      EXPECT_GT(m, 100);
      // For a share of 375 kg at frequency 10 the spring is 37,500, and the damper at ratio 0.8 is
      // 2 * 0.8 * sqrt(37,500 * 375) = 6,000.
      float spring = m * c.frequency * c.frequency;
      EXPECT_NEAR(w->suspensionSpring.spring, spring, spring * 1e-4f);
      EXPECT_NEAR(w->suspensionSpring.damper, 2 * c.ratio * std::sqrt(spring * m), 1e-2f);
      EXPECT_FLOAT_EQ(w->suspensionSpring.targetPosition, c.target);
      // Taken in the car's own frame, the one the centre of mass is given in, so the two heights
      // can be subtracted.
      float localY = t.root->transform().InverseTransformPoint(w->transform().position()).y;
      // Height of the centre of mass above the wheel's origin, plus the radius, less 3 cm: counted
      // up from the tyre's bottom, the point lies just under the centre of mass.
      EXPECT_NEAR(w->forceAppPointDistance, t.body->centerOfMass().y - localY + w->radius - 0.03f, 1e-4f);
      // The travel at which the spring, compressed to the target, carries the wheel's load. The
      // mass cancels out: 9.81 / (0.5 * 100) = 0.196 m for the first case and 9.81 / (0.4 * 36) =
      // 0.681 m for the second. With the option off, the car's own 0.3 m stays.
      float travel = c.setDistance ? m * 9.81f / (c.target * spring) : 0.3f;
      EXPECT_NEAR(w->suspensionDistance, travel, 1e-3f);
    }
  }
}

TEST(EasySuspensionTest, TargetZeroOrSpringZeroLeavesTheTravel) {
  struct Case {
    float frequency, target;
  };
  // Either zero makes target * spring, the divisor of the travel formula, 0. The travel then has
  // to keep its earlier 0.3 m instead of becoming infinite.
  for (const Case& c : std::vector<Case>{{10, 0}, {0, 0.5f}}) {
    World world;
    MakeGround(world);
    TestCar t = MakeTestCar(world);
    for (auto* w : t.wheels) w->suspensionSpring.targetPosition = c.target;
    t.root->AddComponent<EasySuspension>()->naturalFrequency = c.frequency;
    world.Step(1.0f / 60.0f);
    for (WheelCollider* w : t.wheels) {
      EXPECT_FLOAT_EQ(w->suspensionDistance, 0.3f);
      EXPECT_TRUE(std::isfinite(w->suspensionDistance));
    }
  }
}

TEST(EasySuspensionTest, TunedCarSettlesOnItsWheels) {
  World world;
  MakeGround(world);
  TestCar t = MakeTestCar(world);
  t.root->AddComponent<EasySuspension>();
  // Three seconds, for the drop onto the springs to die out.
  StepFrames(world, 180);
  EXPECT_LT(t.body->velocity().Length(), 0.05f);
  for (WheelCollider* w : t.wheels) EXPECT_TRUE(w->isGrounded());
}

// The wheels are looked for again only when objects or components changed: a wheel that
// comes, goes, moves to another object or turns inactive after the first frame is tuned, or
// left alone, from the next frame on, as a search every frame would do.
TEST(EasySuspensionTest, WheelsThatComeGoOrMoveAreTunedFromTheNextFrame) {
  // The spring formula, mass times frequency squared, cannot give a negative number, so any other
  // value afterwards means that the tuner wrote to the wheel.
  constexpr float kUntouched = -1;
  struct Case {
    const char* what;
    // Returns the wheel to watch; `spare` is an object outside the car.
    std::function<WheelCollider*(World&, TestCar&, GameObject* spare)> change;
    bool tuned;
  };
  auto newWheel = [](World& w, GameObject* parent) {
    GameObject* o = w.CreateObject("Extra", parent);
    o->transform().SetLocalPosition({0, -0.1f, 0});
    auto* wc = o->AddComponent<WheelCollider>();
    wc->radius = 0.35f;
    wc->suspensionDistance = 0.3f;
    return wc;
  };
  const std::vector<Case> cases = {
      {"a wheel added under the car", [&](World& w, TestCar& t, GameObject*) { return newWheel(w, t.root); }, true},
      {"a wheel added elsewhere", [&](World& w, TestCar&, GameObject* spare) { return newWheel(w, spare); }, false},
      {"a free wheel moved under the car",
       [&](World& w, TestCar& t, GameObject* spare) {
         WheelCollider* wc = newWheel(w, spare);
         wc->transform().SetParent(&t.root->transform());
         return wc;
       },
       true},
      {"a car's wheel moved off the car",
       [](World&, TestCar& t, GameObject* spare) {
         t.wheels[0]->transform().SetParent(&spare->transform());
         return t.wheels[0];
       },
       false},
      {"a car's wheel turned inactive",
       [](World&, TestCar& t, GameObject*) {
         t.wheels[0]->gameObject().SetActive(false);
         return t.wheels[0];
       },
       false},
      {"a car's wheel left as it was", [](World&, TestCar& t, GameObject*) { return t.wheels[0]; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World world;
    MakeGround(world);
    GameObject* spare = world.CreateObject("Spare");
    // Far enough to the side that wheels hung on it stay clear of the car.
    spare->transform().SetPosition({20, 1, 0});
    TestCar t = MakeTestCar(world);
    t.root->AddComponent<EasySuspension>();
    // This frame lets the tuner make its first search. Without it, the change would be part of
    // that search and a missed update would go unseen.
    world.Step(1.0f / 60.0f);
    WheelCollider* watched = c.change(world, t, spare);
    watched->suspensionSpring.spring = kUntouched;
    // None of the cases touches wheel 3, so it shows whether the change upset the tuning of the
    // other wheels.
    t.wheels[3]->suspensionSpring.spring = kUntouched;
    world.Step(1.0f / 60.0f);
    // Compared with the marker and not with 0, because a wheel that carries no load is tuned to a
    // spring of 0.
    EXPECT_EQ(watched->suspensionSpring.spring != kUntouched, c.tuned);
    EXPECT_GT(t.wheels[3]->suspensionSpring.spring, 0);  // the others go on being tuned
  }
}

TEST(EasySuspensionTest, ADestroyedWheelIsLeftOutAndTheRestTuned) {
  World world;
  MakeGround(world);
  TestCar t = MakeTestCar(world);
  t.root->AddComponent<EasySuspension>();
  world.Step(1.0f / 60.0f);
  world.Destroy(&t.wheels[0]->gameObject());
  world.Step(1.0f / 60.0f);  // gone at the end of this frame
  // Marked only once the destroyed wheel is gone, so the values checked below can come only from
  // the frame that follows.
  for (int i = 1; i < 4; ++i) t.wheels[i]->suspensionSpring.spring = -1;
  world.Step(1.0f / 60.0f);
  // Tuned: the spring from the wheel's share of the mass (a share may be 0 on three wheels).
  for (int i = 1; i < 4; ++i) {
    const float m = t.wheels[i]->sprungMass();
    // The spring is the share times 10 squared. The fixed 1e-3 in the tolerance is for a share of
    // 0, where the relative part vanishes; a wheel left at -1 still fails.
    EXPECT_NEAR(t.wheels[i]->suspensionSpring.spring, m * 10 * 10, 1e-3f * m * 100 + 1e-3f) << i;
  }
}

TEST(TrailerTest, WheelModelsFollowAndGroundedWheelsRoll) {
  World world;
  MakeGround(world);
  TestCar t = MakeTestCar(world, {.at = {0, 0, 0}});
  auto* trailer = t.root->AddComponent<Trailer>();
  trailer->centerOfMass = {0, -0.4f, 0.2f};
  // Colliders and models are paired by index, so both lists have to be filled in the same order.
  for (int i = 0; i < 4; ++i) {
    trailer->Wheel_Colliders.push_back(t.wheels[i]);
    trailer->Wheel_Transforms.push_back(t.car->Wheel_Transforms[static_cast<size_t>(i)].get());
  }
  t.car->CentreOfMass = nullptr;  // the trailer sets the centre of mass here
  StepFrames(world, 30);
  EXPECT_EQ(t.body->centerOfMass(), (Vec3{0, -0.4f, 0.2f}));
  EXPECT_EQ(t.body->interpolation, RigidbodyInterpolation::Interpolate);
  for (int i = 0; i < 4; ++i) {
    // Wheels on the ground get a small constant torque that keeps them rolling.
    EXPECT_FLOAT_EQ(t.wheels[i]->motorTorque, 0.3f);
    Vec3 p;
    Quat q;
    t.wheels[i]->GetWorldPose(p, q);
    EXPECT_LT(Distance(p, trailer->Wheel_Transforms[static_cast<size_t>(i)]->transform().position()), 1e-3f);
  }
  // From 30 m up, three frames make a fall of only about a centimetre, so the wheels stay in the
  // air and their torque has to drop to 0.
  t.root->transform().SetPosition({0, 30, 0});
  t.body->SetPosition({0, 30, 0});
  StepFrames(world, 3);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(t.wheels[i]->motorTorque, 0);
}

// A two-wheeled trailer (1,000 kg and 3 m long by default) hitched 0.4 m behind the tail of
// the test car (1,500 kg by default).
struct Rig {
  World world;
  TestCar car;
  RigidBody* trailer = nullptr;
  TowHitch* hitch = nullptr;
  explicit Rig(float mass = 1000, float length = 3, float tractorMass = 1500) {
    world.LoadSceneJson("MainLevel", R"({"objects": []})");
    MakeGround(world);
    car = MakeTestCar(world, {.mass = tractorMass});
    car.car->m_SlipLimit = 0.3f;
    GameObject* t = world.CreateObject("Trailer");
    t->SetTag("Trailer");
    // Puts the front of the box at z = -2.9 for any length, so a longer trailer grows backwards,
    // away from the car.
    t->transform().SetPosition({0, 0.62f, -2.9f - length / 2});
    t->AddComponent<BoxCollider>()->size = {1.6f, 0.5f, length};
    trailer = t->AddComponent<RigidBody>();
    trailer->mass = mass;
    for (float x : {-0.7f, 0.7f}) {
      GameObject* wo = world.CreateObject(x < 0 ? "L" : "R", t);
      // The axle sits behind the middle of the box, 0.9 m for a 3 m trailer, so part of the weight
      // rests on the hitch.
      wo->transform().SetLocalPosition({x, -0.1f, -0.3f * length});
      auto* wc = wo->AddComponent<WheelCollider>();
      wc->radius = 0.35f;
      wc->suspensionSpring = {35000, 3000, 0.5f};
    }
    hitch = t->AddComponent<TowHitch>();
    hitch->tractor = car.body;
    // Both anchors meet at z = -2.4 when the car stands at the origin: for a 3 m trailer the
    // middle is at -4.4 and the anchor 2 m ahead of it. The hitch therefore starts without a
    // stretch along z.
    hitch->anchor = {0, 0, length / 2 + 0.5f};
    hitch->tractorAnchor = {0, 0, -2.4f};
    StepFrames(world, 60);
  }
  // Gives the controls anew before each frame. A negative footbrake asks for reverse and also sets
  // the last argument of Move.
  void Drive(float steer, float accel, float footbrake, int frames) {
    for (int i = 0; i < frames; ++i) {
      car.car->Move(steer, accel, footbrake, 0, footbrake < 0);
      world.Step(1.0f / 60.0f);
    }
  }
  // Yaw wraps at 360 degrees, so callers compare headings through DeltaAngle: from 350 to 5 is a
  // turn of 15, not -345.
  float Yaw(const RigidBody* b) const { return b->transform().eulerAngles().y; }
};

TEST(TowHitchTest, TrailerIsPulledPushedAndSwingsBehind) {
  Rig r;
  EXPECT_LT(r.hitch->Gap().Length(), 0.05f);
  float start = r.trailer->transform().position().z;
  r.Drive(0, 1, 0, 180);
  EXPECT_GT(r.trailer->transform().position().z - start, 10.0f);
  EXPECT_LT(r.hitch->Gap().Length(), 0.1f);
  // Speeds along the road have to agree too, since a small gap at one instant could also occur
  // while the trailer swings on the hitch.
  EXPECT_NEAR(Dot(r.trailer->velocity(), Vec3::Forward()), Dot(r.car.body->velocity(), Vec3::Forward()), 0.5f);

  // A right-hand bend at town speed: the trailer swings the same way as the car, behind it,
  // and lines up again on the straight.
  r.Drive(0, 0, 0, 1);
  // Slows the car to 8 m/s before the bend; the count of 300 frames ends the loop even if that
  // speed is never reached.
  for (int i = 0; i < 300 && r.car.body->velocity().Length() > 8; ++i) {
    r.car.car->Move(0, 0, 0, 1, false);
    r.world.Step(1.0f / 60.0f);
  }
  r.Drive(1, 0.2f, 0, 60);
  float carTurn = DeltaAngle(0, r.Yaw(r.car.body));
  float trailerTurn = DeltaAngle(0, r.Yaw(r.trailer));
  EXPECT_GT(carTurn, 10.0f);
  EXPECT_GT(trailerTurn, 1.0f);
  // Turned the same way but by less: the trailer trails the car through the bend and does not
  // jackknife.
  EXPECT_LT(trailerTurn, carTurn);
  r.Drive(0, 0.2f, 0, 240);
  EXPECT_NEAR(DeltaAngle(r.Yaw(r.car.body), r.Yaw(r.trailer)), 0, 5.0f);
  EXPECT_LT(r.hitch->Gap().Length(), 0.1f);
}

TEST(TowHitchTest, LightShortTrailersGetASofterHitch) {
  struct Case {
    float mass, length, tractorMass;
    bool softened;
  };
  // The tractor counts as well as the trailer: 5,000 kg over 8 m gets a softer hitch behind 1,500
  // kg but the full settings behind 7,000 kg.
  for (const Case& c : std::vector<Case>{{1000, 3, 1500, true}, {300, 2, 1500, true}, {5000, 8, 1500, true},
                                         {5000, 8, 7000, false}}) {
    SCOPED_TRACE(c.mass);
    Rig r(c.mass, c.length, c.tractorMass);
    // A spring or a damper below its set value is enough to count as softened.
    EXPECT_EQ(r.hitch->springInUse() < r.hitch->spring || r.hitch->damperInUse() < r.hitch->damper, c.softened);
    EXPECT_GT(r.hitch->springInUse(), 0);
    r.Drive(0, 1, 0, 120);
    EXPECT_LT(r.hitch->Gap().Length(), 0.15f);
    EXPECT_LT(r.trailer->angularVelocity().Length(), 0.5f);  // no shaking loose
  }
}

TEST(TowHitchTest, ReversingPushesTheTrailer) {
  Rig r;
  // The pull backwards comes from this torque, so the test sets it instead of relying on the car's
  // own value.
  r.car.car->ReverseTorque = 600;
  float start = r.trailer->transform().position().z;
  r.Drive(0, 0, -1, 180);
  EXPECT_LT(r.trailer->transform().position().z - start, -2.0f);
  EXPECT_LT(r.hitch->Gap().Length(), 0.1f);
}

TEST(TowHitchTest, WithoutATractorNothingIsTowed) {
  World world;
  MakeGround(world);
  GameObject* t = world.CreateObject("Trailer");
  t->AddComponent<BoxCollider>();
  t->AddComponent<RigidBody>();
  auto* hitch = t->AddComponent<TowHitch>();
  // Emptied before the first frame, so a match can only come from the hitch running without a
  // tractor.
  Log::Clear();
  StepFrames(world, 5);
  EXPECT_TRUE(Log::Contains("no tractor is set"));
  EXPECT_EQ(hitch->Gap(), Vec3{});
}

struct Skids {
  World world;
  SkidMarks* marks = nullptr;
  GameObject* road = nullptr;
  GameObject* grass = nullptr;
  Skids() {
    EXPECT_TRUE(world.templates().AddFromJson("Mark", R"({"name": "Mark"})").ok());
    EXPECT_TRUE(world.templates().AddFromJson("Smoke", R"({"name": "Smoke"})").ok());
    GameObject* wheel = world.CreateObject("Wheel");
    marks = wheel->AddComponent<SkidMarks>();
    // A prefab reference pairs a name with its template, so the templates have to be registered
    // first.
    marks->skidMarkPrefab = {"Mark", world.Template("Mark")};
    marks->roadFX = {"Smoke", world.Template("Smoke")};
    road = world.CreateObject("Road");
    road->SetTag("Road");
    grass = world.CreateObject("Grass");
  }
  // Templates are skipped because they carry the same name as their copies: the \"Smoke\" template
  // would otherwise count as an effect.
  int Count(const std::string& name) {
    int n = 0;
    for (GameObject* o : world.AllObjects())
      if (!o->isTemplate() && o->name() == name) ++n;
    return n;
  }
};

TEST(SkidMarksTest, HysteresisKeepsOneMarkPerSlide) {
  Skids s;
  struct Step {
    float slip;
    bool skidding;
    int marks;
  };
  // The steps share one tracker, so their order matters. From rest 0.07 is too little and 0.1
  // starts a slide; once sliding, 0.05 and 0.02 keep it going and 0.01 ends it. The sign is
  // ignored, as -0.08 starts one too. Marks add up, since old ones stay.
  const std::vector<Step> steps = {{0.0f, false, 0}, {0.07f, false, 0}, {0.1f, true, 1}, {0.05f, true, 1},
                                   {-0.2f, true, 1}, {0.02f, true, 1},  {0.01f, false, 1}, {-0.08f, true, 2},
                                   {0.0f, false, 2}, {0.3f, true, 3}};
  for (const Step& st : steps) {
    s.marks->Track(st.slip, s.road);
    EXPECT_EQ(s.marks->skiding, st.skidding) << st.slip;
    EXPECT_EQ(s.Count("skid"), st.marks) << st.slip;
  }
}

TEST(SkidMarksTest, RoadEffectOnlyOnRoadTaggedGround) {
  struct Case {
    bool road;
    int effects;
  };
  for (const Case& c : std::vector<Case>{{true, 1}, {false, 0}}) {
    // A fresh scene for each case, so the counts start from 0.
    Skids s;
    s.marks->Track(0.5f, c.road ? s.road : s.grass);
    EXPECT_EQ(s.Count("skid"), 1);
    EXPECT_EQ(s.Count("Smoke"), c.effects);
    // The tracker holds a reference to the road effect only when the ground carried the tag.
    EXPECT_EQ(bool(s.marks->road), c.road);
  }
}

TEST(SkidMarksTest, ASlideOffTheRoadLeavesTheLastRoadEffectWhereItWas) {
  Skids s;
  s.marks->Track(0.5f, s.road);
  GameObject* smoke = s.marks->road.get();
  ASSERT_NE(smoke, nullptr);
  s.marks->Track(0.5f, s.road);  // sliding on: the effect is left behind, unparented
  Vec3 left = smoke->transform().position();
  s.marks->Track(0.0f, s.road);
  // Moves the wheel between the slides, so an effect still tied to it would show up 7 m away.
  s.marks->transform().SetPosition({7, 0, 0});
  s.marks->Track(0.5f, s.grass);
  s.marks->Track(0.5f, s.grass);
  EXPECT_EQ(s.Count("skid"), 2);
  EXPECT_EQ(s.Count("Smoke"), 1);
  // The new slide on grass clears the reference, yet the old effect object is still in the world,
  // as the count of 1 shows.
  EXPECT_FALSE(s.marks->road);
  EXPECT_EQ(smoke->transform().position(), left);
}

// A slide over a slope that rises to the left: the strip lies on the slope along the contact
// points, the tyre's width, fading at both ends, and stays when the wheel has gone on.
TEST(SkidMarksTest, TheMarkLiesOnTheGroundAlongTheSlide) {
  Skids s;
  s.marks->markWidth = 0.25f;
  const Vec3 normal = Vec3{-0.2f, 1, 0}.Normalized();
  const Vec3 ahead{0, 0, 1};
  auto contact = [&](float z) {
    // On the plane through the origin with that normal, 3 m to the right of its rise.
    Vec3 p{3, 0, z};
    // Solves normal · p = 0 for y. With x at 3 this gives 0.2 * 3 = 0.6 for any z, so the contacts
    // form a level line along z.
    p.y = -(normal.x * p.x + normal.z * p.z) / normal.y;
    return SkidMarks::Contact{p, normal, ahead, s.road};
  };
  s.marks->transform().SetPosition({3, 0.45f, 0});  // the wheel's hub, well above the ground
  s.marks->Track(0.5f, contact(0));
  GameObject* mark = s.marks->skid.get();
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->transform().parent(), nullptr);
  // The strip starts at the first contact, raised along the slope's normal and not straight up.
  Vec3 start = contact(0).point + normal * SkidMarks::kLift;
  EXPECT_NEAR(Distance(mark->transform().position(), start), 0, 1e-4f);
  EXPECT_NEAR(Dot(mark->transform().up(), normal), 1, 1e-4f);
  EXPECT_NEAR(Dot(mark->transform().forward(), ahead), 1, 0.03f);
  // Points 0.15 m apart, the last at 0.15 * 20 + 0.01 = 3.01 m.
  for (int i = 1; i <= 20; ++i) s.marks->Track(0.5f, contact(0.15f * i + 0.01f));
  s.marks->Track(0.0f, contact(3.5f));  // the slide is over
  s.marks->Track(0.0f, contact(5.0f));
  const Mesh* strip = s.marks->stripMesh();
  ASSERT_NE(strip, nullptr);
  // The first contact and the 20 after it make 21 pairs. The two calls with no slip must add none.
  ASSERT_EQ(strip->vertexCount(), 42u);  // a pair per point of the slide
  EXPECT_EQ(strip->Validate().error(), "");
  const Transform& t = mark->transform();
  // Vertices come in pairs, left then right, so the loop goes up by two.
  for (size_t i = 0; i + 1 < strip->vertexCount(); i += 2) {
    Vec3 left = t.TransformPoint(strip->vertices[i]), right = t.TransformPoint(strip->vertices[i + 1]);
    Vec3 middle = (left + right) * 0.5f;
    // On the slope, lifted by the same small amount all along.
    float height = Dot(middle - contact(0).point, normal);
    EXPECT_NEAR(height, SkidMarks::kLift, 2e-3f) << i;
    EXPECT_NEAR(Distance(left, right), 0.25f, 1e-3f) << i;
    EXPECT_NEAR(middle.x, 3 + normal.x * SkidMarks::kLift, 1e-3f) << i;  // along the line of contacts
  }
  // Not 3.5 m, where the wheel already rolled without slip.
  EXPECT_NEAR(t.TransformPoint(strip->vertices.back()).z, 3.01f, 1e-3f);  // where the wheel last slid
  // Faint at both ends, solid in the middle (through the strip's picture), dark like a tyre.
  const std::vector<Vec2>& uv = strip->uvs;
  ASSERT_EQ(uv.size(), strip->vertexCount());
  // Vertex 20 opens pair 10 of 0 to 20, the exact middle of the strip. Opacity depends on the y of
  // the texture coordinate, which runs along the slide.
  float middle = s.marks->OpacityAt(uv[20].y);
  EXPECT_GT(middle, 0.7f);
  EXPECT_LT(s.marks->OpacityAt(uv.front().y), 0.3f * middle);
  EXPECT_LT(s.marks->OpacityAt(uv.back().y), 0.3f * middle);
  EXPECT_LT(s.marks->OpacityAt(uv[2].y), middle);  // 0.15 m in: still fading in
  auto* renderer = mark->GetComponentInChildren<MeshRenderer>(true);
  ASSERT_TRUE(renderer && !renderer->sharedMaterials().empty());
  const Material& look = *renderer->sharedMaterials()[0];
  EXPECT_EQ(look.shader(), "transparent");
  EXPECT_LT(look.color().r, 0.2f);
  EXPECT_FALSE(renderer->castShadows);
  // The triangles face up off the slope (clockwise seen from above).
  for (size_t k = 0; k + 2 < strip->indices.size(); k += 3) {
    // Vertices are in the mark's own space, whose y axis is the slope's normal, so facing up off
    // the slope means a positive y here.
    Vec3 a = strip->vertices[strip->indices[k]], b = strip->vertices[strip->indices[k + 1]],
         d = strip->vertices[strip->indices[k + 2]];
    EXPECT_GT(Cross(b - a, d - a).y, 0) << k;
  }
  // A new slide starts a new strip; the old mark stays where it was.
  s.marks->Track(0.5f, contact(7.0f));
  EXPECT_NE(s.marks->skid.get(), mark);
  EXPECT_NEAR(Distance(mark->transform().position(), start), 0, 1e-4f);
}

TEST(SkidMarksTest, TheStripIsTheTyresWidthUnlessSet) {
  Skids s;
  auto* wheel = s.marks->gameObject().AddComponent<WheelCollider>();
  wheel->radius = 0.5f;
  s.marks->CorrespondingCollider = wheel;
  // With no width set, it is derived from the wheel: 0.3 m for a radius of 0.5 m.
  EXPECT_FLOAT_EQ(s.marks->StripWidth(), 0.3f);
  s.marks->markWidth = 0.18f;
  EXPECT_FLOAT_EQ(s.marks->StripWidth(), 0.18f);
}

TEST(SkidMarksTest, ASlidingWheelOnTheRealGroundLeavesAMark) {
  World world;
  MakeGround(world, "Road");
  TestCar t = MakeTestCar(world);
  EXPECT_TRUE(world.templates().AddFromJson("Mark", R"({"name": "Mark"})").ok());
  auto* marks = t.wheels[2]->gameObject().AddComponent<SkidMarks>();
  marks->CorrespondingCollider = t.wheels[2];
  marks->skidMarkPrefab = {"Mark", world.Template("Mark")};
  StepFrames(world, 30);
  // Half a second at rest must not count as a slide, so what follows comes from the sideways push
  // alone.
  EXPECT_FALSE(marks->skiding);
  bool slid = false;
  for (int i = 0; i < 10; ++i) {
    // Set again every frame because the tyres' grip would soon stop the car. The vertical speed is
    // kept, so the suspension goes on working undisturbed.
    t.body->SetVelocity({8, t.body->velocity().y, 0});  // sideways
    world.Step(1.0f / 60.0f);
    // Remembers any slide, since the last frame need not be a sliding one.
    slid = slid || marks->skiding;
  }
  EXPECT_TRUE(slid);
  ASSERT_TRUE(marks->skid);
  // On the road under the tyre, not up at the wheel's hub.
  EXPECT_NEAR(marks->skid->transform().position().y, SkidMarks::kLift, 0.01f);
  EXPECT_GT(marks->transform().position().y, 0.2f);
  EXPECT_NEAR(marks->skid->transform().up().y, 1, 1e-3f);
}

// The load's last frame makes the shaders of the templates' materials: the shipped mark's
// template has to look as the strip it is drawn with, or the first slide stalls a frame.
TEST(SkidMarksTest, TheShippedMarkIsDrawnWithItsTemplatesLook) {
  World world;
  MakeGround(world, "Road");
  TestCar t = MakeTestCar(world);
  ObjectTemplate* tmpl = world.Template("SkidMark");
  ASSERT_NE(tmpl, nullptr);
  auto* marks = t.wheels[2]->gameObject().AddComponent<SkidMarks>();
  marks->CorrespondingCollider = t.wheels[2];
  marks->skidMarkPrefab = {"SkidMark", tmpl};
  StepFrames(world, 30);
  // Stops at the first mark, as only its look matters here.
  for (int i = 0; i < 10 && !marks->skid; ++i) {
    t.body->SetVelocity({8, t.body->velocity().y, 0});  // sideways
    world.Step(1.0f / 60.0f);
  }
  ASSERT_TRUE(marks->skid);
  MeshRenderer* drawn = marks->skid->GetComponentInChildren<MeshRenderer>(true);
  MeshRenderer* shipped = tmpl->root->GetComponentInChildren<MeshRenderer>(true);
  ASSERT_TRUE(drawn && shipped);
  ASSERT_FALSE(drawn->sharedMaterials().empty());
  ASSERT_FALSE(shipped->sharedMaterials().empty());
  const Material& strip = *drawn->sharedMaterials()[0];
  const Material& look = *shipped->sharedMaterials()[0];
  EXPECT_EQ(strip.shader(), look.shader());
  // Without this check two missing textures would compare as equal below.
  ASSERT_NE(look.mainTexture(), nullptr);
  EXPECT_EQ(strip.mainTexture(), look.mainTexture());
  EXPECT_EQ(strip.color().r, look.color().r);
  EXPECT_EQ(strip.color().a, look.color().a);
}

TEST(CarAudioTest, PitchFollowsTheRevsUpToTheCeiling) {
  World world;
  TestCar t = MakeTestCar(world);
  struct Case {
    float revs, multiplier, pitch;
  };
  // The pitch rises from 1 at no revs to 6 at full revs, 1 + 5 * 0.5 = 3.5 halfway. Revs above 1
  // stay at 6, but there is no floor: -1 gives 1 - 5 = -4. The multiplier scales the result.
  const std::vector<Case> cases = {{0, 1, 1}, {1, 1, 6}, {0.5f, 1, 3.5f}, {2, 1, 6}, {1, 0.5f, 3}, {-1, 1, -4}};
  for (const Case& c : cases) {
    t.audio->pitchMultiplier = c.multiplier;
    EXPECT_FLOAT_EQ(t.audio->PitchFor(c.revs) * c.multiplier, c.pitch) << c.revs;
  }
  t.audio->pitchMultiplier = 0.5f;
  world.Step(1.0f / 60.0f);
  world.Step(1.0f / 60.0f);
  ASSERT_TRUE(t.audio->audioSource);
  EXPECT_EQ(t.root->GetComponent<AudioSource>(), t.audio->audioSource.get());
  EXPECT_TRUE(t.audio->audioSource->loop);
  EXPECT_TRUE(t.audio->audioSource->isPlaying());
  EXPECT_FLOAT_EQ(t.audio->audioSource->pitch, 0.5f);  // revs 0 x multiplier 0.5
}

TEST(CarAudioTest, CrashPlaysAboveTheThresholdOnly) {
  struct Case {
    std::string scene;
    float speed;
    bool plays;
  };
  // The speed has to exceed 10, so exactly 10 stays silent. In the garage scene even 20 makes no
  // sound.
  const std::vector<Case> cases = {
      {"MainLevel", 10.0f, false}, {"MainLevel", 10.1f, true}, {"MainLevel", 3, false}, {"Garage Car", 20, false}};
  for (const Case& c : cases) {
    World world;
    world.LoadSceneJson(c.scene, R"({"objects": []})");
    TestCar t = MakeTestCar(world);
    world.Step(1.0f / 60.0f);
    Contact contact;
    contact.relativeVelocity = {0, 0, c.speed};
    // The contact is made up and handed over directly, so the speed is exact and no physics takes
    // part.
    t.audio->OnContactBegin(contact);
    EXPECT_EQ(t.crash->isPlaying(), c.plays) << c.scene << " " << c.speed;
  }
}

TEST(CarAudioTest, CrashDoesNotRestartWhilePlaying) {
  World world;
  TestCar t = MakeTestCar(world);
  world.Step(1.0f / 60.0f);
  Contact contact;
  contact.relativeVelocity = {0, 0, 20};
  t.audio->OnContactBegin(contact);
  // Lets the sound get under way, so that a restart would show as a time that falls back to 0.
  world.Step(1.0f / 60.0f);
  world.Step(1.0f / 60.0f);
  float played = t.crash->time();
  ASSERT_GT(played, 0);
  t.audio->OnContactBegin(contact);
  // No frame passes after the second hit, so an untouched sound keeps its time.
  EXPECT_GE(t.crash->time(), played);
}

TEST(CarAudioTest, HittingAWallFastPlaysTheCrash) {
  World world;
  MakeGround(world);
  GameObject* wall = world.CreateObject("Wall");
  wall->transform().SetPosition({0, 1, 12});
  wall->AddComponent<BoxCollider>()->size = {10, 2, 1};
  TestCar t = MakeTestCar(world);
  StepFrames(world, 10);
  bool played = false;
  for (int i = 0; i < 60 && !played; ++i) {
    // The speed is held for five frames only, then the car coasts. The wall's near face is at z =
    // 11.5, and a second at 20 m/s covers up to 20 m, so the hit falls within the loop.
    if (i < 5) t.body->SetVelocity({0, 0, 20});
    world.Step(1.0f / 60.0f);
    played = t.crash->isPlaying();
  }
  EXPECT_TRUE(played);
}

}  // namespace
}  // namespace kerb::test

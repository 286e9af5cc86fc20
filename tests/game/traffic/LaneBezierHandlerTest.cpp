// Lane curve queries from the caches and the authoring edits that regenerate them.
#include <gtest/gtest.h>

#include <cmath>

#include "TrafficTestScene.h"
#include "engine/physics/BoxCollider.h"
#include "game/traffic/Bezier.h"
#include "tests/support/ExpectNear.h"

namespace kerb::test {
namespace {

// Lane positions are compared to the millimetre.
constexpr float kTolerance = 1e-3f;

struct ShapeCase {
  const char* name;
  std::vector<Vec3> controls;
};

TEST(LaneBezierHandlerTest, PositionVelocityAndLengthByShape) {
  const Vec3 a{0, 0, 0}, b{0, 0, 30};
  const std::vector<ShapeCase> cases = {
      {"straight", {}},
      {"quadratic", {{10, 0, 15}}},
      {"cubic", {{10, 0, 10}, {-10, 0, 20}}},
      {"third point ignored", {{10, 0, 10}, {-10, 0, 20}, {100, 50, 100}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrafficTestScene s;
    int road = s.AddRoad();
    LaneBezierHandler* h = s.AddLane(road, a, b, c.controls);
    for (float t : {0.25f, 0.5f, 0.75f}) {
      Vec3 want, vel;
      if (c.controls.empty()) {
        want = a + (b - a) * t;
        vel = b - a;
      } else if (c.controls.size() == 1) {
        want = Bezier::GetPoint(a, c.controls[0], b, t);
        vel = Bezier::GetFirstDerivative(a, c.controls[0], b, t);
      } else {
        want = Bezier::GetPoint(a, c.controls[0], c.controls[1], b, t);
        vel = Bezier::GetFirstDerivative(a, c.controls[0], c.controls[1], b, t);
      }
      ExpectNear(h->GetPosition(t, true), want, kTolerance);
      ExpectNear(h->GetVelocity(t), vel, kTolerance);
      // The straight form ignores the control points.
      ExpectNear(h->GetPosition(t, false), a + (b - a) * t, kTolerance);
    }
    float expectedLength = c.controls.empty() ? 30.0f
                           : c.controls.size() == 1 ? Bezier::GetLength(a, c.controls[0], b, 10)
                                                    : Bezier::GetLength(a, c.controls[0], c.controls[1], b, 10);
    EXPECT_NEAR(h->GetLength(10, false), expectedLength, 1e-3f);
    // Directions look along the curve at the six stations.
    for (int k = 0; k <= 5; ++k) {
      Vec3 fwd = h->CachedDir[static_cast<size_t>(k)] * Vec3::Forward();
      ExpectNear(fwd, h->GetVelocity(k * 0.2f).Normalized(), kTolerance);
    }
  }
}

TEST(LaneBezierHandlerTest, EndsAreExactAndStraightFormExtrapolates) {
  TrafficTestScene s;
  LaneBezierHandler* h = s.AddLane(s.AddRoad(), {1, 2, 3}, {1, 2, 23}, {{8, 0, 8}});
  EXPECT_EQ(h->GetPosition(0.0f, true), (Vec3{1, 2, 3}));
  EXPECT_EQ(h->GetPosition(1.0f, false), (Vec3{1, 2, 23}));
  ExpectNear(h->GetPosition(1.5f, false), {1, 2, 33}, kTolerance);
  ExpectNear(h->GetPosition(1.5f, true), {1, 2, 23}, kTolerance);   // the curve clamps t
  ExpectNear(h->GetPosition(-0.5f, true), {1, 2, 3}, kTolerance);
}

TEST(LaneBezierHandlerTest, DirectionIndexRoundsHalvesToEven) {
  TrafficTestScene s;
  LaneBezierHandler* h = s.AddLane(s.AddRoad(), {0, 0, 0}, {0, 0, 10});
  for (int k = 0; k < 6; ++k) h->CachedDir[static_cast<size_t>(k)] = Quat::Euler(0, k * 10.0f, 0);
  const std::vector<std::pair<float, int>> cases = {{0.0f, 0}, {0.1f, 0}, {0.3f, 2}, {0.5f, 2}, {0.7f, 4},
                                                    {0.9f, 4}, {1.0f, 5}, {-2.0f, 0}, {3.0f, 5}, {0.45f, 2}};
  for (auto [t, k] : cases) EXPECT_EQ(h->GetDirection(t), h->CachedDir[static_cast<size_t>(k)]) << "t = " << t;
}

TEST(LaneBezierHandlerTest, HeadingFollowsItsDirectionEntryWhenTheEntryChanges) {
  TrafficTestScene s;
  LaneBezierHandler* h = s.AddLane(s.AddRoad(), {0, 0, 0}, {30, 0, 30}, {{30, 0, 0}});
  const float ts[] = {0.0f, 0.1f, 0.3f, 0.5f, 0.7f, 0.9f, 1.0f, -1.0f, 2.0f};
  auto expectSame = [&](const char* when) {
    SCOPED_TRACE(when);
    // Bit for bit what the direction's own angles give: the heading feeds the cars' turning.
    for (float t : ts) EXPECT_EQ(h->GetDirectionYaw(t), h->GetDirection(t).EulerAngles().y) << "t = " << t;
  };
  expectSame("as built");
  // The curve bends from +x to +z: the headings at the two ends are a quarter turn apart.
  EXPECT_NEAR(std::fabs(DeltaAngle(h->GetDirectionYaw(0.0f), h->GetDirectionYaw(1.0f))), 90.0f, 1.0f);
  // An entry written by hand, after its heading was asked for.
  h->CachedDir[2] = Quat::Euler(0, 123, 0);
  h->CachedDir[5] = Quat::Euler(10, -60, 0);
  expectSame("entries written");
  EXPECT_NEAR(h->GetDirectionYaw(0.5f), 123.0f, 1e-3f);
  // Points moved and the caches made again.
  h->SetPoint(3, {-30, 0, 30});
  expectSame("caches regenerated");
  // A negative zero is another entry than zero: its heading is worked out again.
  h->CachedDir[0] = Quat{0, 0, 0, 1};
  (void)h->GetDirectionYaw(0.0f);
  h->CachedDir[0] = Quat{0, -0.0f, 0, 1};
  expectSame("negative zero");
}

TEST(LaneBezierHandlerTest, SetPointMovesTheObjectAndRegeneratesCaches) {
  TrafficTestScene s;
  LaneBezierHandler* h = s.AddLane(s.AddRoad(), {0, 0, 0}, {0, 0, 10}, {{5, 0, 5}});
  h->SetPoint(3, {0, 0, 40});
  EXPECT_EQ(h->EndPoint->transform().position(), (Vec3{0, 0, 40}));
  EXPECT_EQ(h->GetPoint(3), (Vec3{0, 0, 40}));
  EXPECT_NEAR(h->GetLength(10, false), Bezier::GetLength({0, 0, 0}, {5, 0, 5}, {0, 0, 40}, 10), 1e-3f);
  h->SetPoint(1, {0, 0, 20});
  EXPECT_NEAR(h->GetLength(10, false), 40.0f, 1e-3f);
  // Index 5 moves nothing, but a cache edited by hand is brought back to the objects.
  h->CachedPoints[0] = {99, 99, 99};
  h->SetPoint(5, {7, 7, 7});
  EXPECT_EQ(h->GetPoint(0), (Vec3{0, 0, 0}));
  EXPECT_EQ(h->GetPoint(5), (Vec3{}));
}

TEST(LaneBezierHandlerTest, NonStartPointNeverRefreshesItsPoints) {
  TrafficTestScene s;
  LaneBezierHandler* h = s.AddLane(s.AddRoad(), {0, 0, 0}, {0, 0, 10});
  h->IsStartPoint = false;
  h->transform().SetPosition({50, 0, 0});
  h->UpdateCachedPoints();
  EXPECT_EQ(h->GetPoint(0), (Vec3{0, 0, 0}));
}

TEST(LaneBezierHandlerTest, AddAndRemoveBezierPoints) {
  TrafficTestScene s;
  LaneBezierHandler* h = s.AddLane(s.AddRoad(), {0, 0, 0}, {0, 0, 30});
  h->AddBezierPoint();
  ASSERT_EQ(h->ControlPointCount(), 1);
  GameObject* b0 = h->BezierPoints[0].get();
  EXPECT_EQ(b0->name(), "Bezier 0");
  EXPECT_EQ(b0->transform().parent(), &h->transform());
  ExpectNear(b0->transform().position(), {0, 0, 30 * 0.333f}, kTolerance);
  h->SetPoint(1, {10, 0, 10});
  EXPECT_EQ(b0->transform().position(), (Vec3{10, 0, 10}));
  h->AddBezierPoint();
  ASSERT_EQ(h->ControlPointCount(), 2);
  EXPECT_EQ(h->BezierPoints[1]->name(), "Bezier 1");
  // Placed on the quadratic lane as it stood before the edit, at t = 0.666.
  ExpectNear(h->BezierPoints[1]->transform().position(), Bezier::GetPoint({0, 0, 0}, {10, 0, 10}, {0, 0, 30}, 0.666f), kTolerance);
  ExpectNear(h->GetPoint(2), h->BezierPoints[1]->transform().position(), kTolerance);
  EXPECT_NEAR(h->GetLength(10, false),
              Bezier::GetLength({0, 0, 0}, {10, 0, 10}, h->GetPoint(2), {0, 0, 30}, 10), 1e-3f);

  GameObject* b1 = h->BezierPoints[1].get();
  h->RemoveBezierPoint(0);
  ASSERT_EQ(h->ControlPointCount(), 1);
  EXPECT_EQ(h->BezierPoints[0].get(), b1);
  ExpectNear(h->GetPoint(1), b1->transform().position(), kTolerance);
  s.world.Step(1 / 60.f);
  EXPECT_FALSE(h->BezierPoints.empty());
  EXPECT_EQ(s.world.Find("Bezier 0"), nullptr);

  Log::Clear();
  h->RemoveBezierPoint(4);
  EXPECT_EQ(h->ControlPointCount(), 1);
  EXPECT_TRUE(Log::Contains(LogLevel::Warning, "no bezier point 4"));
}

TEST(LaneBezierHandlerTest, SwapKeepsControlPointsAndRegenerates) {
  TrafficTestScene s;
  LaneBezierHandler* h = s.AddLane(s.AddRoad(), {0, 0, 0}, {0, 0, 20}, {{4, 0, 5}, {4, 0, 15}});
  h->SwapStartAndEndPositions();
  EXPECT_EQ(h->transform().position(), (Vec3{0, 0, 20}));
  ExpectNear(h->EndPoint->transform().position(), {0, 0, 0}, kTolerance);
  ExpectNear(h->BezierPoints[0]->transform().position(), {4, 0, 5}, kTolerance);
  ExpectNear(h->BezierPoints[1]->transform().position(), {4, 0, 15}, kTolerance);
  EXPECT_EQ(h->EndPoint->transform().parent(), &h->transform());
  ExpectNear(h->GetPoint(0), {0, 0, 20}, kTolerance);
  ExpectNear(h->GetPoint(3), {0, 0, 0}, kTolerance);
  // The lane now runs towards -z at its ends' stations.
  EXPECT_LT((h->GetDirection(0.5f) * Vec3::Forward()).z, 0.0f);
}

TEST(LaneBezierHandlerTest, SnapMovesPointsOntoTheRoadAndReportsMisses) {
  TrafficTestScene s;
  s.world.layers().Define("Road", 8);
  GameObject* ground = s.world.CreateObject("Ground");
  ground->SetLayer(8);
  ground->transform().SetPosition({0, 2, 0});
  ground->AddComponent<BoxCollider>()->size = {40, 1, 40};
  // The end lies beyond the road surface.
  LaneBezierHandler* h = s.AddLane(s.AddRoad(), {0, 4, 0}, {100, 4, 0}, {{5, 6, 0}});
  s.world.Step(1 / 60.f);
  Log::Clear();
  h->SnapPointsToRoadSurface();
  ExpectNear(h->transform().position(), {0, 2.5f, 0}, 1e-2f);
  ExpectNear(h->BezierPoints[0]->transform().position(), {5, 2.5f, 0}, 1e-2f);
  // The end missed the road; it moved only with its parent, the start object.
  ExpectNear(h->EndPoint->transform().position(), {100, 2.5f, 0}, 1e-2f);
  EXPECT_TRUE(Log::Contains("Lane 0 snapped to road surface!"));
  EXPECT_TRUE(Log::Contains("Bezier 0 snapped to road surface!"));
  EXPECT_TRUE(Log::Contains("Could not find any valid surfaces below End to snap to!"));
  ExpectNear(h->GetPoint(0), {0, 2.5f, 0}, 1e-2f);
}

}  // namespace
}  // namespace kerb::test

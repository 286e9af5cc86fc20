// The planner's geometry: shortest forward curves, obstacle outlines and distances, the
// footprint test, and searched drives around walls, with and without backing up or a trailer.
#include <gtest/gtest.h>

#include <cmath>

#include "game/autopilot/DubinsPath.h"
#include "game/autopilot/ObstacleField.h"
#include "game/autopilot/PathPlanner.h"

namespace kerb::autopilot {
namespace {

constexpr double kDeg = kPi / 180;

Outline Box(double cx, double cz, double sx, double sz) {
  return ConvexHull({{cx - sx / 2, cz - sz / 2}, {cx + sx / 2, cz - sz / 2}, {cx + sx / 2, cz + sz / 2},
                     {cx - sx / 2, cz + sz / 2}});
}

VehicleModel Car() {
  VehicleModel v;
  v.wheelbase = 2.8;
  v.body = {-1.0, 3.8, 1.0};
  v.maxCurvature = 1 / 7.0;
  return v;
}

TEST(DubinsPathTest, EndsOnTheGoalPoseAndIsNoShorterThanTheStraightLine) {
  struct Case {
    Pose2 from, to;
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 20, 0}},                  // straight ahead
      {{0, 0, 0}, {10, 10, 90 * kDeg}},         // a right-hand bend
      {{0, 0, 0}, {-10, 5, -90 * kDeg}},        // a left-hand bend
      {{0, 0, 0}, {0, -3, 180 * kDeg}},         // turn round behind
      {{5, -2, 30 * kDeg}, {-4, 12, -150 * kDeg}},
      {{0, 0, 0}, {1, 1, 0}},                   // a sideways hop needs loops
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "to " << c.to.x << ", " << c.to.z);
    DubinsPath d = ShortestDubins(c.from, c.to, 5.0);
    EXPECT_TRUE(d.valid);
    if (!d.valid) continue;
    Pose2 end = d.At(d.TotalLength());
    EXPECT_NEAR(end.x, c.to.x, 1e-6);
    EXPECT_NEAR(end.z, c.to.z, 1e-6);
    EXPECT_NEAR(WrapAngle(end.yaw - c.to.yaw), 0.0, 1e-6);
    EXPECT_GE(d.TotalLength() + 1e-9, (c.to.position() - c.from.position()).Length());
  }
  EXPECT_NEAR(ShortestDubins({0, 0, 0}, {0, 20, 0}, 5.0).TotalLength(), 20.0, 1e-9);
}

TEST(DubinsPathTest, PositiveCurvatureTurnsRight) {
  Pose2 p = Advance({0, 0, 0}, 0.1, 10 * kPi);  // half a circle of radius 10
  EXPECT_NEAR(p.x, 20.0, 1e-9);
  EXPECT_NEAR(p.z, 0.0, 1e-9);
  EXPECT_NEAR(std::fabs(p.yaw), kPi, 1e-9);
  Pose2 back = Advance({0, 0, 0}, 0.1, -1.0);  // backing up with the wheel turned right
  EXPECT_LT(back.z, 0);
  EXPECT_GT(back.x, 0);
}

TEST(ObstacleFieldTest, OutlineDistancesAreZeroInsideAndEuclideanOutside) {
  Outline square = Box(0, 0, 2, 2);
  ASSERT_EQ(square.size(), 4u);
  EXPECT_EQ(DistanceToOutline(square, {0.5, -0.5}), 0.0);
  EXPECT_NEAR(DistanceToOutline(square, {3, 0}), 2.0, 1e-12);
  EXPECT_NEAR(DistanceToOutline(square, {4, 5}), 5.0, 1e-12);  // from the corner (1, 1)
  // Points inside the hull are dropped.
  EXPECT_EQ(ConvexHull({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {2, 2}, {1, 3}}).size(), 4u);
}

TEST(ObstacleFieldTest, FootprintKeepsItsMargin) {
  ObstacleField f;
  f.Build({Box(0, 10, 4, 1)}, {-20, -20}, {20, 30}, 0.25);
  const Footprint car{-1, 3.8, 1};
  EXPECT_TRUE(f.Free({0, 0, 0}, car, 0.25));
  EXPECT_FALSE(f.Free({0, 6.5, 0}, car, 0.25));   // the nose in the wall
  EXPECT_FALSE(f.Free({3.1, 8, 0}, car, 0.25));   // beside it, 0.1 m off
  EXPECT_TRUE(f.Free({4.5, 8, 0}, car, 0.25));    // 1.5 m beside it
  EXPECT_FALSE(f.Free({25, 0, 0}, car, 0.25));    // off the grid counts as blocked
}

// Every point of the plan keeps the margin (less the test's own grid slack).
void ExpectClear(const ObstacleField& f, const VehicleModel& v, const PlanResult& r, double margin) {
  for (const PathPoint& p : r.points) ASSERT_TRUE(VehicleFree(f, v, p.pose, p.trailerYaw, margin)) << p.pose.x << "," << p.pose.z;
}

TEST(PathPlannerTest, DrivesRoundAWallToTheGoalPose) {
  ObstacleField f;
  f.Build({Box(0, 12, 14, 0.5)}, {-30, -10}, {30, 40}, 0.25);
  VehicleModel v = Car();
  Pose2 goal{0, 24, 0};
  PlanResult r = PlanPath(f, v, {0, 0, 0}, 0, goal);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_GT(r.points.size(), 100u);
  const PathPoint& last = r.points.back();
  EXPECT_NEAR(last.pose.x, goal.x, 1e-6);
  EXPECT_NEAR(last.pose.z, goal.z, 1e-6);
  EXPECT_NEAR(WrapAngle(last.pose.yaw - goal.yaw), 0, 1e-6);
  ExpectClear(f, v, r, 0.2);
  // It had to leave the straight line by more than half the wall's length plus the car's width.
  double widest = 0;
  for (const PathPoint& p : r.points) widest = std::max(widest, std::fabs(p.pose.x));
  EXPECT_GT(widest, 7.0 + 1.0);
  // Points come every 0.1 m.
  for (size_t i = 1; i < r.points.size(); ++i)
    EXPECT_LT((r.points[i].pose.position() - r.points[i - 1].pose.position()).Length(), 0.11);
}

TEST(PathPlannerTest, BacksOutOfABlindAlleyOnlyWhenReversingIsAllowed) {
  // A dead end 3 m wide: the car faces its closed end and must back out to turn to the goal.
  ObstacleField f;
  f.Build({Box(-2.6, 0, 1, 20), Box(2.6, 0, 1, 20), Box(0, 9.5, 6.2, 1)}, {-30, -30}, {30, 30}, 0.25);
  VehicleModel v = Car();
  const Pose2 start{0, 0, 0}, goal{0, -20, 180 * kDeg};
  PlanResult r = PlanPath(f, v, start, 0, goal);
  ASSERT_TRUE(r.ok) << r.error;
  bool backed = false;
  for (const PathPoint& p : r.points) backed = backed || p.direction < 0;
  EXPECT_TRUE(backed);
  ExpectClear(f, v, r, 0.2);

  v.reverse = false;
  PlannerSettings s;
  s.maxExpansions = 20000;
  PlanResult forwardOnly = PlanPath(f, v, start, 0, goal, s);
  EXPECT_FALSE(forwardOnly.ok);
  EXPECT_NE(forwardOnly.error.find("no way"), std::string::npos);
}

TEST(PathPlannerTest, RefusesABlockedGoalOrStart) {
  ObstacleField f;
  f.Build({Box(0, 20, 6, 6)}, {-30, -10}, {30, 40}, 0.25);
  VehicleModel v = Car();
  PlanResult r = PlanPath(f, v, {0, 0, 0}, 0, {0, 19, 0});
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("goal"), std::string::npos);
  r = PlanPath(f, v, {0, 18, 0}, 0, {0, 0, 0});
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("start"), std::string::npos);
}

TEST(PathPlannerTest, ATrailerFollowsAndItsSweepIsCheckedToo) {
  VehicleModel v;
  v.wheelbase = 3.6;
  v.body = {-1.3, 4.7, 1.6};
  v.maxCurvature = 1 / 9.0;
  v.trailer = true;
  v.reverse = false;
  v.hitch = 0.1;
  v.trailerLength = 10.0;
  v.trailerBody = {-2.7, 11.3, 1.6};
  // Driving straight, a trailer set at an angle swings in behind the tractor.
  double yaw = 30 * kDeg;
  Pose2 p{0, 0, 0};
  for (int i = 0; i < 800; ++i) {
    Pose2 q = Advance(p, 0, 0.1);
    yaw = v.NextTrailerYaw(p, q, yaw);
    p = q;
  }
  EXPECT_NEAR(yaw, 0.0, 0.01);
  // A right-angle bend with the trailer in tow.
  ObstacleField f;
  f.Build({}, {-60, -60}, {60, 60}, 0.25);
  PlanResult r = PlanPath(f, v, {0, 0, 0}, 0, {30, 30, 90 * kDeg});
  ASSERT_TRUE(r.ok) << r.error;
  for (const PathPoint& pt : r.points) {
    EXPECT_EQ(pt.direction, 1);
    EXPECT_LT(std::fabs(WrapAngle(pt.pose.yaw - pt.trailerYaw)), 1.0 + 1e-6);
  }
}

}  // namespace
}  // namespace kerb::autopilot

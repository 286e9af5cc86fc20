// Timed routines: scaled time, time scale 0, stopping rules, nesting and delayed calls.
#include <gtest/gtest.h>

#include <algorithm>

#include "TestComponents.h"

namespace kerb::test {
namespace {

// Drives coroutine routines through many small world steps and compares what they recorded with
// the times and orders expected. A component starts a routine, each step lets due waits go on, and
// marks or counters show how far the body got. Rig joins a world, an object and a Ticker; the
// fixture derives from it, and the stop rules build a new one for each case. The routine count of
// the world shows whether a stopped or finished routine is really gone.
class Ticker : public Component {
  KERB_COMPONENT(Ticker)
 public:
  std::vector<double> marks;  // scaled time at each tick
  int finished = 0;
  Routine Tick(double period, int count) {
    for (int i = 0; i < count; ++i) {
      co_await Wait(period);
      marks.push_back(world().time().time());
    }
    // Reached after the last tick, so a routine stopped part way leaves this count alone.
    ++finished;
  }
  Routine Inner() {
    co_await Wait(0.1);
    marks.push_back(-1);
  }
  Routine Outer() {
    // Outer stays suspended until Inner has returned, which puts -1 before -2 in marks.
    co_await Inner();
    marks.push_back(-2);
    // The condition captures this and is asked again as frames pass, so the component must live as
    // long as the wait.
    co_await Until([this] { return gate; });
    marks.push_back(-3);
  }
  bool gate = false;
};
KERB_REGISTER_COMPONENT(Ticker)

class SelfStop : public Component {
  KERB_COMPONENT(SelfStop)
 public:
  int after = 0;
  Routine Advance() {
    co_await NextFrame();
    // This stops the routine from outside while its body is still running; the body cannot be cut
    // off between two waits.
    gameObject().SetActive(false);
    ++after;  // the routine runs on to its next wait, then it is gone
    co_await NextFrame();
    ++after;
  }
};
KERB_REGISTER_COMPONENT(SelfStop)

struct Rig {
  World world;
  // Members are built in the order they are declared: the object needs the world, and the ticker
  // needs the object.
  GameObject* o = world.CreateObject("o");
  Ticker* t = o->AddComponent<Ticker>();
  void Advance(double seconds, float dt = 0.01f) {
    // Adding 0.5 before the cast rounds to the nearest whole step. 0.25 seconds at 0.01 gives 25
    // steps even if the division lands just below 25.
    int n = static_cast<int>(seconds / dt + 0.5);
    for (int i = 0; i < n; ++i) world.Step(dt);
  }
};

struct RoutineTest : ::testing::Test, Rig {};

TEST_F(RoutineTest, WaitsInScaledGameTime) {
  t->StartRoutine(t->Tick(0.5, 3));
  Advance(1.6);
  ASSERT_EQ(t->marks.size(), 3u);
  // A wait ends on a frame, not between two, so a tick may come up to one 0.01 step late; 0.011
  // allows that step and some rounding.
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(t->marks[i], 0.5 * (i + 1), 0.011);
  EXPECT_EQ(t->finished, 1);
}

TEST_F(RoutineTest, HalfTimeScaleDoublesTheWait) {
  world.time().SetTimeScale(0.5f);
  t->StartRoutine(t->Tick(0.5, 1));
  // At half scale 0.9 seconds of frames make 0.45 of game time, short of the 0.5 wait. The next
  // 0.2 brings it to 0.55.
  Advance(0.9);
  EXPECT_TRUE(t->marks.empty());
  Advance(0.2);
  EXPECT_EQ(t->marks.size(), 1u);
}

TEST_F(RoutineTest, TimeScaleZeroFreezesRoutinesAndPhysicsSteps) {
  std::vector<std::string> journal;
  Recorder::journal = &journal;
  o->AddComponent<Recorder>();
  t->StartRoutine(t->Tick(0.2, 1));
  world.time().SetTimeScale(0);
  Advance(5);
  EXPECT_TRUE(t->marks.empty());
  EXPECT_EQ(world.time().time(), 0.0);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "r.physics"), 0);
  EXPECT_GT(std::count(journal.begin(), journal.end(), "r.frame"), 0);
  // The journal is a local vector, while the Recorder on the object lives until the fixture is
  // torn down. The shared pointer must be cleared before the vector goes out of scope.
  Recorder::journal = nullptr;
  world.time().SetTimeScale(1);
  Advance(0.25);
  EXPECT_EQ(t->marks.size(), 1u);
}

TEST_F(RoutineTest, StopRules) {
  struct Case {
    const char* name;
    std::function<void(Rig&)> act;
    bool keepsRunning;
  };
  std::vector<Case> cases = {
      {"component disabled", [](Rig& f) { f.t->SetEnabled(false); }, true},
      {"object deactivated", [](Rig& f) { f.o->SetActive(false); }, false},
      {"parent deactivated",
       [](Rig& f) {
         GameObject* p = f.world.CreateObject("p");
         f.o->transform().SetParent(&p->transform());
         p->SetActive(false);
       },
       false},
      {"object destroyed", [](Rig& f) { f.world.Destroy(f.o); }, false},
      {"component destroyed", [](Rig& f) { f.world.Destroy(f.t); }, false},
      {"stopped by handle", [](Rig& f) { f.t->StopAllRoutines(); }, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig f;
    f.t->StartRoutine(f.t->Tick(0.1, 10));
    f.Advance(0.25);
    EXPECT_EQ(f.t->marks.size(), 2u);
    // Skips the rest of this case when the starting point is already wrong, and still lets the
    // other cases run.
    if (f.t->marks.size() != 2u) continue;
    // A Ref turns false once its component is destroyed, whereas the raw pointer in the rig would
    // dangle. The destroy cases are therefore judged by the routine count alone.
    Ref<Ticker> ticker = f.t;
    c.act(f);
    f.Advance(0.5);
    if (c.keepsRunning) {
      // 0.25 and 0.5 seconds make 0.75, which holds seven periods of 0.1; the stopped cases stay
      // at the two ticks from before.
      EXPECT_EQ(ticker->marks.size(), 7u);
    } else if (ticker) {
      EXPECT_EQ(ticker->marks.size(), 2u);
    }
    EXPECT_EQ(f.world.routines().Count(), c.keepsRunning ? 1u : 0u);
  }
}

TEST_F(RoutineTest, ReactivatedObjectDoesNotResumeOldRoutines) {
  t->StartRoutine(t->Tick(0.1, 10));
  Advance(0.15);
  o->SetActive(false);
  o->SetActive(true);
  // Without the stop on deactivation, this half second would add more ticks to the single one at
  // 0.1.
  Advance(0.5);
  EXPECT_EQ(t->marks.size(), 1u);
}

TEST_F(RoutineTest, AwaitedRoutineRunsToItsEndFirstAndUntilWaitsForTheCondition) {
  t->StartRoutine(t->Outer());
  Advance(0.2);
  EXPECT_EQ(t->marks, (std::vector<double>{-1, -2}));
  t->gate = true;
  world.Step(0.01f);
  EXPECT_EQ(t->marks, (std::vector<double>{-1, -2, -3}));
  EXPECT_EQ(world.routines().Count(), 0u);
}

TEST_F(RoutineTest, DelayedCallsRunOnceAndCanBeCancelled) {
  int a = 0, b = 0, rep = 0;
  t->Invoke("a", 0.3f, [&] { ++a; });
  t->Invoke("b", 0.3f, [&] { ++b; });
  t->InvokeRepeating("rep", 0.1f, 0.1f, [&] { ++rep; });
  EXPECT_TRUE(t->IsInvoking("a"));
  t->CancelInvoke("b");
  EXPECT_FALSE(t->IsInvoking("b"));
  Advance(0.55);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
  // Calls fall due at 0.1, 0.2 and so on to 0.5, five within 0.55 seconds. Four is accepted too,
  // because waiting for whole frames can push the last one past the end.
  EXPECT_GE(rep, 4);
  EXPECT_LE(rep, 5);
  // Without a name it cancels whatever is still pending on the component, here the repeating call.
  t->CancelInvoke();
  int before = rep;
  Advance(0.5);
  EXPECT_EQ(rep, before);
}

TEST_F(RoutineTest, RoutineThatDeactivatesItsOwnObjectStopsCleanly) {
  auto* s = o->AddComponent<SelfStop>();
  s->StartRoutine(s->Advance());
  Advance(0.1);
  EXPECT_EQ(s->after, 1);
  EXPECT_EQ(world.routines().Count(), 0u);
}

}  // namespace
}  // namespace kerb::test

// Tests of particle effects: play and stop reaching child effects, emission over time and in
// bursts, the end of a non-looping effect, and repeatable runs.
#include <gtest/gtest.h>

#include "engine/core/Core.h"
#include "engine/graphics/ParticleSystem.h"

namespace kerb {
namespace {

// Drives particle effects through a real World and checks them by their counts and state flags. A
// test creates objects, sets the fields of their ParticleSystem, calls Play or Stop, and advances
// time with World::Step, so the outcome depends on the number of steps times the step length. The
// parent, child and grandchild held here show whether a call on the root travels the whole
// hierarchy and not just one level. The pointers are used only while the World that made the
// objects is alive.
struct Effect {
  ParticleSystem* root;
  ParticleSystem* child;
  ParticleSystem* grandchild;
};

Effect MakeEffect(World& world) {
  GameObject* a = world.CreateObject("Explosion");
  GameObject* b = world.CreateObject("Smoke", a);
  GameObject* c = world.CreateObject("Sparks", b);
  Effect e{a->AddComponent<ParticleSystem>(), b->AddComponent<ParticleSystem>(), c->AddComponent<ParticleSystem>()};
  for (ParticleSystem* p : {e.root, e.child, e.grandchild}) p->playOnAwake = false;
  // Stop with its default arguments reaches the children too, so a test starts with all three
  // effects idle.
  e.root->Stop();
  return e;
}

TEST(ParticleSystemTest, PlayAndStopReachChildEffects) {
  struct Case {
    const char* what;
    bool withChildren;
    bool childPlays;
  };
  for (const Case& c : std::vector<Case>{{"with children", true, true}, {"alone", false, false}}) {
    SCOPED_TRACE(c.what);
    World world;
    Effect e = MakeEffect(world);
    ASSERT_FALSE(e.root->isPlaying());
    ASSERT_FALSE(e.grandchild->isPlaying());
    e.root->Play(c.withChildren);
    EXPECT_TRUE(e.root->isPlaying());
    EXPECT_EQ(e.child->isPlaying(), c.childPlays);
    EXPECT_EQ(e.grandchild->isPlaying(), c.childPlays);
    // Half a second, so that an effect that plays has emitted by the time its particles are
    // counted.
    for (int i = 0; i < 30; ++i) world.Step(1 / 60.f);
    EXPECT_GT(e.root->particleCount(), 0);
    EXPECT_EQ(e.grandchild->particleCount() > 0, c.childPlays);

    e.child->Play(false);  // now every effect plays
    e.root->Stop(c.withChildren);
    EXPECT_FALSE(e.root->isPlaying());
    // Stop(true) reaches the child and ends it; Stop(false) leaves it playing.
    EXPECT_EQ(e.child->isPlaying(), !c.withChildren);
    // Stopping ends emission; living particles fade out by themselves.
    EXPECT_GT(e.root->particleCount(), 0);
    EXPECT_TRUE(e.root->IsAlive());
  }
}

TEST(ParticleSystemTest, StopAndClearRemovesParticlesAtOnce) {
  World world;
  Effect e = MakeEffect(world);
  e.root->Play();
  for (int i = 0; i < 30; ++i) world.Step(1 / 60.f);
  e.root->Stop(true, ParticleStopBehavior::StopEmittingAndClear);
  // Counted with no Step after the Stop, so the clearing has to happen inside the call itself.
  EXPECT_EQ(e.root->particleCount(), 0);
  EXPECT_EQ(e.grandchild->particleCount(), 0);
  EXPECT_TRUE(e.root->isStopped());
}

TEST(ParticleSystemTest, EmitsAtItsRateAndBurstsAndRespectsTheCap) {
  struct Case {
    const char* what;
    float rate;
    std::vector<ParticleBurst> bursts;
    int maxParticles;
    int expected;
  };
  // Expected counts after one second: 20 per second gives 20; a burst of 5 run 3 times from 0.2 s
  // at 0.1 s intervals gives 15; 100 per second is held at the cap of 30.
  const std::vector<Case> cases = {
      {"rate only", 20, {}, 1000, 20},
      {"burst at start", 0, {{0, 15, 1, 0.1f}}, 1000, 15},
      {"repeated burst", 0, {{0.2f, 5, 3, 0.1f}}, 1000, 15},
      {"capped", 100, {}, 30, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World world;
    auto* p = world.CreateObject("Fx")->AddComponent<ParticleSystem>();
    p->playOnAwake = false;
    p->emissionRate = c.rate;
    p->bursts = c.bursts;
    p->maxParticles = c.maxParticles;
    // Lifetime and duration both outlast the simulated second, so no particle dies and no new
    // cycle repeats the bursts before the count.
    p->startLifetime = 10;
    p->duration = 5;
    p->Play();
    for (int i = 0; i < 50; ++i) world.Step(0.02f);  // one second
    EXPECT_EQ(p->particleCount(), c.expected);
  }
}

TEST(ParticleSystemTest, NonLoopingEffectEndsWhenItsLastParticleDies) {
  World world;
  auto* p = world.CreateObject("Puff")->AddComponent<ParticleSystem>();
  p->playOnAwake = false;
  p->loop = false;
  p->duration = 0.5f;
  p->startLifetime = 0.5f;
  p->emissionRate = 40;
  p->Play();
  for (int i = 0; i < 30; ++i) world.Step(1 / 60.f);  // 0.5 s: done emitting
  EXPECT_FALSE(p->isEmitting());
  EXPECT_TRUE(p->isPlaying());
  // Another 0.67 s outlasts the 0.5 s lifetime of even the last particle emitted.
  for (int i = 0; i < 40; ++i) world.Step(1 / 60.f);
  EXPECT_EQ(p->particleCount(), 0);
  EXPECT_FALSE(p->isPlaying());
}

TEST(ParticleSystemTest, PlayOnAwakeStartsWhenTheObjectIsShown) {
  World world;
  GameObject* o = world.CreateObject("Fire");
  // Hidden before the component is added, so that showing the object is what starts the effect.
  o->SetActive(false);
  auto* p = o->AddComponent<ParticleSystem>();
  EXPECT_FALSE(p->isPlaying());
  o->SetActive(true);
  EXPECT_TRUE(p->isPlaying());
}

TEST(ParticleSystemTest, SameSeedGivesTheSameParticles) {
  auto run = [] {
    World world(WorldOptions{{}, nullptr, 42});
    auto* p = world.CreateObject("Fx")->AddComponent<ParticleSystem>();
    p->simulationSpace = ParticleSpace::World;
    for (int i = 0; i < 20; ++i) world.Step(0.05f);
    // Positions are copied out because the World and its particles end with the lambda.
    std::vector<Vec3> out;
    for (auto& q : p->particles()) out.push_back(q.position);
    return out;
  };
  auto a = run(), b = run();
  // Two empty runs would compare equal and prove nothing.
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  // The spread is real: particles do not all share one path.
  EXPECT_NE(a.front(), a.back());
}

}  // namespace
}  // namespace kerb

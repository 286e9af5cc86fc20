// CPU particle simulation.
#include "engine/graphics/ParticleSystem.h"

#include "engine/base/Json.h"
#include <cmath>
#include <limits>
#include "engine/graphics/GraphicsWorld.h"

namespace kerb {

// Runs a particle effect on the CPU: emission over a timed cycle, then motion, fading and removal
// of particles. Play, Stop and Pause only set the flags playing_, emitting_ and paused_, and
// Simulate acts on them at each step. Simulate first spends the step on the start delay and
// emission, which goes through Emit to EmitOne, then ages every particle, new ones included.
// Particles keep moving after a Stop that does not clear them, because that second half does not
// ask playing_.
KERB_REGISTER_COMPONENT(ParticleSystem)

namespace {

Result<void> BurstTime(float& v, const Json& j, LoadContext&) {
  if (!j.is_number()) return Fail("must be a number");
  const double x = j.get<double>();
  // Written as a negated comparison so that NaN fails too; a number such as 1e39 is refused before
  // the cast to float, which could not hold it.
  if (!(std::fabs(x) <= std::numeric_limits<float>::max())) return Fail("is out of range");
  v = static_cast<float>(x);
  return Ok();
}

// A fraction is cut to whole particles (as burst counts always were read).
Result<void> BurstCount(int& v, const Json& j, LoadContext&) {
  if (!j.is_number()) return Fail("must be a number");
  const double x = j.get<double>();
  // The limits lie one outside int's range because the fraction is cut afterwards: 2147483647.5
  // passes and becomes 2147483647, while 2147483648 is refused.
  if (!(x > std::numeric_limits<int>::min() - 1.0 && x < std::numeric_limits<int>::max() + 1.0)) return Fail("is out of range");
  v = j.is_number_float() ? static_cast<int>(x) : j.get<int>();
  return Ok();
}

}  // namespace

KERB_DEFINE_RECORD(ParticleBurst)
void DescribeRecord(RecordBuilder<ParticleBurst>& r) {
  r.NotAnObject(R"(expected a burst {"time", "count", "cycles", "interval"}, got {kind})")
      .UnknownKey("unknown burst key '{key}'")
      .BadValue("burst '{key}' {error}")
      .Field("time", &ParticleBurst::time, BurstTime)
      .Field("count", &ParticleBurst::count, BurstCount)
      .Field("cycles", &ParticleBurst::cycles, BurstCount)
      .Field("interval", &ParticleBurst::interval, BurstTime);
}

void ParticleSystem::Reflect(ClassBuilder<ParticleSystem>& c) {
  c.Field("duration", &ParticleSystem::duration)
      .Field("loop", &ParticleSystem::loop)
      .Field("playOnAwake", &ParticleSystem::playOnAwake)
      .Field("startDelay", &ParticleSystem::startDelay)
      .Field("startLifetime", &ParticleSystem::startLifetime)
      .Field("startSpeed", &ParticleSystem::startSpeed)
      .Field("startSize", &ParticleSystem::startSize)
      .Field("startColor", &ParticleSystem::startColor)
      .Field("gravityModifier", &ParticleSystem::gravityModifier)
      .Field("maxParticles", &ParticleSystem::maxParticles)
      .Field("simulationSpace", &ParticleSystem::simulationSpace)
      .Field("emissionEnabled", &ParticleSystem::emissionEnabled)
      .Field("emissionRate", &ParticleSystem::emissionRate)
      .Field("bursts", &ParticleSystem::bursts)
      .Field("shape", &ParticleSystem::shape)
      .Field("shapeAngle", &ParticleSystem::shapeAngle)
      .Field("shapeRadius", &ParticleSystem::shapeRadius)
      .Field("endColor", &ParticleSystem::endColor)
      .Field("endSizeFactor", &ParticleSystem::endSizeFactor)
      .Field("material", &ParticleSystem::material)
      .Operation("Play", &ParticleSystem::PlayAll)
      .Operation("Stop", &ParticleSystem::StopAll);
}

void ParticleSystem::OnCreate() { world().Module<GraphicsWorld>().Register(this); }
void ParticleSystem::OnDestroyed() { world().Module<GraphicsWorld>().Unregister(this); }

void ParticleSystem::OnEnabled() {
  // Like a freshly shown effect: an effect that plays on awake starts again when its object does.
  if (playOnAwake && !playing_) Play(false);
}

std::vector<ParticleSystem*> ParticleSystem::Family(bool withChildren) {
  if (!withChildren) return {this};
  return gameObject().GetComponentsInChildren<ParticleSystem>(true);
}

void ParticleSystem::Play(bool withChildren) {
  for (ParticleSystem* p : Family(withChildren)) {
    // A running system is left alone, so calling Play repeatedly does not restart it.
    if (p->playing_ && !p->paused_) continue;
    // A paused system resumes with its time, emission remainder and delay as they were; only a
    // stopped one starts over.
    if (!p->paused_) {
      p->time_ = 0;
      p->emitDebt_ = 0;
      p->delayLeft_ = p->startDelay;
    }
    p->playing_ = true;
    p->emitting_ = true;
    p->paused_ = false;
  }
}

void ParticleSystem::Stop(bool withChildren, ParticleStopBehavior behavior) {
  for (ParticleSystem* p : Family(withChildren)) {
    p->playing_ = false;
    p->emitting_ = false;
    // Simulate returns early while paused, so clearing this lets the remaining particles live out
    // their time, and the next Play starts from the beginning.
    p->paused_ = false;
    if (behavior == ParticleStopBehavior::StopEmittingAndClear) p->particles_.clear();
  }
}

void ParticleSystem::Pause(bool withChildren) {
  for (ParticleSystem* p : Family(withChildren))
    if (p->playing_) p->paused_ = true;
}

void ParticleSystem::Clear(bool withChildren) {
  for (ParticleSystem* p : Family(withChildren)) p->particles_.clear();
}

void ParticleSystem::Emit(int count) {
  for (int i = 0; i < count; ++i) EmitOne();
}

void ParticleSystem::EmitOne() {
  // At the limit the particle is dropped, not postponed: Simulate has already taken it off the
  // emission remainder.
  if (static_cast<int>(particles_.size()) >= maxParticles) return;
  Random& rng = world().random();
  Vec3 dir, pos;
  switch (shape) {
    case ParticleShape::Cone: {
      // A direction inside the cone around +z, starting on a disc of the shape's radius.
      float cosMax = std::cos(Clamp(shapeAngle, 0, 90) * kDeg2Rad);
      // An even pick of the z part spreads directions evenly over the cone's cap. At 60 degrees
      // cosMax is 0.5, so a random 0.5 gives cz 0.75 and sz about 0.66; angle 0 gives straight +z.
      float cz = 1 - rng.Value() * (1 - cosMax);
      float sz = std::sqrt(std::max(0.0f, 1 - cz * cz));
      float phi = rng.Range(0.0f, 2 * kPi);
      dir = {sz * std::cos(phi), sz * std::sin(phi), cz};
      Vec2 disc = rng.InsideUnitCircle() * shapeRadius;
      pos = {disc.x, disc.y, 0};
      break;
    }
    case ParticleShape::Sphere: {
      Vec3 p = rng.InsideUnitSphere();
      // A point almost at the centre has no usable direction, so it goes up.
      dir = p.SqrLength() > 1e-8f ? p.Normalized() : Vec3::Up();
      pos = p * shapeRadius;
      break;
    }
    case ParticleShape::Point:
      dir = Vec3::Forward();
      break;
  }
  Particle p;
  p.color = startColor;
  p.size = startSize;
  // A zero or negative startLifetime becomes 0.001, so Simulate divides age by a positive number.
  p.lifetime = std::max(startLifetime, 1e-3f);
  // World particles are converted once, at birth, so moving the object later does not carry them
  // along.
  if (simulationSpace == ParticleSpace::World) {
    p.position = transform().TransformPoint(pos);
    p.velocity = transform().TransformDirection(dir) * startSpeed;
  } else {
    p.position = pos;
    p.velocity = dir * startSpeed;
  }
  particles_.push_back(p);
}

void ParticleSystem::Simulate(float dt) {
  if (paused_ || dt <= 0) return;
  if (playing_ && emitting_) {
    float step = dt;
    // The delay uses up part of the step and the rest emits: 0.3 left in a step of 0.5 leaves 0.2
    // for emission.
    if (delayLeft_ > 0) {
      float used = std::min(delayLeft_, step);
      delayLeft_ -= used;
      step -= used;
    }
    // Splits the step at cycle ends. With duration 1, time_ 0.9 and a looping step of 0.25, the
    // first pass covers 0.9 to 1 and the second 0 to 0.15, so bursts at the start of the new cycle
    // fire in the same call.
    while (step > 0 && emitting_) {
      float cycleLeft = duration - time_;
      float part = std::min(step, std::max(cycleLeft, 0.0f));
      float from = time_, to = time_ + part;
      if (emissionEnabled) {
        // Fractions carry over between steps: a rate of 10 over 0.25 owes 2.5, so two particles
        // come out and 0.5 waits.
        emitDebt_ += emissionRate * part;
        // A hair of slack so 0.4 + 0.4 + ... does not come out one particle short.
        int n = static_cast<int>(emitDebt_ + 1e-4f);
        emitDebt_ -= n;
        Emit(n);
        for (const ParticleBurst& b : bursts)
          for (int c = 0; c < std::max(b.cycles, 1); ++c) {
            float bt = b.time + c * b.interval;
            // Half-open so a burst at 0 fires on the first frame and never twice.
            if (bt >= from && bt < to) Emit(b.count);
          }
      }
      time_ = to;
      step -= part;
      if (time_ >= duration - 1e-6f) {
        // A looping system with a duration of almost nothing ends like a one-shot, since
        // restarting it would barely use up the step.
        if (loop && duration > 1e-4f) {
          time_ = 0;
        } else {
          emitting_ = false;
          time_ = duration;
        }
      }
      if (part <= 0 && !loop) break;
    }
  }
  const Vec3 gravity = Vec3{0, -9.81f, 0} * gravityModifier;
  size_t kept = 0;
  for (size_t i = 0; i < particles_.size(); ++i) {
    Particle& p = particles_[i];
    p.age += dt;
    if (p.age >= p.lifetime) continue;
    // Velocity changes before position: from rest with modifier 1 and dt 0.1, it becomes -0.981
    // and the particle drops 0.0981 in this step.
    p.velocity += gravity * dt;
    p.position += p.velocity * dt;
    float t = p.age / p.lifetime;
    // endColor multiplies startColor rather than replacing it, so a white endColor leaves the
    // colour unchanged. Both are read from the system on each step, so changing them also
    // recolours living particles.
    Color end{startColor.r * endColor.r, startColor.g * endColor.g, startColor.b * endColor.b, startColor.a * endColor.a};
    p.color = LerpColor(startColor, end, t);
    p.size = startSize * LerpUnclamped(1, endSizeFactor, t);
    // Survivors slide down over the dead in their old order; kept never passes i, so no unread
    // particle is overwritten.
    particles_[kept++] = p;
  }
  particles_.resize(kept);
  // A one-shot effect counts as playing until its last particle is gone, not just until emission
  // ends.
  if (playing_ && !emitting_ && particles_.empty()) playing_ = false;
}

}  // namespace kerb

// Particle effects simulated cheaply on the CPU: continuous emission and bursts from a cone or
// sphere, each particle with a colour, size, speed and lifetime. Play and Stop reach the
// effects on child objects too unless told otherwise. Random values come from the world's
// seeded generator, so runs repeat exactly.
#pragma once

#include <vector>

#include "engine/core/Core.h"
#include "engine/core/Record.h"
#include "engine/graphics/Material.h"

namespace kerb {

enum class ParticleSpace { Local, World };
KERB_ENUM_NAMES(ParticleSpace, {"Local", 0}, {"World", 1})
enum class ParticleShape { Cone, Sphere, Point };
KERB_ENUM_NAMES(ParticleShape, {"Cone", 0}, {"Sphere", 1}, {"Point", 2})
enum class ParticleStopBehavior { StopEmitting, StopEmittingAndClear };

// `count` particles at `time` seconds into each cycle, repeated `cycles` times `interval` apart.
struct ParticleBurst {
  float time = 0;
  int count = 10;
  int cycles = 1;
  float interval = 0.01f;
};

KERB_RECORD(ParticleBurst, "burst")

struct Particle {
  Vec3 position;  // in world space or the object's space (see simulationSpace)
  Vec3 velocity;
  Color color;
  float size = 1;
  float age = 0;
  float lifetime = 1;
};

class ParticleSystem : public Component {
  KERB_COMPONENT(ParticleSystem)
 public:
  float duration = 5;           // seconds of one emission cycle
  bool loop = true;
  bool playOnAwake = true;
  float startDelay = 0;
  float startLifetime = 5;
  float startSpeed = 5;
  float startSize = 1;
  Color startColor = Color::White();
  float gravityModifier = 0;
  int maxParticles = 1000;
  ParticleSpace simulationSpace = ParticleSpace::Local;
  bool emissionEnabled = true;
  float emissionRate = 10;      // particles per second
  std::vector<ParticleBurst> bursts;
  ParticleShape shape = ParticleShape::Cone;
  float shapeAngle = 25;        // cone half-angle, degrees
  float shapeRadius = 1;
  Color endColor = Color::White();  // multiplies startColor at the end of life (fade with alpha 0)
  float endSizeFactor = 1;
  std::shared_ptr<Material> material;

  static void Reflect(ClassBuilder<ParticleSystem>& c);

  void Play(bool withChildren = true);
  void Stop(bool withChildren = true, ParticleStopBehavior behavior = ParticleStopBehavior::StopEmitting);
  void Pause(bool withChildren = true);
  void Clear(bool withChildren = true);
  // For wired calls: play or stop this effect and its children.
  void PlayAll() { Play(true); }
  void StopAll() { Stop(true); }
  // Emits `count` particles at once, playing or not.
  void Emit(int count);

  // From Play until stopped; a non-looping effect also stops once its last particle has died.
  bool isPlaying() const { return playing_; }
  bool isEmitting() const { return playing_ && emitting_; }
  bool isPaused() const { return paused_; }
  bool isStopped() const { return !playing_ && !paused_ && particles_.empty(); }
  // Playing, or particles still alive.
  bool IsAlive() const { return playing_ || !particles_.empty(); }
  int particleCount() const { return static_cast<int>(particles_.size()); }
  // Seconds into the current cycle.
  float time() const { return time_; }
  const std::vector<Particle>& particles() const { return particles_; }

  // One step of the simulation (the graphics module calls it each frame).
  void Simulate(float dt);

  void OnCreate() override;
  void OnEnabled() override;
  void OnDestroyed() override;

 private:
  std::vector<ParticleSystem*> Family(bool withChildren);
  void EmitOne();
  bool playing_ = false, emitting_ = false, paused_ = false;
  float time_ = 0;         // into the cycle
  float delayLeft_ = 0;
  float emitDebt_ = 0;     // fractional particles owed by the rate
  std::vector<Particle> particles_;
};

}  // namespace kerb

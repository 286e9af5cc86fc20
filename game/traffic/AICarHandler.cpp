// The traffic car: set-up and reset, hits and damage with their visible stages, hazard lights,
// and the per-step free driving of a knocked-off car back to its lane.
#include "game/traffic/AICarHandler.h"

#include <cmath>

#include "engine/navigation/SceneNavigation.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/traffic/AICarRouteBuilder.h"
#include "game/traffic/AICarSteering.h"
#include "game/traffic/AICarVision.h"
#include "game/traffic/AICarWheelDrive.h"
#include "game/traffic/TrafficLaneManager.h"
#include "game/traffic/TrafficTypes.h"

namespace kerb {

// Gives a lane-bound car a physical life after a hit. Contacts and weapon attacks can lower
// VehicleHealth and take the car off its lane. TrafficAIUpdate then ages the hit timer, blinks the
// hazards, burns the car down and, in the smart rejoin mode, steers it home, while
// TrafficAIFixedUpdate feeds the wheels. IsOnRoad in the shared vehicle data separates lane
// driving from free driving, and PutBackOnLane sets it again. Setup must come first, as it
// supplies the body and the vehicle data. HandlerAtRest reports that ticks are not needed, and
// Wake withdraws that.
KERB_REGISTER_COMPONENT(AICarHandler)

TrafficLaneManager* AICarHandler::Manager() { return TrafficLaneManager::Instance; }

PhysicsWorld& AICarHandler::physics() const { return world().Module<PhysicsWorld>(); }

const NavMesh* AICarHandler::navMesh() const { return SceneNavigation::Find(world()); }

// ===================================================================== set-up and reset

void AICarHandler::Setup(RigidBody* NewRigidbody, VehicleTrafficData* NewVehicleData,
                         GameObject* NewHazardsOffTransform, GameObject* NewHazardsOnTransform) {
  SelfRigidbody = NewRigidbody;
  SelfVehicleData = NewVehicleData;
  HazardsActiveTransform = NewHazardsOnTransform;
  HazardsDisabledTrasform = NewHazardsOffTransform;
  // Must be read before ShowHazards below moves the model, since this becomes the visible place of
  // both light models.
  if (NewHazardsOffTransform) HazardsActivePos = NewHazardsOffTransform->transform().localPosition();
  TimeSinceLastImpact = 0.0f;
  Wake();
  Config.FrontWheelsInitalRotations.clear();
  for (auto& w : Config.FrontWheels)
    if (w) Config.FrontWheelsInitalRotations.push_back(w->transform().localEulerAngles());
  Config.RearWheelsInitialRotations.clear();
  for (auto& w : Config.RearWheels)
    if (w) Config.RearWheelsInitialRotations.push_back(w->transform().localEulerAngles());
  // Config.CenterOfMass is an offset added to the body's present centre, not a replacement for it.
  if (RigidBody* rb = SelfRigidbody.get()) rb->SetCenterOfMass(rb->centerOfMass() + Config.CenterOfMass);
  // Kept as the undamaged paint: ResetVehicle restores it, and OnVehicleDestroyed looks for it on
  // the car's other parts.
  if (MeshRenderer* r = VehicleBodyRenderer.get()) VehicleBodyMaterials = r->sharedMaterials();
  // The lights start in the off arrangement so an unlit car never shows its hazard model.
  ShowHazards(false);
  UpdateVehicleStatus();
}

void AICarHandler::ResetVehicle() {
  Wake();
  // Has to run before IsDestroyed is cleared below, because the body's paint is restored only for
  // a destroyed car.
  if (IsDestroyed && VehicleBodyRenderer && !VehicleBodyMaterials.empty())
    VehicleBodyRenderer->SetSharedMaterials(VehicleBodyMaterials);
  // Each entry pairs a part with the materials it had before burning; a part that is gone is
  // skipped.
  for (auto& [part, materials] : burntParts_)
    if (part) part->SetSharedMaterials(materials);
  burntParts_.clear();
  VehicleHealth = 1.0f;
  IsDestroyed = false;
  SetHazardsActive(false);
  // A repaired car is silent: the burning loop would otherwise go on with no fire to show.
  if (AudioSource* burning = BurningAudioSource.get()) burning->Stop();
  if (SmokeParticles) world().Destroy(&SmokeParticles->gameObject());
  // Cleared so that UpdateVehicleStatus makes a fresh effect at the next damage instead of tuning
  // the one being destroyed.
  SmokeParticles = nullptr;
  SmokeEmission = nullptr;
  SmokeMain = nullptr;
  if (FireParticles) world().Destroy(&FireParticles->gameObject());
  FireParticles = nullptr;
  FireEmission = nullptr;
  if (Explosion) world().Destroy(Explosion.get());
  Explosion = nullptr;
}

void AICarHandler::SetWheelCollidersActive(bool WantActive) {
  // Trusts the cached flag, so wheels switched by other code would go unnoticed here.
  if (WantActive == CacheIsWheelColliderActive) return;
  CacheIsWheelColliderActive = WantActive;
  for (auto& w : Config.FrontWheels)
    if (w) w->SetEnabled(WantActive);
  for (auto& w : Config.RearWheels)
    if (w) w->SetEnabled(WantActive);
}

// ===================================================================== the per-step tick

void AICarHandler::TrafficAIUpdate() {
  // TrafficAIFixedUpdate goes on passing Inputs to the wheels of a wreck, so they are set to no
  // throttle and full brakes rather than left at their last values.
  if (IsDestroyed) {
    Inputs.InputAcceleration = 0;
    Inputs.InputBrake = 1;
    Inputs.InputHorizontal = 0;
    Inputs.InputVertical = 0;
    Inputs.InputNitro = 0;
    Inputs.IsHandbrakeActive = true;
    Inputs.WantedRPM = 0;
    Inputs.Speed = 0;
    Inputs.SpeedPercent = 0;
    return;
  }
  float dt = world().time().deltaTime();
  TimeSinceLastImpact += dt;
  UpdateHazards();
  // A burning car keeps losing health until it explodes.
  if (VehicleHealth <= 0.0f) {
    // At 1/20 per second a car at health 0 reaches the explosion mark of -0.5 after 10 seconds.
    VehicleHealth -= dt / 20.0f;
    UpdateVehicleStatus();
  }
  TrafficLaneManager* m = Manager();
  if (m && m->TrafficActionWhenHit == ActionWhenHit::SmartAIDynamicallyRejoin && SelfVehicleData &&
      !SelfVehicleData->IsOnRoad) {
    // Inputs come before the drive that uses them. The ray cast last serves the steering of a
    // later tick.
    UpdateAIInputs();
    UpdateVehicle();
    UpdateRaycasts();
  }
  // Worked out last because the steps above may start a burn or put the car back on its lane. It
  // overrides the Wake calls made during this tick with the state actually reached.
  if (SelfVehicleData) SelfVehicleData->HandlerAtRest = AtRest();
}

// Both hazard flags count: after SetHazardsActive(false) the blink flag can still be set and needs
// one more tick of UpdateHazards to clear.
bool AICarHandler::AtRest() const {
  // Past 0.1 s the time since the last hit only ever grows and is only compared with 0.1 s,
  // so it need not be counted on; a burning car, blinking lights or a free drive need ticks.
  return !IsDestroyed && VehicleHealth > 0.0f && !IsHazardsActive && !HazardsCurrentlyActive &&
         TimeSinceLastImpact >= 0.1f && SelfVehicleData && SelfVehicleData->IsOnRoad;
}

void AICarHandler::Wake() {
  if (SelfVehicleData) SelfVehicleData->HandlerAtRest = false;
}

void AICarHandler::TrafficAIFixedUpdate() {
  TrafficLaneManager* m = Manager();
  if (!m || m->TrafficActionWhenHit != ActionWhenHit::SmartAIDynamicallyRejoin) return;
  if (RigidBody* rb = SelfRigidbody.get()) {
    // Sampled in every physics step of this mode, so RestoreAIVelocity can put back the motion of
    // the latest step.
    LastVelocity = rb->velocity();
    LastAngularVelocity = rb->angularVelocity();
  }
  UpdateFrontWheels();
  UpdateRearWheels();
}

// ===================================================================== damage

ParticleSystem* AICarHandler::CreateEffect(const TemplateRef& tmpl, Vec3 localPos, Vec3 localEuler,
                                           GameObject** objectOut) {
  // Relies on the caller having tested the template, as UpdateVehicleStatus does. The effect
  // becomes a child of the car, so its position and angles are relative to the car.
  GameObject* o = world().Instantiate(*tmpl.tmpl->root, &gameObject());
  if (!o) return nullptr;
  o->transform().SetLocalPosition(localPos);
  o->transform().SetLocalEulerAngles(localEuler);
  o->transform().SetLocalScale(Vec3::One());
  if (objectOut) *objectOut = o;
  ParticleSystem* ps = o->GetComponentInChildren<ParticleSystem>(true);
  // An effect template without a particle system shows nothing that can be tuned; it is
  // removed so that it is not made again on every status update.
  if (!ps) {
    Log::Warning("AICarHandler: effect template '{}' has no ParticleSystem", tmpl.name);
    world().Destroy(o);
  }
  return ps;
}

// Applies each stage whose mark has been passed: smoke from 0.75, fire from 0, explosion from
// -0.5. The tests are independent, so with all templates set one blow from 1.0 to -0.6 starts
// smoke and fire and destroys the car in the same call. Effects are made once and then only
// retuned.
void AICarHandler::UpdateVehicleStatus() {
  Wake();
  if (IsDestroyed) return;
  TrafficLaneManager* m = Manager();
  if (!m) return;
  float h = VehicleHealth;
  if (m->SmokeParticlesTemplate && h <= 0.75f) {
    if (!SmokeParticles) {
      SmokeParticles = CreateEffect(m->SmokeParticlesTemplate, {0, 0, 2.75f}, {0, 180, 0}, nullptr);
      // Both references name the same particle system, one used for the rate and one for the
      // colour.
      SmokeEmission = SmokeParticles.get();
      SmokeMain = SmokeParticles.get();
    }
    // At health 0.5 the rate is 1 and the colour below is halfway to grey, 0.75 per channel. Under
    // zero health the rate still grows while the colour stays clamped.
    if (SmokeEmission) SmokeEmission->emissionRate = (1.0f - h) * 2.0f;
    if (SmokeMain) SmokeMain->startColor = LerpColor(Color::White(), Color(0.5f, 0.5f, 0.5f, 1.0f), Clamp01(1.0f - h));
  }
  if (m->FireParticlesTemplate && h <= 0.0f) {
    if (!FireParticles) {
      FireParticles = CreateEffect(m->FireParticlesTemplate, {0, 1.5f, 2.75f}, {-90, 180, 0}, nullptr);
      FireEmission = FireParticles.get();
    }
    if (AudioSource* burning = BurningAudioSource.get()) {
      if (!burning->isPlaying()) burning->Play();
      burning->volume = 1.0f - h;
    }
    // The rate is 5 when health is 0 and 7.5 at -0.5.
    if (FireEmission) FireEmission->emissionRate = (1.0f - h) * 5.0f;
  }
  if (m->ExplosionParticlesTemplate && h <= -0.5f) {
    if (!Explosion) {
      GameObject* o = world().Instantiate(*m->ExplosionParticlesTemplate.tmpl->root, &gameObject());
      if (o) {
        o->transform().SetLocalPosition(Vec3::Zero());
        o->transform().SetLocalRotation(Quat::Identity());
        o->transform().SetLocalScale(Vec3::One());
      }
      Explosion = o;
    }
    // Sets IsDestroyed, so later calls stop at the guard on top until ResetVehicle clears it.
    OnVehicleDestroyed();
  }
}

void AICarHandler::OnVehicleDestroyed() {
  // Comes ahead of the early return below, so the car counts as destroyed even when it cannot be
  // repainted.
  IsDestroyed = true;
  Wake();
  TrafficLaneManager* m = Manager();
  MeshRenderer* r = VehicleBodyRenderer.get();
  // Without a burnt material the paint stays: an empty slot would leave the body undrawn.
  if (!r || VehicleBodyMaterials.empty() || !m || !m->BurntMaterial) return;
  // The slot count is kept: a body with three materials gets the burnt one three times.
  r->SetSharedMaterials(std::vector<std::shared_ptr<Material>>(r->sharedMaterials().size(), m->BurntMaterial));
  // The rest of the car's painted parts burn with the body; glass, lights and wheels do not.
  burntParts_.clear();
  for (MeshRenderer* part : gameObject().GetComponentsInChildren<MeshRenderer>(true)) {
    if (part == r) continue;
    std::vector<std::shared_ptr<Material>> materials = part->sharedMaterials();
    bool painted = false;
    // A slot is painted when it holds the very same material object as the body; an equal-looking
    // copy does not match.
    for (auto& mat : materials)
      for (auto& paint : VehicleBodyMaterials)
        if (mat && mat == paint) {
          mat = m->BurntMaterial;
          painted = true;
        }
    if (!painted) continue;
    // Asks the part again because the local list already holds burnt materials. This must precede
    // SetSharedMaterials, or ResetVehicle would get the burnt set back.
    burntParts_.emplace_back(Ref<MeshRenderer>(part), part->sharedMaterials());
    part->SetSharedMaterials(materials);
  }
}

// Takes damage in percent of full health: 25 lowers 1.0 to 0.75, where smoke begins. Unlike
// OnWeaponAttack it leaves the car on its lane.
void AICarHandler::DamageVehicle(float DamageAmount) {
  Wake();
  VehicleHealth -= DamageAmount / 100.0f;
  UpdateVehicleStatus();
}

void AICarHandler::OnWeaponAttack(float Damage) {
  if (IsDestroyed) return;
  Wake();
  // Weapon damage counts fivefold, so 10 points take off 0.5.
  VehicleHealth -= Damage * 5.0f / 100.0f;
  UpdateVehicleStatus();
  // Follows the status update, so a shot that destroys the car finds IsDestroyed set and does not
  // detach it.
  DetachVehicleFromRails();
}

// ===================================================================== hits

void AICarHandler::OnContactBegin(const Contact& contact) { HandleCollision(&contact); }

void AICarHandler::DebugBringOffRoad() { HandleCollision(nullptr); }

namespace {
// Layer n is bit n of the mask: layer 3 is tested against 8. A null object is on no layer.
bool OnLayers(const GameObject* o, LayerMask mask) { return o && (mask & (1u << o->layer())) != 0; }
}  // namespace

void AICarHandler::HandleCollision(const Contact* contact) {
  // Hits within 0.1 s of the last counted one are dropped, so a crash reported as several contacts
  // is charged once.
  if (IsDestroyed || TimeSinceLastImpact < 0.1f) return;
  TimeSinceLastImpact = 0.0f;
  Wake();
  bool playerHit = false;
  TrafficLaneManager* m = Manager();
  if (contact && m) {
    float v = contact->relativeVelocity.Length();
    // A contact may carry no points; the car's own position then takes their place.
    Vec3 at = contact->contacts.empty() ? transform().position() : contact->contacts[0].point;
    if (v >= 10.0f) m->ActivateSparkAt(at);
    if (AudioSource* source = m->HitSource.get()) {
      if (v < 30.0f) {
        // A bump at 6 plays at volume 0.4, and from 15 on the volume is 1.
        if (m->SmallHitSound) source->PlayOneShot(m->SmallHitSound, Clamp(v / 15.0f, 0.3f, 1.0f));
      } else if (m->BigHitSound) {
        // The volume is 0.75 for an impact at 30 and stops rising at 80.
        source->PlayOneShot(m->BigHitSound, Clamp(v / 40.0f, 0.3f, 2.0f));
      }
      source->pitch = world().random().Range(0.9f, 1.1f);
      source->transform().SetPosition(at);
    }
    // The player's car may carry its colliders on child objects: its body's layer counts too.
    const GameObject* bodyObj = contact->rigidbody ? &contact->rigidbody->gameObject() : nullptr;
    if (OnLayers(contact->gameObject, m->PlayerLayer) || OnLayers(bodyObj, m->PlayerLayer)) {
      playerHit = true;
      // An impact at 20 costs 0.2 health. Contacts with other layers cost none but can still knock
      // the car off its lane.
      VehicleHealth -= v / 100.0f;
      UpdateVehicleStatus();
    }
  }
  if (SelfVehicleData && SelfVehicleData->IsOnRoad) DetachVehicleFromRails();
  if (playerHit) RestorePlayerVelocity();
}

void AICarHandler::DetachVehicleFromRails() {
  if (IsDestroyed || !SelfVehicleData) return;
  Wake();
  TrafficLaneManager* m = Manager();
  // Without a manager a hit leaves the car on its lane.
  ActionWhenHit action = m ? m->TrafficActionWhenHit : ActionWhenHit::NothingIgnoreCollisions;
  RigidBody* rb = SelfRigidbody.get();
  switch (action) {
    case ActionWhenHit::NothingIgnoreCollisions:
      return;
    case ActionWhenHit::StopBecomePhysical:
      // Nothing here leads back to the lane: no rejoin route is started, and TrafficAIUpdate
      // drives only in the smart mode.
      SetWheelCollidersActive(true);
      SelfVehicleData->IsOnRoad = false;
      SetHazardsActive(true);
      if (rb) {
        rb->isKinematic = false;
        rb->useGravity = true;
        rb->interpolation = RigidbodyInterpolation::None;
      }
      return;
    case ActionWhenHit::SmartAIDynamicallyRejoin:
      SetWheelCollidersActive(true);
      SelfVehicleData->IsOnRoad = false;
      if (rb) {
        // From here forces and gravity move the car, until PutBackOnLane makes the body kinematic
        // again.
        rb->isKinematic = false;
        rb->useGravity = true;
      }
      // Every knock-off starts from a clean drive: a route or arrival left from an earlier
      // one would otherwise put the car straight back without driving.
      PathData = AICarVehicleData();
      Inputs = AICarInputs();
      freeDrivingTime_ = 0.0f;
      // arrival_ holds the outcome of the drive under way; PutBackOnLane moves it to lastRejoin_.
      arrival_ = lastRejoin_ = RejoinOutcome::None;
      // Left empty so that UpdateRaycasts fills it anew with every direction clear.
      RaycastHitDistance.clear();
      CurRaycastId = 0;
      StartRoutine(InitialRejoinPathDelay());
      return;
  }
  Log::Error("This TrafficLaneManager action when hit does is not setup on how to handle a collision!");
}

void AICarHandler::RestorePlayerVelocity() {
  Log::Info("Developer notice! Call RestorePlayerVelocity in your vehicle script here!");
}

void AICarHandler::RestoreAIVelocity() {
  if (RigidBody* rb = SelfRigidbody.get()) {
    rb->SetVelocity(LastVelocity);
    rb->SetAngularVelocity(LastAngularVelocity);
  }
}

// ===================================================================== hazard lights

void AICarHandler::ShowHazards(bool on) {
  // The light models are swapped by position: the shown one sits at HazardsActivePos, the other at
  // HazardsDisabledPos.
  if (HazardsActiveTransform)
    HazardsActiveTransform->transform().SetLocalPosition(on ? HazardsActivePos : HazardsDisabledPos);
  if (HazardsDisabledTrasform)
    HazardsDisabledTrasform->transform().SetLocalPosition(on ? HazardsDisabledPos : HazardsActivePos);
}

void AICarHandler::SetHazardsActive(bool WantActive) {
  Wake();
  IsHazardsActive = WantActive;
  ShowHazards(WantActive);
}

void AICarHandler::UpdateHazards() {
  if (IsHazardsActive) {
    // The timer restarts from 0 and drops any excess over 1 second, so a full on and off cycle
    // takes slightly more than two seconds.
    if (TimeSinceHazardsChanged >= 1.0f) {
      TimeSinceHazardsChanged = 0.0f;
      HazardsCurrentlyActive = !HazardsCurrentlyActive;
      ShowHazards(HazardsCurrentlyActive);
    } else {
      TimeSinceHazardsChanged += world().time().deltaTime();
    }
  } else if (HazardsCurrentlyActive) {
    HazardsCurrentlyActive = false;
    ShowHazards(false);
  }
}

// ===================================================================== the rejoin route

Routine AICarHandler::InitialRejoinPathDelay() {
  // The car has no route during this wait, yet the give-up clock in UpdateAIInputs is already
  // running.
  co_await Wait(2.0);
  GenerateRejoinPath();
}

void AICarHandler::GenerateRejoinPath() {
  // One builder at a time: a running one rebuilds the route itself when it ends.
  if (IsRoutineRunning(routeBuilder_) || !SelfVehicleData) return;
  // The lambda takes the car as a parameter and captures nothing: parameters are copied into the
  // coroutine's frame, while captures would vanish with the temporary lambda.
  routeBuilder_ = StartRoutine([](AICarHandler* self) -> Routine {
    // Rebuilt from the car's current place for as long as it drives free.
    do {
      // The target is read anew each round, so every route aims at the latest lane position.
      co_await self->GeneratePath(self->SelfVehicleData->LastTargetPosition);
    } while (self->SelfVehicleData && !self->SelfVehicleData->IsOnRoad && !self->IsDestroyed &&
             !self->PathData.HasReachedDestination);
  }(this));
}

Routine AICarHandler::GeneratePath(Vec3 Destination) {
  // Lives in this coroutine's frame and so lasts through every suspension of Run.
  AICarRouteBuilder builder(*this, Destination);
  co_await builder.Run();
}

void AICarHandler::UpdateDestination() {
  // The reset makes the next UpdateAIInputs compute a path to the new waypoint; without it the car
  // would keep the old corners.
  PathData.CurPathId += 1;
  PathData.Path.reset();
}

// ===================================================================== free driving

void AICarHandler::PutBackOnLane() {
  if (RigidBody* rb = SelfRigidbody.get()) {
    rb->useGravity = true;
    rb->isKinematic = true;
  }
  if (SelfVehicleData) SelfVehicleData->IsOnRoad = true;
  Wake();
  SetHazardsActive(false);
  SetWheelCollidersActive(false);
  PathData.HasPathGenerated = false;
  // Exactly enough to pass the 0.1 s tests, so the car can be hit again and can count as at rest
  // at once.
  TimeSinceLastImpact = 0.1f;
  // None means the drive ended without a give-up or an arrival being noted, and is recorded as
  // NoRoute.
  lastRejoin_ = arrival_ == RejoinOutcome::None ? RejoinOutcome::NoRoute : arrival_;
  arrival_ = RejoinOutcome::None;
}

// Moves the rejoin drive on by one stage per tick: wait for a route, compute a path to the current
// waypoint, then steer along its corners. A failed path or an arrival sets HasReachedDestination
// and the next tick puts the car back; giving up does so in the same tick.
void AICarHandler::UpdateAIInputs() {
  AICarVehicleData& d = PathData;
  freeDrivingTime_ += world().time().deltaTime();
  // Counted whether or not a route is out yet: a builder still probing after the give-up time
  // must not keep the car off its lane.
  if (freeDrivingTime_ > kGiveUpSeconds && !d.HasReachedDestination) {
    d.HasReachedDestination = true;
    arrival_ = RejoinOutcome::GaveUp;
  }
  if (!d.HasPathGenerated && !d.HasReachedDestination) return;
  if (d.HasReachedDestination) {
    PutBackOnLane();
    return;
  }
  RigidBody* rb = SelfRigidbody.get();
  Vec3 here = rb ? rb->position() : transform().position();
  if (!d.Path) {
    d.Path.emplace();
    const NavMesh* mesh = navMesh();
    NavHit from, to;
    // The order matters: the mesh and the waypoint index are tested before they are used. Both
    // ends are then moved onto the mesh, as the car may stand beside it.
    bool ok = mesh && d.CurPathId >= 0 && d.CurPathId < static_cast<int>(d.GeneratedPath.size()) &&
              mesh->SamplePosition(here, 150.0f, from) &&
              mesh->SamplePosition(d.GeneratedPath[static_cast<size_t>(d.CurPathId)], 150.0f, to);
    if (!ok) {
      d.HasReachedDestination = true;
      return;
    }
    mesh->CalculatePath(from.position, to.position, *d.Path);
    // Corner 0 is the starting point, so driving begins with corner 1; the clamp further down
    // covers a path with a single corner.
    if (d.Path->status != NavPathStatus::Invalid && !d.Path->corners.empty())
      d.CornerId = 1;
    else
      d.HasReachedDestination = true;
    return;
  }
  // Only a complete path is driven. With a partial one the inputs stay as they are while the
  // give-up clock runs on.
  if (d.Path->status != NavPathStatus::Complete || d.Path->corners.empty()) return;
  const std::vector<Vec3>& corners = d.Path->corners;
  size_t corner = static_cast<size_t>(std::clamp(d.CornerId, 0, static_cast<int>(corners.size()) - 1));
  float dist = AIInputCalculation(here, corners[corner]);
  if (d.CurPathId >= static_cast<int>(d.GeneratedPath.size()) - 1) {
    // The last waypoint is the lane itself, which keeps moving on: the car is home once it
    // has come that close to where its lane position is now.
    if (SelfVehicleData) {
      Vec3 lane = SelfVehicleData->LastTargetPosition;
      // Height is left out, so a lane point above or below the car still counts as reached.
      float dx = lane.x - here.x, dz = lane.z - here.z;
      if (std::sqrt(dx * dx + dz * dz) <= d.DistanceToReachWaypoint) {
        d.HasReachedDestination = true;
        arrival_ = RejoinOutcome::DroveHome;
      }
    }
    return;
  }
  if (dist <= d.DistanceToReachWaypoint) {
    d.CornerId += 1;
    // Past the last corner this waypoint is used up, and the next tick computes a path to the
    // following one and returns CornerId to 1.
    if (d.CornerId >= static_cast<int>(corners.size())) UpdateDestination();
  }
}

float AICarHandler::FixDegrees(float Input) { return AICarSteering::FixDegrees(Input); }

float AICarHandler::AIInputCalculation(Vec3 SourcePos, Vec3 TargetPos) {
  float steer = AICarSteering::Bearing(SourcePos, TargetPos, transform().localEulerAngles().y);
  AICarSteering::Calculate(Inputs, Config, steer, RaycastHitDistance, VisionAngle, AngleInc,
                           world().time().deltaTime());
  return Distance(SourcePos, TargetPos);
}

void AICarHandler::UpdateVehicle() {
  RigidBody* rb = SelfRigidbody.get();
  if (!rb) return;
  float dt = world().time().deltaTime();
  // Freezing the roll would keep a tilt that is already there, so it is set to zero by hand.
  if (rb->constraints == RigidbodyConstraints::FreezeRotationZ) {
    Vec3 e = transform().localEulerAngles();
    transform().SetLocalEulerAngles({e.x, e.y, 0.0f});
  }
  // Only the forward part of the velocity counts: 10 forward gives about 22.4, reversing is
  // negative and sliding sideways adds nothing.
  float forward = transform().InverseTransformDirection(rb->velocity()).z * 2.23694f;
  // Speed changes by at most 50 per second, or 1 in a 0.02 s tick, so a jolt reaches the inputs
  // gradually.
  Inputs.Speed = MoveTowards(Inputs.Speed, forward, dt * 50.0f);

  auto& models = Config.WheelTransforms;
  for (auto& w : models)
    if (w) w->transform().Rotate(Vec3{Inputs.Speed * 70.0f * dt, 0.0f, 0.0f}, Space::Self);
  // Turns a model towards its starting yaw plus the steering share of MaxSteer, covering a tenth
  // of the gap in a 0.02 s tick. An index without a model or a stored rotation is skipped.
  auto steerModel = [&](size_t i) {
    GameObject* w = i < models.size() ? models[i].get() : nullptr;
    if (!w || i >= Config.FrontWheelsInitalRotations.size()) return;
    Vec3 e = w->transform().localEulerAngles();
    Quat target = Quat::Euler(e.x, Config.FrontWheelsInitalRotations[i].y + Inputs.InputHorizontal * Config.MaxSteer, 0.0f);
    w->transform().SetLocalRotation(Quat::Slerp(w->transform().localRotation(), target, Clamp01(dt * 5.0f)));
  };
  steerModel(0);
  // With only one or two models just the first one steers.
  if (models.size() >= 3) steerModel(1);

  // The comparison is exact, so only full reverse input above speed 30 pulls the handbrake. The
  // brake is rewritten here each tick and may be raised again below.
  Inputs.IsHandbrakeActive = Inputs.Speed > 30.0f && Inputs.InputAcceleration == -1.0f;
  Inputs.InputBrake = Inputs.IsHandbrakeActive ? 1.0f : 0.0f;
  bool sameSign = Inputs.WantedRPM == 0.0f || (Inputs.WantedRPM > 0.0f) == (Inputs.InputAcceleration > 0.0f);
  // Blends a tenth of the new demand into the old value per tick: with ForceAmount 100 and full
  // throttle it goes 0, 10, 19, 27.1. Zero throttle or a change of direction drops it to 0 at
  // once.
  if (Inputs.InputAcceleration != 0.0f && sameSign)
    Inputs.WantedRPM = Inputs.InputAcceleration * Config.ForceAmount * 0.1f + Inputs.WantedRPM * 0.9f;
  else
    Inputs.WantedRPM = 0.0f;
  // Throttle against the motion brakes first; the margin of 1 on both sides leaves a nearly
  // standing car free to pull away.
  if ((Inputs.Speed > 1.0f && Inputs.InputAcceleration < 0.0f) || (Inputs.Speed < -1.0f && Inputs.InputAcceleration > 0.0f)) {
    Inputs.InputBrake = 1.0f;
    Config.Slip = 0.35f;
  }
  Inputs.RPMPercent = Clamp01(Inputs.WantedRPM / Config.ForceAmount);
  Inputs.SpeedPercent = Clamp01(Inputs.Speed / Config.MaxSpeed);
  rb->drag = Config.Drag * Config.RigidbodyDrag;
  // Eased back to 1 after use, so a different drag value wears off by itself.
  Config.Drag = Lerp(Config.Drag, 1.0f, dt);
  if (Config.FrontWheels.size() >= 2 && Config.RearWheels.size() >= 2) CalculateAntiRoll();
}

void AICarHandler::UpdateRaycasts() {
  int rays = AICarVision::RayCount(VisionAngle, AngleInc);
  if (rays <= 0) return;
  // One slot per direction, where -1 stands for nothing in sight and so differs from a hit at
  // distance 0.
  if (RaycastHitDistance.empty()) RaycastHitDistance.assign(static_cast<size_t>(rays), -1.0f);
  if (CurRaycastId < 0 || CurRaycastId >= static_cast<int>(RaycastHitDistance.size())) CurRaycastId = 0;
  TrafficLaneManager* m = Manager();
  // Without a manager the mask is 0 and no cast is made, so old sightings turn to -1 one by one.
  LayerMask mask = m ? m->ObstacleLayer : 0;
  Vec3 dir = Quat::AngleAxis(AICarVision::RayAngle(CurRaycastId, VisionAngle, AngleInc), Vec3::Up()) * transform().forward();
  RaycastHit hit;
  // Its own body is never its obstacle, however the designer set the obstacle layers.
  bool seen = mask != 0 && physics().SphereCast(transform().position(), 1.0f, dir, hit,
                                                 {.maxDistance = 15.0f, .mask = mask, .ignoreBody = SelfRigidbody.get()});
  RaycastHitDistance[static_cast<size_t>(CurRaycastId)] = seen ? hit.distance : -1.0f;
  // One direction is probed per tick: with 5 slots a reading can be several ticks old when the
  // steering uses it.
  CurRaycastId = (CurRaycastId + 1) % static_cast<int>(RaycastHitDistance.size());
}

void AICarHandler::UpdateFrontWheels() {
  AICarWheelDrive::UpdateFrontWheels(Inputs, Config, world().time().fixedDeltaTime());
}

void AICarHandler::UpdateRearWheels() { AICarWheelDrive::UpdateRearWheels(Inputs, Config); }

void AICarHandler::CalculateAntiRoll() {
  if (RigidBody* rb = SelfRigidbody.get()) AICarWheelDrive::CalculateAntiRoll(Config, *rb);
}

}  // namespace kerb

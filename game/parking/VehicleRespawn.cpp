// The out-of-world reset of the player's vehicle.
#include "game/parking/VehicleRespawn.h"

#include "engine/physics/RigidBody.h"
#include "game/parking/LevelLoader.h"

namespace kerb {

// Watches the player's vehicle every frame and moves it, with any trailer, to the active layout's
// SpawnPoint once it is too low or has been overturned too long. OnFrame makes sure the vehicle is
// found, keeps the overturned timer and calls Respawn, which takes its target from SpawnPose and
// moves each body through Place. The trailer's offset is captured once, when the vehicle is first
// found, and reused for later resets.
KERB_REGISTER_COMPONENT(VehicleRespawn)

void VehicleRespawn::Reflect(ClassBuilder<VehicleRespawn>& c) {
  c.Field("floorHeight", &VehicleRespawn::floorHeight)
      .Field("upsideDownTime", &VehicleRespawn::upsideDownTime)
      .Field("lift", &VehicleRespawn::lift);
}

bool VehicleRespawn::FindVehicle() {
  if (vehicle_) return true;
  GameObject* player = world().FindWithTag("Player");
  if (!player) return false;
  vehicle_ = player;
  // A trailer keeps the place behind the tractor it had when the vehicle was placed.
  if (GameObject* trailer = world().FindWithTag("Trailer")) {
    trailer_ = trailer;
    Quat inv = player->transform().rotation().Inverse();
    // The inverse rotation brings offset and turn into the vehicle's frame, so Respawn can
    // multiply them by whatever rotation the spawn point has.
    trailerOffset_ = inv * (trailer->transform().position() - player->transform().position());
    trailerTurn_ = inv * trailer->transform().rotation();
  }
  return true;
}

bool VehicleRespawn::SpawnPose(Vec3& position, Quat& rotation) const {
  const LevelLoader* loader = world().FindComponent<LevelLoader>();
  // A negative level must stop here: cast to size_t below, it would become a huge index.
  if (!loader || loader->activeLevel() < 0) return false;
  GameObject* layout = loader->Levels[static_cast<size_t>(loader->activeLevel())].get();
  Transform* spawn = layout ? layout->transform().Find("SpawnPoint") : nullptr;
  if (!spawn) return false;
  position = spawn->position();
  rotation = spawn->rotation();
  return true;
}

void VehicleRespawn::Place(GameObject& body, Vec3 position, Quat rotation) {
  body.transform().SetPosition(position);
  body.transform().SetRotation(rotation);
  // The body gets the same pose as the transform, and its speeds are cleared so the fall does not
  // carry on from the spawn point.
  if (auto* rb = body.GetComponent<RigidBody>()) {
    rb->SetPosition(position);
    rb->SetRotation(rotation);
    rb->SetVelocity({});
    rb->SetAngularVelocity({});
  }
}

void VehicleRespawn::Respawn() {
  if (!FindVehicle()) return;
  Vec3 position;
  Quat rotation;
  if (!SpawnPose(position, rotation)) {
    Log::Warning("VehicleRespawn '{}': no active layout with a SpawnPoint; the vehicle stays where it is",
                 gameObject().name());
    return;
  }
  GameObject& v = *vehicle_;
  const Vec3 was = v.transform().position();
  position = position + Vec3{0, lift, 0};
  Place(v, position, rotation);
  if (GameObject* t = trailer_.get()) Place(*t, position + rotation * trailerOffset_, rotation * trailerTurn_);
  upsideDown_ = 0.0f;
  ++resets_;
  Log::Info("VehicleRespawn: '{}' left the world at ({:.1f}, {:.1f}, {:.1f}); put back at the spawn point", v.name(),
            was.x, was.y, was.z);
}

void VehicleRespawn::OnFrame() {
  if (!FindVehicle()) return;
  const Transform& t = vehicle_->transform();
  // One frame the right way up restarts the count, so the time must pass unbroken.
  if (t.up().y < 0.0f) upsideDown_ += world().time().deltaTime();
  else upsideDown_ = 0.0f;
  if (t.position().y < floorHeight || upsideDown_ >= upsideDownTime) Respawn();
}

}  // namespace kerb

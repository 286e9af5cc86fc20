// The chase camera follower.
#include "game/cameras/SmoothFollow.h"

#include "engine/graphics/Camera.h"
#include "engine/graphics/GraphicsWorld.h"
#include "engine/store/ProgressStore.h"
#include "game/state/Keys.h"

namespace kerb {

KERB_REGISTER_COMPONENT(SmoothFollow)

void SmoothFollow::Reflect(ClassBuilder<SmoothFollow>& c) {
  c.Field("target", &SmoothFollow::target)
      .Field("distance", &SmoothFollow::distance)
      .Field("height", &SmoothFollow::height)
      .Field("heightDamping", &SmoothFollow::heightDamping)
      .Field("rotationDamping", &SmoothFollow::rotationDamping)
      .Field("offset", &SmoothFollow::offset)
      .Field("CarRigidBody", &SmoothFollow::CarRigidBody);
}

namespace {

// Remembers whether the reload marker was handled since the last scene load. Only the first
// chase follower of a load may handle it: with two in one scene (or one arriving later with a
// vehicle template) each load would otherwise order the next, for ever.
class LevelEntryMarker : public WorldModule {
 public:
  explicit LevelEntryMarker(World&) {}
  void SceneLoaded() override { handled = false; }
  bool handled = false;
};

}  // namespace

KERB_REGISTER_MODULE(LevelEntryMarker, ModuleRank::kLevelEntry)

bool SmoothFollow::ResolutionFor(int stored, int& width, int& height) {
  switch (stored) {
    case 506: width = 900; height = 506; return true;
    case 720: width = 1280; height = 720; return true;
    case 1080: width = 1920; height = 1080; return true;
    default: return false;
  }
}

void SmoothFollow::OnStart() { StartRoutine(Begin()); }

void SmoothFollow::ApplyStoredResolution() {
  int w = 0, h = 0;
  if (!ResolutionFor(world().store().GetInt(Keys::kResolution), w, h)) return;
  world().Module<GraphicsWorld>().screen().SetResolution(w, h, true);
  if (Camera* camera = GetComponent<Camera>()) camera->SetAspect(kWideAspect);
}

bool SmoothFollow::ReloadOncePerEntry() {
  LevelEntryMarker& marker = world().Module<LevelEntryMarker>();
  if (marker.handled) return false;
  marker.handled = true;
  ProgressStore& store = world().store();
  if (store.GetInt(Keys::kLoaded) == Keys::kYes) {
    store.SetInt(Keys::kLoaded, kLoadedSecondTime);
    return false;
  }
  // Written before the load is asked for, so the second load finds it.
  store.SetInt(Keys::kLoaded, Keys::kYes);
  world().ReloadActiveScene();
  return true;
}

Routine SmoothFollow::Begin() {
  ApplyStoredResolution();
  ReloadOncePerEntry();
  co_await EndOfFrame();
  GameObject* player = world().FindWithTag("Player");
  if (!player) co_return;
  target = player;
  // A vehicle's tagged part (its cabin, say) finds the body it belongs to.
  CarRigidBody = player->GetComponentInParent<RigidBody>();
}

void SmoothFollow::OnLateFrame() {
  GameObject* vehicle = target.get();
  RigidBody* body = CarRigidBody.get();
  if (!vehicle || !body) return;
  const float dt = world().time().deltaTime();
  const Transform& car = vehicle->transform();
  Transform& cam = transform();

  const float wantedHeading = car.eulerAngles().y;
  const Vec3 lookPoint = car.position() + Quat::Euler(0, wantedHeading, 0) * offset;
  const float wantedHeight = lookPoint.y + height;

  // Standing still the heading holds; from kFullTurnSpeed on it follows at the full rate.
  rotationDamping = kFullTurnRate * Clamp01(body->velocity().Length() * 3.0f / 40.0f);

  const float heading = LerpAngle(cam.eulerAngles().y, wantedHeading, rotationDamping * dt);
  const float currentHeight = Lerp(cam.position().y, wantedHeight, heightDamping * dt);

  Vec3 place = lookPoint - Quat::Euler(0, heading, 0) * Vec3::Forward() * distance;
  place.y = currentHeight;
  cam.SetPosition(place);
  cam.LookAt(lookPoint);
}

}  // namespace kerb

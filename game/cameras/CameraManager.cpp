// The driving-view switcher.
#include "game/cameras/CameraManager.h"

namespace kerb {

KERB_REGISTER_COMPONENT(CameraManager)

void CameraManager::Reflect(ClassBuilder<CameraManager>& c) {
  c.Field("Cams", &CameraManager::Cams)
      .Field("CameraID", &CameraManager::CameraID)
      .Operation("NextCam", &CameraManager::NextCam);
}

void CameraManager::OnStart() {
  // The vehicle's four views always go to slots 1..4, even if the designer left fewer slots.
  if (Cams.size() < static_cast<size_t>(kViewCount)) Cams.resize(kViewCount);
  StartRoutine(Gather());
}

namespace {

struct ViewSlot {
  const char* tag;
  int slot;
  const char* missing;
};

constexpr ViewSlot kVehicleViews[] = {
    {"Camera1", 1, "Please add dashboard camera to car"},
    {"Camera2", 2, "Please add top view camera to car"},
    {"Camera3", 3, "Please add front view camera to car"},
    {"Camera4", 4, "Please add orbit view camera to car"},
};

// Puts the camera of the object tagged `tag` into the slot; logs `missing` otherwise and
// leaves the slot as the scene set it.
void Fill(World& world, std::vector<Ref<Camera>>& cams, const char* tag, int slot, const char* missing) {
  GameObject* holder = world.FindWithTag(tag);
  if (!holder) {
    Log::Warning("{}", missing);
    return;
  }
  Camera* camera = holder->GetComponent<Camera>();
  if (!camera) {
    Log::Warning("{} (object '{}' tagged {} has no Camera)", missing, holder->name(), tag);
    return;
  }
  cams[slot] = camera;
}

}  // namespace

Routine CameraManager::Gather() {
  Fill(world(), Cams, "MainCamera", 0, "Please drag ManCamera prefab to scene");
  co_await Wait(kGatherDelay);
  if (Cams.size() < static_cast<size_t>(kViewCount)) Cams.resize(kViewCount);
  for (const ViewSlot& v : kVehicleViews) Fill(world(), Cams, v.tag, v.slot, v.missing);
  SwitchToCurrent();
}

Camera* CameraManager::CameraAt(int i) const {
  if (i < 0 || i >= static_cast<int>(Cams.size())) return nullptr;
  return Cams[i].get();
}

void CameraManager::NextCam() {
  const int count = static_cast<int>(Cams.size());
  if (count == 0) return;
  auto after = [count](int id) { return id < count - 1 ? id + 1 : 0; };
  const int next = after(CameraID);
  // Every slot is meant to hold a camera; one that does not would leave the screen blank, so
  // the button passes over it. With no camera anywhere the single step stands.
  int candidate = next;
  for (int tries = 0; tries < count && !CameraAt(candidate); ++tries) candidate = after(candidate);
  CameraID = CameraAt(candidate) ? candidate : next;
  SwitchToCurrent();
}

void CameraManager::SwitchToCurrent() {
  for (const Ref<Camera>& cam : Cams)
    if (Camera* c = cam.get()) c->SetEnabled(false);
  if (Camera* current = CameraAt(CameraID)) {
    current->SetEnabled(true);
  } else {
    Log::Warning("CameraManager '{}': slot {} holds no camera", gameObject().name(), CameraID);
  }
}

}  // namespace kerb

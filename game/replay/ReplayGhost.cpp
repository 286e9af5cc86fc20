// The ghost of the best run.
#include "game/replay/ReplayGhost.h"

#include "engine/graphics/Material.h"
#include "engine/graphics/MeshFilter.h"
#include "engine/graphics/MeshRenderer.h"

namespace kerb {

KERB_REGISTER_COMPONENT(ReplayGhost)

void ReplayGhost::Reflect(ClassBuilder<ReplayGhost>& c) { c.Field("opacity", &ReplayGhost::opacity); }

void ReplayGhost::SetRun(ReplayRun run, double startTime) {
  run_ = std::move(run);
  startTime_ = startTime;
}

bool ReplayGhost::Build() {
  GameObject* player = world().FindWithTag("Player");
  if (!player) return false;
  Transform* root = player->transform().root();
  // The ghost's root stands where the player's does while its parts are copied, so each part
  // keeps its place on the vehicle.
  transform().SetPositionAndRotation(root->position(), root->rotation());
  for (MeshRenderer* r : root->gameObject().GetComponentsInChildren<MeshRenderer>()) {
    MeshFilter* f = r->GetComponent<MeshFilter>();
    if (!f || !f->sharedMesh) continue;
    GameObject* part = world().CreateObject(r->gameObject().name(), &gameObject());
    part->transform().SetPositionAndRotation(r->transform().position(), r->transform().rotation());
    part->transform().SetLocalScale(r->transform().lossyScale());
    part->AddComponent<MeshFilter>()->sharedMesh = f->sharedMesh;
    std::vector<std::shared_ptr<Material>> looks;
    for (const std::shared_ptr<Material>& m : r->sharedMaterials()) {
      auto g = std::make_shared<Material>();
      if (m) g->CopyPropertiesFrom(*m);
      g->SetShader("transparent");
      // Paler than the vehicle, so it reads as a ghost and not as a second car.
      const Color c = g->color();
      g->SetColor(Color(0.5f * c.r + 0.4f, 0.5f * c.g + 0.45f, 0.5f * c.b + 0.5f, opacity));
      g->renderQueue = 3000;
      looks.push_back(g);
    }
    part->AddComponent<MeshRenderer>()->SetSharedMaterials(std::move(looks));
  }
  return true;
}

void ReplayGhost::OnLateFrame() {
  if (!built_ && !(built_ = Build())) return;
  ReplayPose p = run_.PoseAt(world().time().time() - startTime_);
  transform().SetPositionAndRotation(p.position, p.rotation);
}

}  // namespace kerb

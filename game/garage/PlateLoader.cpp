// Reading the plate picture and giving each plate its own textured material.
#include "game/garage/PlateLoader.h"

#include "engine/graphics/MeshRenderer.h"
#include "engine/platform/TextureLoader.h"

namespace kerb {

KERB_REGISTER_COMPONENT(PlateLoader)

void PlateLoader::Reflect(ClassBuilder<PlateLoader>& c) {
  c.Field("target1", &PlateLoader::target1)
      .Field("target2", &PlateLoader::target2)
      .Field("FileIndex", &PlateLoader::FileIndex)
      .Field("path", &PlateLoader::path);
}

void PlateLoader::OnStart() { StartRoutine(LoadPlate()); }

Routine PlateLoader::LoadPlate() {
  done_ = false;
  applied_ = false;
  const std::vector<std::string> files = plates::List(plates::Folder(world(), path));
  if (FileIndex < 0) {
    Log::Warning("PlateLoader on '{}': FileIndex {} is negative; the plates keep their look", gameObject().name(), FileIndex);
    done_ = true;
    co_return;
  }
  if (static_cast<size_t>(FileIndex) >= files.size()) {
    done_ = true;
    co_return;
  }
  const std::string& file = files[static_cast<size_t>(FileIndex)];
  if (Result<void> checked = plates::Check(file); !checked) {
    Log::Warning("plate picture '{}' is not used: {}", file, checked.error());
    done_ = true;
    co_return;
  }
  // By path: the loader takes a plain path as it is, whatever characters the name holds.
  std::shared_ptr<TextureRequest> request = LoadTexture(world(), file);
  // The wait's predicate holds a plain pointer; this routine's own `request` keeps the load alive.
  // (A shared pointer captured in the co_await expression was released once too often with g++ 12,
  // as AddressSanitizer showed when the scene changed during a load.)
  const TextureRequest* pending = request.get();
  co_await Until([pending] { return pending->done; });
  done_ = true;
  if (!request->ok) co_return;  // the loader logged why
  for (GameObject* plate : {target1.get(), target2.get()}) {
    MeshRenderer* renderer = plate ? plate->GetComponent<MeshRenderer>() : nullptr;
    if (!renderer) continue;
    if (std::shared_ptr<Material> own = renderer->material()) own->SetMainTexture(request->texture);
  }
  applied_ = true;
}

}  // namespace kerb

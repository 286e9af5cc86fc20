// The plate preview: folder creation, the first picture, a sprite of all of it.
#include "game/garage/ImageLoader.h"

#include <filesystem>
#include <system_error>

#include "engine/platform/TextureLoader.h"

namespace kerb {

KERB_REGISTER_COMPONENT(ImageLoader)

void ImageLoader::Reflect(ClassBuilder<ImageLoader>& c) {
  c.Field("Plate", &ImageLoader::Plate).Field("path", &ImageLoader::path);
}

void ImageLoader::OnStart() { StartRoutine(LoadImage()); }

Routine ImageLoader::LoadImage() {
  done_ = false;
  applied_ = false;
  const std::filesystem::path folder = plates::Folder(world(), path);
  if (folder.empty()) {
    done_ = true;
    co_return;
  }
  std::error_code ec;
  if (!std::filesystem::exists(folder, ec)) {
    std::filesystem::create_directories(folder, ec);
    if (ec) Log::Warning("the plate folder '{}' cannot be made: {}", folder.string(), ec.message());
  }
  const std::vector<std::string> files = plates::List(folder);
  if (files.empty()) {
    done_ = true;
    co_return;
  }
  if (Result<void> checked = plates::Check(files.front()); !checked) {
    Log::Warning("plate picture '{}' is not used: {}", files.front(), checked.error());
    done_ = true;
    co_return;
  }
  std::shared_ptr<TextureRequest> request = LoadTexture(world(), files.front());
  // The wait's predicate holds a plain pointer; this routine's own `request` keeps the load alive.
  // (A shared pointer captured in the co_await expression was released once too often with g++ 12,
  // as AddressSanitizer showed when the scene changed during a load.)
  const TextureRequest* pending = request.get();
  co_await Until([pending] { return pending->done; });
  done_ = true;
  if (!request->ok || !Plate) co_return;
  Sprite sprite;
  sprite.texture = request->texture;
  sprite.rect = Rect{0, 0, static_cast<float>(request->texture->width()), static_cast<float>(request->texture->height())};
  sprite.pivot = Vec2{0, 0};
  sprite.name = files.front();
  Plate->SetSprite(std::move(sprite));
  applied_ = true;
}

}  // namespace kerb

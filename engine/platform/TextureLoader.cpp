// The picture loader's worker threads and the hand-over of their results to the main thread.
#include "engine/platform/TextureLoader.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/platform/ImageFile.h"

namespace kerb {

std::shared_ptr<Texture> ToTexture(const Image& image, const std::string& name) {
  if (image.empty()) return nullptr;
  const size_t row = static_cast<size_t>(image.width) * 4;
  if (image.rgba.size() < row * image.height) return nullptr;
  // Decoded pictures start at the top row, textures at the bottom one.
  std::vector<uint8_t> flipped(row * image.height);
  for (int y = 0; y < image.height; ++y)
    std::copy_n(&image.rgba[row * (image.height - 1 - y)], row, &flipped[row * y]);
  auto texture = std::make_shared<Texture>();
  texture->SetName(name);
  if (!texture->SetPixels(image.width, image.height, flipped.data(), flipped.size())) return nullptr;
  return texture;
}

TextureLoader::TextureLoader(World& world) : world_(world) {}

TextureLoader::~TextureLoader() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  for (auto& t : workers_) t.join();
}

std::shared_ptr<TextureRequest> TextureLoader::Load(const std::string& address) {
  auto request = std::make_shared<TextureRequest>();
  request->address = address;
  Result<std::filesystem::path> file = ParseFileAddress(address);
  if (!file) {
    // Same path as a decode failure, so callers see one behaviour: done on the next frame.
    Finish(request, file.error(), nullptr);
    return request;
  }
  {
    std::lock_guard lock(mutex_);
    if (workers_.empty()) StartWorkers();
    jobs_.push_back({request});
  }
  wake_.notify_one();
  return request;
}

int TextureLoader::Busy() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(jobs_.size()) + decoding_;
}

void TextureLoader::StartWorkers() {
  // Started on the first load: most worlds (tests, headless runs) never load a picture.
  for (int i = 0; i < kWorkerCount; ++i) workers_.emplace_back([this] { WorkerMain(); });
}

void TextureLoader::WorkerMain() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      ++decoding_;
    }
    // The address was checked when queued; the request's own fields are not touched here
    // (only the main thread writes them).
    Result<Image> picture = LoadImageFile(ParseFileAddress(job.request->address).value());
    std::shared_ptr<Texture> texture;
    std::string error = picture.error();
    if (picture) {
      texture = ToTexture(picture.value(), job.request->address);
      if (!texture) error = "picture does not fit in a texture";
    }
    Finish(job.request, std::move(error), std::move(texture));
    std::lock_guard lock(mutex_);
    --decoding_;
  }
}

void TextureLoader::Finish(std::shared_ptr<TextureRequest> request, std::string error,
                           std::shared_ptr<Texture> texture) {
  // Posted work holds the request and the picture, not the loader: it stays valid even if the
  // loader goes before the queue is drained.
  world_.mainThread().Post([request = std::move(request), error = std::move(error),
                            texture = std::move(texture)]() mutable {
    request->ok = texture != nullptr;
    request->error = std::move(error);
    request->texture = std::move(texture);
    request->done = true;
    if (request->ok)
      Log::Info("loaded picture '{}' ({}x{})", request->address, request->texture->width(),
                request->texture->height());
    else
      Log::Error("picture '{}' not loaded: {}", request->address, request->error);
  });
}

KERB_REGISTER_MODULE(TextureLoader, ModuleRank::kTextureLoader)

}  // namespace kerb

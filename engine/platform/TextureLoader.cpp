// The picture loader's worker threads and the hand-over of their results to the main thread.
#include "engine/platform/TextureLoader.h"

#include "engine/core/Log.h"
#include "engine/platform/ImageFile.h"

namespace kerb {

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
  FileAddress file = ParseFileAddress(address);
  if (!file.ok) {
    // Same path as a decode failure, so callers see one behaviour: done on the next frame.
    Finish(request, false, file.error, {});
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
    FileAddress file = ParseFileAddress(job.request->address);
    ImageResult result = LoadImageFile(file.path);
    Finish(job.request, result.ok, std::move(result.error), std::move(result.image));
    std::lock_guard lock(mutex_);
    --decoding_;
  }
}

void TextureLoader::Finish(std::shared_ptr<TextureRequest> request, bool ok, std::string error,
                           Image image) {
  // Posted work holds the request and the picture, not the loader: it stays valid even if the
  // loader goes before the queue is drained.
  world_.mainThread().Post([request = std::move(request), ok, error = std::move(error),
                            image = std::move(image)]() mutable {
    request->ok = ok;
    request->error = std::move(error);
    request->image = std::move(image);
    request->done = true;
    if (ok)
      Log::Info("loaded picture '{}' ({}x{})", request->address, request->image.width,
                request->image.height);
    else
      Log::Error("picture '{}' not loaded: {}", request->address, request->error);
  });
}

}  // namespace kerb

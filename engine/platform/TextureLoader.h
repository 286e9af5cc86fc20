// Asynchronous loading of pictures from "file://" addresses: decoded on worker threads, handed
// to the main thread through the world's main-thread queue at the start of a frame.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/World.h"
#include "engine/graphics/Texture.h"
#include "engine/platform/Image.h"

namespace kerb {

// The handle of one load. Written only on the main thread (when the world drains its queue),
// so a routine can simply `co_await Until([&] { return req->done; })`.
struct TextureRequest {
  std::string address;
  bool done = false;   // the load has finished, one way or the other
  bool ok = false;     // finished with a picture
  std::string error;   // why not (also in the log); empty when ok
  // The picture, bottom row first like every texture, named after the address; null unless ok.
  std::shared_ptr<Texture> texture;
};

class TextureLoader : public WorldModule {
 public:
  static constexpr int kWorkerCount = 2;

  explicit TextureLoader(World& world);
  // Waits for the pictures being decoded; queued ones are dropped (their requests never finish,
  // which nobody can observe since the world is going).
  ~TextureLoader() override;
  TextureLoader(const TextureLoader&) = delete;
  TextureLoader& operator=(const TextureLoader&) = delete;

  // Starts loading `address` ("file:///abs/pic.png" or a plain path). Never fails at once: a bad
  // address finishes with an error on the next frame like any other failure.
  std::shared_ptr<TextureRequest> Load(const std::string& address);
  // Loads queued or being decoded (not yet posted to the main thread).
  int Busy() const;

 private:
  struct Job {
    std::shared_ptr<TextureRequest> request;
  };
  void StartWorkers();
  void WorkerMain();
  void Finish(std::shared_ptr<TextureRequest> request, std::string error,
              std::shared_ptr<Texture> texture);

  World& world_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  int decoding_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// A texture holding the picture (rows turned bottom-first); null for an empty picture or one the
// texture refuses.
std::shared_ptr<Texture> ToTexture(const Image& image, const std::string& name);

// The world's loader (created on first use).
inline std::shared_ptr<TextureRequest> LoadTexture(World& world, const std::string& address) {
  return world.Module<TextureLoader>().Load(address);
}

}  // namespace kerb

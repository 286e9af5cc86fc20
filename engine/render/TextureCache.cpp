// Texture upload, mip chains made on the CPU, and content/textures look-ups (see TextureCache.h).
#include "engine/render/TextureCache.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/core/World.h"
#include "engine/platform/ImageFile.h"
#include "engine/platform/TextureLoader.h"
#include "engine/render/OgreConvert.h"
#include "engine/render/OgreSetup.h"

namespace kerb::render {

namespace {
// The next picture of a mip chain: half the size (at least one pixel), each pixel the mean of
// the ones it covers, colours weighted by their opacity so clear pixels do not darken the edges
// of painted shapes.
std::vector<uint8_t> HalfSize(const std::vector<uint8_t>& src, int w, int h, int& nw, int& nh) {
  nw = std::max(1, w / 2);
  nh = std::max(1, h / 2);
  std::vector<uint8_t> out(static_cast<size_t>(nw) * nh * 4);
  for (int y = 0; y < nh; ++y)
    for (int x = 0; x < nw; ++x) {
      float sum[4] = {0, 0, 0, 0};
      int n = 0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          int sx = std::min(w - 1, x * 2 + dx), sy = std::min(h - 1, y * 2 + dy);
          const uint8_t* p = &src[(static_cast<size_t>(sy) * w + sx) * 4];
          float a = p[3] / 255.0f;
          for (int c = 0; c < 3; ++c) sum[c] += p[c] * a;
          sum[3] += p[3];
          ++n;
        }
      uint8_t* q = &out[(static_cast<size_t>(y) * nw + x) * 4];
      float alphaSum = sum[3] / 255.0f;
      for (int c = 0; c < 3; ++c)
        q[c] = static_cast<uint8_t>(std::lround(alphaSum > 0 ? std::min(255.0f, sum[c] / alphaSum) : 0.0f));
      q[3] = static_cast<uint8_t>(std::lround(sum[3] / n));
    }
  return out;
}

int MipCount(int w, int h) {
  int levels = 0;
  for (int s = std::max(w, h); s > 1; s /= 2) ++levels;
  return levels;
}

// Names of content/textures files: a plain file name, never a path out of the folder.
bool IsPlainName(const std::string& n) {
  return !n.empty() && n.find('/') == std::string::npos && n.find('\\') == std::string::npos && n.find("..") == std::string::npos;
}
}  // namespace

std::shared_ptr<Texture> TextureCache::Resolve(const std::shared_ptr<Texture>& t) {
  if (!t) return nullptr;
  if (!t->empty()) return t;
  const std::string& name = t->name();
  if (name.empty()) return nullptr;  // a picture not filled yet, not a file's name
  auto it = fileTextures_.find(name);
  if (it != fileTextures_.end()) return it->second;
  std::shared_ptr<Texture>& loaded = fileTextures_[name];
  if (!IsPlainName(name)) {
    Log::Error("Texture '{}': not a plain name of a file in content/textures; drawn without it", name);
    return nullptr;
  }
  std::filesystem::path file = world_.contentDir() / "textures" / (name + ".png");
  Result<Image> picture = LoadImageFile(file);
  if (!picture) {
    Log::Error("Texture '{}' not loaded: {}; drawn without it", name, picture.error());
    return nullptr;
  }
  loaded = ToTexture(picture.value(), name);
  if (!loaded) {
    Log::Error("Texture '{}': {} does not fit in a texture; drawn without it", name, file.string());
    return nullptr;
  }
  loaded->wrap = t->wrap;
  loaded->filter = t->filter;
  return loaded;
}

Ogre::TexturePtr TextureCache::TextureFor(const std::shared_ptr<Texture>& named, bool mipmapped) {
  std::shared_ptr<Texture> t = Resolve(named);
  if (!t || t->empty()) return {};
  Entry& e = (mipmapped ? mipmapped_ : textures_)[t->id()];
  if (e.texture && e.version == t->version() && e.texture->getWidth() == static_cast<uint32_t>(t->width()) &&
      e.texture->getHeight() == static_cast<uint32_t>(t->height()))
    return e.texture;
  const int mips = mipmapped ? MipCount(t->width(), t->height()) : 0;
  if (!e.texture || e.texture->getWidth() != static_cast<uint32_t>(t->width()) ||
      e.texture->getHeight() != static_cast<uint32_t>(t->height())) {
    if (e.texture) Ogre::TextureManager::getSingleton().remove(e.texture);
    // The chain is made here, not by the driver, so every machine filters the same way.
    e.texture = Ogre::TextureManager::getSingleton().createManual(
        ogre_.NewName("texture"), kGroup, Ogre::TEX_TYPE_2D, t->width(), t->height(), mips, Ogre::PF_BYTE_RGBA,
        mipmapped ? Ogre::TU_STATIC_WRITE_ONLY : Ogre::TU_DEFAULT);
  }
  // Rows go up as they are: our bottom row first matches GL's v = 0 at the first row.
  Ogre::PixelBox box(t->width(), t->height(), 1, Ogre::PF_BYTE_RGBA, const_cast<uint8_t*>(t->pixels().data()));
  e.texture->getBuffer()->blitFromMemory(box);
  if (mips > 0) {
    std::vector<uint8_t> level = t->pixels();
    int w = t->width(), h = t->height();
    for (int i = 1; i <= mips; ++i) {
      int nw = 0, nh = 0;
      level = HalfSize(level, w, h, nw, nh);
      w = nw;
      h = nh;
      Ogre::PixelBox mip(w, h, 1, Ogre::PF_BYTE_RGBA, level.data());
      e.texture->getBuffer(0, i)->blitFromMemory(mip);
    }
  }
  e.version = t->version();
  e.source = t;
  return e.texture;
}

void TextureCache::Purge() {
  for (auto* map : {&textures_, &mipmapped_})
    for (auto it = map->begin(); it != map->end();) {
      if (it->second.source.expired()) {
        if (it->second.texture) Ogre::TextureManager::getSingleton().remove(it->second.texture);
        it = map->erase(it);
      } else {
        ++it;
      }
    }
}

}  // namespace kerb::render

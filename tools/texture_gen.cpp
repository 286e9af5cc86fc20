// Writes the game's textures as PNG files into content/textures (or the folder given), from a
// seed, so the same seed always gives the same pictures. --list prints each texture with the
// size in metres that one repeat of it stands for.
// Usage: texture_gen [--seed N] [--list] [output folder]
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "tools/TextureGenerator.h"

using namespace kerb::texgen;

int main(int argc, char** argv) {
  uint32_t seed = 14;
  bool list = false;
  std::string folder = std::string(KERBSIDE_CONTENT_DIR) + "/textures";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--list") {
      list = true;
    } else if (a == "--seed" && i + 1 < argc) {
      char* end = nullptr;
      unsigned long v = std::strtoul(argv[++i], &end, 10);
      if (!end || *end || v > 0xffffffffUL) {
        std::cerr << "texture_gen: --seed takes a whole number\n";
        return 2;
      }
      seed = static_cast<uint32_t>(v);
    } else if (!a.empty() && a[0] == '-') {
      std::cerr << "texture_gen: unknown option " << a << "\nUsage: texture_gen [--seed N] [--list] [output folder]\n";
      return 2;
    } else {
      folder = a;
    }
  }
  const auto recipes = AllTextures();
  if (list) {
    for (const TextureRecipe& t : recipes)
      std::cout << t.name << "\t" << t.widthMetres << " x " << t.heightMetres << " m\t" << t.use << "\n";
    return 0;
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // Fixed compression so the files are the same on every run.
  stbi_write_png_compression_level = 9;
  bool ok = true;
  for (const TextureRecipe& t : recipes) {
    Picture p = t.make(SeedFor(t.name, seed));
    std::vector<uint8_t> bytes = p.Bytes();
    const int ch = p.alpha ? 4 : 3;
    std::string path = folder + "/" + t.name + ".png";
    if (!stbi_write_png(path.c_str(), p.width, p.height, ch, bytes.data(), p.width * ch)) {
      std::cerr << "texture_gen: cannot write " << path << "\n";
      ok = false;
      continue;
    }
    std::cout << "wrote " << path << " (" << p.width << "x" << p.height << ", " << t.widthMetres << " x "
              << t.heightMetres << " m)\n";
  }
  return ok ? 0 : 1;
}

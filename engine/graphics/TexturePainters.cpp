// The registry of pictures drawn in code.
#include "engine/graphics/TexturePainters.h"

#include <map>

namespace kerb {
namespace {
// Maps texture names to painter functions. The map is built on first use, so static initialisers
// in other sources can register painters in whatever order they run.
std::map<std::string, TexturePainter>& Painters() {
  static std::map<std::string, TexturePainter> painters;
  return painters;
}
}  // namespace

bool RegisterTexturePainter(const std::string& name, TexturePainter painter) {
  Painters()[name] = painter;
  return true;
}

TexturePainter FindTexturePainter(const std::string& name) {
  auto it = Painters().find(name);
  return it != Painters().end() ? it->second : nullptr;
}

}  // namespace kerb

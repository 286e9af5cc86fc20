// Layer names and the collision matrix.
#include "engine/core/Layers.h"

namespace kerb {

// Keeps the layer names and, for each layer, a bit mask of the layers it collides with. Every pair
// collides at first. IgnoreCollision changes the rows of both layers, so Collides gives the same
// answer in either order and needs to read only one row.
Layers::Layers() {
  names_[0] = "Default";
  names_[1] = "TransparentFX";
  names_[2] = "Ignore Raycast";
  names_[4] = "Water";
  names_[5] = "UI";
  collides_.fill(kAllLayers);
}

bool Layers::Define(const std::string& name, int index) {
  if (index < 0 || index >= kCount || name.empty()) return false;
  names_[index] = name;
  return true;
}

int Layers::NameToLayer(const std::string& name) const {
  // If two layers share a name, the lower index wins.
  for (int i = 0; i < kCount; ++i)
    if (names_[i] == name) return i;
  return -1;
}

const std::string& Layers::LayerToName(int index) const {
  static const std::string empty;
  return index >= 0 && index < kCount ? names_[index] : empty;
}

LayerMask Layers::Mask(std::initializer_list<const char*> names) const {
  LayerMask m = 0;
  for (const char* n : names) {
    int l = NameToLayer(n);
    // Names that match no layer are left out. With the default names, "Default" and "Water" give
    // bits 0 and 4, so 1 + 16 = 17.
    if (l >= 0) m |= 1u << l;
  }
  return m;
}

void Layers::IgnoreCollision(int a, int b, bool ignore) {
  if (a < 0 || b < 0 || a >= kCount || b >= kCount) return;
  if (ignore) {
    collides_[a] &= ~(1u << b);
    collides_[b] &= ~(1u << a);
  } else {
    collides_[a] |= 1u << b;
    collides_[b] |= 1u << a;
  }
}

bool Layers::Collides(int a, int b) const {
  if (a < 0 || b < 0 || a >= kCount || b >= kCount) return false;
  return (collides_[a] >> b) & 1u;
}

LayerMask Layers::CollisionMask(int a) const {
  return a >= 0 && a < kCount ? collides_[a] : 0;
}

}  // namespace kerb

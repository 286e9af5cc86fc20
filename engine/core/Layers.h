// Named layers (0..31), layer masks and the layer collision matrix.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace kerb {

using LayerMask = uint32_t;
constexpr LayerMask kAllLayers = 0xFFFFFFFFu;

class Layers {
 public:
  static constexpr int kCount = 32;
  Layers();

  // Gives layer `index` a name; false if the index is out of range or the name is empty.
  bool Define(const std::string& name, int index);
  // The layer's index, or -1 if no layer has that name.
  int NameToLayer(const std::string& name) const;
  const std::string& LayerToName(int index) const;
  LayerMask Mask(std::initializer_list<const char*> names) const;

  void IgnoreCollision(int a, int b, bool ignore = true);
  bool Collides(int a, int b) const;
  // Layers that layer `a` collides with.
  LayerMask CollisionMask(int a) const;

 private:
  std::array<std::string, kCount> names_;
  std::array<LayerMask, kCount> collides_;
};

}  // namespace kerb

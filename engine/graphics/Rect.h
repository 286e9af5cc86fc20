// A 2D rectangle (x, y at its lower-left corner, width, height) for viewports, sprites and
// widget layout; written in scene files as [x, y, width, height].
#pragma once

#include "engine/base/Math.h"
#include "engine/core/Reflection.h"

namespace kerb {

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  constexpr Rect() = default;
  constexpr Rect(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}
  constexpr bool operator==(const Rect&) const = default;

  constexpr float xMin() const { return x; }
  constexpr float yMin() const { return y; }
  constexpr float xMax() const { return x + width; }
  constexpr float yMax() const { return y + height; }
  constexpr Vec2 min() const { return {x, y}; }
  constexpr Vec2 max() const { return {x + width, y + height}; }
  constexpr Vec2 size() const { return {width, height}; }
  constexpr Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  // Edges count as inside, so a point on the border of two widgets hits both.
  constexpr bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
};

template <>
struct FieldTraits<Rect> {
  static const char* Name() { return "rectangle"; }
  static Result<void> Load(Rect& v, const Json& j, LoadContext&) {
    return LoadFloats(j, &v.x, 4, 4, "a rectangle [x, y, width, height]");
  }
  static void Copy(Rect& d, const Rect& s, const CloneMap&) { d = s; }
};

}  // namespace kerb

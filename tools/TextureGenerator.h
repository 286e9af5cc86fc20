// The texture generator behind tools/texture_gen: the game's ground, markings, kerbs, facades,
// water and backdrop pictures, made from seeded tileable noise and simple shapes. Deterministic:
// the same seed gives the same pixels. Each texture knows the size in metres it stands for, so
// materials can repeat it at its real size.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kerb::texgen {

struct Rgba {
  float r = 0, g = 0, b = 0, a = 1;
};
inline Rgba Grey(float v, float a = 1) { return {v, v, v, a}; }
inline Rgba Mix(Rgba x, Rgba y, float t) {
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}
inline Rgba Shade(Rgba c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
inline Rgba Add(Rgba c, float d) { return {c.r + d, c.g + d, c.b + d, c.a}; }

// Pixels in floats, top row first (as picture files store them).
struct Picture {
  int width = 0, height = 0;
  bool alpha = false;  // written with an alpha channel
  std::vector<Rgba> px;

  Picture(int w, int h, Rgba fill, bool withAlpha = false) : width(w), height(h), alpha(withAlpha), px(size_t(w) * h, fill) {}
  Rgba& At(int x, int y) { return px[size_t(Wrap(y, height)) * width + Wrap(x, width)]; }
  const Rgba& At(int x, int y) const { return px[size_t(Wrap(y, height)) * width + Wrap(x, width)]; }
  static int Wrap(int v, int n) { return ((v % n) + n) % n; }

  // 8-bit bytes, 3 or 4 per pixel.
  std::vector<uint8_t> Bytes() const {
    const int ch = alpha ? 4 : 3;
    std::vector<uint8_t> out(px.size() * ch);
    auto q = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    for (size_t i = 0; i < px.size(); ++i) {
      out[i * ch] = q(px[i].r);
      out[i * ch + 1] = q(px[i].g);
      out[i * ch + 2] = q(px[i].b);
      if (alpha) out[i * ch + 3] = q(px[i].a);
    }
    return out;
  }
};

// ----- seeded noise, tileable over the picture -----
inline uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ (seed + 0x9e3779b9u) * 0xcb1ab31fu;
  h ^= h >> 13;
  h *= 0x85ebca6bu;
  h ^= h >> 16;
  h *= 0xc2b2ae35u;
  h ^= h >> 15;
  return h;
}
// 0..1
inline float Rand(uint32_t x, uint32_t y, uint32_t seed) { return static_cast<float>(Hash(x, y, seed) >> 8) / 16777215.0f; }

// Smooth value noise on a lattice of `period` cells across the unit square, repeating at its
// edges; u, v in 0..1 over the picture. Result 0..1.
inline float ValueNoise(float u, float v, int period, uint32_t seed) {
  float x = u * period, y = v * period;
  int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  float fx = x - x0, fy = y - y0;
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  auto L = [&](int i, int j) {
    return Rand(static_cast<uint32_t>(Picture::Wrap(i, period)), static_cast<uint32_t>(Picture::Wrap(j, period)), seed);
  };
  float a = L(x0, y0), b = L(x0 + 1, y0), c = L(x0, y0 + 1), d = L(x0 + 1, y0 + 1);
  return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

// Octaves of value noise, each twice as fine and half as strong. Result about 0..1.
inline float Fbm(float u, float v, int period, int octaves, uint32_t seed) {
  float sum = 0, amp = 0.5f, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * ValueNoise(u, v, period << o, seed + 101u * o);
    norm += amp;
    amp *= 0.5f;
  }
  return sum / norm;
}

inline float SmoothStep(float e0, float e1, float x) {
  float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// Runs `fn(x, y, u, v)` for every pixel; u, v at the pixel centre, 0..1.
inline void ForEach(Picture& p, const std::function<void(int, int, float, float)>& fn) {
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) fn(x, y, (x + 0.5f) / p.width, (y + 0.5f) / p.height);
}

// Fills the rectangle [x0, x1) x [y0, y1) in pixels (wrapping at the edges).
inline void FillRect(Picture& p, int x0, int y0, int x1, int y1, Rgba c) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) p.At(x, y) = c;
}

// Covers a polygon (pixel coordinates) with `c`, blended by coverage (4x4 samples per pixel).
inline void FillPolygon(Picture& p, const std::vector<std::pair<float, float>>& poly, Rgba c) {
  float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
  for (auto& [x, y] : poly) {
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minY = std::min(minY, y), maxY = std::max(maxY, y);
  }
  auto inside = [&](float px, float py) {
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
      auto [xi, yi] = poly[i];
      auto [xj, yj] = poly[j];
      if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
  };
  for (int y = std::max(0, int(minY)); y <= std::min(p.height - 1, int(maxY) + 1); ++y)
    for (int x = std::max(0, int(minX)); x <= std::min(p.width - 1, int(maxX) + 1); ++x) {
      int n = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) n += inside(x + (sx + 0.5f) / 4, y + (sy + 0.5f) / 4);
      if (n == 0) continue;
      Rgba& d = p.At(x, y);
      float k = n / 16.0f * c.a;
      Rgba src = c;
      src.a = 1;
      float a = d.a + k * (1 - d.a);
      d = Mix(d, src, k);
      d.a = p.alpha ? a : 1;
    }
}

inline void FillCircle(Picture& p, float cx, float cy, float r, Rgba c) {
  std::vector<std::pair<float, float>> poly;
  for (int i = 0; i < 48; ++i) {
    float a = 6.2831853f * i / 48;
    poly.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  FillPolygon(p, poly, c);
}

// Worn paint: the alpha (or the colour, for opaque pictures) of painted pixels drops where
// low-frequency noise says the paint has gone.
inline void Wear(Picture& p, Rgba bare, float amount, uint32_t seed) {
  ForEach(p, [&](int x, int y, float u, float v) {
    Rgba& c = p.At(x, y);
    float n = Fbm(u, v, 8, 4, seed) + (Rand(x, y, seed + 7) - 0.5f) * 0.25f;
    float worn = SmoothStep(1.0f - amount, 1.0f - amount + 0.12f, n);
    if (p.alpha) c.a *= 1.0f - worn * 0.85f;
    else c = Mix(c, bare, worn * 0.8f);
  });
}

// ----- the textures -----
struct TextureRecipe {
  std::string name;
  float widthMetres, heightMetres;  // what one repeat of the picture stands for
  std::string use;                  // for the docs and the tool's listing
  std::function<Picture(uint32_t seed)> make;
};

// Dark asphalt about 0.16 grey: fine grain, bright stones, darker repair patches.
inline Picture Asphalt(uint32_t seed) {
  Picture p(512, 512, Grey(0.16f));
  ForEach(p, [&](int x, int y, float u, float v) {
    float g = 0.16f + (Fbm(u, v, 32, 3, seed) - 0.5f) * 0.025f + (Rand(x, y, seed + 1) - 0.5f) * 0.06f;
    if (Rand(x, y, seed + 2) > 0.96f) g += 0.08f * Rand(x, y, seed + 3);  // stones in the mix
    float patch = Fbm(u, v, 2, 3, seed + 4);
    g -= 0.01f * SmoothStep(0.64f, 0.66f, patch);                     // a newer, darker patch
    g += 0.012f * SmoothStep(0.6f, 0.7f, Fbm(u, v, 4, 2, seed + 5));  // worn, paler spots
    p.At(x, y) = {g, g, g * 1.02f, 1};
  });
  return p;
}

// Light concrete in 4 m panels (a joint at the picture's edges).
inline Picture Concrete(uint32_t seed) {
  Picture p(256, 256, Grey(0.58f));
  ForEach(p, [&](int x, int y, float u, float v) {
    float g = 0.56f + (Fbm(u, v, 6, 4, seed) - 0.5f) * 0.08f + (Rand(x, y, seed + 1) - 0.5f) * 0.04f;
    if (x == 0 || y == 0) g *= 0.6f;
    p.At(x, y) = {g, g * 0.99f, g * 0.96f, 1};
  });
  return p;
}

// Paving slabs of 0.5 m, 4 x 4 in the picture, each a little different, with dark joints.
inline Picture Paving(uint32_t seed) {
  Picture p(256, 256, Grey(0.6f));
  const int slab = 64;
  ForEach(p, [&](int x, int y, float u, float v) {
    int sx = x / slab, sy = y / slab;
    float base = 0.55f + 0.1f * Rand(sx, sy, seed);
    float g = base + (Fbm(u, v, 8, 3, seed + 1) - 0.5f) * 0.06f + (Rand(x, y, seed + 2) - 0.5f) * 0.05f;
    int lx = x % slab, ly = y % slab;
    if (lx < 2 || ly < 2) g = 0.3f + 0.04f * Rand(x, y, seed + 3);
    else if (lx < 3 || ly < 3) g *= 0.85f;  // slab edges a little worn
    p.At(x, y) = {g * 1.02f, g, g * 0.95f, 1};
  });
  return p;
}

// Light grey granite for kerbs, lighter than both asphalt and paving.
inline Picture KerbStone(uint32_t seed) {
  Picture p(256, 256, Grey(0.72f));
  ForEach(p, [&](int x, int y, float u, float v) {
    float g = 0.74f + (Fbm(u, v, 4, 3, seed) - 0.5f) * 0.06f + (Rand(x, y, seed + 1) - 0.5f) * 0.08f;
    float r = Rand(x, y, seed + 2);
    if (r > 0.95f) g -= 0.25f;       // dark mica
    else if (r < 0.03f) g += 0.12f;  // bright quartz
    if (x < 2) g *= 0.6f;            // joint between 1 m stones
    p.At(x, y) = {g, g, g * 1.01f, 1};
  });
  return p;
}

// Lawn: clearly green, with darker and yellower patches and fine blades.
inline Picture Grass(uint32_t seed) {
  Picture p(512, 512, {0.2f, 0.38f, 0.1f, 1});
  ForEach(p, [&](int x, int y, float u, float v) {
    float big = Fbm(u, v, 4, 3, seed);
    float blade = ValueNoise(u * 4, v, 256, seed + 1);  // stretched: blades
    float fine = Rand(x, y, seed + 2);
    Rgba c = Mix(Rgba{0.16f, 0.34f, 0.08f, 1}, Rgba{0.3f, 0.42f, 0.12f, 1}, SmoothStep(0.35f, 0.7f, big));
    c = Shade(c, 0.78f + 0.3f * blade + 0.12f * (fine - 0.5f));
    p.At(x, y) = c;
  });
  return p;
}

// Gravel for yards and verges.
inline Picture Gravel(uint32_t seed) {
  Picture p(256, 256, Grey(0.45f));
  ForEach(p, [&](int x, int y, float u, float v) {
    float stones = ValueNoise(u, v, 96, seed);
    float g = 0.36f + 0.22f * stones + (Rand(x, y, seed + 1) - 0.5f) * 0.1f;
    g -= 0.1f * SmoothStep(0.2f, 0.05f, stones);  // gaps between stones
    p.At(x, y) = {g * 1.04f, g, g * 0.92f, 1};
  });
  return p;
}

// Dark roofing felt with grit.
inline Picture Roof(uint32_t seed) {
  Picture p(256, 256, Grey(0.25f));
  ForEach(p, [&](int x, int y, float u, float v) {
    float g = 0.24f + (Fbm(u, v, 4, 3, seed) - 0.5f) * 0.08f + (Rand(x, y, seed + 1) - 0.5f) * 0.07f;
    p.At(x, y) = {g, g * 0.98f, g * 0.96f, 1};
  });
  return p;
}

// Road paint, opaque: the colour with a few worn specks towards asphalt. Repeats every metre,
// so thin line boxes of any size take it.
inline Picture Paint(uint32_t seed, Rgba colour) {
  Picture p(128, 128, colour);
  ForEach(p, [&](int x, int y, float, float) {
    p.At(x, y) = Add(colour, (Rand(x, y, seed) - 0.5f) * 0.06f);
  });
  Wear(p, Grey(0.22f), 0.2f, seed + 1);
  return p;
}

// A straight arrow of approach, white on clear, pointing to the top of the picture.
inline Picture Arrow(uint32_t seed) {
  Picture p(256, 512, Rgba{1, 1, 1, 0}, true);
  const float W = 256, H = 512;
  FillPolygon(p,
              {{W * 0.5f, H * 0.04f}, {W * 0.94f, H * 0.4f}, {W * 0.64f, H * 0.4f}, {W * 0.64f, H * 0.96f},
               {W * 0.36f, H * 0.96f}, {W * 0.36f, H * 0.4f}, {W * 0.06f, H * 0.4f}},
              Rgba{0.95f, 0.95f, 0.93f, 1});
  Wear(p, {}, 0.22f, seed);
  return p;
}

// Vehicle-type symbols painted in the bays, white on clear, seen from the side.
inline Picture Symbol(uint32_t seed, int kind) {
  Picture p(256, 256, Rgba{1, 1, 1, 0}, true);
  const Rgba white{0.95f, 0.95f, 0.93f, 1};
  if (kind == 0) {  // car
    FillPolygon(p, {{20, 170}, {20, 130}, {60, 120}, {95, 80}, {170, 80}, {205, 120}, {236, 128}, {236, 170}}, white);
    FillCircle(p, 70, 172, 24, white);
    FillCircle(p, 188, 172, 24, white);
  } else if (kind == 1) {  // bus
    FillRect(p, 16, 70, 240, 170, white);
    for (int i = 0; i < 5; ++i) FillRect(p, 28 + i * 42, 84, 60 + i * 42, 118, Rgba{1, 1, 1, 0});
    FillCircle(p, 62, 172, 22, white);
    FillCircle(p, 196, 172, 22, white);
  } else {  // truck: cab and box
    FillRect(p, 16, 60, 170, 165, white);
    FillPolygon(p, {{176, 165}, {176, 90}, {214, 90}, {240, 125}, {240, 165}}, white);
    FillCircle(p, 56, 170, 22, white);
    FillCircle(p, 120, 170, 22, white);
    FillCircle(p, 208, 170, 22, white);
  }
  Wear(p, {}, 0.2f, seed);
  return p;
}

// Bay numbers 0 to 9 side by side, white on clear (pick one with a texture scale of 0.1 and an
// offset of digit x 0.1).
inline Picture Digits(uint32_t seed) {
  Picture p(640, 128, Rgba{1, 1, 1, 0}, true);
  // Seven segments: a top, b top right, c bottom right, d bottom, e bottom left, f top left, g middle.
  static const char* kSegments[10] = {"abcdef", "bc", "abged", "abgcd", "fgbc", "afgcd", "afgedc", "abc", "abcdefg", "abcdfg"};
  const Rgba white{0.95f, 0.95f, 0.93f, 1};
  for (int d = 0; d < 10; ++d) {
    int x0 = d * 64 + 12, x1 = d * 64 + 52, y0 = 12, y1 = 116, ym = 64, t = 9;
    for (const char* s = kSegments[d]; *s; ++s) {
      switch (*s) {
        case 'a': FillRect(p, x0, y0, x1, y0 + t, white); break;
        case 'b': FillRect(p, x1 - t, y0, x1, ym, white); break;
        case 'c': FillRect(p, x1 - t, ym, x1, y1, white); break;
        case 'd': FillRect(p, x0, y1 - t, x1, y1, white); break;
        case 'e': FillRect(p, x0, ym, x0 + t, y1, white); break;
        case 'f': FillRect(p, x0, y0, x0 + t, ym, white); break;
        case 'g': FillRect(p, x0, ym - t / 2, x1, ym + t - t / 2, white); break;
      }
    }
  }
  Wear(p, {}, 0.18f, seed);
  return p;
}

// Yellow diagonal hatching on clear, for no-parking boxes.
inline Picture Hatching(uint32_t seed) {
  Picture p(256, 256, Rgba{0.95f, 0.8f, 0.15f, 0}, true);
  ForEach(p, [&](int x, int y, float, float) {
    int d = (x + y) % 64;  // 0.5 m pitch at 128 px per metre
    if (d < 26) p.At(x, y).a = 1;
  });
  Wear(p, {}, 0.22f, seed);
  return p;
}

// Bands for barrier arms (red and white across u) and posts or bollards (yellow and black
// along v); 0.5 m each.
inline Picture Bands(uint32_t seed, Rgba a, Rgba b, bool alongV) {
  Picture p(64, 64, a);
  ForEach(p, [&](int x, int y, float, float) {
    bool second = (alongV ? y : x) >= 32;
    p.At(x, y) = Add(second ? b : a, (Rand(x, y, seed) - 0.5f) * 0.04f);
  });
  return p;
}

// One window bay of a storey, 3.2 m square: `wall` fills in the wall, then the window.
inline Picture Facade(uint32_t seed, int style, bool lit) {
  Picture p(256, 256, Grey(0.5f));
  const float px = 80;  // pixels per metre
  Rgba frame{0.9f, 0.9f, 0.88f, 1};
  ForEach(p, [&](int x, int y, float u, float v) {
    float n = (Fbm(u, v, 4, 3, seed) - 0.5f) * 0.05f + (Rand(x, y, seed + 1) - 0.5f) * 0.04f;
    Rgba c;
    if (style == 0) {  // brick
      int course = y / 6, offset = (course % 2) * 9;
      bool mortar = y % 6 == 5 || (x + offset) % 18 == 17;
      Rgba brick = Mix(Rgba{0.52f, 0.24f, 0.16f, 1}, Rgba{0.62f, 0.32f, 0.2f, 1}, Rand((x + offset) / 18, course, seed + 2));
      c = mortar ? Grey(0.68f) : brick;
      frame = {0.92f, 0.92f, 0.9f, 1};
    } else if (style == 1) {  // rendered plaster, cream
      c = {0.86f, 0.8f, 0.66f, 1};
      frame = {0.35f, 0.3f, 0.26f, 1};
    } else if (style == 2) {  // grey concrete panels
      c = Grey(0.62f);
      if (x % 128 < 2 || y < 2) c = Grey(0.4f);
      frame = Grey(0.3f);
    } else {  // glazed office: mullions, a spandrel at the floor
      c = {0.3f, 0.36f, 0.4f, 1};
      frame = Grey(0.55f);
    }
    // By night the wall lies in the dark and only the window glows.
    p.At(x, y) = Shade(Add(c, n), lit ? 0.5f : 1.0f);
  });
  // The window: picture y grows downwards; the storey's floor is at the bottom row.
  int wx0, wx1, wy0, wy1;
  if (style == 3) {
    wx0 = 0, wx1 = 256, wy0 = 0, wy1 = static_cast<int>(256 - 0.9f * px);
  } else if (style == 2) {
    wx0 = static_cast<int>(0.2f * px), wx1 = static_cast<int>(3.0f * px);
    wy0 = static_cast<int>(256 - 2.5f * px), wy1 = static_cast<int>(256 - 1.0f * px);
  } else {
    wx0 = static_cast<int>(0.9f * px), wx1 = static_cast<int>(2.3f * px);
    wy0 = static_cast<int>(256 - 2.6f * px), wy1 = static_cast<int>(256 - 0.9f * px);
  }
  FillRect(p, wx0, wy0, wx1, wy1, frame);
  const int f = 5;
  for (int y = wy0 + f; y < wy1 - f; ++y)
    for (int x = wx0 + f; x < wx1 - f; ++x) {
      float t = static_cast<float>(y - wy0) / (wy1 - wy0);
      Rgba glass = lit ? Mix(Rgba{1.0f, 0.85f, 0.55f, 1}, Rgba{0.85f, 0.62f, 0.32f, 1}, t)
                       : Mix(Rgba{0.42f, 0.5f, 0.58f, 1}, Rgba{0.14f, 0.18f, 0.24f, 1}, t);
      // A diagonal sheen on unlit glass.
      float sheen = lit ? 0 : 0.08f * SmoothStep(0.0f, 1.0f, std::sin((x - y) * 0.05f));
      p.At(x, y) = Add(glass, sheen + (Rand(x, y, seed + 3) - 0.5f) * 0.02f);
    }
  // Glazing bars: a cross in small windows, mullions every 1.6 m on glazed fronts.
  if (style == 3) {
    FillRect(p, 126, wy0, 130, wy1, frame);
    FillRect(p, 0, wy0, 3, wy1, frame);
  } else {
    int mx = (wx0 + wx1) / 2;
    FillRect(p, mx - 2, wy0, mx + 2, wy1, frame);
    int my = wy0 + (wy1 - wy0) / 3;
    FillRect(p, wx0, my - 2, wx1, my + 2, frame);
    FillRect(p, wx0 - 4, wy1, wx1 + 4, wy1 + 6, Grey(0.75f));  // sill
  }
  return p;
}

// Corrugated metal cladding for sheds and warehouses, ribs every 0.2 m.
inline Picture Cladding(uint32_t seed) {
  Picture p(256, 256, Grey(0.6f));
  ForEach(p, [&](int x, int y, float u, float v) {
    float rib = 0.5f + 0.5f * std::cos(x * 6.2831853f / 16.0f);
    float g = 0.45f + 0.2f * rib + (Fbm(u, v, 4, 3, seed) - 0.5f) * 0.06f + (Rand(x, y, seed + 1) - 0.5f) * 0.02f;
    p.At(x, y) = {g * 0.92f, g * 0.98f, g * 1.02f, 1};
  });
  return p;
}

// Harbour water, deep blue-green with ripples; and the ripple layer scrolled over it (the
// material's second texture).
inline Picture Water(uint32_t seed, bool ripples) {
  Picture p(256, 256, {0.08f, 0.22f, 0.3f, 1});
  ForEach(p, [&](int x, int y, float u, float v) {
    float w = 0.5f + 0.25f * std::sin(6.2831853f * (3 * u + 2 * v) + 6 * Fbm(u, v, 4, 2, seed)) +
              0.25f * std::sin(6.2831853f * (5 * u - 4 * v) + 4 * Fbm(u, v, 8, 2, seed + 1));
    float n = Fbm(u, v, 8, 3, seed + 2);
    if (ripples) {
      // A grey layer drawn over the water at twice its value: mid grey changes nothing, the
      // crests brighten and the troughs darken a little.
      float crest = SmoothStep(0.7f, 0.95f, w * 0.7f + n * 0.3f);
      p.At(x, y) = Grey(0.46f + 0.04f * n + 0.34f * crest);
    } else {
      p.At(x, y) = Mix(Rgba{0.05f, 0.17f, 0.25f, 1}, Rgba{0.12f, 0.32f, 0.38f, 1}, 0.6f * w + 0.4f * n);
    }
    (void)x, (void)y;
  });
  return p;
}

// Chain-link fence: wire diamonds on clear.
inline Picture Fence(uint32_t) {
  Picture p(128, 128, Rgba{0.55f, 0.57f, 0.58f, 0}, true);
  ForEach(p, [&](int x, int y, float, float) {
    int a = (x + y) % 32, b = (x - y + 128) % 32;
    if (a < 3 || b < 3) p.At(x, y).a = 1;
  });
  return p;
}

// Tree crowns: clumps of dark and light leaves.
inline Picture Foliage(uint32_t seed) {
  Picture p(256, 256, {0.12f, 0.3f, 0.1f, 1});
  ForEach(p, [&](int x, int y, float u, float v) {
    float clump = Fbm(u, v, 8, 3, seed);
    float leaf = ValueNoise(u, v, 64, seed + 1);
    Rgba c = Mix(Rgba{0.06f, 0.18f, 0.05f, 1}, Rgba{0.24f, 0.45f, 0.14f, 1}, SmoothStep(0.3f, 0.75f, clump * 0.6f + leaf * 0.4f));
    p.At(x, y) = Add(c, (Rand(x, y, seed + 2) - 0.5f) * 0.05f);
  });
  return p;
}

// Tree bark, brown furrows running up the trunk.
inline Picture Bark(uint32_t seed) {
  Picture p(128, 128, {0.3f, 0.22f, 0.15f, 1});
  ForEach(p, [&](int x, int y, float u, float v) {
    float furrow = ValueNoise(u, v * 0.25f, 16, seed);
    float g = 0.7f + 0.5f * furrow + (Rand(x, y, seed + 1) - 0.5f) * 0.15f;
    p.At(x, y) = Shade({0.3f, 0.22f, 0.15f, 1}, g);
  });
  return p;
}

// A city skyline at dusk for the menu's drifting backdrop; repeats sideways.
inline Picture Skyline(uint32_t seed) {
  Picture p(1024, 256, {0.1f, 0.2f, 0.4f, 1});
  ForEach(p, [&](int x, int y, float, float v) {
    p.At(x, y) = Mix(Rgba{0.1f, 0.16f, 0.36f, 1}, Rgba{0.95f, 0.62f, 0.38f, 1}, SmoothStep(0.1f, 0.95f, v));
  });
  // Buildings of stepped heights, dark against the sky, with a few lit windows.
  int x = 0, i = 0;
  while (x < 1024) {
    int w = 40 + static_cast<int>(Rand(i, 0, seed) * 60);
    if (x + w > 1024) w = 1024 - x;
    int h = 60 + 20 * static_cast<int>(Rand(i, 1, seed) * 8);
    Rgba body = Mix(Rgba{0.08f, 0.09f, 0.14f, 1}, Rgba{0.16f, 0.17f, 0.24f, 1}, Rand(i, 2, seed));
    FillRect(p, x, 256 - h, x + w - 2, 256, body);
    for (int wy = 256 - h + 8; wy + 6 < 256; wy += 14)
      for (int wx = x + 6; wx + 5 < x + w - 4; wx += 10)
        if (Rand(wx, wy, seed + 3) > 0.6f) FillRect(p, wx, wy, wx + 5, wy + 6, Rgba{1.0f, 0.82f, 0.45f, 1});
    x += w;
    ++i;
  }
  return p;
}

// A lamp's glow for flares: a bright core fading out, with a faint horizontal streak (the
// flares stretch it sideways with distance). White on clear, for additive or transparent use.
inline Picture Flare(uint32_t) {
  Picture p(128, 128, Rgba{1, 1, 1, 0}, true);
  ForEach(p, [&](int x, int y, float u, float v) {
    float dx = u - 0.5f, dy = v - 0.5f;
    float r = std::sqrt(dx * dx + dy * dy) * 2;
    float glow = std::pow(std::max(0.0f, 1 - r), 2.5f);
    float streak = std::max(0.0f, 1 - std::abs(dy) * 24) * std::max(0.0f, 1 - std::abs(dx) * 2) * 0.5f;
    p.At(x, y) = {1.0f, 0.95f, 0.85f, std::min(1.0f, glow + streak)};
  });
  return p;
}

// A light shaft's cone: brightest along its axis and at the top, soft at the edges and gone at
// the bottom. The picture is the side of a cone or a quad hanging from a lamp.
inline Picture Shaft(uint32_t seed) {
  Picture p(64, 128, Rgba{1, 0.95f, 0.8f, 0}, true);
  ForEach(p, [&](int x, int y, float u, float v) {
    float across = 1 - std::abs(u - 0.5f) * 2;
    float down = 1 - v;  // v grows downwards in the picture
    float a = std::pow(std::max(0.0f, across), 1.5f) * (0.25f + 0.75f * down) * SmoothStep(1.0f, 0.8f, v);
    a *= 0.9f + 0.1f * ValueNoise(u, 0.5f, 8, seed);
    p.At(x, y).a = a;
  });
  return p;
}

// The glow of a target zone laid over a bay: bright at the rim, fading inwards, clear in the
// middle so the painted symbol still shows. White, for a tinted additive or transparent material.
inline Picture ZoneGlow(uint32_t) {
  Picture p(128, 256, Rgba{1, 1, 1, 0}, true);
  ForEach(p, [&](int x, int y, float u, float v) {
    float edge = std::min(std::min(u, 1 - u) * 2.5f, std::min(v, 1 - v) * 5.0f);  // 0 at the rim
    p.At(x, y).a = std::pow(std::max(0.0f, 1 - edge * 4), 2.0f) * 0.9f;
  });
  return p;
}

// Every texture the game ships, with the size it stands for.
inline std::vector<TextureRecipe> AllTextures() {
  const Rgba white{0.93f, 0.93f, 0.9f, 1}, yellow{0.95f, 0.78f, 0.12f, 1};
  return {
      {"Asphalt", 4, 4, "roads, lots and aisles", Asphalt},
      {"Concrete", 4, 4, "depot and yard floors, in 4 m panels", Concrete},
      {"Paving", 2, 2, "sidewalks: 0.5 m slabs", Paving},
      {"KerbStone", 1, 1, "kerbs, light granite", KerbStone},
      {"Grass", 4, 4, "lawns and verges", Grass},
      {"Gravel", 4, 4, "yard edges, verges", Gravel},
      {"Roof", 4, 4, "flat roofs", Roof},
      {"PaintWhite", 1, 1, "painted lines (boxes of any size, opaque)", [=](uint32_t s) { return Paint(s, white); }},
      {"PaintYellow", 1, 1, "yellow painted lines", [=](uint32_t s) { return Paint(s, yellow); }},
      {"Arrow", 1.25f, 2.5f, "arrow of approach (transparent; points to +v)", Arrow},
      {"SymbolCar", 1.5f, 1.5f, "car bay symbol (transparent)", [](uint32_t s) { return Symbol(s, 0); }},
      {"SymbolBus", 1.5f, 1.5f, "bus bay symbol (transparent)", [](uint32_t s) { return Symbol(s, 1); }},
      {"SymbolTruck", 1.5f, 1.5f, "truck bay symbol (transparent)", [](uint32_t s) { return Symbol(s, 2); }},
      {"Digits", 6, 1.2f, "bay numbers 0-9, 0.6 m each (transparent)", Digits},
      {"Hatching", 2, 2, "yellow no-parking hatching (transparent)", Hatching},
      {"BandsRedWhite", 1, 1, "barrier arms: 0.5 m bands across u",
       [](uint32_t s) { return Bands(s, {0.8f, 0.1f, 0.08f, 1}, {0.92f, 0.92f, 0.9f, 1}, false); }},
      {"BandsYellowBlack", 1, 1, "bollards and posts: 0.5 m bands along v",
       [](uint32_t s) { return Bands(s, {0.95f, 0.75f, 0.1f, 1}, {0.08f, 0.08f, 0.08f, 1}, true); }},
      {"FacadeBrick", 3.2f, 3.2f, "brick wall, one window per storey bay", [](uint32_t s) { return Facade(s, 0, false); }},
      {"FacadeRender", 3.2f, 3.2f, "cream plaster, one window", [](uint32_t s) { return Facade(s, 1, false); }},
      {"FacadeConcrete", 3.2f, 3.2f, "concrete panels, wide window", [](uint32_t s) { return Facade(s, 2, false); }},
      {"FacadeGlass", 3.2f, 3.2f, "glazed office front", [](uint32_t s) { return Facade(s, 3, false); }},
      {"FacadeBrickNight", 3.2f, 3.2f, "brick wall, window lit", [](uint32_t s) { return Facade(s, 0, true); }},
      {"FacadeRenderNight", 3.2f, 3.2f, "plaster, window lit", [](uint32_t s) { return Facade(s, 1, true); }},
      {"FacadeConcreteNight", 3.2f, 3.2f, "concrete panels, window lit", [](uint32_t s) { return Facade(s, 2, true); }},
      {"FacadeGlassNight", 3.2f, 3.2f, "glazed office, lit", [](uint32_t s) { return Facade(s, 3, true); }},
      {"Cladding", 3.2f, 3.2f, "corrugated metal sheds, ribs every 0.2 m", Cladding},
      {"Water", 8, 8, "harbour water (scroll with WaterScroll)", [](uint32_t s) { return Water(s, false); }},
      {"WaterRipples", 8, 8, "ripple layer (grey, drawn x2) for the second scrolled texture", [](uint32_t s) { return Water(s, true); }},
      {"Fence", 1, 1, "chain-link fence (transparent)", Fence},
      {"Foliage", 2, 2, "tree crowns", Foliage},
      {"Bark", 1, 1, "tree trunks", Bark},
      {"Skyline", 32, 8, "menu backdrop, repeats sideways (Parallax)", Skyline},
      {"Flare", 1, 1, "lamp glow for SimpleFlare / FlareLookAt quads (transparent)", Flare},
      {"Shaft", 2, 4, "light shaft under a lamp, for ShaftVolume (transparent)", Shaft},
      {"ZoneGlow", 2.5f, 5, "glowing rim of a target bay (car bay size; stretch for others)", ZoneGlow},
  };
}

// Each texture gets its own seed from the tool's, so adding one does not change the others.
inline uint32_t SeedFor(const std::string& name, uint32_t seed) {
  uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return Hash(h, seed, 0x5eed);
}

}  // namespace kerb::texgen

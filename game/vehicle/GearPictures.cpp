// Drawing of the gear pictures from distance functions, so the edges are smooth at any size
// the button is shown.
#include "game/vehicle/GearPictures.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/graphics/TexturePainters.h"

namespace kerb {
namespace {

struct P {
  float x, y;
};
P operator-(P a, P b) { return {a.x - b.x, a.y - b.y}; }
float Len(P a) { return std::sqrt(a.x * a.x + a.y * a.y); }

// Distance from p to the segment ab.
float Segment(P p, P a, P b) {
  P ab = b - a, ap = p - a;
  float t = std::clamp((ap.x * ab.x + ap.y * ab.y) / std::max(ab.x * ab.x + ab.y * ab.y, 1e-6f), 0.0f, 1.0f);
  return Len({ap.x - ab.x * t, ap.y - ab.y * t});
}

// Distance from p to the right half of the circle round c.
float RightArc(P p, P c, float r) {
  if (p.x >= c.x) return std::fabs(Len(p - c) - r);
  return std::min(Len(p - P{c.x, c.y + r}), Len(p - P{c.x, c.y - r}));
}

// Signed distance to a rounded rectangle (negative inside).
float RoundedRect(P p, P lo, P hi, float radius) {
  P c{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f};
  P half{(hi.x - lo.x) * 0.5f - radius, (hi.y - lo.y) * 0.5f - radius};
  P q{std::fabs(p.x - c.x) - half.x, std::fabs(p.y - c.y) - half.y};
  float outside = Len({std::max(q.x, 0.0f), std::max(q.y, 0.0f)});
  return outside + std::min(std::max(q.x, q.y), 0.0f) - radius;
}

// Signed distance (near the edges) to a convex polygon given anticlockwise.
float Convex(P p, const std::vector<P>& poly) {
  float d = -1e9f;
  for (size_t i = 0; i < poly.size(); ++i) {
    P a = poly[i], b = poly[(i + 1) % poly.size()];
    P e = b - a;
    float len = std::max(Len(e), 1e-6f);
    // Outward normal of an anticlockwise edge is (e.y, -e.x).
    d = std::max(d, ((p.x - a.x) * e.y - (p.y - a.y) * e.x) / len);
  }
  return d;
}

float Coverage(float signedDistance) { return std::clamp(0.5f - signedDistance, 0.0f, 1.0f); }

Color Over(Color dst, Color src, float cover) {
  float a = src.a * cover;
  float outA = a + dst.a * (1 - a);
  if (outA <= 0) return Color::Clear();
  auto mix = [&](float s, float d) { return (s * a + d * dst.a * (1 - a)) / outA; };
  return {mix(src.r, dst.r), mix(src.g, dst.g), mix(src.b, dst.b), outA};
}

constexpr float kStroke = 7.5f;  // half the letter's stroke
constexpr float kStem = 50.0f;
constexpr float kBottom = 31.0f, kTop = 81.0f;

float LetterD(P p) {
  float r = (kTop - kBottom) * 0.5f;
  P c{kStem + 20.0f, kBottom + r};
  float d = Segment(p, {kStem, kBottom}, {kStem, kTop});
  d = std::min(d, Segment(p, {kStem, kTop}, {c.x, kTop}));
  d = std::min(d, Segment(p, {kStem, kBottom}, {c.x, kBottom}));
  d = std::min(d, RightArc(p, c, r));
  return d - kStroke;
}

float LetterR(P p) {
  float r = 14.0f;
  P c{kStem + 16.0f, kTop - r};
  float waist = kTop - 2 * r;
  float d = Segment(p, {kStem, kBottom}, {kStem, kTop});
  d = std::min(d, Segment(p, {kStem, kTop}, {c.x, kTop}));
  d = std::min(d, Segment(p, {kStem, waist}, {c.x, waist}));
  d = std::min(d, RightArc(p, c, r));
  d = std::min(d, Segment(p, {c.x + 2.0f, waist}, {kStem + 40.0f, kBottom}));
  return d - kStroke;
}

// An arrow of the direction the car goes in that gear: up for drive, down for reverse.
float Arrow(P p, bool up) {
  float cx = 134.0f, mid = 56.0f;
  // Drawn pointing up, mirrored about the middle line for reverse.
  P q{p.x, up ? p.y : 2 * mid - p.y};
  float head = Convex(q, {{cx - 17, 64}, {cx + 17, 64}, {cx, 86}});
  float shaft = Convex(q, {{cx - 6, 28}, {cx + 6, 28}, {cx + 6, 66}, {cx - 6, 66}});
  return std::min(head, shaft);
}

void Paint(Texture& t, bool drive) {
  const int w = GearPictures::kWidth, h = GearPictures::kHeight;
  if (!t.Resize(w, h)) return;
  const Color panel{0.10f, 0.13f, 0.18f, 0.92f};
  const Color rim = drive ? GearPictures::kDriveColor : GearPictures::kReverseColor;
  // Rows go upwards from the bottom, as the renderer samples them.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      P p{x + 0.5f, y + 0.5f};
      float box = RoundedRect(p, {2, 2}, {w - 2.0f, h - 2.0f}, 18.0f);
      Color c = Over(Color::Clear(), rim, Coverage(box));
      c = Over(c, panel, Coverage(box + 5.0f));
      c = Over(c, Color::White(), Coverage(drive ? LetterD(p) : LetterR(p)));
      c = Over(c, rim, Coverage(Arrow(p, drive)));
      t.SetPixel(x, y, c);
    }
  }
  t.wrap = TextureWrap::Clamp;
}

}  // namespace

void GearPictures::PaintDrive(Texture& t) { Paint(t, true); }
void GearPictures::PaintReverse(Texture& t) { Paint(t, false); }

namespace {
const bool kPaintersRegistered = RegisterTexturePainter(GearPictures::kDrive, &GearPictures::PaintDrive) &&
                                 RegisterTexturePainter(GearPictures::kReverse, &GearPictures::PaintReverse);
}  // namespace

}  // namespace kerb

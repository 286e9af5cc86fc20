// Interface triangles from the widget tree; text baked from DejaVu Sans with stb_truetype.
#include "engine/render/UiPainter.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

#include "engine/core/Core.h"
#include "engine/base/Log.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/UISystem.h"
#include "engine/ui/UIText.h"

namespace kerb {

namespace {
// Glyphs are baked once at this height and scaled to each text's size: sharp enough for the
// countdown digits and the button labels, small enough for one 512 pixel atlas.
constexpr float kBakePixels = 48.0f;
constexpr int kAtlasSize = 512;
// Codes 32 to 126 are baked, the printable ASCII range, so 'A' (65) is glyph 33.
constexpr int kFirstChar = 32;
constexpr int kCharCount = 95;

const char* const kFontFolders[] = {"/usr/share/fonts/truetype/dejavu"};
}  // namespace

// The glyph table is sized up front because stb_truetype writes kCharCount entries straight
// through its data pointer.
struct UiPainter::Font {
  std::vector<stbtt_bakedchar> glyphs = std::vector<stbtt_bakedchar>(kCharCount);
  std::shared_ptr<Texture> atlas;
  float ascent = 0, descent = 0, lineGap = 0;  // at kBakePixels
};

// Defined here, where Font is complete, because the unique_ptr member must be able to delete it.
UiPainter::UiPainter() = default;
UiPainter::~UiPainter() = default;

// Tries the font once per painter. The flag is set before any work, so after a failure later calls
// return false without reading the disk or logging again.
bool UiPainter::LoadFont() {
  if (fontTried_) return font_ != nullptr;
  fontTried_ = true;
  std::vector<unsigned char> ttf;
  std::vector<std::filesystem::path> candidates;
  for (const char* dir : kFontFolders) candidates.push_back(std::filesystem::path(dir) / "DejaVuSans.ttf");
  for (const auto& p : candidates) {
    std::ifstream in(p, std::ios::binary);
    if (!in) continue;
    ttf.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!ttf.empty()) break;
  }
  if (ttf.empty()) {
    Log::Error("Interface text: DejaVuSans.ttf not found (install fonts-dejavu-core); text is not drawn");
    return false;
  }
  auto font = std::make_unique<Font>();
  std::vector<unsigned char> coverage(kAtlasSize * kAtlasSize);
  int rows = stbtt_BakeFontBitmap(ttf.data(), 0, kBakePixels, coverage.data(), kAtlasSize, kAtlasSize, kFirstChar,
                                  kCharCount, font->glyphs.data());
  if (rows == 0) {
    Log::Error("Interface text: DejaVuSans.ttf could not be baked; text is not drawn");
    return false;
  }
  stbtt_fontinfo info;
  // The metrics come in font units; scaling them to kBakePixels puts them in the same units as the
  // baked offsets, so PaintText can apply one scale to both.
  if (stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
    int a, d, g;
    stbtt_GetFontVMetrics(&info, &a, &d, &g);
    float s = stbtt_ScaleForPixelHeight(&info, kBakePixels);
    font->ascent = a * s;
    font->descent = d * s;
    font->lineGap = g * s;
  }
  // The baked bitmap is top row first; textures keep the bottom row first.
  std::vector<uint8_t> rgba(coverage.size() * 4);
  for (int y = 0; y < kAtlasSize; ++y)
    for (int x = 0; x < kAtlasSize; ++x) {
      // Row 0 of the bitmap lands in row 511 of the texture. PaintText undoes this flip with its 1
      // - y / size, so the two must change together.
      uint8_t* p = &rgba[((kAtlasSize - 1 - y) * kAtlasSize + x) * 4];
      p[0] = p[1] = p[2] = 255;
      p[3] = coverage[y * kAtlasSize + x];
    }
  font->atlas = Texture::Create(kAtlasSize, kAtlasSize, "UiFontAtlas");
  font->atlas->SetPixels(kAtlasSize, kAtlasSize, rgba.data(), rgba.size());
  font->atlas->wrap = TextureWrap::Clamp;
  // Assigned only once everything above has succeeded, so a non-null font_ means both the glyphs
  // and the atlas are there.
  font_ = std::move(font);
  return true;
}

const std::shared_ptr<Texture>& UiPainter::fontAtlas() {
  // The function returns a reference, so the null result needs an object that outlives the call.
  static const std::shared_ptr<Texture> kNone;
  return LoadFont() ? font_->atlas : kNone;
}

// Only the last batch is a candidate for joining, which keeps the drawing order: textures A, B, A
// give three batches. The returned reference points into `out` and dies when another batch is
// pushed, so fetch it just before adding vertices.
std::vector<UiVertex>& UiPainter::Batch(std::vector<UiBatch>& out, const std::shared_ptr<Texture>& t, bool repeat) {
  if (out.empty() || out.back().texture != t || out.back().repeat != repeat) out.push_back(UiBatch{t, {}, repeat});
  return out.back().vertices;
}

std::vector<UiBatch> UiPainter::Paint(World& world) {
  std::vector<UiBatch> out;
  if (!white_) white_ = Texture::Solid(Color::White(), "UiWhite");
  UISystem& ui = world.Module<UISystem>();
  // The window may have changed size since the frame's own layout.
  for (Canvas* c : ui.SortedCanvases()) c->FitScreen();
  // Must follow the resizing and precede the loop, since both paint methods read the widgets'
  // world corners.
  ui.UpdateLayout();
  for (Graphic* g : ui.GraphicsInDrawOrder()) {
    if (auto* image = dynamic_cast<UIImage*>(g))
      PaintImage(*image, out);
    else if (auto* text = dynamic_cast<UIText*>(g))
      PaintText(*text, out);
  }
  return out;
}

namespace {
// A button or toggle on the widget's object tints it by its state (pressed, disabled).
Color Tinted(const Graphic& g, Color c) {
  // A disabled or inactive Selectable leaves the colour alone. The tint multiplies alpha too, so a
  // fully transparent tint makes the callers skip the widget.
  if (const Selectable* s = g.gameObject().GetComponent<Selectable>(); s && s->isActiveAndEnabled()) {
    Color t = s->tint();
    c = Color{c.r * t.r, c.g * t.g, c.b * t.b, c.a * t.a};
  }
  return c;
}

// p0 is the lower left and p1 the upper right; with y pointing up, both triangles wind clockwise.
void PushQuad(std::vector<UiVertex>& v, Vec2 p0, Vec2 p1, Vec2 uv0, Vec2 uv1, Color c) {
  UiVertex a{p0.x, p0.y, uv0.x, uv0.y, c}, b{p1.x, p0.y, uv1.x, uv0.y, c}, d{p1.x, p1.y, uv1.x, uv1.y, c},
      e{p0.x, p1.y, uv0.x, uv1.y, c};
  v.insert(v.end(), {a, e, d, a, d, b});
}
}  // namespace

void UiPainter::PaintImage(UIImage& image, std::vector<UiBatch>& out) {
  auto corners = image.rectTransform().GetWorldCorners();
  Vec2 p0{corners[0].x, corners[0].y}, p1{corners[2].x, corners[2].y};
  // Written as negated comparisons so that NaN corners are rejected along with empty or inverted
  // rectangles.
  if (!(p1.x > p0.x) || !(p1.y > p0.y)) return;
  Color c = Tinted(image, image.color);
  if (c.a <= 0) return;
  std::shared_ptr<Texture> tex = image.sprite.texture;
  if (tex && tex->empty() && resolveTexture) tex = resolveTexture(tex);
  if (!tex || tex->empty()) tex = white_;
  // Works on a copy, so uvRect() sees the resolved texture while the widget's own sprite stays as
  // it was.
  Sprite shown = image.sprite;
  shown.texture = tex;
  Rect uv = tex == white_ ? Rect{0, 0, 1, 1} : shown.uvRect();
  Vec2 uv0{uv.xMin(), uv.yMin()}, uv1{uv.xMax(), uv.yMax()};
  bool repeat = false;
  if (image.hasMaterial() && tex != white_) {
    // The material's texture offset and scale move the picture inside the widget.
    const std::shared_ptr<Material> m = image.material();
    Vec2 o = m->mainTextureOffset(), k = m->mainTextureScale();
    uv0 = {uv0.x * k.x + o.x, uv0.y * k.y + o.y};
    uv1 = {uv1.x * k.x + o.x, uv1.y * k.y + o.y};
    auto outside = [](float a) { return a < 0 || a > 1; };
    // For example, coordinates 0..1 with scale 2 and offset 0.25 become 0.25..2.25, which needs
    // repeating and therefore a batch of its own.
    repeat = outside(uv0.x) || outside(uv0.y) || outside(uv1.x) || outside(uv1.y);
  }
  if (image.preserveAspect && tex != white_) {
    // The picture's own shape, as large as fits, centred in the widget.
    float pw = uv.width * tex->width(), ph = uv.height * tex->height();
    float w = p1.x - p0.x, h = p1.y - p0.y;
    if (pw > 0 && ph > 0) {
      // The smaller ratio wins: a 200x100 picture in a 100x100 widget gets min(0.5, 1) = 0.5 and
      // is drawn 100x50, with 25 pixels free above and below.
      float k = std::min(w / pw, h / ph);
      Vec2 c{(p0.x + p1.x) * 0.5f, (p0.y + p1.y) * 0.5f};
      p0 = {c.x - pw * k * 0.5f, c.y - ph * k * 0.5f};
      p1 = {c.x + pw * k * 0.5f, c.y + ph * k * 0.5f};
    }
  }
  auto& v = Batch(out, tex, repeat);
  if (image.type != ImageType::Filled || image.fillAmount() >= 1.0f) {
    PushQuad(v, p0, p1, uv0, uv1, c);
    return;
  }
  float f = image.fillAmount();
  // The batch was already fetched, so an empty fill can leave one without vertices in the result.
  if (f <= 0) return;
  bool reverse = image.fillOrigin == 1;
  if (image.fillMethod == FillMethod::Horizontal || image.fillMethod == FillMethod::Vertical) {
    bool horizontal = image.fillMethod == FillMethod::Horizontal;
    // Position and texture coordinate are cut by the same fraction, so the picture is uncovered
    // rather than squeezed. From x 100 to 300 at fill 0.25, the normal origin shows 100..150 and
    // the reversed one 250..300.
    Vec2 q0 = p0, q1 = p1, w0 = uv0, w1 = uv1;
    if (horizontal) {
      if (reverse) { q0.x = Lerp(p1.x, p0.x, f); w0.x = Lerp(uv1.x, uv0.x, f); }
      else { q1.x = Lerp(p0.x, p1.x, f); w1.x = Lerp(uv0.x, uv1.x, f); }
    } else {
      if (reverse) { q0.y = Lerp(p1.y, p0.y, f); w0.y = Lerp(uv1.y, uv0.y, f); }
      else { q1.y = Lerp(p0.y, p1.y, f); w1.y = Lerp(uv0.y, uv1.y, f); }
    }
    PushQuad(v, q0, q1, w0, w1, c);
    return;
  }
  // Radial fills: a fan from the centre, starting at the top and sweeping the filled angle.
  float sweep = f * (image.fillMethod == FillMethod::Radial90 ? 90.f : image.fillMethod == FillMethod::Radial180 ? 180.f : 360.f);
  Vec2 centre{(p0.x + p1.x) * 0.5f, (p0.y + p1.y) * 0.5f};
  Vec2 half{(p1.x - p0.x) * 0.5f, (p1.y - p0.y) * 0.5f};
  // Gives the rim vertex at an angle measured from the top. The direction is stretched to the edge
  // of a -1..1 square, then scaled by the half size: at 45 degrees dx and dy are both 1, the upper
  // right corner when clockwise, whatever the widget's proportions.
  auto at = [&](float deg) {
    float r = deg * 3.14159265f / 180.f;
    float s = std::sin(r), co = std::cos(r);
    float k = 1.0f / std::max(std::fabs(s), std::fabs(co));  // out to the rectangle's edge
    float dx = (image.fillClockwise ? s : -s) * k, dy = co * k;
    Vec2 p{centre.x + dx * half.x, centre.y + dy * half.y};
    Vec2 t{Lerp(uv0.x, uv1.x, (dx + 1) * 0.5f), Lerp(uv0.y, uv1.y, (dy + 1) * 0.5f)};
    return UiVertex{p.x, p.y, t.x, t.y, c};
  };
  UiVertex mid{centre.x, centre.y, (uv0.x + uv1.x) * 0.5f, (uv0.y + uv1.y) * 0.5f, c};
  // Slices span at most 5 degrees, so a full circle takes 72; a tiny sweep still gets one.
  int steps = std::max(1, static_cast<int>(std::ceil(sweep / 5.0f)));
  for (int i = 0; i < steps; ++i) {
    float a0 = sweep * i / steps, a1 = sweep * (i + 1) / steps;
    v.insert(v.end(), {mid, at(a0), at(a1)});
  }
}

void UiPainter::PaintText(UIText& text, std::vector<UiBatch>& out) {
  Color color = Tinted(text, text.color);
  // LoadFont comes last in the test, so empty or invisible text does not trigger reading the font.
  if (text.text.empty() || color.a <= 0 || !LoadFont()) return;
  RectTransform& rt = text.rectTransform();
  auto corners = rt.GetWorldCorners();
  Vec2 p0{corners[0].x, corners[0].y}, p1{corners[2].x, corners[2].y};
  float localWidth = rt.rect().width;
  // Canvas scaling is recovered from the width: 200 local units across 300 pixels give 1.5, and
  // font size 32 then scales by 32 * 1.5 / 48 = 1.
  float pixelsPerUnit = localWidth > 0 ? (p1.x - p0.x) / localWidth : 1.0f;
  float scale = text.fontSize * pixelsPerUnit / kBakePixels;
  if (!(scale > 0)) return;

  // Split into lines and measure each at the baked size.
  std::vector<std::string> lines(1);
  // Only '\n' breaks a line; nothing wraps at the widget's width. A trailing newline adds an empty
  // line that counts towards the block height.
  for (char ch : text.text) {
    if (ch == '\n') lines.emplace_back();
    else lines.back() += ch;
  }
  auto glyphOf = [&](char ch) -> const stbtt_bakedchar* {
    // Bytes from 128 up, such as the parts of a UTF-8 sequence, fall past the table and yield
    // null; they are neither drawn nor given any width.
    int i = static_cast<unsigned char>(ch) - kFirstChar;
    return i >= 0 && i < kCharCount ? &font_->glyphs[i] : nullptr;
  };
  // stb_truetype reports descent as negative, below the baseline, so subtracting it adds to the
  // height.
  float lineHeight = (font_->ascent - font_->descent + font_->lineGap) * text.lineSpacing * scale;
  float blockHeight = lineHeight * lines.size();
  int a = static_cast<int>(text.alignment);
  // Relies on the alignment values running row by row, three to a row: 5 gives column 2, row 1,
  // which is right and middle.
  int col = a % 3, row = a / 3;  // 0 left/upper, 1 centre/middle, 2 right/lower
  // The top edge of the whole block. Centred between 0 and 100, a block 40 high starts at (0 + 100
  // + 40) / 2 = 70 and ends at 30.
  float top = row == 0 ? p1.y : row == 1 ? (p0.y + p1.y + blockHeight) * 0.5f : p0.y + blockHeight;

  auto& v = Batch(out, font_->atlas);
  for (size_t li = 0; li < lines.size(); ++li) {
    // Measured with the same advances and skipped characters as the drawing loop below; if the two
    // differ, centred and right-aligned lines shift.
    float width = 0;
    for (char ch : lines[li])
      if (auto* g = glyphOf(ch)) width += g->xadvance * scale;
    float x = col == 0 ? p0.x : col == 1 ? (p0.x + p1.x - width) * 0.5f : p1.x - width;
    float baseline = top - li * lineHeight - font_->ascent * scale;
    for (char ch : lines[li]) {
      const stbtt_bakedchar* g = glyphOf(ch);
      if (!g) continue;
      // Baked boxes are in top-down atlas pixels relative to the pen on the baseline.
      Vec2 q0{x + g->xoff * scale, baseline - (g->yoff + (g->y1 - g->y0)) * scale};
      Vec2 q1{q0.x + (g->x1 - g->x0) * scale, baseline - g->yoff * scale};
      // The box's bottom row y1 becomes the lower v because the atlas was flipped: rows 0 to 64 of
      // 512 map to v 0.875..1.
      Vec2 uv0{g->x0 / float(kAtlasSize), 1.0f - g->y1 / float(kAtlasSize)};
      Vec2 uv1{g->x1 / float(kAtlasSize), 1.0f - g->y0 / float(kAtlasSize)};
      // A space has an empty box, so it adds no triangles but still moves the pen.
      if (g->x1 > g->x0) PushQuad(v, q0, q1, uv0, uv1, color);
      x += g->xadvance * scale;
    }
  }
}

}  // namespace kerb

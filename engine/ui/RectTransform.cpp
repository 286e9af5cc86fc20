// Anchor layout of widgets.
#include "engine/ui/RectTransform.h"

#include "engine/ui/Canvas.h"

namespace kerb {

// Turns anchors, offset, size and pivot into a rectangle and a local position. Every query lays
// the widget out again, and that first lays out its parents, up to a root canvas that takes its
// size from the screen. The last written position is kept, so a move made directly on the
// transform can be told from the layout's own write.
KERB_REGISTER_COMPONENT(RectTransform)

void RectTransform::Reflect(ClassBuilder<RectTransform>& c) {
  c.Field("anchorMin", &RectTransform::anchorMin)
      .Field("anchorMax", &RectTransform::anchorMax)
      .Field("anchoredPosition", &RectTransform::anchoredPosition)
      .Field("sizeDelta", &RectTransform::sizeDelta)
      .Field("pivot", &RectTransform::pivot);
}

RectTransform& RectTransform::Of(GameObject& o) {
  if (auto* r = o.GetComponent<RectTransform>()) return *r;
  return *o.AddComponent<RectTransform>();
}

void RectTransform::FindLinks() {
  const uint64_t version = world().structureVersion();
  // linksFound_ covers the first call, when a world version of 0 would equal the initial
  // linksVersion_.
  if (linksFound_ && version == linksVersion_) return;
  canvas_ = GetComponent<Canvas>();
  Transform* p = transform().parent();
  parentWidget_ = p ? p->gameObject().GetComponent<RectTransform>() : nullptr;
  linksVersion_ = version;
  linksFound_ = true;
}

Rect RectTransform::ParentRect(unsigned pass) {
  FindLinks();
  RectTransform* pr = parentWidget_;
  if (!pr) return {};
  pr->LayoutInPass(pass);
  return pr->rect_;
}

void RectTransform::SetFixedRect(Vec2 size) {
  fixed_ = true;
  fixedSize_ = size;
  rect_ = {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

void RectTransform::Layout() { LayoutInPass(0); }

// A second layout straight after the first changes nothing (the position it wrote is read back
// as written), so within one pass a widget laid out once keeps its result.
void RectTransform::LayoutInPass(unsigned pass) {
  if (pass != 0 && pass_ == pass) return;
  pass_ = pass;
  FindLinks();
  // Only a root canvas takes the screen's size; a nested one falls through to the anchor layout.
  if (Canvas* c = canvas_; c && c->isRootCanvas()) {
    c->FitScreen();
    return;
  }
  fixed_ = false;
  Rect parent = ParentRect(pass);  // lays the parents out first
  Vec2 amin{parent.x + anchorMin.x * parent.width, parent.y + anchorMin.y * parent.height};
  Vec2 amax{parent.x + anchorMax.x * parent.width, parent.y + anchorMax.y * parent.height};
  // With a parent from x = -100 to 100, anchors 0 and 1 and sizeDelta.x = -20, the width is 200 -
  // 20 = 180.
  Vec2 size{amax.x - amin.x + sizeDelta.x, amax.y - amin.y + sizeDelta.y};
  Vec2 ref{amin.x + (amax.x - amin.x) * pivot.x, amin.y + (amax.y - amin.y) * pivot.y};
  Transform& t = transform();
  Vec3 lp = t.localPosition();
  // The first layout trusts anchoredPosition. Later, a position other than the one last written
  // counts as a move: with ref.x = 10 and the transform moved to x = 40, anchoredPosition.x
  // becomes 30. This must precede want, or the move would be overwritten.
  if (laidOut_ && !(lp == written_)) anchoredPosition = Vec2{lp.x, lp.y} - ref;
  Vec3 want{ref.x + anchoredPosition.x, ref.y + anchoredPosition.y, lp.z};
  if (!(want == lp)) t.SetLocalPosition(want);
  written_ = want;
  laidOut_ = true;
  rect_ = {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

Rect RectTransform::rect() {
  // Laid out on every query: parents may have moved or the screen changed size.
  Layout();
  return rect_;
}

std::array<Vec3, 4> RectTransform::GetLocalCorners() {
  Rect r = rect();
  return {Vec3{r.xMin(), r.yMin(), 0}, Vec3{r.xMin(), r.yMax(), 0}, Vec3{r.xMax(), r.yMax(), 0},
          Vec3{r.xMax(), r.yMin(), 0}};
}

std::array<Vec3, 4> RectTransform::GetWorldCorners() {
  auto c = GetLocalCorners();
  for (Vec3& p : c) p = transform().TransformPoint(p);
  return c;
}

bool RectTransform::ContainsScreenPoint(Vec2 screen) {
  Rect r = rect();
  const Transform& t = transform();
  Vec3 n = t.rotation() * Vec3::Forward();
  Vec3 o{screen.x, screen.y, -1e5f};
  Vec3 d = Vec3::Forward();
  float denom = Dot(d, n);
  if (std::fabs(denom) < 1e-6f) return false;  // seen edge-on
  // Distance along +z from the start point to the widget's plane; the check above keeps the
  // divisor away from zero.
  float dist = Dot(t.position() - o, n) / denom;
  Vec3 local = t.InverseTransformPoint(o + d * dist);
  return r.Contains({local.x, local.y});
}

}  // namespace kerb

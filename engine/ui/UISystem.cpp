// Canvas layout and pointer event delivery.
#include "engine/ui/UISystem.h"

#include <algorithm>

#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/PointerHandler.h"
#include "engine/ui/RectTransform.h"

namespace kerb {

namespace {

// Turns the canvas trees into one list of graphics in drawing order and uses the same order to
// find the widget under a pointer. Graphics are collected parent before child and sibling by
// sibling, so the last match is the top-most. Each frame the layout runs first, so that hit tests
// see current rectangles, and then the events are handled. A press stores its target in captures_
// under the pointer id; drags and the release go to that stored object, wherever the pointer is by
// then.
void CollectGraphics(GameObject& o, std::vector<Graphic*>& out) {
  if (!o.activeInHierarchy() || o.destroying()) return;
  for (auto& c : o.components())
    if (auto* g = ComponentCast<Graphic>(c.get()); g && g->isActiveAndEnabled()) out.push_back(g);
  for (Transform* child : o.transform().children()) {
    // A nested canvas is drawn in its place in the tree, like any other child.
    CollectGraphics(child->gameObject(), out);
  }
}

// The handlers of the first object, from `hit` up, that has an active one.
GameObject* HandlerObject(GameObject* hit) {
  for (GameObject* o = hit; o; o = o->transform().parent() ? &o->transform().parent()->gameObject() : nullptr)
    for (auto& c : o->components())
      if (dynamic_cast<PointerHandler*>(c.get()) && c->isActiveAndEnabled()) return o;
  return nullptr;
}

// Takes a Ref to every component before the first call, because a handler may destroy components
// or change the object's list. Each Ref is resolved again just before its turn, so one that an
// earlier handler removed or disabled is skipped.
template <class Fn>
void ForEachHandler(GameObject* o, Fn fn) {
  if (!o || !o->activeInHierarchy() || o->destroying()) return;
  std::vector<Ref<Component>> comps;
  for (auto& c : o->components()) comps.emplace_back(c.get());
  for (auto& ref : comps) {
    Component* c = ref.get();
    if (!c || !c->isActiveAndEnabled()) continue;
    if (auto* h = dynamic_cast<PointerHandler*>(c)) fn(*h);
  }
}

}  // namespace

void UISystem::Register(Canvas* c) {
  if (std::find(canvases_.begin(), canvases_.end(), c) == canvases_.end()) canvases_.push_back(c);
}

void UISystem::Unregister(Canvas* c) {
  canvases_.erase(std::remove(canvases_.begin(), canvases_.end(), c), canvases_.end());
  // Drops every cached list, so that no entry keeps the pointer of the departing canvas;
  // UpdateLayout builds them again on demand.
  widgets_.clear();
}

std::vector<Canvas*> UISystem::SortedCanvases() const {
  std::vector<Canvas*> out;
  for (Canvas* c : canvases_)
    if (c->isActiveAndEnabled() && c->isRootCanvas()) out.push_back(c);
  // Stable, so canvases of equal sortingOrder stay in registration order and the one registered
  // later draws on top.
  std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  return out;
}

std::vector<Graphic*> UISystem::GraphicsInDrawOrder() const {
  std::vector<Graphic*> out;
  for (Canvas* c : SortedCanvases()) CollectGraphics(c->gameObject(), out);
  return out;
}

GameObject* UISystem::Raycast(Vec2 screen) const {
  std::vector<Graphic*> gs = GraphicsInDrawOrder();
  for (auto it = gs.rbegin(); it != gs.rend(); ++it) {
    Graphic* g = *it;
    if (!g->raycastTarget) continue;
    if (g->rectTransform().ContainsScreenPoint(screen)) return &g->gameObject();
  }
  return nullptr;
}

GameObject* UISystem::PressedWidget(int pointerId) const {
  auto it = captures_.find(pointerId);
  return it == captures_.end() ? nullptr : it->second.pointerPress.get();
}

void UISystem::UpdateLayout() {
  // Never 0, which lays out on every call.
  if (++layoutPass_ == 0) ++layoutPass_;
  // The lists hold raw pointers, so any change in the world's structure discards them all before
  // one is used.
  if (world_.structureVersion() != widgetsVersion_) {
    widgets_.clear();
    widgetsVersion_ = world_.structureVersion();
  }
  for (Canvas* c : SortedCanvases()) {
    auto it = std::find_if(widgets_.begin(), widgets_.end(), [c](const CanvasWidgets& w) { return w.canvas == c; });
    if (it == widgets_.end()) {
      widgets_.push_back({c, c->gameObject().GetComponentsInChildren<RectTransform>()});
      it = widgets_.end() - 1;
    }
    for (RectTransform* r : it->widgets) r->LayoutInPass(layoutPass_);
  }
}

void UISystem::HandleEvent(const PointerEvent& e) {
  switch (e.type) {
    case PointerEventType::Press: {
      PointerEventData d;
      d.pointerId = e.pointerId;
      d.position = d.pressPosition = e.position;
      d.hit = Raycast(e.position);
      GameObject* target = HandlerObject(d.hit.get());
      d.pointerPress = target;
      // Stored before the handlers run, so PressedWidget already answers inside OnPointerDown. A
      // press that finds no handler is stored too, with a null pointerPress, and its drags then
      // reach nobody.
      captures_[e.pointerId] = d;
      ForEachHandler(target, [&](PointerHandler& h) { h.OnPointerDown(d); });
      break;
    }
    case PointerEventType::Drag: {
      auto it = captures_.find(e.pointerId);
      if (it == captures_.end()) return;
      PointerEventData& d = it->second;
      // Measured from the previous event, not from the press: x positions 10, 14, 20 give deltas 4
      // and 6.
      d.delta = e.position - d.position;
      d.position = e.position;
      d.dragging = true;
      d.hit = Raycast(e.position);
      // Handlers get a copy because d refers into captures_, which SceneUnloading clears if a
      // handler's action unloads the scene.
      PointerEventData copy = d;
      ForEachHandler(d.pointerPress.get(), [&](PointerHandler& h) { h.OnDrag(copy); });
      break;
    }
    case PointerEventType::Release: {
      auto it = captures_.find(e.pointerId);
      if (it == captures_.end()) return;
      PointerEventData d = it->second;
      // Erased before the handlers run, so the pointer no longer counts as pressed during
      // OnPointerUp and OnPointerClick.
      captures_.erase(it);
      d.delta = e.position - d.position;
      d.position = e.position;
      d.hit = Raycast(e.position);
      GameObject* target = d.pointerPress.get();
      ForEachHandler(target, [&](PointerHandler& h) { h.OnPointerUp(d); });
      // A click needs the release to lead to the pressed object again. Letting go over a child
      // label counts if the nearest handler above it is that object.
      if (target && HandlerObject(d.hit.get()) == target)
        ForEachHandler(target, [&](PointerHandler& h) { h.OnPointerClick(d); });
      break;
    }
  }
}

void UISystem::BeginFrame() {
  UpdateLayout();
  // Copied: a handler may load a scene or add events.
  std::vector<PointerEvent> events = world_.input().pointerEvents();
  for (const PointerEvent& e : events) HandleEvent(e);
}

KERB_REGISTER_MODULE(UISystem, ModuleRank::kUi)

}  // namespace kerb

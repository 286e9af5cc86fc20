// The interface system: lays the canvases out over the screen and, at the start of each frame,
// delivers the input's pointer and touch events to the widgets. A press goes to the top-most
// active raycast-target graphic under the pointer (later siblings and children draw on top;
// higher canvases on top of lower), or rather to the first pointer handler from it up through
// its parents; that widget then takes the drag and release of the same pointer.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/World.h"
#include "engine/ui/PointerEventData.h"

namespace kerb {

class Canvas;
class Graphic;
class RectTransform;

class UISystem : public WorldModule {
 public:
  explicit UISystem(World& world) : world_(world) {}

  void Register(Canvas* c);
  void Unregister(Canvas* c);
  const std::vector<Canvas*>& canvases() const { return canvases_; }

  // Root canvases of active objects, bottom first.
  std::vector<Canvas*> SortedCanvases() const;
  // Every enabled graphic on an active object, in drawing order (bottom first).
  std::vector<Graphic*> GraphicsInDrawOrder() const;
  // The object of the top-most raycast-target graphic under a screen point; null if none.
  GameObject* Raycast(Vec2 screen) const;
  // True if some raycast-target widget lies under the screen point (the game's camera
  // controls ignore touches that land on the interface).
  bool IsOverWidget(Vec2 screen) const { return Raycast(screen) != nullptr; }
  // The widget that took the press of this pointer; null if none.
  GameObject* PressedWidget(int pointerId) const;

  // Lays out the canvases over the screen.
  void UpdateLayout();
  // Delivers one event (BeginFrame does this for each event of the frame's input).
  void HandleEvent(const PointerEvent& e);

  void BeginFrame() override;
  void SceneUnloading() override { captures_.clear(); }

 private:
  World& world_;
  std::vector<Canvas*> canvases_;
  std::map<int, PointerEventData> captures_;  // by pointer id, while pressed
  unsigned layoutPass_ = 0;
  // Each root canvas's widgets, parents first, as of the world's structure version.
  struct CanvasWidgets {
    Canvas* canvas;
    std::vector<RectTransform*> widgets;
  };
  std::vector<CanvasWidgets> widgets_;
  uint64_t widgetsVersion_ = 0;
};

}  // namespace kerb

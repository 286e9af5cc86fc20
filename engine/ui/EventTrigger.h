// Per-widget pointer handlers: entries for press, drag, release and click, each with calls
// wired in the scene file and listeners added in code that receive the event's data (the
// pointer's screen position and id).
#pragma once

#include <functional>
#include <vector>

#include "engine/core/Core.h"
#include "engine/core/Record.h"
#include "engine/ui/PointerHandler.h"
#include "engine/ui/WiredCall.h"

namespace kerb {

enum class EventTriggerType { PointerDown, Drag, PointerUp, PointerClick };
KERB_ENUM_NAMES(EventTriggerType, {"PointerDown", 0}, {"Drag", 1}, {"PointerUp", 2}, {"PointerClick", 3})

struct EventTriggerEntry {
  EventTriggerType eventID = EventTriggerType::PointerDown;
  std::vector<WiredCall> callback;
};

KERB_RECORD(EventTriggerEntry, "event trigger entry")

class EventTrigger : public Component, public PointerHandler {
  KERB_COMPONENT(EventTrigger)
 public:
  std::vector<EventTriggerEntry> triggers;

  static void Reflect(ClassBuilder<EventTrigger>& c) { c.Field("triggers", &EventTrigger::triggers); }

  using Listener = std::function<void(PointerEventData&)>;
  void AddListener(EventTriggerType type, Listener fn) { listeners_.push_back({type, std::move(fn)}); }
  void RemoveAllListeners() { listeners_.clear(); }

  void OnPointerDown(PointerEventData& e) override { Fire(EventTriggerType::PointerDown, e); }
  void OnDrag(PointerEventData& e) override { Fire(EventTriggerType::Drag, e); }
  void OnPointerUp(PointerEventData& e) override { Fire(EventTriggerType::PointerUp, e); }
  void OnPointerClick(PointerEventData& e) override { Fire(EventTriggerType::PointerClick, e); }

 private:
  void Fire(EventTriggerType type, PointerEventData& e);
  std::vector<std::pair<EventTriggerType, Listener>> listeners_;
};

}  // namespace kerb

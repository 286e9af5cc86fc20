// Event trigger dispatch and its scene-file entries.
#include "engine/ui/EventTrigger.h"

#include "engine/base/Json.h"

namespace kerb {

KERB_REGISTER_COMPONENT(EventTrigger)

std::string FieldTraits<EventTriggerEntry>::Load(EventTriggerEntry& v, const Json& j, LoadContext& ctx) {
  if (!j.is_object() || !j.contains("eventID"))
    return "expected an entry {\"eventID\": \"PointerDown\" | \"Drag\" | \"PointerUp\" | \"PointerClick\", \"callback\": [calls]}";
  for (auto& [k, val] : j.items()) {
    std::string e;
    if (k == "eventID") e = FieldTraits<EventTriggerType>::Load(v.eventID, val, ctx);
    else if (k == "callback") e = FieldTraits<std::vector<WiredCall>>::Load(v.callback, val, ctx);
    else if (k != "comment") e = "unknown entry key '" + k + "'";
    if (!e.empty()) return e;
  }
  return "";
}

void FieldTraits<EventTriggerEntry>::Copy(EventTriggerEntry& d, const EventTriggerEntry& s, const CloneMap& map) {
  d.eventID = s.eventID;
  FieldTraits<std::vector<WiredCall>>::Copy(d.callback, s.callback, map);
}

void EventTrigger::Fire(EventTriggerType type, PointerEventData& e) {
  auto entries = triggers;
  for (const EventTriggerEntry& t : entries)
    if (t.eventID == type) InvokeAll(t.callback);
  auto listeners = listeners_;
  for (auto& [lt, fn] : listeners)
    if (lt == type) fn(e);
}

}  // namespace kerb

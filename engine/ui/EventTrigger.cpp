// Event trigger dispatch and its scene-file entries.
#include "engine/ui/EventTrigger.h"

#include "engine/base/Json.h"

namespace kerb {

// Runs, for each pointer event, the scene entries of that type in order and then the matching
// listeners added in code.
KERB_REGISTER_COMPONENT(EventTrigger)

KERB_DEFINE_RECORD(EventTriggerEntry)
void DescribeRecord(RecordBuilder<EventTriggerEntry>& r) {
  const char* kEntry = R"(expected an entry {"eventID": "PointerDown" | "Drag" | "PointerUp" | "PointerClick", "callback": [calls]})";
  r.NotAnObject(kEntry)
      .MissingKey(kEntry)
      .UnknownKey("unknown entry key '{key}'")
      .BadValue("{error}")
      .Field("eventID", &EventTriggerEntry::eventID)
      .Required()
      .Field("callback", &EventTriggerEntry::callback)
      .Ignore("comment");
}

void EventTrigger::Fire(EventTriggerType type, PointerEventData& e) {
  // Copied so that a called handler can change triggers during the loop.
  auto entries = triggers;
  for (const EventTriggerEntry& t : entries)
    if (t.eventID == type) InvokeAll(t.callback);
  // Copied after the wired calls, so listeners they add or remove already count for this event.
  auto listeners = listeners_;
  for (auto& [lt, fn] : listeners)
    if (lt == type) fn(e);
}

}  // namespace kerb

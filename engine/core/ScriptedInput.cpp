// Script parsing and playback.
#include "engine/core/ScriptedInput.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/core/GameObject.h"
#include "engine/base/JsonText.h"
#include "engine/base/Log.h"
#include "engine/core/World.h"

namespace kerb {

namespace {

// An array of `n` numbers that are finite as floats (what playback reads).
bool IsFiniteVector(const Json& j, size_t n) {
  if (!j.is_array() || j.size() != n) return false;
  // Each number is tested after narrowing to float: 1e39 is finite as a double but too large for a
  // float, so it is refused.
  for (const Json& v : j)
    if (!v.is_number() || !std::isfinite(static_cast<float>(v.get<double>()))) return false;
  return true;
}

// CheckAction uses this list both to count an action's kinds and to recognise its keys. A new kind
// also needs its own branch in Apply.
const char* const kActionKinds[] = {"call", "key", "tilt", "pointer", "touches", "mouse"};

// Returns the first problem found, with the action's index counted from 0. Apply reads the fields
// without checking them again, so whatever it relies on has to be established here.
Result<void> CheckAction(const Json& a, size_t index) {
  std::string where = "action " + std::to_string(index) + ": ";
  if (!a.is_object()) return Fail(where + "each action is a JSON object");
  bool hasTime = a.contains("time"), hasFrame = a.contains("frame");
  // Equal flags mean that both keys are present or that neither is.
  if (hasTime == hasFrame) return Fail(where + "give exactly one of \"time\" (seconds) or \"frame\"");
  if (hasTime && (!a["time"].is_number() || a["time"].get<double>() < 0))
    return Fail(where + "\"time\" must be a number of seconds, 0 or more");
  // A whole number written as 5.0 is parsed as floating point and is refused here.
  if (hasFrame && (!a["frame"].is_number_integer() || a["frame"].get<long long>() < 0))
    return Fail(where + "\"frame\" must be a frame number, 0 or more");
  int kinds = 0;
  for (const char* k : kActionKinds) kinds += a.contains(k);
  if (kinds != 1) return Fail(where + "give exactly one of call, key, tilt, pointer, touches, mouse");
  // Refusing unknown keys turns a misspelt one into an error instead of a silently ignored
  // setting. "comment" is accepted but has no effect on playback.
  for (auto& [k, v] : a.items()) {
    (void)v;
    bool known = k == "time" || k == "frame" || k == "state" || k == "position" || k == "comment";
    for (const char* kind : kActionKinds) known = known || k == kind;
    if (!known) return Fail(where + "unknown key '" + k + "'");
  }
  if (a.contains("call")) {
    const Json& c = a["call"];
    // Each contains() test comes before the lookup it guards, because indexing a const JSON object
    // requires the key to exist.
    if (!c.is_object() || !c.contains("object") || !c["object"].is_string() || !c.contains("component") ||
        !c["component"].is_string() || !c.contains("operation") || !c["operation"].is_string())
      return Fail(where + "\"call\" needs \"object\", \"component\" and \"operation\" texts");
  }
  if (a.contains("key")) {
    if (!a["key"].is_string()) return Fail(where + "\"key\" must be a key name");
    if (!IsKeyName(a["key"].get<std::string>()))
      return Fail(where + "unknown key name '" + a["key"].get<std::string>() + "' (see docs/input-script.md)");
    if (!a.contains("state") || !a["state"].is_string() ||
        (a["state"] != "press" && a["state"] != "release"))
      return Fail(where + "a key action needs \"state\": \"press\" or \"release\"");
  }
  if (a.contains("tilt")) {
    const Json& t = a["tilt"];
    if (!IsFiniteVector(t, 3)) return Fail(where + "\"tilt\" must be [x, y, z] in units of gravity");
  }
  if (a.contains("pointer") || a.contains("mouse")) {
    const Json& p = a.contains("pointer") ? a["pointer"] : a["mouse"];
    if (!p.is_string() || (p != "press" && p != "drag" && p != "release"))
      return Fail(where + "\"pointer\" must be \"press\", \"drag\" or \"release\"");
    // A missing position becomes a null value, which IsFiniteVector refuses because it is not an
    // array.
    const Json& pos = a.contains("position") ? a["position"] : Json();
    if (!IsFiniteVector(pos, 2)) return Fail(where + "a pointer action needs \"position\": [x, y] in screen pixels");
  }
  if (a.contains("touches")) {
    if (!a["touches"].is_array()) return Fail(where + "\"touches\" must be a list");
    for (auto& t : a["touches"]) {
      // The id must fit 32 bits because Apply reads it as an int: 2147483647 passes, 2147483648
      // does not. The range test comes last, after the id is known to be an integer.
      if (!t.is_object() || !t.contains("id") || !t["id"].is_number_integer() || !t.contains("position") ||
          !IsFiniteVector(t["position"], 2) || !t.contains("phase") || !t["phase"].is_string() ||
          t["id"].get<long long>() < INT32_MIN || t["id"].get<long long>() > INT32_MAX)
        return Fail(where + "each touch needs \"id\", \"position\": [x, y] and \"phase\"");
      std::string ph = t["phase"].get<std::string>();
      if (ph != "began" && ph != "moved" && ph != "stationary" && ph != "ended" && ph != "canceled")
        return Fail(where + "touch phase must be began, moved, stationary, ended or canceled");
    }
  }
  return Ok();
}

Vec2 ReadVec2(const Json& j) { return {j[0].get<float>(), j[1].get<float>()}; }

// The final return stands for "canceled", as CheckAction lets only the five phase names through.
TouchPhase ReadPhase(const std::string& p) {
  if (p == "began") return TouchPhase::Began;
  if (p == "moved") return TouchPhase::Moved;
  if (p == "stationary") return TouchPhase::Stationary;
  if (p == "ended") return TouchPhase::Ended;
  return TouchPhase::Canceled;
}

}  // namespace

// Accepts either a bare list of actions or an object with an "actions" list. The result is built
// in a local vector, so a script that fails leaves the actions loaded earlier untouched.
Result<void> ScriptedInput::Parse(const std::string& jsonText) {
  Result<Json> read = ParseJsonText(jsonText);
  if (!read) {
    const std::string& err = read.error();
    // rfind with position 0 tests for a prefix, so a message that already begins with "not valid
    // JSON" follows "is" directly and others get "not usable: " in between.
    return Fail("the input script is " + (err.rfind("not valid JSON", 0) == 0 ? err : "not usable: " + err));
  }
  const Json& doc = read.value();
  const Json* list = &doc;
  if (doc.is_object()) {
    if (!doc.contains("actions")) return Fail("the input script needs an \"actions\" list", "", "actions");
    list = &doc["actions"];
  }
  if (!list->is_array()) return Fail("the input script's \"actions\" must be a list", "", "actions");
  std::vector<Action> parsed;
  for (size_t i = 0; i < list->size(); ++i) {
    const Json& a = (*list)[i];
    if (Result<void> r = CheckAction(a, i); !r) return Fail(r.error(), "", "actions[" + std::to_string(i) + "]");
    Action act;
    if (a.contains("time")) act.time = a["time"].get<double>();
    if (a.contains("frame")) act.frame = a["frame"].get<long long>();
    act.json = a;
    parsed.push_back(std::move(act));
  }
  // Frame actions all sort as -1 and so go before timed ones; equal keys keep their script order.
  // For example, time 2, frame 5, time 1 becomes frame 5, time 1, time 2. This order decides which
  // action goes first when several fall due in the same poll.
  std::stable_sort(parsed.begin(), parsed.end(), [](const Action& x, const Action& y) {
    double tx = x.frame >= 0 ? -1 : x.time, ty = y.frame >= 0 ? -1 : y.time;
    return tx < ty;
  });
  actions_ = std::move(parsed);
  return Ok();
}

Result<void> ScriptedInput::ParseFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("cannot read the input script " + path, path);
  std::ostringstream ss;
  ss << in.rdbuf();
  Result<void> r = Parse(ss.str());
  // Puts the path in front of the message but passes on the field, so the caller still learns
  // which action failed.
  if (!r) return Fail(path + ": " + r.error(), path, r.failure().field);
  return Ok();
}

// An empty script counts as finished, since all_of is true for an empty range.
bool ScriptedInput::Finished() const {
  return std::all_of(actions_.begin(), actions_.end(), [](const Action& a) { return a.done; });
}

// Applies each action once, at the first poll where it is due. After a long frame, several overdue
// actions are applied together. Times are compared with unscaled time, so a time scale of 0 does
// not hold the script back.
void ScriptedInput::Poll(World& world, InputState& state) {
  const double now = world.time().unscaledTime();
  const long long frame = static_cast<long long>(world.time().frameCount());
  for (auto& a : actions_) {
    if (a.done) continue;
    // The small tolerance absorbs rounding in the clock: at 0.4999999999 an action set for 0.5 is
    // already due.
    bool due = a.frame >= 0 ? frame >= a.frame : now + 1e-9 >= a.time;
    if (!due) continue;
    // Set before Apply, so an operation that leads back into Poll does not repeat the action.
    a.done = true;
    Apply(world, state, a);
  }
}

void ScriptedInput::Apply(World& world, InputState& state, const Action& action) {
  const Json& a = action.json;
  if (a.contains("call")) {
    const Json& c = a["call"];
    // A missing argument is passed as a null pointer, which keeps it distinct from an explicit
    // JSON null.
    const Json* arg = c.contains("argument") ? &c["argument"] : nullptr;
    Result<void> called = CallOperation(world, c["object"].get<std::string>(), c["component"].get<std::string>(),
                                        c["operation"].get<std::string>(), arg);
    // A failed call is logged and playback goes on; the action stays done and is not tried again.
    if (!called) Log::Warning("Input script: {}", called.error());
  } else if (a.contains("key")) {
    state.SetKey(a["key"].get<std::string>(), a["state"] == "press");
  } else if (a.contains("tilt")) {
    const Json& t = a["tilt"];
    state.SetAcceleration({t[0].get<float>(), t[1].get<float>(), t[2].get<float>()});
  } else if (a.contains("pointer") || a.contains("mouse")) {
    std::string kind = (a.contains("pointer") ? a["pointer"] : a["mouse"]).get<std::string>();
    Vec2 pos = ReadVec2(a["position"]);
    PointerEvent e;
    e.position = pos;
    e.type = kind == "press" ? PointerEventType::Press : kind == "drag" ? PointerEventType::Drag : PointerEventType::Release;
    // Position and button state are updated before the event is queued. A drag leaves the button
    // as it was.
    state.SetMousePosition(pos);
    if (kind == "press") state.SetMouseButton(0, true);
    if (kind == "release") state.SetMouseButton(0, false);
    state.AddPointerEvent(e);
  } else if (a.contains("touches")) {
    std::vector<Touch> touches;
    for (auto& t : a["touches"]) {
      Touch touch;
      touch.fingerId = t["id"].get<int>();
      touch.position = ReadVec2(t["position"]);
      touch.phase = ReadPhase(t["phase"].get<std::string>());
      // The state still holds the previous touches here, which is why SetTouches waits until after
      // the loop. A finger going from (100, 200) to (110, 195) gets the delta (10, -5); one with
      // no earlier entry keeps the default.
      for (auto& old : state.touches())
        if (old.fingerId == touch.fingerId) touch.deltaPosition = touch.position - old.position;
      PointerEvent e;
      e.pointerId = touch.fingerId;
      e.position = touch.position;
      bool emit = true;
      switch (touch.phase) {
        case TouchPhase::Began: e.type = PointerEventType::Press; break;
        case TouchPhase::Moved: e.type = PointerEventType::Drag; break;
        case TouchPhase::Ended:
        case TouchPhase::Canceled: e.type = PointerEventType::Release; break;
        // A stationary touch causes no pointer event but still goes into the touch list.
        default: emit = false; break;
      }
      if (emit) state.AddPointerEvent(e);
      touches.push_back(touch);
    }
    state.SetTouches(std::move(touches));
  }
}

// Resolves object, component and operation in turn and returns an error naming the first that is
// not found. Among several live components of the same class, the first in the object's list is
// used.
Result<void> CallOperation(World& world, const std::string& objectPath, const std::string& component,
                           const std::string& operation, const Json* argument) {
  GameObject* o = world.Find(objectPath);
  if (!o) return Fail("no active object '" + objectPath + "'");
  Component* target = nullptr;
  for (auto& c : o->components())
    if (c->IsAlive() && c->Class().name == component) {
      target = c.get();
      break;
    }
  if (!target) return Fail("object '" + objectPath + "' has no component " + component);
  const OperationInfo* op = target->Class().FindOperation(operation);
  if (!op) return Fail(component + " has no operation '" + operation + "'");
  LoadContext ctx(world, "input script");
  OperationArg arg;
  // The argument is converted before the call, so one that does not fit gives an error and the
  // operation is not run.
  if (Result<void> r = ConvertOperationArg(op->arg, argument, ctx, arg); !r)
    return r.Prefixed(component + "." + operation + ": ");
  op->invoke(*target, arg);
  return Ok();
}

}  // namespace kerb

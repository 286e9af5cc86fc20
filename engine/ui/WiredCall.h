// A call wired in a scene file: an operation of a component on some object, with an optional
// designer argument: {"object": "Canvas/Menu", "component": "MenuShell", "operation": "Open",
// "argument": 2}. Everything is checked when the scene loads; a wrong object, component,
// operation or argument fails the load with a message saying which.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Reflection.h"
#include "engine/core/Ref.h"

namespace kerb {

class GameObject;
class Component;

struct WiredCall {
  Ref<GameObject> object;
  std::string component;
  std::string operation;
  OperationArg argument;
  bool hasArgument = false;
  const OperationInfo* op = nullptr;

  // A call made in code; fails if the object, component or operation is not there, or the
  // argument does not suit the operation.
  static Result<WiredCall> Make(GameObject* object, const std::string& component, const std::string& operation,
                                OperationArg argument);
  // Calls the operation; a call whose object or component has gone is logged and skipped.
  void Invoke() const;
  // As Invoke, but an operation taking a bool with no designer argument gets `value`
  // (a toggle passes its new state).
  void Invoke(bool value) const;
};

void InvokeAll(const std::vector<WiredCall>& calls);
void InvokeAll(const std::vector<WiredCall>& calls, bool value);

template <>
struct FieldTraits<WiredCall> {
  static const char* Name() { return "wired call"; }
  static Result<void> Load(WiredCall& v, const Json& j, LoadContext& ctx);
  static void Copy(WiredCall& d, const WiredCall& s, const CloneMap& map);
};

}  // namespace kerb

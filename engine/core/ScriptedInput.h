// The input source of headless runs and tests: a JSON script of actions at given times
// (see docs/input-script.md).
#pragma once

#include <string>
#include <vector>

#include "engine/base/Json.h"
#include "engine/base/Result.h"
#include "engine/core/Input.h"
#include "engine/core/Reflection.h"

namespace kerb {

class ScriptedInput : public InputSource {
 public:
  struct Action {
    double time = 0;        // unscaled seconds since the run started
    long long frame = -1;   // or a frame number (when >= 0)
    Json json;              // the action itself
    bool done = false;
  };

  // Parses a script; a failure's message names the action.
  Result<void> Parse(const std::string& jsonText);
  Result<void> ParseFile(const std::string& path);

  void Poll(World& world, InputState& state) override;
  bool Finished() const;
  const std::vector<Action>& actions() const { return actions_; }

 private:
  void Apply(World& world, InputState& state, const Action& a);
  std::vector<Action> actions_;
};

// Calls a public operation of a component on a named object, as a wired button does.
Result<void> CallOperation(World& world, const std::string& objectPath, const std::string& component,
                           const std::string& operation, const Json* argument);

}  // namespace kerb

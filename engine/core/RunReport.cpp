// Building the run report from the world's state and the log.
#include "engine/core/RunReport.h"

#include <map>

#include "engine/base/Json.h"
#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/store/ProgressStore.h"

namespace kerb {

// Gathers a snapshot of the world, the log lines and the stored values into one JSON object,
// without changing any of them. Stored values keep their number type: int32_t entries are written
// as integers, the others are read as float.
Json BuildRunReport(World& world) {
  Json r = Json::object();
  r["scene"] = world.ActiveSceneName();
  r["frames"] = world.time().frameCount();
  r["time"] = world.time().time();
  Json log = Json::array();
  for (const LogLine& l : Log::Lines()) log.push_back({{"level", LogLevelName(l.level)}, {"text", l.text}});
  r["log"] = std::move(log);
  Json store = Json::object();
  for (const auto& [key, value] : world.store().All()) {
    if (std::holds_alternative<int32_t>(value))
      store[key] = std::get<int32_t>(value);
    else
      store[key] = std::get<float>(value);
  }
  r["store"] = std::move(store);
  std::map<std::string, int> counts;
  // Counts live, enabled components by class name, so a class with none of these has no entry
  // rather than a 0.
  for (Component* c : world.AllComponents())
    if (c->IsAlive() && !c->destroying() && c->isActiveAndEnabled()) counts[c->Class().name]++;
  r["components"] = counts;
  return r;
}

}  // namespace kerb

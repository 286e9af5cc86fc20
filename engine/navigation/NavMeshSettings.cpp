// Checks on navigation mesh settings and the names of the partition kinds.
#include "engine/navigation/NavMeshSettings.h"

#include <fmt/format.h>

#include <cmath>

namespace kerb {

// ParseNavPartition compares against these same strings, so changing one also changes which text
// is accepted.
const char* NavPartitionName(NavPartition partition) {
  switch (partition) {
    case NavPartition::Watershed: return "watershed";
    case NavPartition::Monotone: return "monotone";
    case NavPartition::Layers: return "layers";
  }
  // Reached only when the value matches no enumerator, for example after a cast from an integer.
  return "watershed";
}

// The match is exact and case-sensitive, and on failure out keeps its earlier value. A new kind
// must join the loop's list as well as the switch above, or its name will not parse.
bool ParseNavPartition(std::string_view name, NavPartition& out) {
  for (NavPartition p : {NavPartition::Watershed, NavPartition::Monotone, NavPartition::Layers}) {
    if (name == NavPartitionName(p)) {
      out = p;
      return true;
    }
  }
  return false;
}

Result<void> NavMeshSettings::Validate() const {
  std::string error;
  // Every numeric field must at least be finite; the specific ranges follow.
  VisitFields(*this, [&](const char* name, const auto& value) {
    // The visitor cannot stop the walk, so the empty check keeps the first bad field. Infinity has
    // to be caught here because it would pass rules with only a lower bound, such as agentRadius.
    if (error.empty() && !std::isfinite(static_cast<double>(value))) {
      error = fmt::format("{} is not a finite number", name);
    }
  });
  if (!error.empty()) return Fail(error);

  struct Rule {
    const char* name;
    bool ok;
    const char* need;
  };
  // The agentHeight rule depends on cellHeight: at 0.2 the agent needs about 0.6, so 2.0 passes
  // and 0.5 fails.
  const Rule rules[] = {
      {"cellSize", cellSize >= 0.01f, "at least 0.01"},
      {"cellHeight", cellHeight >= 0.01f, "at least 0.01"},
      {"agentRadius", agentRadius >= 0.0f, "not negative"},
      {"agentHeight", agentHeight > 0.0f && agentHeight >= 3.0f * cellHeight,
       "positive and at least 3 cell heights"},
      {"agentClimb", agentClimb >= 0.0f, "not negative"},
      {"agentMaxSlope", agentMaxSlope >= 0.0f && agentMaxSlope < 90.0f, "in [0, 90)"},
      {"tileSize", tileSize == 0 || (tileSize >= 16 && tileSize <= 4096), "0 or in [16, 4096]"},
      {"maxSingleTileCells", maxSingleTileCells >= 16 && maxSingleTileCells <= 4096,
       "in [16, 4096]"},
      {"regionMinSize", regionMinSize >= 0.0f, "not negative"},
      {"regionMergeSize", regionMergeSize >= 0.0f, "not negative"},
      {"edgeMaxLength", edgeMaxLength >= 0.0f, "not negative"},
      {"edgeMaxError", edgeMaxError >= 0.1f, "at least 0.1"},
      {"vertsPerPoly", vertsPerPoly >= 3 && vertsPerPoly <= 6, "in [3, 6]"},
      {"detailSampleDistance", detailSampleDistance >= 0.0f, "not negative"},
      {"detailSampleMaxError", detailSampleMaxError >= 0.0f, "not negative"},
      {"buildThreads", buildThreads >= 0, "not negative"},
  };
  // Only the first broken rule in table order is reported.
  for (const Rule& r : rules) {
    if (!r.ok) return Fail(fmt::format("{} must be {}", r.name, r.need));
  }
  return Ok();
}

}  // namespace kerb

// The module registry, and how a world builds its modules from it.
#include "engine/core/WorldModule.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "engine/base/Log.h"
#include "engine/base/ProgrammerError.h"
#include "engine/core/World.h"

namespace kerb {

namespace {
// Collects module kinds in one process-wide list and builds each world's modules from a copy of it
// sorted by rank. The list is a function-local static, created on first use, so registrars running
// during static initialisation in other source files can add to it in whatever order they run.
// BuildModules() creates each kind whose type the world does not hold yet and hands it to
// KeepModule(), which stores it by type and in order of arrival.
std::vector<ModuleKind>& Kinds() {
  static std::vector<ModuleKind> kinds;
  return kinds;
}
}  // namespace

// A clash in type or rank is reported and the new kind is left out, so the list holds distinct
// types and ranks.
void RegisterWorldModule(const ModuleKind& kind) {
  for (const ModuleKind& k : Kinds()) {
    if (k.type == kind.type)
      return ReportProgrammerError(__FILE__, __LINE__, std::string("the module ") + kind.name + " is registered twice");
    if (k.rank == kind.rank)
      return ReportProgrammerError(__FILE__, __LINE__,
                                   std::string("the modules ") + k.name + " and " + kind.name +
                                       " have the same rank " + std::to_string(kind.rank));
  }
  Kinds().push_back(kind);
}

std::vector<ModuleKind> RegisteredWorldModules() {
  std::vector<ModuleKind> out = Kinds();
  // Ranks are distinct, so the order does not depend on the order of registration.
  std::sort(out.begin(), out.end(), [](const ModuleKind& a, const ModuleKind& b) { return a.rank < b.rank; });
  return out;
}

void World::BuildModules() {
  for (const ModuleKind& k : RegisteredWorldModules()) {
    if (modules_.count(k.type)) continue;  // built early for a module that asked out of order
    KeepModule(k.type, k.create(*this, options_));
  }
}

WorldModule& World::KeepModule(std::type_index type, std::unique_ptr<WorldModule> module) {
  // Taken before the move below. Moving the unique_ptr leaves the module at its address, so this
  // reference and the raw pointer in moduleOrder_ stay valid while modules_ owns it.
  WorldModule& ref = *module;
  moduleOrder_.push_back(module.get());
  modules_.emplace(type, std::move(module));
  return ref;
}

// Hands out 0, 1, 2 and so on, shared by all worlds. Relaxed order is enough because only the
// uniqueness of the number matters.
size_t World::NextModuleSlot() {
  static std::atomic<size_t> next{0};
  return next.fetch_add(1, std::memory_order_relaxed);
}

void World::ModuleMissing(const char* type) const {
  ReportProgrammerError(__FILE__, __LINE__,
                        std::string("World::Module of a module the world was not built with (") + type +
                            "): link its module or register it with KERB_REGISTER_MODULE");
}

void World::ModuleTwice(const char* type) const {
  ReportProgrammerError(__FILE__, __LINE__,
                        std::string("World::AddModule of a module the world has already (") + type + ")");
}

}  // namespace kerb

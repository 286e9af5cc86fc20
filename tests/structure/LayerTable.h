// The module graph of the sources: the allowed edges read from docs/architecture.md, the
// include edges read from the code, the DEPS of the CMake modules, and the checks between them.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kerb::structure {

// Module -> the modules it may include. Wildcard entries ("engine/*") stay as written.
using EdgeTable = std::map<std::string, std::set<std::string>>;

// Reads the "| module | may include |" table of the doc. A "game/*" row adds its entries to
// every game module's row. False with `error` when the table is missing or malformed.
bool ParseEdgeTable(const std::string& markdown, EdgeTable& table, std::string& error);

// "engine/core" for engine/core/World.h, "game/state" for game/state/Keys.h, "app" for anything
// under app/; "" for other paths (library headers, tests).
std::string ModuleOf(const std::string& path);

struct IncludeEdge {
  std::string file;  // the including file, relative to the source root
  int line = 0;
  std::string target;  // the included path as written
};

// Every `#include "..."` of the .h/.cpp files under `dirs` of `root`.
std::vector<IncludeEdge> ScanIncludes(const std::filesystem::path& root, const std::vector<std::string>& dirs);

// True if `from` may include `to` (its own module always).
bool Allowed(const EdgeTable& table, const std::string& from, const std::string& to);

// One message per include edge between modules that the table does not allow.
std::vector<std::string> ForbiddenIncludes(const std::vector<IncludeEdge>& edges, const EdgeTable& table);

// Module -> its engine_/game_ DEPS, from every kerbside_module(...) call in the CMakeLists.txt
// files under `dirs`, names mapped to folders (engine_core -> engine/core).
EdgeTable ScanCMakeDeps(const std::filesystem::path& root, const std::vector<std::string>& dirs);
EdgeTable ParseCMakeDeps(const std::string& cmakeText);

// DEPS the table does not allow, and include edges that no chain of DEPS links.
std::vector<std::string> DepsAgainstTable(const EdgeTable& deps, const EdgeTable& table);
std::vector<std::string> IncludesOutsideDeps(const std::vector<IncludeEdge>& edges, const EdgeTable& deps);

// The table's own cycles ("a -> b -> a"); the layers must form a tree of dependencies.
std::vector<std::string> Cycles(const EdgeTable& table);

}  // namespace kerb::structure

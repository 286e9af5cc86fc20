// Reading the layer table, the include lines and the CMake module DEPS, and comparing them.
#include "LayerTable.h"

#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

namespace kerb::structure {

namespace {

// Brings three sources to one form: the Markdown edge table, the quoted include lines and the
// CMake module calls all end up under folder names such as engine/core. The scanners walk the
// source tree and return edges or DEPS; the checks take those as plain values, read no files and
// return messages, so an empty vector means nothing was found. Allowed is where a table row is
// interpreted, wildcards included, and every check against the table goes through it.
std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t`");
  if (b == std::string::npos) return "";
  const auto e = s.find_last_not_of(" \t`");
  return s.substr(b, e - b + 1);
}

// Starts at index 1 to skip the leading pipe and stores a cell only at the pipe that closes it.
// Text after the last pipe is dropped, so "| a | b" yields one cell and fails the two-cell check.
std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> out;
  std::string cell;
  for (size_t i = 1; i < row.size(); ++i) {
    if (row[i] == '|') {
      out.push_back(Trim(cell));
      cell.clear();
    } else {
      cell += row[i];
    }
  }
  return out;
}

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool Matches(const std::string& pattern, const std::string& module) {
  if (pattern.size() > 2 && pattern.compare(pattern.size() - 2, 2, "/*") == 0)
    return module.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
  return pattern == module;
}

// engine_core -> engine/core; "" for a library target.
std::string FolderOf(const std::string& target) {
  for (const char* area : {"engine_", "game_"}) {
    const std::string a = area;
    // Only the area's underscore becomes a slash, so engine_a_b gives engine/a_b. The size test
    // keeps a bare "engine_" from becoming a folder with an empty name.
    if (target.compare(0, a.size(), a) == 0 && target.size() > a.size())
      return a.substr(0, a.size() - 1) + "/" + target.substr(a.size());
  }
  return "";
}

}  // namespace

bool ParseEdgeTable(const std::string& markdown, EdgeTable& table, std::string& error) {
  table.clear();
  std::istringstream in(markdown);
  std::string line;
  bool inTable = false;
  std::set<std::string> common;
  while (std::getline(in, line)) {
    const std::string t = Trim(line);
    if (!inTable) {
      if (t.rfind('|', 0) == 0) {
        auto cells = Cells(t);
        // Tables with other headings are passed over until this header turns up. Trim also strips
        // backticks, so cells written as inline code compare equal to plain names.
        if (cells.size() == 2 && cells[0] == "module" && cells[1] == "may include") inTable = true;
      }
      continue;
    }
    if (t.rfind('|', 0) != 0) break;  // the table ends at its first line that is not a row
    auto cells = Cells(t);
    if (cells.size() != 2) {
      error = "a row of the edge table without two cells: " + t;
      return false;
    }
    // Cells such as "---" or ":--:" hold nothing but these characters. An empty first cell gives
    // npos as well, so such a row is skipped too.
    if (cells[0].find_first_not_of("-: ") == std::string::npos) continue;  // the separator row
    const std::string module = cells[0];
    if (table.count(module) || (module == "game/*" && !common.empty())) {
      error = "module '" + module + "' has two rows in the edge table";
      return false;
    }
    std::set<std::string> allowed;
    std::stringstream list(cells[1]);
    std::string item;
    while (std::getline(list, item, ',')) {
      item = Trim(item);
      // An empty second cell leaves an empty set. The module still gets its row, which says "may
      // include nothing" and differs from having no row.
      if (!item.empty()) allowed.insert(item);
    }
    if (module == "game/*")
      common = allowed;
    else
      table[module] = allowed;
  }
  if (!inTable) {
    error = "no table with the header \"| module | may include |\"";
    return false;
  }
  if (table.empty()) {
    error = "the edge table has no rows";
    return false;
  }
  // Runs after the whole table is read, so each game row is present whatever the row order was.
  for (auto& [module, allowed] : table)
    if (module.rfind("game/", 0) == 0) allowed.insert(common.begin(), common.end());
  return true;
}

std::string ModuleOf(const std::string& path) {
  const auto slash = path.find('/');
  if (slash == std::string::npos) return "";
  const std::string area = path.substr(0, slash);
  if (area == "app") return "app";
  if (area != "engine" && area != "game") return "";
  const auto second = path.find('/', slash + 1);
  if (second == std::string::npos) return "";  // a file of the area itself, no module
  return path.substr(0, second);
}

std::vector<IncludeEdge> ScanIncludes(const std::filesystem::path& root, const std::vector<std::string>& dirs) {
  // Anchored at the line start, so an include behind // does not match, nor does one in angle
  // brackets. Static, so the pattern is compiled once.
  static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<IncludeEdge> out;
  for (const auto& d : dirs) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root / d)) {
      const auto ext = e.path().extension();
      if (e.is_regular_file() && (ext == ".h" || ext == ".cpp")) files.push_back(e.path());
    }
    // Directory iteration has no specified order; sorting keeps the messages in the same order
    // from run to run.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      std::ifstream in(f);
      std::string line;
      int n = 0;
      while (std::getline(in, line)) {
        ++n;
        std::smatch m;
        // The path is stored relative to root with forward slashes, because ModuleOf splits on '/'
        // and expects the area name first.
        if (std::regex_search(line, m, kInclude))
          out.push_back({std::filesystem::relative(f, root).generic_string(), n, m[1].str()});
      }
    }
  }
  return out;
}

bool Allowed(const EdgeTable& table, const std::string& from, const std::string& to) {
  if (from == to) return true;
  auto row = table.find(from);
  if (row == table.end()) return false;
  for (const auto& pattern : row->second)
    if (Matches(pattern, to)) return true;
  return false;
}

std::vector<std::string> ForbiddenIncludes(const std::vector<IncludeEdge>& edges, const EdgeTable& table) {
  std::vector<std::string> out;
  for (const auto& e : edges) {
    const std::string from = ModuleOf(e.file), to = ModuleOf(e.target);
    if (from.empty() || to.empty() || Allowed(table, from, to)) continue;
    out.push_back(e.file + ":" + std::to_string(e.line) + ": " + from + " -> " + to + " (#include \"" + e.target +
                  "\") is not an edge of docs/architecture.md" +
                  (table.count(from) ? "" : " (no row for " + from + ")"));
  }
  return out;
}

EdgeTable ParseCMakeDeps(const std::string& cmakeText) {
  EdgeTable out;
  // The second group runs to the first closing parenthesis and may cross newlines, so a DEPS list
  // spread over several lines is still one match.
  static const std::regex kCall(R"(kerbside_module\s*\(\s*([A-Za-z0-9_]+)([^)]*)\))");
  for (auto it = std::sregex_iterator(cmakeText.begin(), cmakeText.end(), kCall); it != std::sregex_iterator(); ++it) {
    const std::string module = FolderOf((*it)[1].str());
    if (module.empty()) continue;
    // Creates the entry even when no dependency follows, so a module without DEPS is still listed.
    auto& deps = out[module];
    std::stringstream words((*it)[2].str());
    std::string w;
    // The word DEPS itself and library targets map to "" in FolderOf and drop out here.
    while (words >> w)
      if (std::string dep = FolderOf(w); !dep.empty()) deps.insert(dep);
  }
  return out;
}

EdgeTable ScanCMakeDeps(const std::filesystem::path& root, const std::vector<std::string>& dirs) {
  EdgeTable out;
  for (const auto& d : dirs)
    for (const auto& e : std::filesystem::recursive_directory_iterator(root / d))
      if (e.is_regular_file() && e.path().filename() == "CMakeLists.txt")
        for (auto& [m, deps] : ParseCMakeDeps(ReadFile(e.path()))) out[m].insert(deps.begin(), deps.end());
  return out;
}

std::vector<std::string> DepsAgainstTable(const EdgeTable& deps, const EdgeTable& table) {
  std::vector<std::string> out;
  for (const auto& [module, list] : deps)
    for (const auto& d : list)
      if (!Allowed(table, module, d))
        out.push_back("DEPS of " + module + " name " + d + ", not an edge of docs/architecture.md");
  return out;
}

std::vector<std::string> IncludesOutsideDeps(const std::vector<IncludeEdge>& edges, const EdgeTable& deps) {
  // Memo of finished sets. closure keeps a reference into it while recursion adds keys, which
  // std::map allows because its elements do not move.
  std::map<std::string, std::set<std::string>> reach;
  // Collects direct and indirect DEPS: if a names b and b names c, the set of a holds both b and
  // c.
  std::function<const std::set<std::string>&(const std::string&)> closure =
      [&](const std::string& m) -> const std::set<std::string>& {
    if (auto it = reach.find(m); it != reach.end()) return it->second;
    auto& r = reach[m];  // empty while being filled: a cycle stops here
    if (auto it = deps.find(m); it != deps.end())
      for (const auto& d : it->second) {
        r.insert(d);
        const auto& sub = closure(d);
        r.insert(sub.begin(), sub.end());
      }
    return r;
  };
  std::vector<std::string> out;
  for (const auto& e : edges) {
    const std::string from = ModuleOf(e.file), to = ModuleOf(e.target);
    if (from.empty() || to.empty() || from == to || from == "app") continue;  // app links every module
    if (!closure(from).count(to))
      out.push_back(e.file + ":" + std::to_string(e.line) + ": includes " + to + ", which the DEPS of " + from +
                    " do not reach");
  }
  return out;
}

std::vector<std::string> Cycles(const EdgeTable& table) {
  std::vector<std::string> out;
  std::map<std::string, int> state;  // 0 new, 1 on the path, 2 done
  std::vector<std::string> path;
  std::function<void(const std::string&)> visit = [&](const std::string& m) {
    state[m] = 1;
    path.push_back(m);
    if (auto row = table.find(m); row != table.end())
      for (const auto& [other, unused] : table) {
        (void)unused;
        // Edges are found by asking Allowed about each module that has a row, which expands
        // wildcards. A module is always allowed to include itself, so it must be skipped or each
        // one would count as a cycle.
        if (other == m || !Allowed(table, m, other)) continue;
        // A module still on the path closes a loop. With path x, a, b and an edge b to a, the text
        // starts at a, not x: "a -> b -> a".
        if (state[other] == 1) {
          std::string cycle;
          for (auto it = std::find(path.begin(), path.end(), other); it != path.end(); ++it) cycle += *it + " -> ";
          out.push_back(cycle + other);
        } else if (state[other] == 0) {
          visit(other);
        }
      }
    path.pop_back();
    state[m] = 2;
  };
  for (const auto& [m, unused] : table) {
    (void)unused;
    // Starting from every unvisited module covers parts of the graph that the first start cannot
    // reach.
    if (state[m] == 0) visit(m);
  }
  return out;
}

}  // namespace kerb::structure

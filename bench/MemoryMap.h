// Where a process's resident memory lives, by kind of mapping (read from /proc/self/smaps), and
// the allocator's arenas (from malloc_info): what the soak benchmark follows minute by minute.
#pragma once

#include <malloc.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kerb::bench {

// The kinds a mapping is told apart by. The allocator's heaps hold the game's blocks and the
// drawing library's (it allocates with the same malloc); the code kinds are the drawing
// library's compiled shaders; shared memory is the window's pictures handed to the X server.
enum class MappingKind {
  MainHeap,     // "[heap]": the first arena, grown with brk
  Arenas,       // the other threads' arenas (64 MB aligned reservations)
  Stacks,       // thread stacks ("[stack]" and anonymous blocks above a guard page)
  JitCode,      // anonymous executable blocks: code compiled at run time
  OtherAnon,    // other anonymous blocks: large allocations, the drawing library's own pools
  Shared,       // shared memory: memfd, SysV segments, /dev/shm, /dev/dri
  Libraries,    // shared libraries' code and data
  OtherFiles,   // any other file (fonts, the shader cache's index, the program itself)
  Count,
};

inline const char* MappingKindName(MappingKind k) {
  static constexpr std::array<const char*, static_cast<size_t>(MappingKind::Count)> names = {
      "heap", "arenas", "stacks", "jit", "anon", "shared", "libs", "files"};
  return names[static_cast<size_t>(k)];
}

struct MemoryMap {
  std::array<double, static_cast<size_t>(MappingKind::Count)> residentMB{};
  int mappings = 0;
  int threads = 0;
  double& operator[](MappingKind k) { return residentMB[static_cast<size_t>(k)]; }
  double operator[](MappingKind k) const { return residentMB[static_cast<size_t>(k)]; }
};

namespace memory_map_detail {

struct Region {
  uint64_t start = 0, end = 0;
  std::string perms;
  std::string path;
  double rssKB = 0;
};

inline bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

inline bool IsLibrary(const std::string& path) {
  return path.find(".so") != std::string::npos && path[0] == '/' && path.find("/SYSV") != 0;
}

inline bool IsShared(const std::string& path) {
  return path.rfind("/memfd:", 0) == 0 || path.rfind("/SYSV", 0) == 0 || path.rfind("/dev/shm/", 0) == 0 ||
         path.rfind("/dev/dri/", 0) == 0 || path.rfind("[anon_shmem", 0) == 0 || path.rfind("/drm", 0) == 0;
}

}  // namespace memory_map_detail

// Parses smaps text (one header line per mapping, then "Key: value kB" lines).
inline MemoryMap ClassifyMappings(std::istream& smaps) {
  using namespace memory_map_detail;
  std::vector<Region> regions;
  std::string line;
  while (std::getline(smaps, line)) {
    if (line.empty()) continue;
    // A header starts with the address range "start-end"; the field lines with a capitalised key.
    const size_t dash = line.find('-');
    const size_t space = line.find(' ');
    if (dash != std::string::npos && space != std::string::npos && dash < space &&
        std::isxdigit(static_cast<unsigned char>(line[0])) && line.find(':') > space) {
      Region r;
      r.start = std::strtoull(line.substr(0, dash).c_str(), nullptr, 16);
      r.end = std::strtoull(line.substr(dash + 1, space - dash - 1).c_str(), nullptr, 16);
      std::istringstream fields(line.substr(space + 1));
      std::string offset, device, inode;
      fields >> r.perms >> offset >> device >> inode;
      std::getline(fields >> std::ws, r.path);
      regions.push_back(std::move(r));
    } else if (!regions.empty() && line.rfind("Rss:", 0) == 0) {
      regions.back().rssKB = std::atof(line.c_str() + 4);
    }
  }
  MemoryMap map;
  map.mappings = static_cast<int>(regions.size());
  constexpr uint64_t kArenaAlign = uint64_t{64} << 20;
  constexpr uint64_t kGuardMax = uint64_t{64} << 10;
  for (size_t i = 0; i < regions.size(); ++i) {
    const Region& r = regions[i];
    MappingKind kind = MappingKind::OtherFiles;
    const bool anonymous = r.path.empty();
    if (r.path == "[heap]") {
      kind = MappingKind::MainHeap;
    } else if (r.path == "[stack]" || r.path.rfind("[stack:", 0) == 0) {
      kind = MappingKind::Stacks;
    } else if (anonymous) {
      const bool exec = r.perms.find('x') != std::string::npos;
      const bool guarded = i > 0 && regions[i - 1].end == r.start && regions[i - 1].path.empty() &&
                           regions[i - 1].perms.rfind("---", 0) == 0 &&
                           regions[i - 1].end - regions[i - 1].start <= kGuardMax;
      const bool reserveAbove = i + 1 < regions.size() && regions[i + 1].start == r.end &&
                                regions[i + 1].path.empty() && regions[i + 1].perms.rfind("---", 0) == 0;
      if (exec)
        kind = MappingKind::JitCode;
      else if (r.start % kArenaAlign == 0 && (reserveAbove || r.end - r.start == kArenaAlign))
        kind = MappingKind::Arenas;
      else if (guarded)
        kind = MappingKind::Stacks;
      else
        kind = MappingKind::OtherAnon;
    } else if (IsShared(r.path)) {
      kind = MappingKind::Shared;
    } else if (IsLibrary(r.path)) {
      kind = MappingKind::Libraries;
    } else if (r.path[0] == '[') {
      kind = MappingKind::OtherAnon;  // [vdso], [vvar], [anon:...]
    }
    map[kind] += r.rssKB / 1024.0;
  }
  return map;
}

inline MemoryMap ReadMemoryMap() {
  std::ifstream smaps("/proc/self/smaps");
  MemoryMap map = ClassifyMappings(smaps);
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    ++map.threads;
  return map;
}

// The allocator's arenas as malloc_info reports them: how many, and the system memory the
// others than the first hold (what mallinfo2 folds together).
struct ArenaFigures {
  int arenas = 0;
  double mainSystemMB = 0;
  double otherSystemMB = 0;
  double otherFreeMB = 0;
};

inline ArenaFigures ReadArenas() {
  ArenaFigures out;
  char* text = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&text, &size);
  if (!f) return out;
  malloc_info(0, f);
  std::fclose(f);
  std::istringstream in(std::string(text, size));
  std::free(text);
  // Each arena is a <heap nr="N"> element holding <system type="current" size="..."/> and
  // <total type="..." count=".." size=".."/> lines; the process-wide totals come after the last.
  std::string line;
  int heap = -1;
  while (std::getline(in, line)) {
    if (line.find("<heap nr=") != std::string::npos) {
      heap = std::atoi(line.c_str() + line.find('"') + 1);
      ++out.arenas;
    } else if (line.find("</heap>") != std::string::npos) {
      heap = -1;
    } else if (heap >= 0 && line.find("<system type=\"current\"") != std::string::npos) {
      const double mb = std::atof(line.c_str() + line.find("size=\"") + 6) / (1024.0 * 1024.0);
      (heap == 0 ? out.mainSystemMB : out.otherSystemMB) += mb;
    } else if (heap > 0 && line.find("<total type=\"rest\"") != std::string::npos) {
      out.otherFreeMB += std::atof(line.c_str() + line.find("size=\"") + 6) / (1024.0 * 1024.0);
    }
  }
  return out;
}

}  // namespace kerb::bench

// Storage and echo of log lines.
#include "engine/base/Log.h"

#include <cstdio>

#include "engine/base/JsonText.h"

namespace kerb {
namespace {
// Stores and searches log lines behind one mutex, which guards both the list and the two echo
// settings. Write is the one way in: it repairs the text before taking the lock, prints it if the
// switch and level allow, then appends it whether or not it was echoed. The other methods copy,
// scan or change that state under the same lock.
std::mutex gMutex;
std::vector<LogLine> gLines;
LogLevel gEchoLevel = LogLevel::Warning;
bool gEcho = true;
}  // namespace

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "info";
}

void Log::Write(LogLevel level, std::string text) {
  // Lines quote keys, paths and file names from outside; reports must stay valid UTF-8.
  text = ValidUtf8(text);
  std::lock_guard lock(gMutex);
  // Relies on LogLevel being declared from least to most severe.
  if (gEcho && level >= gEchoLevel) {
    std::fprintf(stderr, "[%s] %s\n", LogLevelName(level), text.c_str());
  }
  gLines.push_back({level, std::move(text)});
}

std::vector<LogLine> Log::Lines() {
  std::lock_guard lock(gMutex);
  // The copy is built before the guard releases the lock.
  return gLines;
}

void Log::Clear() {
  std::lock_guard lock(gMutex);
  gLines.clear();
}

void Log::SetEchoLevel(LogLevel level) {
  std::lock_guard lock(gMutex);
  gEchoLevel = level;
}

void Log::SetEcho(bool on) {
  std::lock_guard lock(gMutex);
  gEcho = on;
}

bool Log::Contains(const std::string& text) {
  std::lock_guard lock(gMutex);
  for (auto& l : gLines)
    if (l.text.find(text) != std::string::npos) return true;
  return false;
}

bool Log::Contains(LogLevel level, const std::string& text) {
  std::lock_guard lock(gMutex);
  for (auto& l : gLines)
    if (l.level == level && l.text.find(text) != std::string::npos) return true;
  return false;
}

int Log::Count(LogLevel level) {
  std::lock_guard lock(gMutex);
  int n = 0;
  for (auto& l : gLines) n += l.level == level;
  return n;
}

}  // namespace kerb

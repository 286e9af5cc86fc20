// The engine log: levelled lines kept in memory (for run reports and tests) and echoed to
// standard error at or above the echo level.
#pragma once

#include <fmt/format.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kerb {

enum class LogLevel { Info, Warning, Error };

const char* LogLevelName(LogLevel level);

struct LogLine {
  LogLevel level;
  std::string text;
};

class Log {
 public:
  static void Write(LogLevel level, std::string text);

  template <class... Args>
  static void Info(fmt::format_string<Args...> f, Args&&... args) {
    Write(LogLevel::Info, fmt::format(f, std::forward<Args>(args)...));
  }
  template <class... Args>
  static void Warning(fmt::format_string<Args...> f, Args&&... args) {
    Write(LogLevel::Warning, fmt::format(f, std::forward<Args>(args)...));
  }
  template <class... Args>
  static void Error(fmt::format_string<Args...> f, Args&&... args) {
    Write(LogLevel::Error, fmt::format(f, std::forward<Args>(args)...));
  }

  // Lines written since the last Clear (thread-safe copy).
  static std::vector<LogLine> Lines();
  static void Clear();
  // Lines at or above this level are echoed to stderr (default: Warning). Tests raise it.
  static void SetEchoLevel(LogLevel level);
  static void SetEcho(bool on);
  // True if some line at `level` (or any level if omitted) contains `text`.
  static bool Contains(const std::string& text);
  static bool Contains(LogLevel level, const std::string& text);
  static int Count(LogLevel level);
};

}  // namespace kerb

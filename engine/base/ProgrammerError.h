// Programmer errors: a broken promise between two parts of the code (a component name
// registered twice, a module asked for too early), never bad data from a file. A debug build
// stops there with the message; a release build logs it as an error and the caller goes on with
// its documented fallback, so a player's game keeps running.
#pragma once

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/base/Log.h"

namespace kerb {

// Logs the message and, in a debug build, aborts. Use through KERB_EXPECT.
inline void ReportProgrammerError(const char* file, int line, const std::string& message) {
  Log::Error("Programmer error ({}:{}): {}", file, line, message);
#ifndef NDEBUG
  std::fprintf(stderr, "Programmer error (%s:%d): %s\n", file, line, message.c_str());
  std::abort();
#endif
}

}  // namespace kerb

// True when `cond` holds; otherwise reports the message (fmt-style) and is false (release).
#define KERB_EXPECT(cond, ...) \
  ((cond) ? true : (::kerb::ReportProgrammerError(__FILE__, __LINE__, fmt::format(__VA_ARGS__)), false))

// Reporting programmer errors: loud in debug builds, logged in release builds.
#include "engine/core/ProgrammerError.h"

#include <cstdio>
#include <cstdlib>

#include "engine/core/Log.h"

namespace kerb {

void ReportProgrammerError(const char* file, int line, const std::string& message) {
  Log::Error("Programmer error ({}:{}): {}", file, line, message);
#ifndef NDEBUG
  std::fprintf(stderr, "Programmer error (%s:%d): %s\n", file, line, message.c_str());
  std::abort();
#endif
}

}  // namespace kerb

// Runs the game's own executable from a test, the way a player's shell would, and keeps what it
// printed. Test programs that use it are built with KERBSIDE_BINARY naming the executable.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace kerb::test {

struct ProcessOutput {
  int status = -1;  // the exit code; -1 when the program did not exit by itself
  std::string text;
};

// `args` are already quoted for the shell; the error stream joins the output unless left out.
inline ProcessOutput RunKerbside(const std::string& args, bool withErrors = true) {
  ProcessOutput out;
  const std::string cmd =
      "'" + std::string(KERBSIDE_BINARY) + "' " + args + (withErrors ? " 2>&1" : " 2>/dev/null");
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.text.append(buf, n);
  const int st = pclose(p);
  out.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

}  // namespace kerb::test

// Runs the game's own executable from a test, the way a player's shell would, and keeps what it
// printed. Test programs that use it are built with KERBSIDE_BINARY naming the executable.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace kerb::test {

struct ProcessOutput {
  int status = -1;  // the exit code; 128 + the signal for a program killed by one
  std::string text;
};

// Runs a shell command line; the error stream joins the output unless left out.
inline ProcessOutput RunShell(const std::string& cmd, bool withErrors = true) {
  ProcessOutput out;
  FILE* p = popen((cmd + (withErrors ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.text.append(buf, n);
  const int st = pclose(p);
  out.status = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
  return out;
}

// `args` are already quoted for the shell; `envPrefix` goes before the program ("env -u DISPLAY",
// "KERBSIDE_CONTENT='...'").
inline ProcessOutput RunKerbside(const std::string& args, bool withErrors = true, const std::string& envPrefix = "") {
  return RunShell(envPrefix + " '" + std::string(KERBSIDE_BINARY) + "' " + args, withErrors);
}

}  // namespace kerb::test

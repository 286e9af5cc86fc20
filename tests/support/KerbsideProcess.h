// Runs the game's own executable (or any shell command) from a test, the way a player's shell
// would, and keeps what it printed. Test programs that use it are built with KERBSIDE_BINARY
// naming the executable.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace kerb::test {

struct ProcessOutput {
  int status = -1;  // the exit code; 128 + the signal for a program killed by one
  std::string text;
};

// Which of the program's streams the output keeps (the other one is dropped).
enum class Capture { OutputAndErrors, OutputOnly, ErrorsOnly };

// Runs a shell command line.
inline ProcessOutput RunShell(const std::string& cmd, Capture capture = Capture::OutputAndErrors) {
  const char* redirect = capture == Capture::OutputAndErrors ? " 2>&1"
                         : capture == Capture::OutputOnly    ? " 2>/dev/null"
                                                             : " 2>&1 >/dev/null";
  ProcessOutput out;
  FILE* p = popen((cmd + redirect).c_str(), "r");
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
inline ProcessOutput RunKerbside(const std::string& args, Capture capture = Capture::OutputAndErrors,
                                 const std::string& envPrefix = "") {
  return RunShell(envPrefix + " '" + std::string(KERBSIDE_BINARY) + "' " + args, capture);
}

}  // namespace kerb::test

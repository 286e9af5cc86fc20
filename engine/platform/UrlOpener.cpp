// Web addresses: validation and the spawn of the desktop's opener.
#include "engine/platform/UrlOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "engine/base/Log.h"

// Checks a web address and hands it to an external opener program. OpenUrl runs IsOpenableUrl
// first, so a refused address never reaches the spawn, then asks UrlOpener which program to start.
// The override it may return is shared state, written by SetUrlOpener and read under the same
// mutex. Once the child has started, a detached thread waits for it, so the caller learns that the
// opener started, not how it ended.
extern char** environ;

namespace kerb {

namespace {

std::mutex openerMutex;
std::string openerOverride;

// Only `s` is lowered, so `prefix` must be given in lower case or it can never match.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

Result<void> IsOpenableUrl(std::string_view address) {
  if (address.empty()) return Fail("empty address");
  if (address.size() > kMaxUrlLength)
    return Fail(fmt::format("address longer than {} characters", kMaxUrlLength));
  for (unsigned char c : address) {
    if (c <= 0x20 || c >= 0x7f) return Fail("address contains spaces, control or non-ASCII characters");
    // strchr also matches the terminating zero, but the range check above has already refused a
    // zero byte.
    if (std::strchr("\"<>\\^`{|}", c))
      return Fail(fmt::format("address contains the character '{}'", static_cast<char>(c)));
  }
  size_t schemeLength = 0;
  if (StartsWithNoCase(address, "http://"))
    schemeLength = 7;
  else if (StartsWithNoCase(address, "https://"))
    schemeLength = 8;
  else
    return Fail("only http:// and https:// addresses are opened");
  std::string_view rest = address.substr(schemeLength);
  size_t hostEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, hostEnd);
  // user:password@host:port -> host
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {  // [v6 address]:port
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return Fail("address has an unclosed '[' in its host");
    host = authority.substr(0, close + 1);
    port = authority.substr(close + 1);
    if (!port.empty() && port.front() != ':') return Fail("address has text after its host");
  } else if (size_t colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon);
  }
  // The port still carries its colon here. "host:" leaves no digits to check and is accepted.
  if (!port.empty()) {
    port.remove_prefix(1);
    for (char c : port)
      if (!std::isdigit(static_cast<unsigned char>(c))) return Fail("address has a port that is not a number");
  }
  if (host.empty()) return Fail("address has no host");
  return Ok();
}

void SetUrlOpener(std::string program) {
  std::lock_guard lock(openerMutex);
  openerOverride = std::move(program);
}

std::string UrlOpener() {
  // The string is returned by value, so the caller's copy stays valid if SetUrlOpener runs later.
  std::lock_guard lock(openerMutex);
  if (!openerOverride.empty()) return openerOverride;
  if (const char* env = std::getenv("KERBSIDE_OPENER"); env && *env) return env;
  return "xdg-open";
}

bool OpenUrl(const std::string& address) {
  if (Result<void> openable = IsOpenableUrl(address); !openable) {
    Log::Warning("web address '{}' refused: {}", address, openable.error());
    return false;
  }
  std::string program = UrlOpener();
  std::vector<char*> argv{program.data(), const_cast<char*>(address.c_str()), nullptr};
  pid_t pid = 0;
  // posix_spawnp returns the error number itself, hence strerror(err) and not errno.
  int err = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (err != 0) {
    Log::Error("cannot start '{}' to open '{}': {}", program, address, std::strerror(err));
    return false;
  }
  Log::Info("opening web address '{}' with '{}'", address, program);
  // The opener returns when the browser has it (or keeps running with it); waiting for it here
  // would stall the frame, and not waiting at all would leave a zombie process.
  std::thread([pid] {
    int status = 0;
    // A signal can interrupt the wait before the child ends, so EINTR means wait again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace kerb

// Opening a web address in the desktop's browser: http and https only, started as a program
// with an argument vector (never through a shell), so an address cannot run commands.
#pragma once

#include <string>
#include <string_view>

#include "engine/base/Result.h"

namespace kerb {

inline constexpr size_t kMaxUrlLength = 2048;

// True if `address` may be handed to the opener: "http://" or "https://" (any letter case)
// followed by a host, at most kMaxUrlLength characters, printable ASCII without spaces and
// without the characters URLs never contain unescaped (" < > \ ^ ` { | }). A refusal says why.
Result<void> IsOpenableUrl(std::string_view address);

// Starts the opener with the address as its one argument and returns at once (the opener is
// reaped in the background). Refused addresses and openers that cannot start are logged and
// give false.
bool OpenUrl(const std::string& address);

// The opener program: the one set here, else the KERBSIDE_OPENER environment variable, else
// "xdg-open". Looked up on PATH unless it contains a '/'. An empty string restores the default.
void SetUrlOpener(std::string program);
std::string UrlOpener();

}  // namespace kerb

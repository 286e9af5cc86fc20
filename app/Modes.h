// The command line's modes; each adds its subcommand to the parser.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <string>

namespace kerb::app {

// A mode sets `run` to what it does once its subcommand was parsed; it returns the exit code.
using ModeRunner = std::function<int()>;

void AddRunMode(CLI::App& cli, ModeRunner& run);
void AddStoreMode(CLI::App& cli, ModeRunner& run);
void AddDemoMode(CLI::App& cli, ModeRunner& run);
void AddReplayMode(CLI::App& cli, ModeRunner& run);
// Playing without a subcommand: the options it takes.
struct PlayArgs {
  std::string dataDir;
  std::string size;
  bool fullScreen = false;
};
void AddPlayOptions(CLI::App& cli, PlayArgs& args);
// True if some play option was given (they belong to playing without a mode).
bool AnyPlayOption(const CLI::App& cli);
// The main menu in a window when there is a display, else the self-parking demo headless.
int PlayDefault(const PlayArgs& args);
// The demo without a window: one line on how the level went.
int PlayDemoHeadless(const std::string& dataDir);

// Refuses an empty option value ("--data-dir ''" must not quietly mean the default).
inline CLI::Validator NonEmpty() {
  return CLI::Validator([](std::string& v) { return v.empty() ? std::string("must not be empty") : std::string(); },
                        "", "NonEmpty");
}

// Writes `text` to FILE, or to standard output for "-"; false with a message on failure.
bool WriteOutput(const std::string& target, const std::string& text);

}  // namespace kerb::app

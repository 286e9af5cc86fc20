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
// Playing without a subcommand.
int PlayDefault();

// Refuses an empty option value ("--data-dir ''" must not quietly mean the default).
inline CLI::Validator NonEmpty() {
  return CLI::Validator([](std::string& v) { return v.empty() ? std::string("must not be empty") : std::string(); },
                        "", "NonEmpty");
}

// Writes `text` to FILE, or to standard output for "-"; false with a message on failure.
bool WriteOutput(const std::string& target, const std::string& text);

}  // namespace kerb::app

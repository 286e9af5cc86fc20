// Kerbside's executable: plays the game, or runs one of the tool modes (see --help).
#include <cstdio>

#include "app/Modes.h"

// Builds the command line, lets the modes register, then runs the chosen one or starts the game.
// Parsing comes first because it is what fills run; if run is still empty afterwards, play goes
// ahead.
int main(int argc, char** argv) {
  CLI::App cli{"Kerbside: drive, park, and mind the traffic."};
  cli.require_subcommand(0, 1);
  cli.footer(
      "Without a mode: opens the main menu in a window when there is a display; otherwise the self-parking\n"
      "demo drives the car level headless and one line says how it went.");
  kerb::app::ModeRunner run;
  kerb::app::PlayArgs play;
  kerb::app::AddPlayOptions(cli, play);
  kerb::app::AddRunMode(cli, run);
  kerb::app::AddStoreMode(cli, run);
  kerb::app::AddDemoMode(cli, run);
  kerb::app::AddReplayMode(cli, run);
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 also reports --help by throwing, so exit() prints either the help or the error and
    // gives the matching exit code.
    return cli.exit(e);
  }
  if (run) {
    if (kerb::app::AnyPlayOption(cli)) {
      std::fprintf(stderr, "kerbside: --data-dir, --size and --fullscreen before a mode are for playing; give them after the mode\n");
      return 1;
    }
    return run();
  }
  return kerb::app::PlayDefault(play);
}

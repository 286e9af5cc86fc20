// Kerbside's executable: plays the game, or runs one of the tool modes (see --help).
#include <cstdio>

#include "app/Modes.h"

int main(int argc, char** argv) {
  CLI::App cli{"Kerbside: drive, park, and mind the traffic."};
  cli.require_subcommand(0, 1);
  cli.footer(
      "Without a mode: plays the car level, in a window when there is a display (the self-parking demo drives\n"
      "until a key is pressed), otherwise headless for a minute.");
  kerb::app::ModeRunner run;
  kerb::app::AddRunMode(cli, run);
  kerb::app::AddStoreMode(cli, run);
  kerb::app::AddDemoMode(cli, run);
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return cli.exit(e);
  }
  if (run) return run();
  return kerb::app::PlayDefault();
}

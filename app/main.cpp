// Kerbside's executable: plays the game, or runs one of the tool modes (see --help).
#include <cstdio>

#include "app/Modes.h"

int main(int argc, char** argv) {
  CLI::App cli{"Kerbside: drive, park, and mind the traffic."};
  cli.require_subcommand(0, 1);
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

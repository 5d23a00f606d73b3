// qvdesk-demo-setup: makes the demo database, its alias and the login defaults for the user.
//   qvdesk-demo-setup SCRIPT [--auto-start] [--folder FOLDER]
// SCRIPT is the SQLite demo script of the build (build/data/demo_config_sqlite.sql).

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "shell/app/demo_setup.h"

int main(int argc, char** argv) {
  qv::app::TDemoSetup setup;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--auto-start") {
      setup.auto_start = true;
    } else if (argument == "--folder" && i + 1 < argc) {
      setup.folder = argv[++i];
    } else if (setup.script.empty() && argument.rfind("--", 0) != 0) {
      setup.script = argument;
    } else {
      std::fprintf(stderr, "usage: %s SCRIPT [--auto-start] [--folder FOLDER]\n", argv[0]);
      return 2;
    }
  }
  if (setup.script.empty()) {
    std::fprintf(stderr, "usage: %s SCRIPT [--auto-start] [--folder FOLDER]\n", argv[0]);
    return 2;
  }
  try {
    const bool made = qv::app::SetUpDemo(setup);
    std::printf("%s\n", made ? "The demo database was made." : "The demo database is already in place.");
    return 0;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    return 1;
  }
}

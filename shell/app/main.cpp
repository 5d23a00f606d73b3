// qvdesk: the desktop program, the local server of its classes and its own registration tool.

#include "shell/app/start_guard.h"
#include "shell/app/start_up.h"

int main(int argc, char** argv) {
  return qv::app::RunReportingFailures(argc, argv, [&] { return qv::app::RunProgram(argc, argv); });
}

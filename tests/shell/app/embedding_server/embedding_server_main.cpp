// The program's side of the out-of-process embedding tests: it publishes the connection
// application object in the running object table, as a program started for automation does,
// and serves it (and the controls it makes) until the test that started it ends.

#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "config/session_list.h"
#include "platform/com/start_mode.h"
#include "shell/app/connection_app.h"

int main(int argc, char** argv) {
  using namespace qv;
  const pid_t parent = ::getppid();
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  SetProgramArguments({"/automation"});
  ResetStandaloneStart();
  if (!app::GetConnectionApp()) return 2;
  QTimer orphaned;
  QObject::connect(&orphaned, &QTimer::timeout, [parent] {
    if (::getppid() != parent) QCoreApplication::exit(4);
  });
  orphaned.start(200);
  std::fputs("serving\n", stdout);
  std::fflush(stdout);
  const int code = QApplication::exec();
  app::RevokeConnectionApp();
  return code;
}

// The anchor of the start-up benchmark: a bare Qt program that opens the demo SQLite database,
// reads one row and shows an empty window. It writes the real-time clock's microseconds when the
// window's show has been processed to the file QV_STATE_REPORT names, then ends.
//   bench_shell_anchor DATABASE

#include <sqlite3.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 2) return 2;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return 1;
  sqlite3_stmt* statement = nullptr;
  std::string name;
  if (sqlite3_prepare_v2(db, "select component_name from Component where component_key = 900000", -1, &statement,
                         nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW)
    name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  sqlite3_finalize(statement);
  sqlite3_close_v2(db);
  if (name.empty()) return 1;
  QWidget window;
  window.setWindowTitle(QString::fromStdString(name));
  window.resize(800, 600);
  window.show();
  QTimer::singleShot(0, &application, [&] {
    const char* report = std::getenv("QV_STATE_REPORT");
    if (report && *report) {
      std::ofstream(report) << "{\"reported_at_us\": "
                            << std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count()
                            << "}\n";
    }
    application.quit();
  });
  return application.exec();
}

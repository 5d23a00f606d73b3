#pragma once
// A benchmark's session on an SQLite file in a folder of its own: the database opened as the
// session's configuration, data and active database, and a system component whose user reads
// every row.

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "config/qv_configuration.h"
#include "database/connection/qv_database.h"
#include "foundation/program_errors.h"
#include "platform/dbengine/sqlite_driver.h"
#include "tests/config/world_user.h"

namespace qv::bench_support {

// Program errors are not shown while a benchmark runs.
struct QuietErrors : IProgramErrorSink {
  bool AcceptsReport(TQvConfiguration*) override { return true; }
  void Display(const std::string&) override {}
};

// A new folder below the temporary folder whose name begins with `prefix`; empty when none
// could be made.
inline std::string MakeBenchFolder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
  return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

// The path of the database file the standard driver opens in `folder`.
inline std::string DatabaseFileIn(const std::string& folder) { return folder + "/" + kSqliteDatabaseFileName; }

// Opens the SQLite database in `folder` under `name` for `session` and gives the session a
// system component whose user reads every row. The database lives as long as the result.
inline std::unique_ptr<TQvDatabase> OpenSqliteSession(TQvConfiguration& session, const std::string& folder,
                                                      const std::string& name = "main") {
  auto database = std::make_unique<TQvDatabase>(nullptr, &session.BDESession(), &session);
  database->SetDatabaseName(name);
  database->SetDriverName("STANDARD");
  database->Params().Add("PATH=" + folder);
  database->Open();
  session.SetConfigDatabase(database.get());
  session.SetDataDatabase(database.get());
  session.SetActiveDatabase(database.get());
  testing_support::AdoptWorldUser(session);
  return database;
}

}  // namespace qv::bench_support

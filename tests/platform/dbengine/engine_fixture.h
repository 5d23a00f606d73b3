#pragma once
// A database of the test's own, made through the engine like any configured connection, and
// helpers to run SQL and catch engine errors. A fixture runs on native SQLite; wrapped in
// OnEveryBackend it runs once per backend of AllBackends() (a fresh database on each).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dbengine/database.h"
#include "platform/dbengine/engine_error.h"
#include "platform/dbengine/query.h"
#include "platform/dbengine/session.h"
#include "platform/dbengine/sqlite_driver.h"
#include "platform/rtl/text.h"
#include "tests/platform/dbengine/demo_template.h"
#include "tests/support/scratch_folder.h"

namespace qv::testing_support {

// The code of the engine error `action` raises; -1 when it raises none, -2 for another exception.
inline int EngineErrorCode(const std::function<void()>& action, std::string* message = nullptr) {
  try {
    action();
  } catch (const EDBEngineError& e) {
    if (message) *message = e.Message();
    return e.ErrorCode();
  } catch (const std::exception& e) {
    if (message) *message = e.what();
    return -2;
  }
  return -1;
}

// Where a shared engine test runs: a driver name and the parameters of a fresh database.
struct TBackend {
  std::string name;  // names the test instances ("Sqlite", "SqliteOdbc")
  std::string driver;
  // Readies a database in `folder` and returns its parameters (name=value lines); sets `skip`
  // to why the backend cannot run here instead.
  std::function<std::string(const std::string& folder, std::string& skip)> prepare;
  std::string memo_type = "text";           // a column type of long texts
  std::string string_agg = "group_concat";  // joins a group's texts: agg(value, separator)
};

// Test output names a backend by its name, not by its bytes.
inline void PrintTo(const TBackend& backend, std::ostream* out) { *out << backend.name; }

// The SQLite ODBC driver library of this machine; empty when libsqliteodbc is not installed.
inline std::string SqliteOdbcLibrary() {
  for (const char* path :
       {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so",
        "/usr/lib/odbc/libsqlite3odbc.so", "/usr/local/lib/libsqlite3odbc.so"})
    if (std::filesystem::exists(path)) return path;
  return {};
}

// Test-owned odbcinst.ini and odbc.ini, written once per process (unixODBC keeps what it read)
// in a folder of the process's own, with the data source "QvTest" of the SQLite ODBC driver
// `library`; ODBCSYSINI and ODBCINI point to them. Each test names its database file when it
// connects.
inline void WriteOdbcFiles(const std::string& library) {
  static TScratchFolder folder;
  static bool written = false;
  if (written) return;
  written = true;
  std::ofstream(folder.Path() + "/odbcinst.ini")
      << "[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=" << library << "\n";
  std::ofstream(folder.Path() + "/odbc.ini") << "[QvTest]\nDriver=SQLite3\nTimeout=10000\nFKSupport=1\n";
  ::setenv("ODBCSYSINI", folder.Path().c_str(), 1);
  ::setenv("ODBCINI", (folder.Path() + "/odbc.ini").c_str(), 1);
}

// The connection facts of the test Firebird server (see FirebirdFactsAt), from the facts file of
// QV_FIREBIRD_CONF or else the build folder's.
inline std::string FirebirdFacts(std::string& skip) {
  const char* configured = std::getenv("QV_FIREBIRD_CONF");
  return FirebirdFactsAt(configured && *configured ? configured : QV_FIREBIRD_CONF_DEFAULT, skip);
}

// The name of the database file a backend's prepare makes in its folder.
inline constexpr const char* kFirebirdTestFileName = "engine.fdb";

// A fresh Firebird database in `folder` (opened to the server's own user), made on first connect.
inline std::string FirebirdDatabase(const std::string& folder, std::string& skip) {
  std::string facts = FirebirdFacts(skip);
  if (!skip.empty()) return {};
  std::filesystem::permissions(folder, std::filesystem::perms::all);
  return FirebirdParams(facts, folder + "/" + kFirebirdTestFileName);
}

inline const std::vector<TBackend>& AllBackends() {
  static const std::vector<TBackend> backends = {
      {"Sqlite", "STANDARD",
       [](const std::string& folder, std::string&) { return "PATH=" + folder + "\nCREATE DATABASE=TRUE"; }},
      {"SqliteOdbc", "ODBC",
       [](const std::string& folder, std::string& skip) -> std::string {
         std::string library = SqliteOdbcLibrary();
         if (library.empty()) {
           skip = "libsqliteodbc is not installed (scripts/packages.txt lists it)";
           return {};
         }
         WriteOdbcFiles(library);
         return "ODBC DSN=QvTest\nDATABASE NAME=" + folder + "/odbc.db";
       }},
      {"Firebird", "INTRBASE", FirebirdDatabase, "blob sub_type text", "list"},
  };
  return backends;
}

// The backends whose databases have the GetNextNNumbers procedure (SQLite's own; Firebird's
// from data/next_numbers_firebird.sql, which ProcedureTest-like fixtures run first).
inline std::vector<TBackend> BackendsWithNextNumbers() {
  std::vector<TBackend> result;
  for (const TBackend& b : AllBackends())
    if (b.driver != "ODBC") result.push_back(b);
  return result;
}

inline std::string BackendName(const ::testing::TestParamInfo<TBackend>& info) { return info.param.name; }

class EngineTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.Path().empty());
    std::string skip;
    backend_params_ = Backend().prepare(folder_.Path(), skip);
    if (!skip.empty()) GTEST_SKIP() << "Backend " << Backend().name << " skipped: " << skip;
    if (OnDemoDatabase()) demo_from_template_ = CopyTemplateDatabase(DemoTemplateFile(), DatabaseFile());
    db_ = MakeDatabase("main");
    if (OnDemoDatabase() && !demo_from_template_) LoadDemoScripts();
  }

  // True where the test's database starts as the demo database: a copy of the template the build
  // made from the demo scripts, or where the build made none, the scripts run on the fresh database.
  virtual bool OnDemoDatabase() const { return false; }
  // Whether the demo database came from the build's template.
  bool DemoFromTemplate() const { return demo_from_template_; }

  // The file of the test's database in its folder, as the backend's prepare names it.
  std::string DatabaseFile() const {
    if (Backend().driver == "INTRBASE") return folder_.Path() + "/" + kFirebirdTestFileName;
    if (Backend().driver == "STANDARD") return folder_.Path() + "/" + kSqliteDatabaseFileName;
    return {};
  }

  // The demo template the build made for the test's backend; empty where it makes none.
  std::string DemoTemplateFile() const {
#ifdef QV_DEMO_DATA_DIR
    if (Backend().driver == "INTRBASE") return std::string(QV_DEMO_DATA_DIR) + "/templates/demo_config_firebird.fdb";
    if (Backend().driver == "STANDARD") return std::string(QV_DEMO_DATA_DIR) + "/templates/demo_config_sqlite.db";
#endif
    return {};
  }

  // Runs the demo scripts the build writes on the test's database (on Firebird the numbering
  // procedure first), as the build does for its template.
  void LoadDemoScripts() {
#ifdef QV_DEMO_DATA_DIR
    if (OnSqlite()) {
      RunScriptFile(std::string(QV_DEMO_DATA_DIR) + "/demo_config_sqlite.sql");
    } else {
      RunScript("next_numbers_firebird.sql");
      RunScriptFile(std::string(QV_DEMO_DATA_DIR) + "/demo_config_firebird.sql");
    }
#else
    FAIL() << "this test program was built without QV_DEMO_DATA_DIR";
#endif
  }

  // The backend the test runs on.
  virtual const TBackend& Backend() const { return AllBackends().front(); }
  bool OnSqlite() const { return Backend().driver == "STANDARD"; }

  // A connection to the test's database (made on first use) named `name`.
  std::unique_ptr<TDatabase> MakeDatabase(const std::string& name, const std::string& extra_params = {}) {
    auto database = std::make_unique<TDatabase>();
    database->SetDatabaseName(name);
    database->SetDriverName(Backend().driver);
    database->SetLoginPrompt(false);
    {
      TStringList base;
      base.SetText(backend_params_);
      for (int i = 0; i < base.Count(); ++i) database->Params().Add(base.Strings(i));
    }
    if (!extra_params.empty()) {
      TStringList extra;
      extra.SetText(extra_params);
      for (int i = 0; i < extra.Count(); ++i) database->Params().SetValues(extra.Names(i), extra.ValueFromIndex(i));
    }
    database->Open();
    return database;
  }

  std::int64_t Exec(const std::string& sql) { return db_->Execute(sql); }

  // Runs an SQL script of data/ on the test's database (see RunScriptFile).
  void RunScript(const std::string& name) { RunScriptFile(std::string(QV_SOURCE_DIR) + "/data/" + name); }
  // Runs the SQL script at `path` on the test's database, statement by statement; "SET TERM x ;"
  // changes the terminator as in isql, and "--" comments are dropped.
  void RunScriptFile(const std::string& path) {
    std::ifstream file(path);
    ASSERT_TRUE(file) << "cannot read " << path;
    ForEachScriptStatement(file, [this](const std::string& text) {
      auto query = Query(text);
      query->SetParamCheck(false);
      query->ExecSQL();
    });
  }

  // A query on the test's database with `sql`.
  std::unique_ptr<TQuery> Query(const std::string& sql, const std::string& database = "main") {
    auto query = std::make_unique<TQuery>();
    query->SetDatabaseName(database);
    query->SQL().SetText(sql);
    return query;
  }

  // The first column of the first row of `sql` (on the connection named `database`).
  Variant Scalar(const std::string& sql, const std::string& database = "main") {
    auto query = Query(sql, database);
    query->Open();
    Variant v = query->IsEmpty() ? Variant() : query->Fields()[0].Value();
    query->Close();
    return v;
  }

  TScratchFolder folder_;
  std::string backend_params_;
  std::unique_ptr<TDatabase> db_;

private:
  bool demo_from_template_ = false;
};

// `Fixture` run once per backend: TEST_P(OnEveryBackend<Fixture>...) with
// INSTANTIATE_TEST_SUITE_P(..., ::testing::ValuesIn(AllBackends()), BackendName).
template <class Fixture>
class OnEveryBackend : public Fixture, public ::testing::WithParamInterface<TBackend> {
protected:
  const TBackend& Backend() const override { return this->GetParam(); }
};

}  // namespace qv::testing_support

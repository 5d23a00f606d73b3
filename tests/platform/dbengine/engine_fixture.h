#pragma once
// A database of the test's own, made through the engine like any configured connection, and
// helpers to run SQL and catch engine errors. A fixture runs on native SQLite; wrapped in
// OnEveryBackend it runs once per backend of AllBackends() (a fresh database on each).

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
#include "platform/rtl/text.h"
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

// The connection facts scripts/start-firebird wrote ("HOST=", "USER=", "PASSWORD=" lines);
// empty with `skip` set when no server was started for the tests or it does not answer.
inline std::string FirebirdFacts(std::string& skip) {
  const char* configured = std::getenv("QV_FIREBIRD_CONF");
  std::string path = configured && *configured ? configured : QV_FIREBIRD_CONF_DEFAULT;
  std::ifstream file(path);
  if (!file) {
    skip = "no Firebird server was started for the tests (" + path +
           " is missing or unreadable: run scripts/start-firebird as root)";
    return {};
  }
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  TStringList facts;
  facts.SetText(text);
  std::string host = facts.Values("HOST");
  std::string port = host.find('/') == std::string::npos ? "3050" : host.substr(host.find('/') + 1);
  std::string address = host.substr(0, host.find('/'));
  int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(static_cast<std::uint16_t>(std::atoi(port.c_str())));
  bool listening = ::inet_pton(AF_INET, address.c_str(), &where.sin_addr) == 1 &&
                   ::connect(socket, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
  ::close(socket);
  if (!listening) {
    skip = "the Firebird server of " + path + " is not running on " + host + " (run scripts/start-firebird as root)";
    return {};
  }
  return text;
}

// A fresh Firebird database in `folder` (opened to the server's own user), made on first connect.
inline std::string FirebirdDatabase(const std::string& folder, std::string& skip) {
  TStringList facts;
  facts.SetText(FirebirdFacts(skip));
  if (!skip.empty()) return {};
  std::filesystem::permissions(folder, std::filesystem::perms::all);
  return "SERVER NAME=" + facts.Values("HOST") + ":" + folder + "/engine.fdb\nUSER NAME=" + facts.Values("USER") +
         "\nPASSWORD=" + facts.Values("PASSWORD") + "\nCREATE DATABASE=TRUE";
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
    db_ = MakeDatabase("main");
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
    std::string terminator = ";", statement, line;
    while (std::getline(file, line)) {
      std::size_t comment = line.find("--");
      if (comment != std::string::npos && line.find('\'') > comment) line.erase(comment);
      statement += line + "\n";
      std::size_t end;
      while ((end = statement.find(terminator)) != std::string::npos) {
        std::string text = Trim(statement.substr(0, end));
        statement.erase(0, end + terminator.size());
        if (text.empty()) continue;
        if (SameText(text.substr(0, 9), "SET TERM ")) {
          terminator = Trim(text.substr(9));
          continue;
        }
        if (SameText(text, "COMMIT")) continue;
        auto query = Query(text);
        query->SetParamCheck(false);
        query->ExecSQL();
      }
    }
  }

  // A query on the test's database with `sql`.
  std::unique_ptr<TQuery> Query(const std::string& sql, const std::string& database = "main") {
    auto query = std::make_unique<TQuery>();
    query->SetDatabaseName(database);
    query->SQL().SetText(sql);
    return query;
  }

  // The first column of the first row of `sql`.
  Variant Scalar(const std::string& sql) {
    auto query = Query(sql);
    query->Open();
    Variant v = query->IsEmpty() ? Variant() : query->Fields()[0].Value();
    query->Close();
    return v;
  }

  TScratchFolder folder_;
  std::string backend_params_;
  std::unique_ptr<TDatabase> db_;
};

// `Fixture` run once per backend: TEST_P(OnEveryBackend<Fixture>...) with
// INSTANTIATE_TEST_SUITE_P(..., ::testing::ValuesIn(AllBackends()), BackendName).
template <class Fixture>
class OnEveryBackend : public Fixture, public ::testing::WithParamInterface<TBackend> {
protected:
  const TBackend& Backend() const override { return this->GetParam(); }
};

}  // namespace qv::testing_support

#pragma once
// A fixture whose connections are TQvDatabase objects on the backend's test database, with
// the doubles of session_doubles.h.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "database/connection/qv_database.h"
#include "tests/database/connection/session_doubles.h"
#include "tests/platform/dbengine/engine_fixture.h"

namespace qv::testing_support {

// The backends of the connection suites: SQLite files and Firebird.
inline std::vector<TBackend> SqliteAndFirebird() {
  std::vector<TBackend> result;
  for (const TBackend& b : AllBackends())
    if (b.driver == "STANDARD" || b.driver == "INTRBASE") result.push_back(b);
  return result;
}

class ConnectionTest : public EngineTest {
protected:
  void TearDown() override { Sessions().SetCurrentSession(nullptr); }

  // A connected TQvDatabase named `name` in `session`'s engine session on the test's database.
  template <class Database = TQvDatabase>
  std::unique_ptr<Database> Connect(const std::string& name, TTestSession& session) {
    auto database = std::make_unique<Database>(nullptr, &session.bde, &session);
    database->SetDatabaseName(name);
    database->SetDriverName(Backend().driver);
    TStringList base;
    base.SetText(backend_params_);
    for (int i = 0; i < base.Count(); ++i) database->Params().Add(base.Strings(i));
    database->Open();
    return database;
  }

  // Rows of `table` as another connection sees them.
  int CountRows(const std::string& table) { return Scalar("select count(*) from " + table).ToInt(); }

  TTestSession session_;
};

}  // namespace qv::testing_support

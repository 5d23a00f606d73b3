#pragma once
// A database of the test's own: a fresh SQLite file in the test's scratch folder, made through
// the engine like any configured connection, and helpers to run SQL and catch engine errors.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/dbengine/database.h"
#include "platform/dbengine/engine_error.h"
#include "platform/dbengine/query.h"
#include "platform/dbengine/session.h"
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

class EngineTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.Path().empty());
    db_ = MakeDatabase("main");
  }

  // A connection to the test's database file (made on first use) named `name`.
  std::unique_ptr<TDatabase> MakeDatabase(const std::string& name, const std::string& extra_params = {}) {
    auto database = std::make_unique<TDatabase>();
    database->SetDatabaseName(name);
    database->SetDriverName("STANDARD");
    database->SetLoginPrompt(false);
    database->Params().Add("PATH=" + folder_.Path());
    database->Params().Add("CREATE DATABASE=TRUE");
    if (!extra_params.empty()) {
      TStringList extra;
      extra.SetText(extra_params);
      for (int i = 0; i < extra.Count(); ++i) database->Params().SetValues(extra.Names(i), extra.ValueFromIndex(i));
    }
    database->Open();
    return database;
  }

  std::int64_t Exec(const std::string& sql) { return db_->Execute(sql); }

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
  std::unique_ptr<TDatabase> db_;
};

}  // namespace qv::testing_support

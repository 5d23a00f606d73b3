#include <gtest/gtest.h>

#include "tests/platform/dbengine/engine_fixture.h"

namespace qv {
namespace {

using testing_support::EngineErrorCode;

// What only a server shows: two connections that want the same row at the same time.
class FirebirdTest : public testing_support::EngineTest {
protected:
  const testing_support::TBackend& Backend() const override {
    for (const testing_support::TBackend& b : testing_support::AllBackends())
      if (b.driver == "INTRBASE") return b;
    return testing_support::AllBackends().front();
  }
};

TEST_F(FirebirdTest, ALockConflictIsAnEngineErrorWithItsCodeAndTheRowStays) {
  Exec("create table account (id integer primary key, balance integer)");
  Exec("insert into account values (1, 100)");
  auto other = MakeDatabase("other", "LOCK TIMEOUT=0");
  db_->StartTransaction();
  Exec("update account set balance = 50 where id = 1");
  other->StartTransaction();
  std::string message;
  EXPECT_EQ(EngineErrorCode([&] { other->Execute("update account set balance = 70 where id = 1"); }, &message),
            DBIERR_LOCKED)
      << message;
  other->Rollback();
  db_->Commit();
  EXPECT_EQ(Scalar("select balance from account where id = 1").ToInt(), 50);
}

TEST_F(FirebirdTest, AWriterWaitsForTheLockTimeoutAndThenFailsClearly) {
  Exec("create table account (id integer primary key, balance integer)");
  Exec("insert into account values (1, 100)");
  auto other = MakeDatabase("other", "LOCK TIMEOUT=1");
  db_->StartTransaction();
  Exec("update account set balance = 50 where id = 1");
  other->StartTransaction();
  std::string message;
  int code = EngineErrorCode([&] { other->Execute("update account set balance = 70 where id = 1"); }, &message);
  EXPECT_TRUE(code == DBIERR_LOCKED || code == DBIERR_FILEBUSY) << code << " " << message;
  other->Rollback();
  db_->Rollback();
}

TEST_F(FirebirdTest, AWrongPasswordAndAMissingDatabaseHaveTheirCodes) {
  std::string message;
  EXPECT_EQ(EngineErrorCode([&] { MakeDatabase("bad_login", "PASSWORD=wrong-password"); }, &message),
            DBIERR_INVALIDUSRPASS)
      << message;
  TStringList params;
  params.SetText(backend_params_);
  std::string server = params.Values("SERVER NAME");
  EXPECT_EQ(EngineErrorCode([&] { MakeDatabase("missing", "SERVER NAME=" + server + ".none\nCREATE DATABASE=FALSE"); },
                            &message),
            DBIERR_NOSUCHFILE)
      << message;
}

}  // namespace
}  // namespace qv

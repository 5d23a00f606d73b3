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

TEST_F(FirebirdTest, ACharColumnReadsAsItsDeclaredNumberOfCharacters) {
  // The connection's character set is UTF8: the server hands a CHAR(n) over as 4n bytes.
  Exec("create table codes (id integer primary key, one char(1), three char(3), two char(2))");
  auto insert = Query("insert into codes (id, one, three, two) values (:id, :one, :three, :two)");
  insert->ParamByName("id").SetAsInteger(1);
  insert->ParamByName("one").SetAsString("X");
  insert->ParamByName("three").SetAsString("ab");
  insert->ParamByName("two").SetAsString("\xC3\xBC\xE2\x82\xAC");
  insert->ExecSQL();
  Exec("insert into codes (id) values (2)");
  auto query = Query("select one, three, two from codes order by id");
  query->Open();
  struct TCase {
    const char* what;
    int field;
    int size;
    const char* value;
  } cases[] = {
      {"one character", 0, 1, "X"},
      {"a shorter text keeps the blanks of its declared length", 1, 3, "ab "},
      {"characters of two and three bytes", 2, 2, "\xC3\xBC\xE2\x82\xAC"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(query->Fields()[c.field].DataType(), ftFixedChar);
    EXPECT_EQ(query->Fields()[c.field].Size(), c.size);
    EXPECT_EQ(query->Fields()[c.field].AsString(), c.value);
  }
  query->Next();
  for (int field = 0; field < 3; ++field) EXPECT_TRUE(query->Fields()[field].IsNull()) << field;
  EXPECT_EQ(Scalar("select count(*) from codes where one = 'X' and three = 'ab'").ToInt(), 1);
}

}  // namespace
}  // namespace qv

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/dbengine/sqlite_driver.h"
#include "tests/platform/dbengine/engine_fixture.h"

namespace qv {
namespace {

using testing_support::EngineErrorCode;
using testing_support::TScratchFolder;

std::unique_ptr<TDatabase> Connect(const std::string& name, const std::string& params) {
  auto database = std::make_unique<TDatabase>();
  database->SetDatabaseName(name);
  database->SetDriverName("STANDARD");
  database->Params().SetText(params);
  database->Open();
  return database;
}

TEST(EngineErrorCodes, FollowTheCategoryTimesTwoHundredFiftySixScheme) {
  EXPECT_EQ(DBIERR_INVALIDUSRPASS, 10036);
  EXPECT_EQ(DBIERR_UNKNOWNSQL, 13059);
  EXPECT_EQ(DBIERR_OPTRECLOCKFAILED, 10259);
  EXPECT_STREQ(EngineErrorMessage(DBIERR_UNKNOWNSQL), "General SQL error.");
  try {
    RaiseEngineError(DBIERR_KEYVIOL, "UNIQUE constraint failed: t.id", 1555, "insert ...");
  } catch (const EDBEngineError& e) {
    ASSERT_EQ(e.ErrorCount(), 2);
    EXPECT_EQ(e.Errors(0).Category, 0x26);
    EXPECT_EQ(e.Errors(0).SubCode, 1);
    EXPECT_EQ(e.Errors(1).NativeError, 1555);
    EXPECT_EQ(e.Message(), "Key violation.\r\nUNIQUE constraint failed: t.id");
    EXPECT_EQ(e.SQL(), "insert ...");
    EXPECT_THROW(e.Errors(2), EListError);
  }
}

TEST(OpeningFiles, AMissingFileIsMadeOnlyWhenTheParametersAskForIt) {
  TScratchFolder folder;
  const std::string file = folder.Path() + "/" + kSqliteDatabaseFileName;
  std::string message;
  EXPECT_EQ(EngineErrorCode([&] { Connect("a", "PATH=" + folder.Path()); }, &message), DBIERR_NOSUCHFILE);
  EXPECT_NE(message.find(file), std::string::npos) << message;
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(EngineErrorCode([&] { Connect("b", "PATH=" + folder.Path() + "/other.db"); }), DBIERR_NOSUCHFILE);
  EXPECT_EQ(
      EngineErrorCode([&] { Connect("c", "PATH=" + folder.Path() + "\nCREATE DATABASE=TRUE\nOPEN MODE=READ ONLY"); }),
      DBIERR_NOSUCHFILE);
  EXPECT_EQ(
      EngineErrorCode([&] { Connect("d", "PATH=" + folder.Path() + "/no/such/folder/x.db\nCREATE DATABASE=TRUE"); }),
      DBIERR_FILENOACCESS);
  EXPECT_EQ(EngineErrorCode([&] { Connect("e", "PATH=\nCREATE DATABASE=TRUE"); }), DBIERR_INVALIDPARAM);

  auto made = Connect("f", "PATH=" + folder.Path() + "\nCREATE DATABASE=TRUE");
  EXPECT_TRUE(std::filesystem::exists(file));
  made->Execute("create table t (x integer)");
  EXPECT_EQ(made->Execute("insert into t values (1)"), 1);
  made.reset();
  auto by_file = Connect("g", "PATH=" + file);  // PATH may name the file itself
  EXPECT_TRUE(by_file->Connected());
}

// A database in a folder the user may not enter is not "missing": the message says it cannot be
// read. File rights do not bind the super-user, so as root the check runs in a child process
// that gives up its rights first.
TEST(OpeningFiles, AFileBehindAFolderWithoutRightsCannotBeReadRatherThanMissing) {
  TScratchFolder folder;
  const std::string locked = folder.Path() + "/locked";
  std::filesystem::create_directory(locked);
  Connect("made", "PATH=" + locked + "\nCREATE DATABASE=TRUE").reset();
  std::filesystem::permissions(folder.Path(), std::filesystem::perms::all);
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  auto check = [&] {
    std::string message;
    const int code = EngineErrorCode([&] { Connect("a", "PATH=" + locked); }, &message);
    return code == DBIERR_FILENOACCESS && message.find("cannot be read: Permission denied") != std::string::npos;
  };
  if (geteuid() != 0) {
    EXPECT_TRUE(check());
  } else {
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) _exit(setgid(65534) == 0 && setuid(65534) == 0 && check() ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

TEST(OpeningFiles, ADamagedFileIsRefusedWhenConnecting) {
  TScratchFolder folder;
  const std::string file = folder.Path() + "/" + kSqliteDatabaseFileName;
  {
    std::ofstream out(file, std::ios::binary);
    out << std::string(8192, 'Z');
  }
  std::string message;
  EXPECT_EQ(EngineErrorCode([&] { Connect("a", "PATH=" + folder.Path()); }, &message), DBIERR_HEADERCORRUPT);
  EXPECT_NE(message.find("not a database"), std::string::npos) << message;
  EXPECT_EQ(std::filesystem::file_size(file), 8192u);  // left as it was
}

class LockingTest : public testing_support::EngineTest {};

TEST_F(LockingTest, AWriterWaitsForTheLockAndThenFailsClearly) {
  Exec("create table t (x integer)");
  auto other = MakeDatabase("other", "BUSY TIMEOUT=200");
  db_->StartTransaction();
  Exec("insert into t values (1)");
  // Readers are not blocked by the writer.
  auto read = Query("select count(*) from t", "other");
  read->Open();
  EXPECT_EQ(read->Fields()[0].AsInteger(), 0);
  read->Close();
  std::string message;
  EXPECT_EQ(EngineErrorCode([&] { other->Execute("insert into t values (2)"); }, &message), DBIERR_FILEBUSY);
  EXPECT_NE(message.find("locked"), std::string::npos) << message;
  EXPECT_EQ(EngineErrorCode([&] { other->StartTransaction(); }), DBIERR_FILEBUSY);
  db_->Commit();
  EXPECT_EQ(other->Execute("insert into t values (2)"), 1);
}

TEST_F(LockingTest, AReadOnlyConnectionRefusesToWrite) {
  Exec("create table t (x integer)");
  auto reader = MakeDatabase("reader", "OPEN MODE=READ ONLY");
  EXPECT_EQ(EngineErrorCode([&] { reader->Execute("insert into t values (1)"); }), DBIERR_READONLYDB);
  auto flagged = std::make_unique<TDatabase>();
  flagged->SetDatabaseName("flagged");
  flagged->SetDriverName("STANDARD");
  flagged->Params().Add("PATH=" + folder_.Path());
  flagged->SetReadOnly(true);
  flagged->Open();
  EXPECT_EQ(EngineErrorCode([&] { flagged->Execute("delete from t"); }), DBIERR_READONLYDB);
}

TEST_F(LockingTest, AFileWithoutWriteRightsOpensButRefusesToWrite) {
  if (geteuid() == 0) GTEST_SKIP() << "file rights do not bind the super-user";
  Exec("create table t (x integer)");
  db_->Close();
  std::filesystem::permissions(folder_.Path() + "/" + kSqliteDatabaseFileName, std::filesystem::perms::owner_read);
  auto reader = MakeDatabase("reader");
  EXPECT_EQ(EngineErrorCode([&] { reader->Execute("insert into t values (1)"); }), DBIERR_READONLYDB);
}

class SqlErrorTest : public testing_support::EngineTest {};

TEST_F(SqlErrorTest, DatabaseMessagesFollowTheEngineEntryAndTheSqlTravelsWithThem) {
  auto q = Query("select * from nowhere where a = :a");
  q->ParamByName("a").SetAsInteger(1);
  try {
    q->Open();
    FAIL();
  } catch (const EDBEngineError& e) {
    ASSERT_EQ(e.ErrorCount(), 2);
    EXPECT_EQ(e.Errors(0).ErrorCode, DBIERR_UNKNOWNSQL);
    EXPECT_EQ(e.Errors(0).Message, "General SQL error.");
    EXPECT_EQ(e.Errors(1).Message, "no such table: nowhere");
    EXPECT_EQ(e.Errors(1).NativeError, 1);
    EXPECT_EQ(e.SQL(), "select * from nowhere where a = :a\r\n");  // as the caller wrote it
  }
  EXPECT_FALSE(q->Active());
}

struct ConstraintCase {
  const char* statement;
  int code;
};

class ConstraintTest : public SqlErrorTest, public ::testing::WithParamInterface<ConstraintCase> {};

TEST_P(ConstraintTest, ConstraintFailuresHaveTheirOwnCodesAndLeaveNoRow) {
  Exec("create table parent (id integer primary key)");
  Exec(
      "create table child (id integer primary key, parent integer references parent(id), "
      "name varchar(10) not null unique, qty integer check (qty >= 0))");
  Exec("insert into parent values (1)");
  Exec("insert into child values (1, 1, 'a', 0)");
  EXPECT_EQ(EngineErrorCode([&] { Exec(GetParam().statement); }), GetParam().code);
  EXPECT_EQ(Scalar("select count(*) from child").ToInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Constraints, ConstraintTest,
    ::testing::Values(ConstraintCase{"insert into child values (1, 1, 'b', 0)", DBIERR_KEYVIOL},
                      ConstraintCase{"insert into child values (2, 1, 'a', 0)", DBIERR_KEYVIOL},
                      ConstraintCase{"insert into child values (2, 1, null, 0)", DBIERR_REQDERR},
                      ConstraintCase{"insert into child values (2, 7, 'b', 0)", DBIERR_FORIEGNKEYERR},
                      ConstraintCase{"insert into child values (2, 1, 'b', -1)", DBIERR_VALIDITYCHECK},
                      ConstraintCase{"insert into child values (2, 1, 'b', 0); insert into child values (2, 1, 'c', 0)",
                                     DBIERR_KEYVIOL},
                      ConstraintCase{"insert into chlid values (2)", DBIERR_UNKNOWNSQL}));

TEST(DriversAndNames, UnknownDriversAndDatabasesAreEngineErrors) {
  TDatabase database;
  database.SetDatabaseName("x");
  database.SetDriverName("NOSUCHDRIVER");
  EXPECT_EQ(EngineErrorCode([&] { database.Open(); }), DBIERR_UNKNOWNDRIVER);
  TQuery query;
  query.SetDatabaseName("nothing by this name");
  query.SQL().SetText("select 1");
  EXPECT_EQ(EngineErrorCode([&] { query.Open(); }), DBIERR_UNKNOWNDB);
  TQuery nameless;
  nameless.SQL().SetText("select 1");
  EXPECT_THROW(nameless.Open(), EDatabaseError);
}

}  // namespace
}  // namespace qv

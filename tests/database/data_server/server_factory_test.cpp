// Choosing the dialect of a database and sharing data servers among data sets.

#include "database/data_server/server_factory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "database/data_server/dialects.h"
#include "tests/database/connection/connection_fixture.h"
#include "tests/database/data_server/server_doubles.h"

namespace qv {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_support::TTestServerSession;

// Covers the two sources of a dialect, the driver's name and the driver's library file. Both give
// dbsOther for a driver they know to have no dialect, and dbsUnknown when nothing can be told.
TEST(DialectDetection, DriverNamesAndDriverFiles) {
  struct TCase {
    const char* driver;
    TDatabaseServerType expected;
  };
  // Names match in any case and as part of a longer text, so the order of the tests matters:
  // "Sybase SQL Anywhere 5.0" contains "Sybase" as well, yet must give dbsSqlAnywhere.
  const TCase names[] = {
      {"SYBASE", dbsSybase},
      {"sql server", dbsMSSqlServer},
      {"MSSQL", dbsMSSqlServer},
      {"My Oracle 9i", dbsOracle},
      {"intrbase", dbsInterbase},
      {"Sybase System 11", dbsSybase},
      {"Sybase SQL Anywhere 5.0", dbsSqlAnywhere},
      {"Adaptive Server Anywhere 7", dbsSqlAnywhere},
      {"STANDARD", dbsStandard},
      {"IBM DB2 ODBC DRIVER - DB2COPY1", dbsDB2},
      {"PARADOX", dbsOther},
      {"", dbsOther},
  };
  for (const TCase& c : names) EXPECT_EQ(ServerTypeOfDriverName(c.driver, ""), c.expected) << c.driver;
  EXPECT_EQ(ServerTypeOfDriverName("ODBC", ""), dbsUnknown) << "an ODBC alias without a data source";

  // Folders are given with both kinds of slash and must not affect the result. The last entry is
  // recognised but has no dialect, unlike "unknown", which matches nothing.
  const TCase files[] = {
      {"C:\\WINNT\\System32\\SQLSRV32.DLL", dbsMSSqlServer},
      {"sqlsrvr.dll", dbsMSSqlServer},
      {"wod50t.dll", dbsSqlAnywhere},
      {"dbodbc6.dll", dbsSqlAnywhere},
      {"sysybnt.dll", dbsSybase},
      {"db2cli.dll", dbsDB2},
      {"unknown", dbsUnknown},
      {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", dbsStandard},
      {"/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so", dbsMSSqlServer},
      {"/opt/ibm/clidriver/lib/libdb2.so", dbsDB2},
      {"libmyodbc8w.so", dbsOther},
  };
  for (const TCase& c : files) EXPECT_EQ(ServerTypeOfDriverFile(c.driver), c.expected) << c.driver;
}

// Makes "Main" the active database, which is also what an empty database name stands for in these
// tests.
class ServerFactoryTest : public testing_support::ConnectionTest {
protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    database_ = Connect("Main", session_.connection);
    session_.connection.active = database_.get();
  }
  void TearDown() override {
    // The server tables go first, while the database is still there. The active pointer is cleared
    // next, so it does not outlive the database it points to.
    session_.tables.reset();
    session_.connection.active = nullptr;
    database_.reset();
    ConnectionTest::TearDown();
  }

  // `shared` is an output: it becomes true when an existing server is handed out and false when a
  // new one is made.
  TDBServer* Get(int key, const std::string& database, int instance, bool share, bool& shared) {
    return NewDBServer(&session_, key, database, "select 1", instance, share, shared);
  }

  TTestServerSession session_;
  std::unique_ptr<TQvDatabase> database_;
};

TEST_F(ServerFactoryTest, SharedDataGetsOneServerPerKey) {
  // Starts as true, so the false expected after the first call shows that the call really wrote
  // it.
  bool shared = true;
  TDBServer* first = Get(12, "Main", -1, true, shared);
  EXPECT_FALSE(shared);
  EXPECT_THAT(first->SQL().Text(), ::testing::HasSubstr("select 1"));
  TDBServer* again = Get(12, "", -1, true, shared);
  EXPECT_TRUE(shared) << "an empty database name is the main one";
  EXPECT_EQ(again, first);
  // The table key is made of key, instance and database joined by underscores. Instance -1 means
  // global and leaves its part empty: 12, -1, "Main" gives "12__Main", while 13, 3, "Main" gives
  // "13_3_Main".
  EXPECT_NE(session_.tables->FindShared("12__Main"), nullptr);

  TDBServer* form = Get(12, "Main", 3, true, shared);
  EXPECT_TRUE(shared);
  EXPECT_EQ(form, first) << "a form-specific request falls back to the global server";
  EXPECT_THAT(session_.TakeReports(),
              ElementsAre("NewDBServer: Warning Global dataset shared into form specific shared dataset."));

  // Key 13 has no global server to fall back on, so the form gets one of its own and no warning is
  // reported.
  TDBServer* other = Get(13, "Main", 3, true, shared);
  EXPECT_FALSE(shared);
  EXPECT_NE(session_.tables->FindShared("13_3_Main"), nullptr);
  EXPECT_EQ(Get(13, "Main", 3, true, shared), other);
  EXPECT_THAT(session_.TakeReports(), IsEmpty());

  // The server was handed out three times, yet one call removes it. Uses are not counted, so
  // `again` and `form` must not be used after this.
  FreeDBServer(&session_, first);
  EXPECT_EQ(session_.tables->FindShared("12__Main"), nullptr);
  EXPECT_FALSE(session_.tables->HoldsShared(first));
  FreeDBServer(&session_, other);
  EXPECT_EQ(session_.tables->SharedCount(), 0);
}

// An unshared server is put on the list only when both the key and the instance are given. A zero
// in either one, or a browse server, leaves it with the caller alone.
TEST_F(ServerFactoryTest, UnsharedServersAreListedOnlyWithAKeyAndAnInstance) {
  bool shared = true;
  TDBServer* listed = Get(12, "", 3, false, shared);
  EXPECT_FALSE(shared);
  EXPECT_TRUE(session_.tables->HoldsUnshared(listed));
  // These servers are in no table, so the unique_ptr is their only owner. `listed` stays a plain
  // pointer because FreeDBServer takes care of it.
  std::unique_ptr<TDBServer> no_key(Get(0, "", 3, false, shared));
  std::unique_ptr<TDBServer> no_instance(Get(12, "", 0, false, shared));
  std::unique_ptr<TDBServer> browse = NewBrowseServer(&session_, "Main", "select 2");
  for (TDBServer* server : {no_key.get(), no_instance.get(), browse.get()}) {
    EXPECT_FALSE(session_.tables->HoldsUnshared(server));
    EXPECT_FALSE(session_.tables->HoldsShared(server));
  }
  EXPECT_EQ(session_.tables->UnsharedCount(), 1);
  FreeDBServer(&session_, listed);
  EXPECT_EQ(session_.tables->UnsharedCount(), 0);
  // release() gives up ownership first; otherwise both FreeDBServer and the unique_ptr would
  // delete the server.
  FreeDBServer(&session_, no_key.release()) /* in neither table: simply freed */;
}

TEST_F(ServerFactoryTest, DatabasesWithoutADialectAreRefused) {
  bool shared = false;
  EXPECT_THROW(
      {
        try {
          Get(1, "<nowhere>", -1, true, shared);
        } catch (const ESQLException& e) {
          // The text is checked here and the exception is then thrown again, since EXPECT_THROW
          // checks only the type.
          EXPECT_STREQ(e.what(), "Cannot open database for <nowhere>.");
          throw;
        }
      },
      ESQLException);
  // The database can be opened this time, but no server class exists for dbsOther, so the factory
  // must refuse it by its type.
  database_->SetRemoteServerType(dbsOther);
  EXPECT_THROW(Get(1, "Main", -1, true, shared), ESQLException);
  EXPECT_EQ(session_.tables->SharedCount(), 0) << "nothing is registered";
}

TEST_F(ServerFactoryTest, ACachedTypeIsAnsweredAndAnOdbcDataSourceIsReadFromOdbcIni) {
  // A false type is planted on purpose. The driver would be detected as dbsStandard, so an answer
  // of dbsSybase can only come from the cache.
  database_->SetRemoteServerType(dbsSybase);
  database_->Close();
  EXPECT_EQ(GetDatabaseServerType(&session_, "Main"), dbsSybase);
  EXPECT_TRUE(database_->Connected()) << "the cached answer connects the database";
  // The owner prefix follows from the cached Sybase type. A name that already has an owner is left
  // as it is.
  EXPECT_EQ(QualifyTableName(&session_, "client", "Main"), "dbo.client");
  EXPECT_EQ(QualifyTableName(&session_, "owner.client", "Main"), "owner.client");
  // dbsUnknown marks the type as not yet detected, so the next call has to look at the driver
  // again and store what it finds.
  database_->SetRemoteServerType(dbsUnknown);
  EXPECT_EQ(QualifyTableName(&session_, "client", ""), "client");
  EXPECT_EQ(database_->RemoteServerType(), dbsStandard) << "detected from the driver and cached";

  const std::string library = testing_support::SqliteOdbcLibrary();
  // The checks above need no ODBC driver and have already run; only the rest of the test is
  // skipped.
  if (library.empty()) GTEST_SKIP() << "the SQLite ODBC driver is not installed";
  testing_support::WriteOdbcFiles(library);
  TStringList params;
  // The alias itself names only the ODBC driver. The type has to be found by following this data
  // source to its library, which is the SQLite one here.
  params.Add("ODBC DSN=QvTest");
  session_.connection.bde.AddAlias("OdbcAlias", "ODBC", params);
  EXPECT_EQ(GetODBCServerType(&session_, "OdbcAlias"), dbsStandard);
  EXPECT_EQ(GetDatabaseServerType(&session_, "OdbcAlias"), dbsStandard);
  // Without a data source there is nothing to follow, so the type stays dbsUnknown and no error is
  // raised.
  session_.connection.bde.AddAlias("NoSource", "ODBC", TStringList());
  EXPECT_EQ(GetDatabaseServerType(&session_, "NoSource"), dbsUnknown);
}

}  // namespace
}  // namespace qv

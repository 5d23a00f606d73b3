#include <gtest/gtest.h>

#include "platform/dbengine/odbc_driver.h"
#include "tests/platform/dbengine/engine_fixture.h"

namespace qv {
namespace {

using testing_support::EngineErrorCode;

class OdbcTest : public ::testing::Test {
protected:
  void SetUp() override {
    library_ = testing_support::SqliteOdbcLibrary();
    if (library_.empty()) GTEST_SKIP() << "libsqliteodbc is not installed (scripts/packages.txt lists it)";
    testing_support::WriteOdbcFiles(library_);
  }

  // The engine code and message of connecting `driver` with `params`.
  int ConnectCode(const std::string& driver, const std::string& params, std::string& message) {
    TDatabase database;
    database.SetDatabaseName("odbc_probe");
    database.SetDriverName(driver);
    database.SetLoginPrompt(false);
    database.Params().SetText(params);
    return EngineErrorCode([&] { database.Open(); }, &message);
  }

  std::string library_;
  testing_support::TScratchFolder folder_;
};

TEST_F(OdbcTest, DataSourcesAndDriversThatAreNotThereAreNamedInTheError) {
  struct Case {
    const char* driver;
    const char* params;
    int code;
    const char* named;
  };
  const Case cases[] = {
      {"ODBC", "ODBC DSN=", DBIERR_INVALIDPARAM, "ODBC DSN"},
      {"ODBC", "ODBC DSN=NoSuchSource", DBIERR_UNKNOWNDB, "'NoSuchSource'"},
      {"MSSQL", "SERVER NAME=db1\nODBC DRIVER=NoSuchDriver", DBIERR_UNKNOWNDRIVER, "'NoSuchDriver'"},
      {"SYBASE", "SERVER NAME=db1\nODBC DRIVER=NoSuchDriver", DBIERR_UNKNOWNDRIVER, "'NoSuchDriver'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.driver) + " " + c.params);
    std::string message;
    EXPECT_EQ(ConnectCode(c.driver, c.params, message), c.code);
    EXPECT_NE(message.find(c.named), std::string::npos) << message;
  }
}

TEST_F(OdbcTest, ADriverFoundByNameServesTheServerKinds) {
  std::string message;
  // The test's odbcinst.ini names the SQLite driver, which takes SERVER as nothing and DATABASE as its file.
  EXPECT_EQ(ConnectCode("MSSQL", "ODBC DRIVER=SQLite3\nDATABASE NAME=" + folder_.Path() + "/server.db", message), -1)
      << message;
}

TEST_F(OdbcTest, TheDriverFileOfADataSourceComesFromTheIniFiles) {
  EXPECT_EQ(OdbcDataSourceDriverFile("QvTest"), library_);
  EXPECT_EQ(OdbcDataSourceDriverFile("NoSuchSource"), "");
}

TEST_F(OdbcTest, ValuesWithSeparatorsCannotAddConnectionAttributes) {
  std::string message;
  // Were the name spliced in plainly, ";DATABASE=" would point the connection at another file.
  std::string database = folder_.Path() + "/a.db;DATABASE=" + folder_.Path() + "/b.db";
  ConnectCode("ODBC", "ODBC DSN=QvTest\nDATABASE NAME=" + database, message);
  EXPECT_FALSE(std::filesystem::exists(folder_.Path() + "/b.db"));
}

}  // namespace
}  // namespace qv

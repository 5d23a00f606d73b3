/*
 * Checks how a session finds aliases, keeps its databases and serves data sets that refer to it by
 * name. The fixture points QUORVIA_REGISTRY_DIR at a scratch folder before each test and restores
 * it afterwards, so WriteAlias and the sessions work on hives private to that test. A data set
 * holds only names: the session is looked up first, then a database or alias within it, and a
 * temporary database is made where only an alias exists. The databases opened here use the
 * STANDARD driver on a scratch folder.
 */
#include "platform/dbengine/session.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/registry/registry.h"
#include "tests/platform/dbengine/engine_fixture.h"

namespace qv {
namespace {

using testing_support::EngineErrorCode;
using testing_support::TScratchFolder;

// Writes one persistent alias as a registry key below the given root, creating the key if needed.
// TYPE names the driver, and the other values become the alias parameters. The ASSERT returns only
// from this helper, so if the key cannot be opened the alias stays unwritten while the test goes
// on.
void WriteAlias(HKEY root, const std::string& name, const std::string& driver, const std::string& path) {
  TRegistry registry;
  registry.SetRootKey(root);
  ASSERT_TRUE(registry.OpenKey(std::string(kAliasRegistryKey) + "\\" + name, true));
  registry.WriteString("TYPE", driver);
  registry.WriteString("PATH", path);
  registry.WriteString("CREATE DATABASE", "TRUE");
  registry.WriteInteger("BUSY TIMEOUT", 500);
}

class SessionTest : public ::testing::Test {
protected:
  // Hives of the test's own, so that the aliases one test writes are not another's.
  void SetUp() override {
    const char* dir = std::getenv("QUORVIA_REGISTRY_DIR");
    // The value is copied into a string because the pointer from getenv may no longer be valid
    // once setenv has changed the variable.
    saved_registry_ = dir ? dir : "";
    setenv("QUORVIA_REGISTRY_DIR", registry_folder_.Path().c_str(), 1);
  }
  void TearDown() override {
    // An empty string here means that there was no value to put back, so the variable is removed.
    if (saved_registry_.empty())
      unsetenv("QUORVIA_REGISTRY_DIR");
    else
      setenv("QUORVIA_REGISTRY_DIR", saved_registry_.c_str(), 1);
  }

  // As members, the folders are new for each test and outlive the sessions and databases that are
  // locals of the test body.
  TScratchFolder registry_folder_, machine_folder_, user_folder_;
  std::string saved_registry_;
};

TEST_F(SessionTest, PersistentAliasesComeFromTheRegistryAndTheMachineWins) {
  WriteAlias(HKEY_LOCAL_MACHINE, "qvMain", "STANDARD", machine_folder_.Path());
  WriteAlias(HKEY_CURRENT_USER, "QVMAIN", "STANDARD", user_folder_.Path());
  WriteAlias(HKEY_CURRENT_USER, "Private", "STANDARD", user_folder_.Path());
  TSession session(nullptr, "aliases");
  TStringList names;
  session.GetAliasNames(names);
  // The alias written under both roots with different case is listed once, in the spelling of the
  // machine's key.
  EXPECT_EQ(names.CommaText(), "Private,qvMain");
  EXPECT_TRUE(session.IsAlias("QVMAIN"));
  EXPECT_EQ(session.GetAliasDriverName("qvmain"), "STANDARD");
  TStringList params;
  session.GetAliasParams("qvMain", params);
  EXPECT_EQ(params.Values("PATH"), machine_folder_.Path());
  EXPECT_EQ(params.Values("BUSY TIMEOUT"), "500");
  // The driver type is not part of the parameters; it is asked for through GetAliasDriverName.
  EXPECT_EQ(params.IndexOfName("TYPE"), -1);
  EXPECT_EQ(EngineErrorCode([&] { session.GetAliasParams("nope", params); }), DBIERR_UNKNOWNDB);

  // In this mode the aliases of the registry no longer count, and none was added to the session
  // itself. The count of 0 also shows that GetAliasNames replaces what the list held before.
  session.SetConfigMode(cfmSession);
  session.GetAliasNames(names);
  EXPECT_EQ(names.Count(), 0);
  EXPECT_FALSE(session.IsAlias("qvMain"));
}

TEST_F(SessionTest, ADataSetNamingAnAliasGetsATemporaryDatabase) {
  TSession session(nullptr, "temporary");
  session.AddStandardAlias("work", user_folder_.Path(), "");
  // With connections not kept, the temporary database goes away when its last data set closes,
  // which the final check relies on.
  session.SetKeepConnections(false);
  TStringList params;
  params.Add("PATH=" + user_folder_.Path());
  params.Add("CREATE DATABASE=TRUE");
  session.DeleteAlias("work");
  session.AddAlias("work", "STANDARD", params);
  // Alias names are compared without regard to case, so WORK collides with work.
  EXPECT_THROW(session.AddAlias("WORK", "STANDARD", params), EDatabaseError);
  EXPECT_EQ(EngineErrorCode([&] { session.AddAlias("x", "NOSUCHDRIVER", params); }), DBIERR_UNKNOWNDRIVER);

  TQuery query;
  query.SetSessionName("temporary");
  query.SetDatabaseName("work");
  query.SQL().SetText("select 42");
  query.Open();
  // No TDatabase was created by hand: opening the query made the session create one from the
  // alias, under the alias's name.
  TDatabase* database = session.FindDatabase("work");
  ASSERT_NE(database, nullptr);
  EXPECT_TRUE(database->Temporary());
  EXPECT_EQ(database->AliasName(), "work");
  EXPECT_EQ(query.Fields()[0].AsInteger(), 42);
  TStringList databases;
  session.GetDatabaseNames(databases);
  EXPECT_EQ(databases.CommaText(), "work");
  query.Close();
  EXPECT_EQ(session.FindDatabase("work"), nullptr);  // freed with its last use
}

TEST_F(SessionTest, DatabaseNamesAreUniqueAndAnswerForTheirDriver) {
  TSession session(nullptr, "names");
  TDatabase first(nullptr, &session);
  first.SetDatabaseName("Paradox");
  first.SetDriverName("STANDARD");
  first.Params().Add("PATH=" + user_folder_.Path());
  TDatabase second(nullptr, &session);
  EXPECT_THROW(second.SetDatabaseName("PARADOX"), EDatabaseError);
  EXPECT_EQ(session.FindDatabase("paradox"), &first);
  // The database name is no alias, yet the questions about driver and parameters below are
  // answered from the database that bears it.
  EXPECT_FALSE(session.IsAlias("Paradox"));
  EXPECT_EQ(session.GetAliasDriverName("Paradox"), "STANDARD");
  TStringList params;
  session.GetAliasParams("Paradox", params);
  EXPECT_EQ(params.Values("PATH"), user_folder_.Path());
  // An unknown name gives an empty driver name here, whereas GetAliasParams raises an error for
  // one.
  EXPECT_EQ(session.GetAliasDriverName("unknown"), "");
}

TEST_F(SessionTest, TheCurrentSessionServesDataSetsNamingNone) {
  EXPECT_EQ(&Sessions().CurrentSession(), &Session());
  EXPECT_EQ(Session().SessionName(), "Default");
  TSession own(nullptr, "own");
  EXPECT_THROW(TSession(nullptr, "OWN"), EDatabaseError);
  Sessions().SetCurrentSession(&own);
  // A database created without a session takes the current one, which at this moment is own.
  TDatabase database;
  EXPECT_EQ(database.Session(), &own);
  Sessions().SetCurrentSession(nullptr);
  EXPECT_EQ(&Sessions().CurrentSession(), &Session());
  TQuery query;
  query.SetSessionName("missing");
  // SetSessionName accepts a name that no session has; the error comes only when the session is
  // looked up.
  EXPECT_THROW(query.DBSession(), EDatabaseError);
  TStringList drivers;
  own.GetDriverNames(drivers);
  ASSERT_GE(drivers.Count(), 1);
  EXPECT_EQ(drivers.Strings(0), "STANDARD");
  own.GetDriverParams("standard", drivers);
  EXPECT_EQ(drivers.Values("OPEN MODE"), "READ/WRITE");
}

TEST_F(SessionTest, LoginPromptIsAskedOnlyOfDriversThatNeedALogin) {
  TDatabase database;
  database.SetDatabaseName("login");
  database.SetDriverName("STANDARD");
  database.Params().Add("PATH=" + user_folder_.Path());
  database.Params().Add("CREATE DATABASE=TRUE");
  database.SetLoginPrompt(true);
  bool asked = false;
  database.OnLogin = [&](TDatabase&, TStrings&) { asked = true; };
  database.Open();
  EXPECT_FALSE(asked);
  EXPECT_TRUE(database.Connected());
}

TEST_F(SessionTest, ClosingASessionClosesItsDatabases) {
  // The session is on the heap so that it can be destroyed while the database is still alive.
  auto session = std::make_unique<TSession>(nullptr, "closing");
  TDatabase database(nullptr, session.get());
  database.SetDatabaseName("db");
  database.SetDriverName("STANDARD");
  database.Params().Add("PATH=" + user_folder_.Path());
  database.Params().Add("CREATE DATABASE=TRUE");
  database.Open();
  session.reset();
  EXPECT_FALSE(database.Connected());
  // The session clears the pointer in the database that outlives it, so the later Open throws and
  // does not reach a destroyed session.
  EXPECT_EQ(database.Session(), nullptr);
  EXPECT_THROW(database.Open(), EDatabaseError);
}

}  // namespace
}  // namespace qv

/*
 * Checks how login settings travel between a TQvDatabase connection and the registry. The fixture
 * builds unconnected connections whose registry keys derive from kind, server and database, so one
 * object can save and a second one with the same arguments can load what the first wrote. Tests
 * switch behaviour through values under the options key, then look at the connection, at the raw
 * registry text or at what the fake login session recorded. The kind list, the proxy defaults, the
 * program ini path and the error sink are state of the process, so tests reload or restore them
 * around their checks. The last test covers the ini file reader by itself.
 */
#include "database/login/connection_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "database/connection/qv_database.h"
#include "database/login/login.h"
#include "database/login/login_options.h"
#include "database/login/stored_credentials.h"
#include "foundation/program_errors.h"
#include "foundation/pw_crypt.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"
#include "tests/database/login/login_session_double.h"
#include "tests/support/scratch_folder.h"

namespace qv {
namespace {

using testing_support::TFakeLoginSession;
using testing_support::TScratchFolder;

const std::string kOptions = "\\Software\\Quorvia, Inc.\\Quorvia 2000\\Options";

// ASSERT_TRUE leaves just this helper when the key cannot be opened. The failure is recorded, but
// the calling test goes on with the option unset.
void SetOption(const std::string& name, int value) {
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(kOptions, true));
  registry.WriteInteger(name, value);
}

std::string RegistryText(const std::string& key, const std::string& name, HKEY root = HKEY_CURRENT_USER) {
  TRegistry registry;
  registry.SetRootKey(root);
  if (!registry.OpenKeyReadOnly(key) || !registry.ValueExists(name)) return "<none>";
  return registry.GetDataType(name) == rdInteger ? IntToStr(registry.ReadInteger(name)) : registry.ReadString(name);
}

// Uses no fixture, as enciphering and deciphering need just their arguments and the PreventAES
// option.
TEST(StoredCredentialTest, BothFormsAreReadWhicheverIsWritten) {
  // Must run before PreventAES is set below, because the option decides the form at the time of
  // writing.
  const std::string aes =
      EncryptStoredCredential(authDatabase, "mharlow", "s3cret", "mharlow", "firm", "srv", "MS SQL Server");
  EXPECT_EQ(aes.substr(0, 4), "aes:");
  // Stays on for the rest of the test, so the AES value is also deciphered while writing AES is
  // switched off.
  SetOption("PreventAES", 1);
  const std::string des =
      EncryptStoredCredential(authDatabase, "mharlow", "s3cret", "mharlow", "firm", "srv", "MS SQL Server");
  EXPECT_FALSE(IsAESStoredValue(des));
  // The older form is keyed by kind, server and database run together: "MS SQL Server" + "srv" +
  // "firm" gives "MS SQL Serversrvfirm". Note the order, since the function's own arguments name
  // the database before the server.
  EXPECT_EQ(des, EncryptPassword(authDatabase, "mharlow", "s3cret", "MS SQL Serversrvfirm", "mharlow"));
  // The third value is the AES one with its prefix in capitals: the prefix is recognised without
  // regard to case, and the four characters cut off by substr(4) are exactly "aes:".
  for (const std::string& stored : {aes, des, "AES:" + aes.substr(4)}) {
    EXPECT_EQ(DecryptStoredCredential(authDatabase, "mharlow", stored, "mharlow", "firm", "srv", "MS SQL Server"),
              "s3cret")
        << stored;
  }
  // Another user, database or kind: another key.
  EXPECT_EQ(DecryptStoredCredential(authDatabase, "jokafor", aes, "jokafor", "firm", "srv", "MS SQL Server"), "");
  // Here the database name alone differs from the one used at writing, which is enough to make the
  // result empty.
  EXPECT_EQ(DecryptStoredCredential(authDatabase, "mharlow", aes, "mharlow", "other", "srv", "MS SQL Server"), "");
  // A body that cannot be decoded after a valid prefix ends in an empty string, not in an
  // exception.
  EXPECT_EQ(DecryptStoredCredential(authDatabase, "mharlow", "aes:not base64!", "mharlow", "firm", "srv", "Oracle"),
            "");
}

class ConnectionSettingsTest : public ::testing::Test {
protected:
  // The proxy defaults are held by the process, so they are read afresh here instead of keeping
  // what an earlier test loaded.
  void SetUp() override { ReadProxyDefaults(); }

  // Two calls with equal arguments give two objects with the same registry keys and nothing else
  // in common but the session. That is what lets a "loaded" connection find the values of a
  // "saved" one without sharing memory.
  std::unique_ptr<TQvDatabase> Connection(TDBType kind, const std::string& server, const std::string& database) {
    auto connection = std::make_unique<TQvDatabase>(nullptr, &session_, nullptr);
    connection->SetDatabaseType(kind);
    // Both kinds are set alike because these are direct connections. With a local alias it is the
    // selected kind that says so.
    connection->SetSelectedDatabaseType(kind);
    connection->SetServer(server);
    connection->SetDatabase(database);
    // The connection's own key depends on kind, server and database, and holds the credentials.
    // The server's key set next leaves the database out and holds the default database of that
    // server.
    connection->SetRegKey(ConnectionKey(DatabaseTypeName(kind), server, database));
    connection->SetSRegKey(ServerKey(DatabaseTypeName(kind), server));
    return connection;
  }

  // Connections keep a pointer to this session. As a fixture member it outlives the connections
  // that are locals of a test body.
  TSession session_{nullptr, "settings"};
  // Collects what the login code reports, such as the login name and error texts, for the tests to
  // compare.
  TFakeLoginSession login_;
};

// Both passes use the same registry key, so the second also shows that values in the older form
// replace the AES ones of the first.
TEST_F(ConnectionSettingsTest, SavedCredentialsComeBackInTheirStoredForms) {
  for (bool prevent_aes : {false, true}) {
    SCOPED_TRACE(prevent_aes ? "PreventAES" : "AES");
    SetOption("PreventAES", prevent_aes ? 1 : 0);
    auto saved = Connection(dbtMsSqlServer, "lawsrv", "matters");
    saved->SetAuthentication(authDatabase);
    saved->SetUsername("mharlow");
    saved->SetPassword("Brief$Case7");
    saved->SetRememberPassword(true);
    SaveConnectionSettings(*saved, &login_, true);
    const std::string key = saved->RegKey();
    // Compares two truth values, so one line serves both passes: the prefix must be there without
    // PreventAES and must be missing with it.
    EXPECT_EQ(RegistryText(key, "Username").substr(0, 4) == "aes:", !prevent_aes);
    if (prevent_aes) {
      // With PreventAES the user name is stored as plain text, while the password is still
      // enciphered.
      EXPECT_EQ(RegistryText(key, "Username"), "mharlow");
    }
    // find gives 0 just when the stored text begins with the word, so this fails if the password
    // was written as typed.
    EXPECT_NE(RegistryText(key, "Password").find("Brief"), 0u);
    EXPECT_EQ(RegistryText(key, "Password").substr(0, 4) == "aes:", !prevent_aes);
    // The mode authDatabase is stored as the integer 1, which RegistryText turns into text.
    EXPECT_EQ(RegistryText(key, "Authentication"), "1");
    EXPECT_EQ(RegistryText(key, "TrustedConnection"), "0");
    // Each default lives one level above what it names: the default database under the server's
    // key, the default server under the kind's key.
    EXPECT_EQ(RegistryText(saved->SRegKey(), "DefaultDatabase"), "matters");
    EXPECT_EQ(RegistryText(TypeKey("MS SQL Server"), "DefaultServer"), "lawsrv");
    EXPECT_EQ(login_.login_name, "mharlow");

    // A fresh object, so the name and password checked below can only have come from the registry.
    auto loaded = Connection(dbtMsSqlServer, "lawsrv", "matters");
    loaded->SetAuthentication(authDatabase);
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(key, true));
    // The mode is an input to deciphering, so the stored one is held at the value used when
    // saving.
    registry.WriteInteger("Authentication", 1);
    LoadConnectionSettings(*loaded, &login_, true);
    EXPECT_EQ(loaded->Username(), "mharlow");
    EXPECT_EQ(loaded->Password(), "Brief$Case7");
    EXPECT_TRUE(loaded->RememberPassword());
  }
}

TEST_F(ConnectionSettingsTest, StoredCredentialsLeaveTheHiveFilePrivate) {
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(kOptions, true));
  // The value itself does not matter. Writing it makes sure the hive file exists, so that chmod
  // has something to change.
  registry.WriteInteger("Touched", 1);
  const std::string hive = TRegistryStore::HivePath(THive::hvUser);
  // Opens the file to group and others for reading. Saving a remembered password must narrow it
  // again, not just keep the mode it finds.
  ASSERT_EQ(::chmod(hive.c_str(), 0644), 0);
  auto saved = Connection(dbtSybase, "court", "docket");
  saved->SetUsername("jokafor");
  saved->SetPassword("Motion!Filed9");
  saved->SetRememberPassword(true);
  SaveConnectionSettings(*saved, &login_, false);
  struct stat info {};
  ASSERT_EQ(::stat(hive.c_str(), &info), 0);
  // The mask drops the file type bits: a regular file's 0100600 becomes 0600, which is reading and
  // writing for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The order matters: the values are saved while AES is still in use, and PreventAES is set
// afterwards. Loading has to go by the prefix of the stored value, not by the option.
TEST_F(ConnectionSettingsTest, AValueWrittenInTheAESFormIsStillReadWithPreventAES) {
  auto saved = Connection(dbtSybase, "court", "docket");
  saved->SetAuthentication(authDatabase);
  saved->SetUsername("jokafor");
  saved->SetPassword("Motion!Filed9");
  saved->SetRememberPassword(true);
  SaveConnectionSettings(*saved, &login_, false);
  SetOption("PreventAES", 1);
  // The loaded connection is not given a mode by the test, so the one used at saving is also put
  // into the options.
  SetOption("Authentication", 1);
  auto loaded = Connection(dbtSybase, "court", "docket");
  LoadConnectionSettings(*loaded, &login_, true);
  EXPECT_EQ(loaded->Username(), "jokafor");
  EXPECT_EQ(loaded->Password(), "Motion!Filed9");
}

// Three saves go to one key. The first stores a password, the second must leave it although
// remembering is off, and the third must remove it.
TEST_F(ConnectionSettingsTest, WithoutRememberPasswordNoPasswordIsKeptAndAutomaticStartsKeepTheirs) {
  auto saved = Connection(dbtOracle, "orcl", "");
  saved->SetUsername("admin");
  saved->SetPassword("Admin#2026");
  saved->SetRememberPassword(true);
  SaveConnectionSettings(*saved, &login_, false);
  ASSERT_NE(RegistryText(saved->RegKey(), "Password"), "<none>");
  saved->SetAutoStarted(true);
  saved->SetRememberPassword(false);
  SaveConnectionSettings(*saved, &login_, false);
  EXPECT_NE(RegistryText(saved->RegKey(), "Password"), "<none>") << "an automatic start keeps the stored password";
  // The automatic start flag is the one thing changed since the previous save, so it alone
  // accounts for the different outcome.
  saved->SetAutoStarted(false);
  SaveConnectionSettings(*saved, &login_, false);
  EXPECT_EQ(RegistryText(saved->RegKey(), "Password"), "<none>");
}

TEST_F(ConnectionSettingsTest, ATrustedConnectionClearsTheStoredCredentials) {
  auto saved = Connection(dbtOracle, "orcl", "");
  saved->SetUsername("admin");
  saved->SetPassword("Admin#2026");
  saved->SetRememberPassword(true);
  // Set together with a name, a password and the wish to remember them: the trusted flag has to
  // win over all three.
  saved->SetTrustedConnection(true);
  SaveConnectionSettings(*saved, &login_, false);
  EXPECT_EQ(RegistryText(saved->RegKey(), "TrustedConnection"), "1");
  auto loaded = Connection(dbtOracle, "orcl", "");
  // A leftover name shows that loading empties the field, and does not merely skip it when the key
  // has no user name.
  loaded->SetUsername("stale");
  LoadConnectionSettings(*loaded, &login_, true);
  EXPECT_TRUE(loaded->TrustedConnection());
  EXPECT_EQ(loaded->Username(), "");
  EXPECT_EQ(loaded->Password(), "");

  // A kind without trusted connections ignores the value.
  TRegistry registry;
  auto paradox = Connection(dbtParadox, "/data", "");
  // The flag is written by hand into the Paradox key, so the check below is about loading and not
  // about what saving would have stored.
  ASSERT_TRUE(registry.OpenKey(paradox->RegKey(), true));
  registry.WriteInteger("TrustedConnection", 1);
  LoadConnectionSettings(*paradox, &login_, true);
  EXPECT_FALSE(paradox->TrustedConnection());
}

// Login is called for its effect on the parameter list. The attempt itself fails, so the
// parameters must already be filled in before the connection is opened.
TEST_F(ConnectionSettingsTest, TheLoginParametersFollowTheTrustedFlagAndTheMode) {
  struct Case {
    TDBType kind;
    bool trusted;
    TAuthentication mode;
    const char* user_line;
    const char* password_line;
  };
  // The first two rows show that a trusted login differs by kind: Oracle gets "/" as user name, MS
  // SQL Server an empty one. The last two differ in the mode alone: the database mode passes on
  // what the user typed, the other mode replaces it with the shared database login stored under
  // the key.
  const Case cases[] = {
      {dbtOracle, true, authDatabase, "USER NAME=/", "PASSWORD="},
      {dbtMsSqlServer, true, authQuorviaDES, "USER NAME=", "PASSWORD="},
      {dbtOracle, false, authDatabase, "USER NAME=mharlow", "PASSWORD=Brief$Case7"},
      {dbtOracle, false, authQuorviaDES, "USER NAME=qvshared", "PASSWORD=Sh4red"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user_line) + " " + IntToStr(c.mode));
    auto connection = Connection(c.kind, "orcl", "");
    connection->SetTrustedConnection(c.trusted);
    connection->SetAuthentication(c.mode);
    connection->SetUsername("mharlow");
    connection->SetPassword("Brief$Case7");
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(connection->RegKey(), true));
    registry.WriteInteger("Authentication", c.mode);
    // The user name is enciphered with kind, server and database run together, here "Oracleorcl"
    // as the database is empty. The password's key puts the deciphered user name in front,
    // "qvsharedOracleorcl", so the name has to be read first.
    registry.WriteString("DatabaseUsername", EncryptText("qvshared", DatabaseTypeName(c.kind) + "orcl"));
    registry.WriteString("DatabasePassword", EncryptText("Sh4red", "qvshared" + DatabaseTypeName(c.kind) + "orcl"));
    Login(*connection, &login_, false, false);  // no such server here: only the parameters are looked at
    EXPECT_FALSE(connection->Authenticated());
    const TStringList& params = connection->Params();
    // IndexOf compares whole lines, so "PASSWORD=" is found only when the value is really empty,
    // not as the start of a longer line.
    EXPECT_NE(params.IndexOf(c.user_line), -1) << params.Text();
    EXPECT_NE(params.IndexOf(c.password_line), -1) << params.Text();
    // The two escaped bytes are the registered sign in UTF-8. The space after them ends the hex
    // escape.
    EXPECT_EQ(params.Values("APPLICATION NAME"), "Quorvia\xC2\xAE Pro");
  }
}

TEST_F(ConnectionSettingsTest, MissingKeysGiveTheProcessDefaults) {
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(kOptions, true));
  registry.WriteString("Proxy", "proxy.firm:8080");
  registry.WriteString("Proxy Username", "gate");
  // The proxy password is enciphered under the proxy user name, so the two values belong together.
  registry.WriteString("Proxy Password", EncryptProxyPassword("gate", "Pr0xy"));
  registry.WriteString("Server GUID", "{11111111-2222-3333-4444-555555555555}");
  // SetUp already read the defaults, but before these values were written, so they have to be read
  // again.
  ReadProxyDefaults();
  auto connection = Connection(dbtMIDASHTTPS, "mt.firm", "");
  // A connection object can be used for more than one load. The name left from before must give
  // way to the empty default.
  connection->SetUsername("stale");
  LoadConnectionSettings(*connection, &login_, true);
  EXPECT_EQ(connection->Proxy(), "proxy.firm:8080");
  EXPECT_EQ(connection->ProxyUser(), "gate");
  EXPECT_EQ(connection->ProxyPassword(), "Pr0xy");
  EXPECT_EQ(connection->ServerGUID(), "{11111111-2222-3333-4444-555555555555}");
  EXPECT_EQ(connection->Username(), "");
  EXPECT_EQ(connection->Authentication(), authQuorviaDES) << "every middle-tier kind";

  ASSERT_TRUE(registry.OpenKey(connection->RegKey(), true));
  // The connection's key now exists but holds just this one value. The fallback works value by
  // value: the proxy comes from the key, its user still from the defaults.
  registry.WriteString("Proxy", "other:3128");
  LoadConnectionSettings(*connection, &login_, true);
  EXPECT_EQ(connection->Proxy(), "other:3128");
  EXPECT_EQ(connection->ProxyUser(), "gate") << "values the key lacks stay the defaults";
}

TEST_F(ConnectionSettingsTest, DatabaseCredentialsComeFromTheKeyOrTheIniFile) {
  TScratchFolder folder;
  const std::string ini = folder.Path() + "/qvdesk.ini";
  SetProgramIniPath(ini);
  // Kind, server and database without separators: "Sybase Adaptive Server" + "court" + "docket".
  // The ini section below joins the same three parts with slashes.
  const std::string key_text = "Sybase Adaptive Servercourtdocket";
  const std::string user = EncryptText("qvshared", key_text);
  const std::string password = EncryptText("Sh4red", "qvshared" + key_text);

  auto connection = Connection(dbtSybase, "court", "docket");
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(connection->RegKey(), true));
  registry.WriteString("DatabaseUsername", user);
  registry.WriteString("DatabasePassword", password);
  registry.WriteInteger("Authentication", authQuorviaDES);
  // The ini file has not been written yet, so both values come from the registry key.
  LoadDatabaseCredentials(*connection, &login_);
  EXPECT_EQ(connection->DatabaseUsername(), "qvshared");
  EXPECT_EQ(connection->DatabasePassword(), "Sh4red");
  EXPECT_EQ(connection->Authentication(), authQuorviaDES);

  const std::string ini_password = EncryptText("Fr0mIni", "qvshared" + key_text);
  // The section holds a password but no user name, to show that the file overrides single values.
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next load.
  std::ofstream(ini) << "[Sybase Adaptive Server/court/docket]\r\nDatabasePassword=" << ini_password << "\r\n";
  LoadDatabaseCredentials(*connection, &login_);
  EXPECT_EQ(connection->DatabaseUsername(), "qvshared") << "the key's value where the file has none";
  EXPECT_EQ(connection->DatabasePassword(), "Fr0mIni");
  // The path is shared by the process and points into a scratch folder that ends with this test,
  // so it is cleared for the tests that follow.
  SetProgramIniPath({});
}

// BLOB SIZE is set on two levels and MAX ROWS on one. The deeper 2048 must replace 1024, while 100
// must survive the deeper key that does not mention it.
TEST_F(ConnectionSettingsTest, DeeperBDESettingsOverrideShallowerOnes) {
  auto connection = Connection(dbtMsSqlServer, "lawsrv", "matters");
  const auto keys = BDESettingsKeys("MS SQL Server", "lawsrv", "matters");
  ASSERT_EQ(keys.size(), 4u);
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(keys[1], true));
  registry.WriteString("BLOB SIZE", "1024");
  registry.WriteString("MAX ROWS", "100");
  ASSERT_TRUE(registry.OpenKey(keys[2], true));
  registry.WriteString("BLOB SIZE", "2048");
  // A binary value cannot be read as a string. It must be reported by name without stopping the
  // values beside it.
  registry.WriteBinaryData("BROKEN", "\x01", 1);
  // The keys run from shallow to deep and a later one overwrites an earlier one, so this order is
  // what gives the deeper key precedence.
  for (const std::string& key : keys) ApplyBDESettings(*connection, &login_, key);
  EXPECT_EQ(connection->Params().Values("BLOB SIZE"), "2048");
  EXPECT_EQ(connection->Params().Values("MAX ROWS"), "100");
  EXPECT_EQ(login_.errors, std::vector<std::string>{"Could not read string/assign value for BROKEN"});
}

TEST_F(ConnectionSettingsTest, TheTypesKeyIsReconciledWithTheTable) {
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("\\Software\\Quorvia, Inc.\\Quorvia 2000\\Database Types", true));
  registry.WriteInteger("SQL Server", dbtMsSqlServer);  // an old name of kind 4
  registry.WriteInteger("Gone", 12);                    // a kind without a name
  registry.WriteInteger("Local Alias", dbtLocalAlias);
  LoadDatabaseTypes();
  std::vector<std::string> names;
  for (const auto& [name, kind] : OfferedDatabaseTypes()) names.push_back(name + "=" + IntToStr(kind));
  // The old name is replaced by the current one for its number, and the entry whose number has no
  // name is gone.
  EXPECT_EQ(names, (std::vector<std::string>{"Local Alias=1", "MS SQL Server=4"}));
  EXPECT_EQ(
      RegistryText("\\Software\\Quorvia, Inc.\\Quorvia 2000\\Database Types", "MS SQL Server", HKEY_LOCAL_MACHINE), "4")
      << "the machine's empty key takes the user's";

  // Both hives are emptied, because the kinds left in the other one could otherwise be offered
  // again.
  registry.DeleteKey("\\Software\\Quorvia, Inc.\\Quorvia 2000\\Database Types");
  TRegistry machine;
  machine.SetRootKey(HKEY_LOCAL_MACHINE);
  machine.DeleteKey("\\Software\\Quorvia, Inc.\\Quorvia 2000\\Database Types");
  SetDatabaseEngineAvailable(false);
  LoadDatabaseTypes();
  // Put back before anything is checked, as the flag belongs to the process and later tests expect
  // an engine.
  SetDatabaseEngineAvailable(true);
  names.clear();
  for (const auto& [name, kind] : OfferedDatabaseTypes()) names.push_back(name);
  // Without the engine the table shrinks to the local alias and the middle-tier kinds.
  EXPECT_EQ(names, (std::vector<std::string>{"Local Alias", "MIDAS HTTPS", "MIDAS HTTP", "MIDAS DCOM"}));
}

// A user's hive whose lock is a folder can be read but takes no change, as on a full disk (and
// for root too, whom permissions do not stop).
TEST_F(ConnectionSettingsTest, AUserHiveThatCannotTakeTheKindsSaysSoAndOffersTheTable) {
  struct TErrors : IProgramErrorSink {
    std::vector<std::string> shown;
    bool AcceptsReport(TQvConfiguration*) override { return true; }
    void Display(const std::string& message) override { shown.push_back(message); }
  } errors;
  // The sink is a local object, so the previous one is kept and put back before the test returns.
  IProgramErrorSink* previous = SetProgramErrorSink(&errors);
  const std::string hive = TRegistryStore::HivePath(THive::hvUser);
  // Puts a folder where the lock file belongs, so opening it for writing fails with EISDIR.
  // Whatever stands there is removed first, since a plain file would keep the folder from being
  // created.
  const auto lock = [&] {
    std::filesystem::remove(hive + ".lock");
    std::filesystem::create_directories(hive + ".lock");
  };
  // Without a hive there are no stored kinds, which forces the load to attempt a write.
  std::filesystem::remove(hive);
  lock();
  LoadDatabaseTypes();
  ASSERT_EQ(errors.shown.size(), 1u);
  EXPECT_NE(errors.shown[0].find("The connection kinds cannot be stored"), std::string::npos) << errors.shown[0];
  EXPECT_NE(errors.shown[0].find(hive), std::string::npos) << errors.shown[0];
  EXPECT_NE(errors.shown[0].find(std::strerror(EISDIR)), std::string::npos) << errors.shown[0];
  const TOfferedKinds from_table = OfferedDatabaseTypes();
  // The failed write costs only the storing: the complete table is still offered in this run.
  EXPECT_EQ(from_table.size(), DatabaseTypeNames().size());

  // Once the hive takes them, the same kinds come from it; kinds it holds need no write after.
  std::filesystem::remove(hive + ".lock");
  LoadDatabaseTypes();
  EXPECT_EQ(OfferedDatabaseTypes(), from_table);
  // Locked again now that the kinds are stored. Still one message at the end means that this load
  // wrote nothing.
  lock();
  LoadDatabaseTypes();
  EXPECT_EQ(OfferedDatabaseTypes(), from_table);
  EXPECT_EQ(errors.shown.size(), 1u);
  std::filesystem::remove(hive + ".lock");
  SetProgramErrorSink(previous);
}

TEST_F(ConnectionSettingsTest, TheDefaultConnectionIsTheOfferedDefaultKind) {
  // A default must be among the offered kinds, so the list has to be loaded before a default is
  // selected.
  LoadDatabaseTypes();
  SetOption("DefaultDBType", dbtOracle);
  TRegistry registry;
  // The defaults form a chain: the option names the kind, the kind's key names the server, and the
  // server's key names the database.
  ASSERT_TRUE(registry.OpenKey(TypeKey("Oracle"), true));
  registry.WriteString("DefaultServer", "orcl");
  ASSERT_TRUE(registry.OpenKey(ServerKey("Oracle", "orcl"), true));
  registry.WriteString("DefaultDatabase", "firm");
  TQvDatabase connection(nullptr, &session_, nullptr);
  SelectDefaultConnection(connection, &login_, false);
  EXPECT_EQ(connection.DatabaseType(), dbtOracle);
  EXPECT_EQ(connection.Server(), "orcl");
  EXPECT_EQ(connection.Database(), "firm");
  EXPECT_EQ(connection.RegKey(), ConnectionKey("Oracle", "orcl", "firm"));

  SetOption("DefaultDBType", 12);  // not offered
  TQvDatabase other(nullptr, &session_, nullptr);
  SelectDefaultConnection(other, &login_, false);
  // An unknown default is no error: the connection is left without a kind.
  EXPECT_EQ(other.DatabaseType(), dbtNone);

  // A local alias is the default by its name: the settings load must find the alias by it, not
  // take the name for a connection of the local-alias kind (a circular alias).
  SetOption("DefaultDBType", dbtLocalAlias);
  ASSERT_TRUE(registry.OpenKey(TypeKey("Local Alias"), true));
  // For a local alias the DefaultServer value holds the alias name, since an alias has no server
  // level of its own.
  registry.WriteString("DefaultServer", "demo");
  TQvDatabase alias(nullptr, &session_, nullptr);
  SelectDefaultConnection(alias, &login_, false);
  EXPECT_EQ(alias.SelectedDatabaseType(), dbtLocalAlias);
  EXPECT_EQ(alias.LocalAliasName(), "demo");
  EXPECT_EQ(alias.RegKey(), ConnectionKey("Local Alias", "demo", ""));
}

// A directory kind is chosen by its folder alone; the defaults the login writes bring the next
// start back to it with the credentials saved under the same key.
TEST_F(ConnectionSettingsTest, AnAutomaticStartOnADirectoryKindFindsTheCredentialsItSaved) {
  LoadDatabaseTypes();
  // Paradox is added to the user's list only if it is missing, because what earlier loads stored
  // decides what is offered here.
  bool offered = false;
  for (const auto& [name, kind] : OfferedDatabaseTypes()) offered = offered || kind == dbtParadox;
  if (!offered) {
    TRegistry types;
    ASSERT_TRUE(types.OpenKey("\\Software\\Quorvia, Inc.\\Quorvia 2000\\Database Types", true));
    types.WriteString(DatabaseTypeName(dbtParadox), IntToStr(dbtParadox));
    LoadDatabaseTypes();
  }
  SetOption("DefaultDBType", dbtParadox);
  auto saved = Connection(dbtParadox, "/srv/firm-tables", "");
  saved->SetAuthentication(authDatabase);
  saved->SetUsername("mharlow");
  saved->SetPassword("Brief$Case7");
  saved->SetRememberPassword(true);
  // Writes the credentials and also the defaults that SelectDefaultConnection follows below.
  SaveConnectionSettings(*saved, &login_, true);

  TQvDatabase next(nullptr, &session_, nullptr);
  SelectDefaultConnection(next, &login_, false);
  ASSERT_EQ(next.DatabaseType(), dbtParadox);
  EXPECT_EQ(next.Server(), "/srv/firm-tables");
  // If the defaults gave the folder as the database too, the key would differ and the saved
  // credentials would not be found.
  EXPECT_EQ(next.RegKey(), saved->RegKey()) << "one key for the defaults and the credentials";
  // Selecting the default does not load credentials. The mode is set first to match the one they
  // were enciphered under.
  next.SetAuthentication(authDatabase);
  LoadConnectionSettings(next, &login_, true);
  EXPECT_EQ(next.Username(), "mharlow");
  EXPECT_EQ(next.Password(), "Brief$Case7");

  // A connection whose database has the server's name keeps its own key.
  auto same = Connection(dbtParadox, "/srv/other", "/srv/other");
  same->SetUsername("jokafor");
  SaveConnectionSettings(*same, &login_, true);
  TQvDatabase again(nullptr, &session_, nullptr);
  SelectDefaultConnection(again, &login_, false);
  EXPECT_EQ(again.RegKey(), same->RegKey());
  EXPECT_EQ(again.Database(), "/srv/other");
}

TEST(IniFileTest, SectionsAndNamesWithoutRegardToCase) {
  TScratchFolder folder;
  const std::string ini = folder.Path() + "/p.ini";
  // The wanted section and name differ from the query in case, have blanks around them and end in
  // CRLF. The same name under [Other] would give "x" if sections were ignored.
  std::ofstream(ini) << "; comment\n[Other]\nDatabaseUsername=x\n[ Paradox//data ]\r\n databaseusername = qv \r\n";
  EXPECT_EQ(ReadIniValue(ini, "paradox//data", "DatabaseUsername", "-"), "qv");
  EXPECT_EQ(ReadIniValue(ini, "paradox//data", "DatabasePassword", "-"), "-");
  // The section and name exist in p.ini but not in this file, which is absent, so the fallback is
  // returned.
  EXPECT_EQ(ReadIniValue(folder.Path() + "/none.ini", "Other", "DatabaseUsername", "-"), "-");
}

}  // namespace
}  // namespace qv

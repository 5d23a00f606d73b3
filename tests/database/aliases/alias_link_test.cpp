#include "database/aliases/alias_link.h"

#include <gtest/gtest.h>

#include "database/aliases/alias_registry.h"
#include "foundation/pw_crypt.h"
#include "platform/registry/registry.h"

namespace qv {
namespace {

const std::string kTypes = "\\Software\\Quorvia, Inc.\\Quorvia 2000\\Database Types\\";

TEST(ConnectionKinds, NamesAndKinds) {
  struct {
    std::string text;
    TDBType kind;
  } cases[] = {
      {"Local Alias", dbtLocalAlias},
      {"BDE Alias", dbtBDEAlias},
      {"Local Configuration", dbtLocalConfiguration},
      {"Sybase Adaptive Server", dbtSybase},
      {"dBase", dbtdBase},
      {"DCOM", dbtDCOM},
      {"HTTP", dbtHTTP},
      {"MIDAS HTTPS", dbtMIDASHTTPS},
      {"midas http", dbtMIDASHTTP},
      {"Midas Dcom", dbtMIDASDCOM},
      {"http", dbtNone},
      {"", dbtNone},
      {"Postgres", dbtNone},
  };
  for (const auto& c : cases) EXPECT_EQ(ConnectionKindOf(c.text), c.kind) << c.text;
  EXPECT_EQ(ConnectionKindName(dbtMsSqlServer), "MS SQL Server");
  for (TDBType kind : {dbtBDEAlias, dbtLocalConfiguration, dbtDCOM, dbtHTTP, dbtMIDASCorba, dbtMIDASSocket})
    EXPECT_EQ(ConnectionKindName(kind), "") << int(kind);
}

TEST(ParseAliasLink, LinkTable) {
  struct {
    std::string link;
    bool ok;
    TDBType kind;
    std::string server, database;
    TAuthentication authentication;
    std::string kind_key, alias_key;  // below the kinds' key
  } cases[] = {
      {"qvi://srv/db", true, dbtNone, "srv/db", "", authNetwork, "A", "A"},
      {"https://h:8080/x/qvsrv.dll?c=MHTTPS&db=d", true, dbtHTTP, "h:8080", "d", authQuorviaDES, "A", "A"},
      {"http://mt:81/app/?c=MHTTP", true, dbtMIDASHTTP, "mt:81/app/", "", authQuorviaDES,
       "QVI Aliases\\MIDAS HTTP\\mt:81/app/", "QVI Aliases\\MIDAS HTTP\\mt:81/app/"},
      {"https://mt/httpsrvr.dll", true, dbtMIDASHTTPS, "mt:443", "", authNetwork, "QVI Aliases\\MIDAS HTTPS\\mt:443",
       "QVI Aliases\\MIDAS HTTPS\\mt:443"},
      {"QVI://my%20server?c=MSSQL&db=Legal&a=2", true, dbtMsSqlServer, "my server", "Legal", authQuorvia,
       "QVI Aliases\\MS SQL Server\\my server", "QVI Aliases\\MS SQL Server\\my server\\Databases\\Legal"},
      {"qvi://srv%3Fc=ODBC%26db=x", true, dbtODBC, "srv", "x", authNetwork, "QVI Aliases\\ODBC Data Source\\srv",
       "QVI Aliases\\ODBC Data Source\\srv\\Databases\\x"},
      {"qvi://srv?c=Nope&db=kept", false, dbtNone, "srv", "kept", authNetwork, "A", "A"},
      {"qvi://srv?a=9", true, dbtNone, "srv", "", authNetwork, "A", "A"},
  };
  for (const auto& c : cases) {
    TAliasLink link;
    EXPECT_EQ(ParseAliasLink("A", c.link, link), c.ok) << c.link;
    EXPECT_EQ(link.kind, c.kind) << c.link;
    EXPECT_EQ(link.server, c.server) << c.link;
    EXPECT_EQ(link.database, c.database) << c.link;
    EXPECT_EQ(link.authentication, c.authentication) << c.link;
    EXPECT_EQ(link.kind_key, kTypes + c.kind_key) << c.link;
    EXPECT_EQ(link.alias_key, kTypes + c.alias_key) << c.link;
  }
}

TEST(ParseAliasLink, OtherSchemesGiveNothing) {
  for (std::string link : {"ftp://srv/db?c=MSSQL", "srv/db", "", "qvi:/srv"}) {
    TAliasLink parsed;
    parsed.server = "stale";
    EXPECT_FALSE(ParseAliasLink("A", link, parsed)) << link;
    EXPECT_EQ(parsed.server, "") << link;
    EXPECT_EQ(parsed.alias_key, "") << link;
  }
}

TEST(ParseAliasLink, CredentialsAreDecipheredUnderKindServerAndDatabase) {
  // The key texts join the kind's display name, the server and the database, whatever order
  // the query gives them in.
  const std::string user = EncryptText("ann", "MS SQL Serversrvdb");
  const std::string password = EncryptText("pw", "annMS SQL Serversrvdb");
  TAliasLink link;
  ASSERT_TRUE(ParseAliasLink("A", "qvi://srv?u1=" + user + "&u2=" + password + "&c=MSSQL&db=db", link));
  EXPECT_EQ(link.user_name, "ann");
  EXPECT_EQ(link.password, "pw");
  // On Oracle the user is the database (the schema).
  const std::string oracle_user = EncryptText("scott", "Oracleorcl");
  ASSERT_TRUE(ParseAliasLink("A", "qvi://orcl?c=Oracle&u1=" + oracle_user, link));
  EXPECT_EQ(link.user_name, "scott");
  EXPECT_EQ(link.database, "scott");
}

class AliasRegistry : public ::testing::Test {
protected:
  static void Write(const std::string& key, const std::string& name, int value) {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(key, true));
    registry.WriteInteger(name, value);
  }
  static void WriteText(const std::string& key, const std::string& name, const std::string& value) {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(key, true));
    registry.WriteString(name, value);
  }
};

TEST_F(AliasRegistry, DriverAndServerOfLocalAliases) {
  struct {
    int kind;
    std::string driver;
  } kinds[] = {{1, "LOCAL"},
               {2, "BDE"},
               {3, "LOCALCFG"},
               {4, "MSSQL"},
               {5, "ODBC"},
               {6, "ORACLE"},
               {7, "Sybase SQL Anywhere 5.0"},
               {8, "SYBASE"},
               {9, "STANDARD"},
               {10, "STANDARD"},
               {11, "???"},
               {12, "???"},
               {0x84, "MSSQL"},
               {0, "???"}};
  for (const auto& k : kinds) {
    Write(LocalAliasListKey() + "\\A", "DBType", k.kind);
    EXPECT_EQ(ReadAliasDriverName("A"), k.driver) << k.kind;
  }
  WriteText(LocalAliasListKey() + "\\Texty", "DBType", "4");
  EXPECT_EQ(ReadAliasDriverName("Texty"), "???");
  EXPECT_EQ(ReadAliasDriverName("Missing"), "");

  WriteText(LocalAliasListKey() + "\\A", "Server", "sql01");
  EXPECT_EQ(ReadAliasServerName("A"), "sql01");
  EXPECT_EQ(ReadAliasServerName("Texty"), "");           // the key without the value
  EXPECT_EQ(ReadAliasServerName("Missing"), "Missing");  // no key: the name itself
}

TEST_F(AliasRegistry, AuthenticationModeTheMostSpecificKeyWins) {
  const std::string options = "\\Software\\Quorvia, Inc.\\Quorvia 2000\\Options";
  const std::string kind = kTypes + "MS SQL Server";
  Write(options, "Authentication", 1);
  EXPECT_EQ(AuthenticationModeFromRegistry(authUnknown, dbtMsSqlServer, "srv", "db"), authDatabase);
  Write(kind, "Authentication", 2);
  EXPECT_EQ(AuthenticationModeFromRegistry(authUnknown, dbtMsSqlServer, "srv", "db"), authQuorvia);
  Write(kind + "\\srv\\Databases\\db", "Authentication", 4);
  EXPECT_EQ(AuthenticationModeFromRegistry(authUnknown, dbtMsSqlServer, "srv", "db"), authQuorviaNetwork);
  Write(kind + "\\srv", "Authentication", 3);  // the database's key still wins over the server's
  EXPECT_EQ(AuthenticationModeFromRegistry(authUnknown, dbtMsSqlServer, "srv", "db"), authQuorviaNetwork);
  EXPECT_EQ(AuthenticationModeFromRegistry(authUnknown, dbtMsSqlServer, "srv", "other"), authQuorviaDES);
  EXPECT_EQ(AuthenticationModeFromRegistry(authUnknown, dbtMsSqlServer, "", ""), authQuorvia);
  // A kind without a display name has no keys: network authentication.
  EXPECT_EQ(AuthenticationModeFromRegistry(authQuorvia, dbtHTTP, "srv", "db"), authNetwork);
  // Without kind and server: the given mode, or with authUnknown the last one returned.
  EXPECT_EQ(AuthenticationModeFromRegistry(authQuorvia, dbtNone, "", ""), authQuorvia);
  EXPECT_EQ(AuthenticationModeFromRegistry(authUnknown, dbtNone, "", ""), authQuorvia);
  EXPECT_EQ(AuthenticationModeFromRegistry(authUnknown, dbtMsSqlServer, "srv", "db"), authQuorviaNetwork);
  EXPECT_EQ(AuthenticationModeFromRegistry(authUnknown, dbtNone, "", ""), authQuorviaNetwork);
}

TEST_F(AliasRegistry, AMissingDefaultModeIsWrittenButAnotherKindOfValueIsKept) {
  const std::string options = "\\Software\\Quorvia, Inc.\\Quorvia 2000\\Options";
  WriteText(options, "Other", "x");  // the key exists without "Authentication"
  EXPECT_EQ(AuthenticationModeFromRegistry(authUnknown, dbtODBC, "dsn", ""), authNetwork);
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKeyReadOnly(options));
  EXPECT_EQ(registry.GetDataType("Authentication"), rdInteger);
  EXPECT_EQ(registry.ReadInteger("Authentication"), 0);

  WriteText(options, "Authentication", "two");
  EXPECT_EQ(AuthenticationModeFromRegistry(authUnknown, dbtODBC, "dsn", ""), authNetwork);
  TRegistry again;
  ASSERT_TRUE(again.OpenKeyReadOnly(options));
  EXPECT_EQ(again.ReadString("Authentication"), "two");
}

}  // namespace
}  // namespace qv

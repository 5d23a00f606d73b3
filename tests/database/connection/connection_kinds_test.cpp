/*
 * Pins down the tables and name rules that turn a login's kind, server, database and user into an
 * engine connection. The first tests check the lookups between kinds, names and transports, the
 * next ones the pure text functions for URLs and database names. The BuildAliasParams tests then
 * run these rules together on TQvDatabase objects: the kind and server are set first,
 * BuildAliasParams() derives the name, driver and parameters, and the session decides whether the
 * name must be numbered.
 */
#include "database/connection/connection_kinds.h"

#include <gtest/gtest.h>

#include <string>

#include "database/connection/qv_database.h"
#include "platform/dbengine/session.h"
#include "platform/rtl/exceptions.h"

namespace qv {
namespace {

TEST(ConnectionKinds, DisplayAndShortNamesGoBothWays) {
  ASSERT_EQ(DatabaseTypeNames().size(), 11u);
  EXPECT_EQ(DatabaseTypeNames().front().first, "Local Alias");
  EXPECT_EQ(DatabaseTypeNames()[8].first, "MIDAS HTTPS");  // HTTPS is offered before HTTP
  for (const auto& [name, kind] : DatabaseTypeNames()) {
    EXPECT_EQ(DatabaseTypeName(kind), name);
    EXPECT_EQ(DatabaseTypeOfName(name), kind);
  }
  for (const auto& [name, kind] : DatabaseTypeShortNames()) {
    EXPECT_EQ(DatabaseTypeShortName(kind), name);
    EXPECT_EQ(DatabaseTypeOfShortName(name), kind);
  }
  EXPECT_EQ(DatabaseTypeOfShortName("mhttps"), dbtMIDASHTTPS);
  // Kinds without a display name have none, and unknown names have no kind.
  for (TDBType kind : {dbtNone, dbtBDEAlias, dbtLocalConfiguration, dbtDCOM, dbtHTTP, dbtMIDASCorba, dbtMIDASSocket})
    EXPECT_EQ(DatabaseTypeName(kind), "") << int(kind);
  EXPECT_EQ(DatabaseTypeOfName("BDE Alias"), dbtNone);
  EXPECT_EQ(DatabaseTypeOfName("ms sql server"), dbtNone);
}

TEST(ConnectionKinds, TransportFollowsTheKind) {
  // The dbtMIDAS kinds each have a transport, while dbtHTTP and dbtDCOM give midasNone although
  // their names suggest one.
  const std::pair<TDBType, TMIDASType> cases[] = {
      {dbtMIDASHTTP, midasHTTP},   {dbtMIDASHTTPS, midasHTTPS},   {dbtMIDASDCOM, midasDCOM},
      {dbtMIDASCorba, midasCORBA}, {dbtMIDASSocket, midasSocket}, {dbtHTTP, midasNone},
      {dbtDCOM, midasNone},        {dbtMsSqlServer, midasNone},
  };
  for (const auto& [kind, transport] : cases) EXPECT_EQ(MIDASTypeOfKind(kind), transport) << int(kind);
}

TEST(ConnectionKinds, EveryKindHasExactlyOneFactsRow) {
  // dbtNone and dbtCount bracket the real kinds, so neither has a row and the loop below runs
  // strictly between them.
  EXPECT_EQ(ConnectionKindFacts(dbtNone), nullptr);
  EXPECT_EQ(ConnectionKindFacts(dbtCount), nullptr);
  for (int k = dbtNone + 1; k < dbtCount; ++k) {
    const auto kind = static_cast<TDBType>(k);
    int rows = 0;
    // The comparison adds 0 or 1, so a missing row gives 0 and a duplicate gives 2, which a lookup
    // by kind alone would not reveal.
    for (const TConnectionKindFacts& facts : ConnectionKinds()) rows += facts.Kind == kind;
    EXPECT_EQ(rows, 1) << k;
    ASSERT_NE(ConnectionKindFacts(kind), nullptr) << k;
    EXPECT_EQ(ConnectionKindFacts(kind)->Kind, kind);
  }
  // The offered kinds come first, so that the login dialog's order is the table's.
  bool offered = true;
  for (const TConnectionKindFacts& facts : ConnectionKinds()) {
    // Here `offered` still holds the flag of the row before. Once a row is not offered, a later
    // offered one fails, so the flag may fall once but never rise again.
    EXPECT_TRUE(offered || !facts.Offered) << facts.Name;
    offered = facts.Offered;
  }
}

TEST(MiddleTierURL, BuildsTheURLAndTheAliasPart) {
  using P = TMiddleTierURLPart;
  struct Case {
    TDBType kind;
    std::string server;
    P part;
    bool with_path;
    std::string expected;
  };
  // The first '#' separates the address from the alias, so "host#a#b" has the alias "a#b". With
  // with_path the address gets a scheme and a DLL name, unless it already ends in that DLL in
  // whatever case; without it the bare "host" comes back. An empty server stays empty and gets no
  // scheme.
  const Case cases[] = {
      {dbtMIDASHTTP, "host#Sales", P::URL, true, "http://host/httpsrvr.dll"},
      {dbtMIDASHTTP, "host#Sales", P::Alias, false, "Sales"},
      {dbtMIDASHTTP, "host#a#b", P::Alias, false, "a#b"},
      {dbtMIDASHTTP, "host", P::Alias, false, ""},
      {dbtMIDASHTTP, "host/", P::URL, true, "http://host/httpsrvr.dll"},
      {dbtMIDASHTTPS, "host/app/", P::URL, true, "https://host/app/httpsrvr.dll"},
      {dbtMIDASHTTP, "host/scripts/HttpSrvr.DLL", P::URL, true, "http://host/scripts/HttpSrvr.DLL"},
      // The scheme is always put in front, even of a text that has one.
      {dbtMIDASHTTP, "http://host", P::URL, true, "http://http://host/httpsrvr.dll"},
      {dbtHTTP, "host", P::URL, true, "http://host/qvsrv.dll"},
      {dbtMIDASHTTP, "host#Sales", P::URL, false, "host"},
      {dbtMIDASHTTP, "", P::URL, true, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(MiddleTierURL(c.kind, c.server, c.part, c.with_path), c.expected) << c.server;
}

TEST(DatabaseNames, QueryObjectNameKeepsAtMost31Characters) {
  EXPECT_EQ(QueryObjectName("Main"), "OQ_Main");
  // The longest name that fits whole: 28 characters and the 3 of "OQ_" make 31.
  const std::string name28(28, 'a');
  EXPECT_EQ(QueryObjectName(name28), "OQ_" + name28);
  const std::string name40 = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
  ASSERT_EQ(name40.size(), 40u);
  // The end of a long name is kept, not its start: 3 + 40 is 43, so the first 12 characters go and
  // 28 remain.
  EXPECT_EQ(QueryObjectName(name40), "OQ_" + name40.substr(12));
  EXPECT_EQ(QueryObjectName(name40).size(), 31u);
}

TEST(DatabaseNames, UniqueDatabaseNameNormalisesAndNumbers) {
  TSession session;
  const std::pair<std::string, std::string> cases[] = {
      {"MSSql/srv//db/sa", "MSSql/srv/db/sa"},
      {"MSSql/host\\inst/db/sa", "MSSql/host/inst/db/sa"},
      {"ODBC/ Sales / sales /bob", "ODBC/Sales/bob"},  // trimmed parts, repeats dropped in any case
      {"MIDAS/host/", "MIDAS/host"},
      {"Oracle/a-very-long-server-name.example.com/scott", "very-long-server-name.example.com/scott"},
  };
  for (const auto& [text, expected] : cases) {
    std::string name = UniqueDatabaseName(session, nullptr, text);
    // Names over 31 characters keep their end. The Oracle text above has 39 characters left in
    // `expected`, so 8 more are cut and "g-server-name.example.com/scott" remains.
    EXPECT_EQ(name, expected.size() > 31 ? expected.substr(expected.size() - 31) : expected) << text;
  }
  TDatabase first(nullptr, &session);
  first.SetDatabaseName("Paradox");
  EXPECT_EQ(UniqueDatabaseName(session, &first, "Paradox"), "Paradox");  // its own name is no clash
  // With no database given as the owner of the name, `first` counts as a clash and the first free
  // number goes in front.
  EXPECT_EQ(UniqueDatabaseName(session, nullptr, "Paradox"), "D1Paradox");
  TDatabase second(nullptr, &session);
  second.SetDatabaseName("D1Paradox");
  // "Paradox" and "D1Paradox" are both taken, compared without regard to case, so the number moves
  // on to 2. The caller's own spelling is kept.
  EXPECT_EQ(UniqueDatabaseName(session, nullptr, "paradox"), "D2paradox");
  const std::string long_name(31, 'x');
  TDatabase third(nullptr, &session);
  third.SetDatabaseName(long_name);
  // The number counts towards the limit: "D1" takes 2 characters, so only 29 of the 31 are left
  // for the name.
  EXPECT_EQ(UniqueDatabaseName(session, nullptr, long_name), "D1" + std::string(29, 'x'));
}

// The engine name, driver and parameters each kind gets.
TEST(BuildAliasParams, MakesTheParametersOfEachKind) {
  struct Case {
    TDBType kind;
    std::string server, database;
    std::string name, driver;
    std::vector<std::string> params;  // "NAME=value" lines expected among the parameters
  };
  // The name joins a kind prefix, server, database and user with slashes and leaves out empty
  // parts. Oracle drops the database, and Paradox and dBase use the prefix alone. The MIDAS names
  // end in the alias instead of the user, with "Default" when none is given. "host/inst" keeps its
  // slash in the name but becomes "host\inst" in SERVER NAME.
  const Case cases[] = {
      {dbtMsSqlServer,
       "host/inst",
       "Law",
       "MSSql/host/inst/Law/bob",
       "MSSQL",
       {"SERVER NAME=host\\inst", "TDS PACKET SIZE=4096", "DATABASE NAME=Law", "BLOB SIZE=512", "BLOBS TO CACHE=3"}},
      {dbtODBC, "LawDSN", "", "ODBC/LawDSN/bob", "", {"ODBC DSN=LawDSN", "BLOB SIZE=512"}},
      {dbtSqlAnywhere, "AnyDSN", "Law", "SqlAny/AnyDSN/Law/bob", "", {"ODBC DSN=AnyDSN", "DATABASE NAME=Law"}},
      {dbtOracle, "ORCL", "ignored", "Oracle/ORCL/bob", "ORACLE", {"NET PROTOCOL=TNS", "SERVER NAME=ORCL"}},
      {dbtSybase, "SYB", "Law", "Sybase/SYB/Law/bob", "SYBASE", {"SERVER NAME=SYB", "DATABASE NAME=Law"}},
      {dbtParadox, "/data/px", "", "Paradox", "STANDARD", {"PATH=/data/px", "DEFAULT DRIVER=PARADOX"}},
      {dbtdBase, "/data/db", "", "dBase", "STANDARD", {"PATH=/data/db", "DEFAULT DRIVER=DBASE", "BLOBS TO CACHE=3"}},
      {dbtMIDASHTTP,
       "mt.example#Sales",
       "",
       "MIDAS/mt.example#Sales/Sales",
       "",
       {"URL=http://mt.example/httpsrvr.dll", "ALIAS=Sales", "GUID={52EE47E2-BF0D-11D3-A513-00A0CC3DDCD3}"}},
      {dbtMIDASHTTPS,
       "mt.example",
       "",
       "MIDAS/mt.example/Default",
       "",
       {"URL=https://mt.example/httpsrvr.dll", "ALIAS=Default"}},
      {dbtMIDASSocket, "<localhost>", "Sales", "MIDAS/Sales", "", {"SERVER=", "ALIAS=Sales"}},
  };
  for (const Case& c : cases) {
    // A fresh session for each case means that no name is taken yet, so the expected names carry
    // no number. The database is declared after it and is therefore destroyed first.
    TSession session;
    TQvDatabase database(nullptr, &session, nullptr);
    database.SetDatabaseType(c.kind);
    database.SetServer(c.server);
    database.SetDatabase(c.database);
    database.SetUsername("bob");
    database.BuildAliasParams();
    SCOPED_TRACE(DatabaseTypeName(c.kind) + " " + c.server);
    EXPECT_EQ(database.DatabaseName(), c.name);
    EXPECT_EQ(database.DriverName(), c.driver);
    for (const std::string& line : c.params) {
      // Each line is looked up by its name and put together again, so neither the order of the
      // parameters nor additional ones matter.
      const std::string name = line.substr(0, line.find('='));
      EXPECT_EQ(name + "=" + database.Params().Values(name), line);
    }
    EXPECT_EQ(database.ODBC(), c.kind == dbtODBC || c.kind == dbtSqlAnywhere);
    // This relies on the enum's order: a MIDAS kind placed before dbtMIDASHTTP would skip the
    // check. Alias and database must agree even where no database was set, as with
    // "mt.example#Sales".
    if (c.kind >= dbtMIDASHTTP) {
      EXPECT_EQ(database.MIDASAlias(), database.Database());
    }
  }
}

TEST(BuildAliasParams, EngineAliasAndLocalAliasNames) {
  TSession session;
  TQvDatabase database(nullptr, &session, nullptr);
  database.SetDatabaseType(dbtBDEAlias);
  // For this kind the server field carries the engine alias, which becomes both the alias name and
  // the database name.
  database.SetServer("qvLaw");
  database.BuildAliasParams();
  EXPECT_EQ(database.AliasName(), "qvLaw");
  EXPECT_EQ(database.DatabaseName(), "qvLaw");

  TQvDatabase chosen(nullptr, &session, nullptr);
  // The selected kind decides the name and the database kind the rest: the connection is called
  // "My Firm", not "MSSql/srv", although it is built as dbtMsSqlServer.
  chosen.SetSelectedDatabaseType(dbtLocalAlias);
  chosen.SetLocalAliasName("My Firm");
  chosen.SetDatabaseType(dbtMsSqlServer);
  chosen.SetServer("srv");
  chosen.BuildAliasParams();
  EXPECT_EQ(chosen.DatabaseName(), "My Firm");

  TQvDatabase circular(nullptr, &session, nullptr);
  // A local alias has to be resolved to another kind before the parameters are built, so one that
  // is still dbtLocalAlias here is an error.
  circular.SetDatabaseType(dbtLocalAlias);
  try {
    circular.BuildAliasParams();
    FAIL() << "a local alias that leads to a local alias must be refused";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Circular refrence from on LocalAlias to another LocalAlias.");
  }
}

// Two Paradox connections of one session, whatever their folders.
TEST(BuildAliasParams, SecondParadoxConnectionIsNumbered) {
  TSession session;
  // Both objects must live in the session at the same time, since a name only clashes with a
  // database that is still there.
  TQvDatabase first(nullptr, &session, nullptr), second(nullptr, &session, nullptr);
  for (TQvDatabase* db : {&first, &second}) {
    db->SetDatabaseType(dbtParadox);
    db->SetServer(db == &first ? "/data/one" : "/data/two");
    db->BuildAliasParams();
  }
  EXPECT_EQ(first.DatabaseName(), "Paradox");
  EXPECT_EQ(second.DatabaseName(), "D1Paradox");
  first.BuildAliasParams();  // building again keeps its own name
  EXPECT_EQ(first.DatabaseName(), "Paradox");
}

}  // namespace
}  // namespace qv

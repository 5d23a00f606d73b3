// The data server on a real database: the special query parameters, the column map of joined
// statements, record queries, refreshing a record and values read from the database.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "database/data_server/db_server.h"
#include "tests/database/connection/connection_fixture.h"
#include "tests/database/data_server/server_doubles.h"

namespace qv {
namespace {

using ::testing::ElementsAre;
using testing_support::TTestServer;
using testing_support::TTestServerSession;

// Works on the client and account tables that SetUp creates on each backend. Some tests need a
// bare TTestServer and a statement; others call Retrieved, which opens a browse server with an
// empty retrieve hook and copies the rows of a separate query into it. Everything runs through
// session_, whose active connection is set once the database is open and cleared before it is
// freed. Problems the server reports instead of throwing collect in the session, and TakeReports
// returns and empties that list, so a test that leaves reports behind disturbs its next check.
class DataServerDatabaseTest : public testing_support::OnEveryBackend<testing_support::ConnectionTest> {
protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    // A skip or fatal failure in the base SetUp ends that function alone, so this one has to stop
    // by itself before it uses a connection that may not be there.
    if (IsSkipped() || HasFatalFailure()) return;
    if (!OnSqlite()) RunScript("next_numbers_firebird.sql");
    // Both tables have an id, while name and city exist in client alone and title in account
    // alone. The column map test depends on this overlap.
    Exec("create table client (id integer not null primary key, name varchar(30), city varchar(30))");
    Exec(
        "create table account (id integer not null primary key, client_id integer, title varchar(30), "
        "opened timestamp)");
    Exec("insert into client (id, name, city) values (1, 'Ames', 'Oslo')");
    Exec("insert into client (id, name, city) values (2, 'Brook', 'Rome')");
    // The 42 seconds are there to be lost: the date-time test expects the value to come back as
    // 10:15:00. The account belongs to client 2, Brook.
    Exec("insert into account (id, client_id, title, opened) values (10, 2, 'Savings', '2020-05-01 10:15:42')");
    database_ = Connect("data", session_.connection);
    session_.connection.active = database_.get();
  }
  void TearDown() override {
    // The session holds a plain pointer to the database, so it is cleared before the reset frees
    // the object. The base class goes last, as its parts were set up first.
    session_.connection.active = nullptr;
    database_.reset();
    ConnectionTest::TearDown();
  }

  // A browse server over `sql` with the rows of the statement read into it.
  std::unique_ptr<TTestServer> Retrieved(const std::string& sql, const std::vector<std::string>* keys,
                                         const std::function<void(TTestServer&)>& prepare = {}) {
    auto server = std::make_unique<TTestServer>(&session_);
    server->SetModeOverride(smBrowse);
    server->SQL().SetText(sql);
    server->SetPrimaryKeys(keys);
    // The rows come from a query of their own, not from the server's retrieval, so a test can rely
    // on cells filled by RetrieveColumnData alone.
    ComPtr<IQvQuery> query = NewQuery(session_.connection, "");
    query->GetSQL().SetText(sql);
    query->Open();
    // Taken after the query is open, when its columns are known, and before the server opens, so
    // that prepare finds columns to set options on.
    server->SetFieldDefs(query->GetFieldDefs());
    // The rows are read in by hand below, with the columns' settings made first.
    server->OnRetrieve = [](TDBServer&) {};
    server->Open();
    // Has to run ahead of the first row: an option such as Unix mode acts while a value is being
    // stored.
    if (prepare) prepare(*server);
    for (int row = 0; !query->GetEOF(); ++row, query->Next()) {
      server->AppendRecord();
      for (int column = 0; column < server->ColumnCount(); ++column)
        server->RetrieveColumnData(&query->GetField(column), column, false, row);
      // Set after the cells are filled, so that the row counts as read from the database and not
      // as a new or edited one.
      server->SetRecordStatus(row, rsStored);
    }
    query->Close();
    return server;
  }

  TTestServerSession session_;
  std::unique_ptr<TQvDatabase> database_;
};

TEST_P(DataServerDatabaseTest, SpecialParametersComeFromTheLoginIdentity) {
  // Pairs of key and kind, counted from 0: entry 0 is the user, the entries after it are groups.
  // So __accesskey2 yields 22 and __access2 its kind 101, while __group_key takes entry 1 and
  // yields 21. Entry 9 does not exist and yields 0.
  session_.access = {{11, 1}, {21, 100}, {22, 101}};
  ComPtr<IQvQuery> query = NewQuery(session_.connection, "");
  query->GetSQL().SetText(
      "select id from client where id = :__user_key or id = :__accesskey2 or id = :__accesskey9 or id = :__access2 "
      "or id = :__group_key or name = :__user_name or id = :__permissions_mask or id = :__user_entity_key "
      "or id = :given or id = :missing");
  TParams given;
  // Given in upper case while the statement says :given; the names must match regardless of case.
  given.CreateParam(ftInteger, "GIVEN", ptInput).SetAsInteger(2);
  ApplyQueryParameters(&session_, *query, &given);
  TParams& params = query->GetParams();
  EXPECT_EQ(params.ParamByName("__user_key").AsInteger(), 11);
  EXPECT_EQ(params.ParamByName("__accesskey2").AsInteger(), 22) << "entry 2 is the second group";
  EXPECT_EQ(params.ParamByName("__accesskey9").AsInteger(), 0);
  EXPECT_EQ(params.ParamByName("__access2").AsInteger(), 101);
  EXPECT_EQ(params.ParamByName("__group_key").AsInteger(), 21);
  // This name, the permissions mask and the entity key are the session double's own defaults;
  // nothing in this test sets them.
  EXPECT_EQ(params.ParamByName("__user_name").AsString(), "alice");
  EXPECT_EQ(params.ParamByName("__permissions_mask").AsInteger(), 448);
  EXPECT_EQ(params.ParamByName("__user_entity_key").AsInteger(), 500);
  EXPECT_EQ(params.ParamByName("given").AsInteger(), 2);
  // A name that is neither special nor given stays null instead of raising. A comparison with null
  // is not true, so it adds no row to the result.
  EXPECT_TRUE(params.ParamByName("missing").IsNull());
  for (int i = 0; i < params.Count(); ++i) EXPECT_EQ(params[i].ParamType(), ptInput) << params[i].Name();
  query->Open();
  std::vector<int> ids;
  for (; !query->GetEOF(); query->Next()) ids.push_back(query->GetField(0).AsInteger());
  // Of the ids bound above, 2 is the one that exists in client, and no client is called alice.
  EXPECT_THAT(ids, ElementsAre(2));
}

TEST_P(DataServerDatabaseTest, AnAccessNameMustEndInItsNumber) {
  ComPtr<IQvQuery> query = NewQuery(session_.connection, "");
  // The name begins like a numbered access parameter but has a letter after the digit, so it must
  // be refused and not read as entry 1.
  query->GetSQL().SetText("select id from client where id = :__access1x");
  testing_support::TTraceScope trace;
  EXPECT_THROW(ApplyQueryParameters(&session_, *query, nullptr), Exception);
  // The trace must be balanced although an exception left the function: one start and one stop.
  // The stop line is matched by its beginning.
  EXPECT_EQ(trace.trace.Count("new Applying Parameters"), 1);
  EXPECT_EQ(trace.trace.CountPrefix("stop Applying"), 1);
}

TEST_P(DataServerDatabaseTest, TheColumnMapQualifiesNamesOfJoinedTables) {
  TTestServer server(&session_);
  // Firebird names its columns in upper case.
  const auto qualify = [&server](const std::string& name) { return LowerCase(server.QualifyColumnName(name)); };
  // The select list is worked through first: a.name is explicit and b.* brings id, client_id and
  // title. The tables of the FROM list then add what is still unmapped, which is city from a. A
  // name found nowhere comes back unchanged.
  server.SQL().SetText("select a.name, b.* from client a, account b where a.id = b.client_id order by a.name");
  EXPECT_EQ(qualify("name"), "a.name");
  EXPECT_EQ(qualify("title"), "b.title");
  EXPECT_EQ(qualify("id"), "b.id") << "b.* is expanded before the FROM list";
  EXPECT_EQ(qualify("city"), "a.city");
  EXPECT_EQ(qualify("unknown"), "unknown");

  // Here id is not selected at all, so it comes from the FROM list, where a stands first.
  server.SQL().SetText("select a.name, b.title from client a, account b");
  EXPECT_EQ(qualify("id"), "a.id") << "a column of both tables maps to the first";

  // A new text replaces the map. With a single table the names stay unqualified.
  server.SQL().SetText("select name, id from client");
  EXPECT_EQ(qualify("name"), "name");
  EXPECT_EQ(qualify("id"), "id");
}

TEST_P(DataServerDatabaseTest, RecordQueriesAndRefreshFindTheRowByItsKey) {
  const std::vector<std::string> keys = {"id"};
  auto server = Retrieved("select id, name, city from client order by id", &keys);
  ASSERT_EQ(server->GetRecordCount(), 2);
  EXPECT_STREQ(server->GetAsPChar(1, 1), "Brook");
  EXPECT_EQ(server->GetRecordStatus(1), rsStored) << "values read from the database are not modified";

  // The query is the server's statement narrowed to one row, with the key value of row 1 written
  // into the condition.
  ComPtr<IQvQuery> query = server->GetRecordQuery(1);
  EXPECT_NE(query->GetSQL().Text().find("(id = 2)"), std::string::npos) << query->GetSQL().Text();
  query->Open();
  ASSERT_FALSE(query->GetEOF());
  EXPECT_EQ(query->GetField(1).AsString(), "Brook");
  // Reaching the end after one step shows that the key condition left a single row.
  query->Next();
  EXPECT_TRUE(query->GetEOF());
  query->Close();

  Exec("update client set name = 'Brooks' where id = 2");
  // An unsaved edit in another column than the one changed in the database. The refresh must bring
  // in Brooks, discard Paris for the stored Rome and put the row back to rsStored.
  server->SetAsPChar(2, 1, "Paris");
  EXPECT_TRUE(server->RefreshRecord(1));
  EXPECT_STREQ(server->GetAsPChar(1, 1), "Brooks");
  EXPECT_STREQ(server->GetAsPChar(2, 1), "Rome");
  EXPECT_EQ(server->GetRecordStatus(1), rsStored);

  Exec("delete from client where id = 1");
  // A vanished row is an expected outcome: the result is false with a report, and nothing is
  // thrown.
  EXPECT_FALSE(server->RefreshRecord(0));
  EXPECT_THAT(session_.TakeReports(), ElementsAre("TDBServer.RefreshRecord: That record is no longer there!"));

  const std::vector<std::string> wrong = {"nokey"};
  server->SetPrimaryKeys(&wrong);
  // The returned query is of no interest; what counts is that a key column absent from the
  // statement is reported by name.
  server->GetRecordQuery(0);
  EXPECT_THAT(session_.TakeReports(),
              ElementsAre("TDBServer.GetRecordQuery: Could not find column nokey in primary key list!"));
}

TEST_P(DataServerDatabaseTest, DateTimesFromTheDatabaseKeepWholeMinutes) {
  auto server = Retrieved("select id, opened from account", nullptr);
  ASSERT_EQ(server->GetRecordCount(), 1);
  ASSERT_EQ(server->ColumnDataType(1), ftDateTime);
  const std::string literal = server->GetAsSQLString(1, 0);
  // The seconds are cut off, not rounded: 10:15:42 would otherwise become 10:16.
  EXPECT_EQ(literal, "'2020-05-01 10:15:00'");
  // The literal compares with the stored value on every backend.
  EXPECT_TRUE(server->QueryHasRows("select id from account where opened >= " + literal));
  // 43952 is the day number of 2020-05-01, and the .5 makes it noon. The account was opened at
  // 10:15:42, before noon and after midnight, so this query finds nothing and the next one finds
  // the row.
  EXPECT_FALSE(server->QueryHasRows("select id from account where opened >= " + server->DateTimeToSQL(43952.5)));
  EXPECT_TRUE(server->QueryHasRows("select id from account where opened >= " + server->DateToSQL(43952)));
}

TEST_P(DataServerDatabaseTest, UserTextStaysInsideTheLiteralsItIsWrittenInto) {
  TTestServer server(&session_);
  // Pasted raw into a literal, this text would close it after the O and add a condition that is
  // true for every row.
  const std::string name = "O'Brien' or 'x'='x";
  // Gives the contains search a row to find. Without it the false result for the longer text would
  // prove little.
  Exec("insert into client (id, name, city) values (3, 'O''Brien', 'Cork')");
  EXPECT_FALSE(server.QueryHasRows("select id from client where " + server.ContainsExpression("name", name)));
  EXPECT_TRUE(server.QueryHasRows("select id from client where " + server.ContainsExpression("name", "O'Br")));
  auto retrieved = Retrieved("select id, name from client where id = 3", nullptr);
  EXPECT_EQ(retrieved->GetAsSQLString(1, 0), "'O''Brien'");
}

TEST_P(DataServerDatabaseTest, TheDatabaseNameOpensItsDatabaseOrIsReported) {
  TTestServer server(&session_);
  server.SetDatabaseName("data");
  EXPECT_THAT(session_.TakeReports(), ::testing::IsEmpty());
  server.SetDatabaseName("<data>");  // the session has no data database
  EXPECT_THAT(session_.TakeReports(), ElementsAre("Cannot open database <data>."));
  // The name is kept although opening it failed, so giving it again is no change and causes no
  // second attempt or report.
  server.SetDatabaseName("<data>");
  EXPECT_THAT(session_.TakeReports(), ::testing::IsEmpty()) << "an unchanged name opens nothing";
  EXPECT_EQ(server.DatabaseName(), "<data>");
}

TEST_P(DataServerDatabaseTest, KeysAreReservedInBlocksByTheDatabasesProcedure) {
  TTestServer server(&session_);
  session_.key_count = 10;
  int reserved = 0;
  // The result is the first key of the block and the reference parameter its size, so 1 and 10
  // hand the caller keys 1 to 10.
  EXPECT_EQ(server.GetNextNNumbers("client_key", reserved, -1), 1);
  EXPECT_EQ(reserved, 10) << "-1 takes the system component's KeyCount";
  // The next block starts right behind the last one, at 11, even though the sizes differ.
  EXPECT_EQ(server.GetNextNNumbers("client_key", reserved, 3), 11);
  EXPECT_EQ(reserved, 3);
  server.SetDatabaseName("data");
  // Another key name has a count of its own and starts at 1 again.
  EXPECT_EQ(server.GetNextNNumbers("matter_key", reserved, 1), 1);
  EXPECT_EQ(reserved, 1);
}

TEST_P(DataServerDatabaseTest, BinaryBlobsAreReadOnDemandAndKeptForOneRecord) {
  Exec(std::string("create table doc (id integer not null primary key, body blob, note ") +
       (OnSqlite() ? "memo" : "blob sub_type text") + ")");
  for (int id = 1; id <= 2; ++id) {
    auto insert = Query("insert into doc (id, body, note) values (:id, :body, :note)");
    insert->ParamByName("id").SetAsInteger(id);
    // The bytes end in a line feed, which must come back without a carriage return, unlike the one
    // in the memo.
    insert->ParamByName("body").SetAsBlob(std::string("\x01\x02\n", 3));
    insert->ParamByName("note").SetAsMemo("a\nb");
    insert->ExecSQL();
  }
  // The key is needed for the binary blobs, which are fetched later by looking up their row again.
  const std::vector<std::string> keys = {"id"};
  auto server =
      Retrieved("select id, body, note from doc order by id", &keys, [](TTestServer& s) { s.SetUnixMode(2, true); });
  ASSERT_EQ(server->GetRecordCount(), 2);
  ASSERT_EQ(server->ColumnDataType(1), ftBlob);
  // The cell knows that there is a value before the value is loaded: not null, yet the stored cell
  // is 0.
  EXPECT_FALSE(server->GetIsNull(1, 0));
  EXPECT_EQ(server->GetCell(1, 0), 0u) << "binary blobs are not read with the rows";
  EXPECT_STREQ(server->GetAsPChar(2, 0), "a\r\nb") << "memos come with the rows, CR added in Unix mode";

  TVarRec record;
  server->GetVarRec(1, 0, record);
  EXPECT_EQ(record.VType, vtObject);
  EXPECT_EQ(record.VObject, nullptr) << "an ordinary read does not load a binary blob";
  server->GetVarRecForceRetrieve(1, 0, record);
  ASSERT_NE(record.VObject, nullptr);
  const auto* stream = dynamic_cast<TMemoryStream*>(record.VObject);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(stream->Memory()), static_cast<std::size_t>(stream->Size())),
            std::string("\x01\x02\n", 3));
  EXPECT_EQ(server->GetRecordStatus(0), rsStored) << "loading a blob changes nothing";

  // From here on the pointer in stream must not be used, since it referred to the blob that this
  // read releases.
  server->GetVarRec(0, 1, record);  // another record: the loaded blob of row 0 goes
  EXPECT_EQ(server->GetCell(1, 0), 0u);
  ASSERT_NE(server->GetAsStream(1, 0), nullptr) << "GetAsStream loads it again";
  EXPECT_EQ(server->GetAsStream(1, 0)->Size(), 3);
  EXPECT_THAT(session_.TakeReports(), ::testing::IsEmpty());
}

TEST_P(DataServerDatabaseTest, ABlobIsFetchedOnlyForARowItsKeyIdentifies) {
  Exec("create table doc (id integer not null primary key, body blob)");
  for (int id = 1; id <= 2; ++id) {
    auto insert = Query("insert into doc (id, body) values (:id, :body)");
    insert->ParamByName("id").SetAsInteger(id);
    // The body is the id as a digit, so a blob fetched from the wrong row would show at once.
    insert->ParamByName("body").SetAsBlob(std::string(1, static_cast<char>('0' + id)));
    insert->ExecSQL();
  }
  const std::vector<std::string> none, id = {"id"}, unknown = {"nokey"}, partly = {"id", "nokey"};
  struct Case {
    const char* name;
    const std::vector<std::string>* keys;
    const char* second_body;  // null: no blob, with a report
  };
  // A partly known key is refused as well. Searching by id alone would find a row here, but for a
  // real two-column key it could be another record's.
  const Case cases[] = {
      {"no primary keys", nullptr, nullptr},
      {"an empty key list", &none, nullptr},
      {"a key that is not a column", &unknown, nullptr},
      {"a key of which one column is missing", &partly, nullptr},
      {"the whole key", &id, "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto server = Retrieved("select id, body from doc order by id", c.keys);
    ASSERT_EQ(server->GetRecordCount(), 2);
    TMemoryStream* stream = server->GetAsStream(1, 1);
    // Taken before the checks, so that each case starts with an empty report list whichever way it
    // ends.
    const std::vector<std::string> reports = session_.TakeReports();
    if (!c.second_body) {
      EXPECT_EQ(stream, nullptr) << "another row's blob must never be handed to this one";
      EXPECT_FALSE(reports.empty()) << "the refusal is reported";
      continue;
    }
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(stream->Memory()), static_cast<std::size_t>(stream->Size())),
              c.second_body);
    EXPECT_THAT(reports, ::testing::IsEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, DataServerDatabaseTest, ::testing::ValuesIn(testing_support::SqliteAndFirebird()),
                         testing_support::BackendName);

}  // namespace
}  // namespace qv

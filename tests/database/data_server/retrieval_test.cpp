// Finding and retrieving rows of the demo database on SQLite and Firebird: criteria typed into
// query rows, additional and union criteria, stored-procedure criteria, record permissions with
// the owner and group queries, record limits and the too-many-records question, the find
// script, repeated retrievals and criteria texts that try to write SQL of their own.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <set>

#include "database/data_server/db_server.h"
#include "database/data_server/dialects.h"
#include "database/data_server/retrieval_services.h"
#include "database/query_language/parse_node.h"
#include "platform/rtl/date_time.h"
#include "tests/database/connection/connection_fixture.h"
#include "tests/database/data_server/server_doubles.h"

namespace qv {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing_support::TTestServerSession;

// A data set component with the demo tables' permission columns.
struct TTestDataSet : IServerDataSet {
  // When set, unreadable rows are not filtered in the SQL but fetched, rejected one by one and
  // counted. Tests use it to get such rows as far as the fetch loop.
  bool count_rejected = false;
  bool disable_limit = false;
  std::string ComponentName() const override { return "Matters"; }
  int ComponentKey() const override { return 7; }
  // This and the next two names must be columns of the retrieved statement for a row's rights to
  // be worked out; kMatters and the numbers table have them.
  std::string OwnerKeyColumn() const override { return "owner_key"; }
  std::string GroupKeyColumn() const override { return "group_key"; }
  std::string PermissionsColumn() const override { return "permissions"; }
  bool DisableSQLRecordLimit() const override { return disable_limit; }
  bool CountRejectedRecords() const override { return count_rejected; }
  std::string FalseClause() const override { return {}; }
};

// A grid whose section set guarantees every find or not.
struct TTestGrid : IServerGrid {
  // find_flag is the state shared with the find script: it is set while a script runs,
  // TTestFindScript samples it then, and the test checks that it is back to false afterwards.
  bool has_section_set = true, guarantee_all = false, header = false, find_flag = false;
  std::vector<bool> flags_seen;
  TQvDatabase* default_db = nullptr;
  bool GetIsHeaderGrid() const override { return header; }
  bool FindScriptRunning() const override { return find_flag; }
  void SetFindScriptRunning(bool running) override { find_flag = running; }
  bool HasSectionSet() const override { return has_section_set; }
  bool GuaranteeAllFinds() const override { return guarantee_all; }
  TQvDatabase* DefaultDB() const override { return default_db; }
  void SetDefaultDB(TQvDatabase* database) override { default_db = database; }
};

// Answers the record-limit question from a list and records what it was asked.
struct TTestDialogs : IRetrievalDialogs {
  // Installs itself as the process's dialogs for its own lifetime and remembers the ones it
  // replaced; the destructor puts them back. An instance has to exist before a server opens and
  // asks.
  TTestDialogs() : previous(SetRetrievalDialogs(this)) {}
  ~TTestDialogs() override { SetRetrievalDialogs(previous); }
  std::deque<TRecordLimitChoice> answers;
  std::vector<TRecordLimitRequest> asked;
  std::vector<std::string> sql_asked;  // the statement each question was given
  std::vector<std::string> informed;
  TRecordLimitChoice Ask(const TRecordLimitRequest& request) override {
    // Recorded before the answer is chosen, so a question the test did not expect shows up too.
    asked.push_back(request);
    // A request may come without a statement. An empty text is stored then, which keeps this list
    // parallel to asked.
    sql_asked.push_back(request.sql ? request.sql->Text() : "");
    // An unexpected question abandons the find, which shows as zero rows instead of a wrong count
    // that looks plausible.
    if (answers.empty()) return TRecordLimitChoice::AbortFind;
    const TRecordLimitChoice answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void Inform(const std::string& text) override { informed.push_back(text); }
  // Declared last and therefore initialised last: when this object is installed, its lists are
  // already built.
  IRetrievalDialogs* previous;
};

// A find script that answers the same for every row and records the rights it was given.
struct TTestFindScript : IFindScript {
  Variant answer;
  std::vector<int> rights_seen;
  bool grid_flag_seen = false;
  TTestGrid* grid = nullptr;
  Variant Run(int rights, bool, IServerGrid*) override {
    // One entry per call, so the size of the list is also the number of rows the script was run
    // for.
    rights_seen.push_back(rights);
    // Sampled during the run, because the flag is reset by the time the find returns.
    if (grid) grid_flag_seen = grid->find_flag;
    return answer;
  }
};

// A column component that names the expression a column is searched by.
struct TSearchColumn : IColumnSearchName {
  // column is the name in the result, find_name the expression or procedure parameter its
  // criterion is for. An empty find_name gives no other name.
  std::string column, find_name;
  bool exact = false;
  TSearchColumn(std::string c, std::string f, bool x = false)
      : column(std::move(c)), find_name(std::move(f)), exact(x) {}
  std::string ColumnName() const override { return column; }
  std::string FindColumnName() const override { return find_name; }
  bool UseInSearch() const override { return true; }
  bool ExactMatching() const override { return exact; }
  bool FullTextSearch() const override { return false; }
};

// Runs on each backend over the demo data with the attorney logged in. A test that needs another
// user calls LogIn before it opens a server, as rights are worked out from the session during the
// retrieval. Expected values come from Keys, which queries the tables directly and so bypasses
// permissions, limits and criteria.
class RetrievalTest : public testing_support::OnEveryBackend<testing_support::ConnectionTest> {
protected:
  bool OnDemoDatabase() const override { return true; }
  void SetUp() override {
    ConnectionTest::SetUp();
    // A skip in the base class does not leave this function, so it is checked here before the
    // connection is used.
    if (IsSkipped() || HasFatalFailure()) return;
    database_ = Connect("data", session_.connection);
    session_.connection.active = database_.get();
    session_.connection.window = &window_;
    // The default user. Tests about rights replace it.
    LogIn(kAttorney);
  }
  void TearDown() override {
    // The session's plain pointer is cleared before the database it refers to is freed.
    session_.connection.active = nullptr;
    database_.reset();
    ConnectionTest::TearDown();
  }

  // The demo's users: the attorney Harlow (Attorneys), the paralegal Bennett (Staff), the
  // administrator (Administrators).
  struct TUser {
    // The user's own key and the key of the user's group; LogIn turns the two into access entries.
    int key, group;
    bool administrator;
  };
  static constexpr TUser kAttorney{2, 102, false};
  static constexpr TUser kParalegal{4, 103, false};
  static constexpr TUser kAdministrator{1, 101, true};
  // The access list holds the user with kind 1 and the group with kind 100, for the attorney {2,
  // 1} and {102, 100}. The owner and group queries return the same kinds, so a grant must match in
  // both key and kind.
  void LogIn(const TUser& user) {
    session_.user_key = user.key;
    session_.access = {{user.key, 1}, {user.group, 100}};
    session_.admin_group_key = 101;
    session_.administrator = user.administrator;
  }

  // Returns the server unopened, so a test can still set its Setup, parameters or interactivity.
  // The statement is given after the database, and the mode is fixed beforehand.
  std::unique_ptr<TDBServer> Server(const std::string& sql, TDBServerMode mode = smBrowse) {
    std::unique_ptr<TDBServer> server;
    // The dialect class follows the backend, because literals and limits are written differently.
    if (OnSqlite())
      server = std::make_unique<TStandardServer>(&session_);
    else
      server = std::make_unique<TInterbaseServer>(&session_);
    server->SetModeOverride(mode);
    server->SetDatabaseName("data");
    server->SQL().SetText(sql);
    return server;
  }

  // The values of a column of every browse row, as integers.
  static std::vector<int> Column(TDBServer& server, int column) {
    std::vector<int> values;
    for (int row = 0; row < server.GetRecordCount(); ++row) values.push_back(server.GetAsInteger(column, row));
    return values;
  }
  // Reads the first column of a plain query. Server tests compare with it, so its statements state
  // the expected permissions and order themselves.
  std::vector<int> Keys(const std::string& sql) {
    std::vector<int> keys;
    auto query = Query(sql);
    for (query->Open(); !query->Eof(); query->Next()) keys.push_back(query->Fields()[0].AsInteger());
    return keys;
  }
  // A table of `count` numbered rows, each readable by everybody.
  void MakeNumbers(int count) {
    // The rows are numbered from 1 without gaps, which lets a test read a row's number as its
    // position. The formula a.n * 40 + b.n covers 0 to 1599, so a count above 1600 would still
    // give 1600 rows.
    Exec(
        "create table numbers (n integer not null primary key, owner_key integer, group_key integer, permissions "
        "integer)");
    // Forty by forty rows, as a recursion of the depth Firebird allows.
    Exec(
        std::string(
            "insert into numbers (n, owner_key, group_key, permissions) with recursive c (n) as (select 0 from ") +
        (OnSqlite() ? "(select 1)" : "rdb$database") +
        " union all select n + 1 from c where n < 39) select a.n * 40 + b.n + 1, 2, 102, 511 from c a, c b where a.n * "
        "40 + b.n < " +
        std::to_string(count));
  }
  // Types the criteria into query rows: one row per entry, each a list of (column, text).
  static void Type(TDBServer& server, const std::vector<std::vector<std::pair<int, std::string>>>& rows) {
    // The rows must exist before their cells are written. The count is replaced, not added to, so
    // a second call does not keep extra rows of the first.
    server.SetRecordCount(static_cast<int>(rows.size()));
    for (std::size_t row = 0; row < rows.size(); ++row)
      for (const auto& [column, text] : rows[row]) server.SetAsPChar(column, static_cast<int>(row), text.c_str());
  }

  TTestServerSession session_;
  testing_support::TTestWindow window_;
  std::unique_ptr<TQvDatabase> database_;
};

// Tests address these columns by index: 0 key, 1 name, 2 status, 3 responsible, 4 open date. The
// last three carry the rights. The order by key makes row 0 the lowest matter.
constexpr const char* kMatters =
    "select matter_key, matter_name, status, responsible_key, open_date, owner_key, group_key, permissions from matter "
    "order by matter_key";

TEST_P(RetrievalTest, CountingAStatementThatLimitsItselfCountsWhatItBrings) {
  MakeNumbers(50);
  // The limits differ in form and effect: "rows 4 to 9" brings 6 rows, "limit 100" after n > 10
  // brings the 40 there are, and the last statement has no limit and brings 50. The semicolon at
  // the end of one must not get in the way of the counting.
  const std::vector<std::string> statements =
      OnSqlite() ? std::vector<std::string>{"select n from numbers order by n desc limit 7",
                                            "select n from numbers order by n limit 5 offset 3",
                                            "select n from numbers where n > 10 order by n limit 100;",
                                            "select n from numbers order by n"}
                 : std::vector<std::string>{"select first 7 n from numbers order by n desc",
                                            "select n from numbers order by n rows 5",
                                            "select n from numbers order by n rows 4 to 9",
                                            "select n from numbers order by n offset 2 rows fetch first 3 rows only",
                                            "select n from numbers order by n"};
  for (const std::string& sql : statements) {
    SCOPED_TRACE(sql);
    // The single value of the counting statement must equal the number of rows the statement
    // itself delivers, so no count is written down by hand.
    EXPECT_EQ(Keys(CountRecordsStatement(sql)), std::vector<int>{static_cast<int>(Keys(sql).size())});
  }
}

TEST_P(RetrievalTest, QueryRowsFindTheirRowsJoinedByOrUnlessAnd) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::pair<int, std::string>>> rows;
    // Joins the second row with "and" instead of the default "or".
    bool second_and;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"one row, two cells", {{{2, "Open"}, {3, "3"}}}, false, "status = 'Open' and responsible_key = 3"},
      {"two rows, or", {{{2, "Closed"}}, {{3, "3"}}}, false, "status = 'Closed' or responsible_key = 3"},
      {"two rows, and", {{{2, "Closed"}}, {{3, "3"}}}, true, "status = 'Closed' and responsible_key = 3"},
      {"a range", {{{0, "3-6"}}}, false, "matter_key between 3 and 6"},
      {"a null test", {{{4, "NULL"}}}, false, "open_date is null"},
      {"a not-null test", {{{4, "!NULL"}}, {{2, "Closed"}}}, true, "open_date is not null and status = 'Closed'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto server = Server(kMatters, smQuery);
    // Opening in query mode prepares the columns; the criteria are typed after that.
    server->Open();
    Type(*server, c.rows);
    // Column -1 means row 1 as a whole. The flag sits on the second row and joins it to the first.
    if (c.second_and) server->GetOrCreateCellInfo(-1, 1)->SetQueryRowFlags(bqAnd);
    const std::vector<int> expected =
        Keys(std::string("select matter_key from matter where ") + c.expected + " order by matter_key");
    // Find reports whether any row matched, so an empty expectation must give false.
    EXPECT_EQ(server->Find(nullptr), !expected.empty());
    // The found rows belong to browse mode; until the switch the server still shows the query
    // rows.
    server->SetMode(smBrowse);
    EXPECT_EQ(Column(*server, 0), expected);
  }
}

TEST_P(RetrievalTest, AdditionalAndUnionCriteriaServeOneRetrieval) {
  // The order names a column position, which stays valid when the statement is turned into a
  // union.
  auto server = Server("select matter_key, status from matter where status <> 'Closed' order by 1", smQuery);
  server->Open();
  // The typed criterion, the additional one and the statement's own condition must hold in both
  // union parts together.
  Type(*server, {{{0, "<20"}}});
  server->AdditionalCriteria().Add("responsible_key = 2");
  server->UnionCriteria().Add("status = 'Open'");
  server->UnionCriteria().Add("status = 'Pending'");
  ASSERT_TRUE(server->Find(nullptr));
  server->SetMode(smBrowse);
  std::vector<int> found = Column(*server, 0);
  // The test is about which rows are found, so it does not depend on the order in which the union
  // delivers them.
  std::sort(found.begin(), found.end());
  // The union's two statuses are left out here. That is equal only as long as Open and Pending are
  // the statuses besides Closed among these matters.
  EXPECT_EQ(found, Keys("select matter_key from matter where status <> 'Closed' and matter_key < 20 and "
                        "responsible_key = 2 order by matter_key"));
  EXPECT_EQ(server->AdditionalCriteria().Count(), 0);
  EXPECT_EQ(server->UnionCriteria().Count(), 0);
  // The next retrieval reads the statement with nothing added.
  server->SetRetrievePending(true);
  // Retrieves in browse mode, where the typed criterion no longer counts either: the result is the
  // bare statement's.
  server->GetData();
  EXPECT_EQ(server->GetRecordCount(),
            static_cast<int>(Keys("select matter_key from matter where status <> 'Closed'").size()));
}

// A find whose statement was given again prepares its columns anew, which frees the query rows;
// the state dump still writes the criteria that found the rows, until query mode starts again or
// the columns change.
TEST_P(RetrievalTest, TheStateDumpWritesTheLastFindsCriteriaAfterItsQueryRowsAreGone) {
  // The stream holds bytes without an ending zero, so the text is built from its memory and its
  // size.
  const auto dump = [](TDBServer& server) {
    TMemoryStream stream;
    server.DumpState(stream, 32, nullptr);
    return std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
  };
  // The count is that of the query rows, one here. A column without a criterion is still written,
  // as Null.
  const std::string criteria =
      "        with DataSet do\r\n        begin\r\n          RecordCount := 1;\r\n"
      "          QueryMode['matter_key', 0] := bqEqual;\r\n          matter_key[0] := '3';\r\n"
      "          QueryMode['status', 0] := bqEqual;\r\n          status[0] := Null;\r\n        end;\r\n";
  const std::string nothing =
      "        with DataSet do\r\n        begin\r\n          RecordCount := 0;\r\n        end;\r\n";
  const std::string sql = "select matter_key, status from matter order by matter_key";

  auto server = Server(sql, smQuery);
  server->Open();
  Type(*server, {{{0, "3"}}});
  // The dump taken in query mode is the reference: after the find it must read the same, although
  // it then comes from kept criteria.
  ASSERT_EQ(dump(*server), criteria);
  // Giving the statement again, even with the same text, makes the find prepare the columns anew
  // and drop the query rows.
  server->SQL().SetText(sql);
  ASSERT_TRUE(server->Find(nullptr));
  server->SetMode(smBrowse);
  ASSERT_EQ(server->GetRecordCount(), 1);
  EXPECT_EQ(dump(*server), criteria);
  // Starting a new query discards the kept criteria, and the switch back to browse mode must not
  // revive them.
  server->SetMode(smQuery);
  EXPECT_EQ(server->GetRecordCount(), 0) << "query mode starts without the old criteria";
  EXPECT_EQ(dump(*server), nothing);
  server->SetMode(smBrowse);
  EXPECT_EQ(dump(*server), nothing) << "entering query mode forgot them";

  // Criteria of other columns are not written for these.
  server->SetMode(smQuery);
  Type(*server, {{{0, "3"}}});
  server->SQL().SetText(sql);
  ASSERT_TRUE(server->Find(nullptr));
  server->SetMode(smBrowse);
  // matter_name now stands between the two columns. Criteria kept for the old columns would be
  // written against other ones, so the dump has to be empty.
  server->SQL().SetText("select matter_key, matter_name, status from matter order by matter_key");
  server->SetRetrievePending(true);
  server->GetData();
  EXPECT_EQ(dump(*server), nothing);
}

TEST_P(RetrievalTest, ColumnsOfTwoAliasedTablesAreSearchedByTheirQualifiedNames) {
  auto server = Server(
      "select m.matter_key, m.status, p.last_name, p.person_key from matter m, person p where m.client_key = "
      "p.person_key order by m.matter_key",
      smQuery);
  server->Open();
  // The name comes from the client of matter 5, so the typed name is one that occurs in the joined
  // rows.
  const std::string name = Scalar(
                               "select p.last_name from matter m, person p where m.client_key = p.person_key and "
                               "m.matter_key = 5")
                               .ToString();
  // Column 2 belongs to the person table and column 1 to the matter table, so each condition needs
  // the alias of its own table.
  Type(*server, {{{2, name}, {1, "Open"}}});
  ASSERT_TRUE(server->Find(nullptr));
  server->SetMode(smBrowse);
  // The name is pasted into this expected statement as it is, which requires a name without an
  // apostrophe.
  EXPECT_EQ(Column(*server, 0),
            Keys("select m.matter_key from matter m, person p where m.client_key = p.person_key and "
                 "p.last_name = '" +
                 name + "' and m.status = 'Open' order by m.matter_key"));
}

TEST_P(RetrievalTest, AJoinedTableAndASwappedStatementKeepTheirColumnNames) {
  // The column carries the F$ prefix, which keeps it out of the server's visible columns.
  Exec("create table picked (F$matter_key integer not null primary key)");
  Exec("insert into picked values (3)");
  Exec("insert into picked values (5)");
  auto server = Server("select m.matter_key, m.status from matter m where m.matter_key < 10 order by m.matter_key");
  // The added table narrows the result to its own keys: of the matters below 10, 3 and 5 remain.
  server->AddJoinedTable("picked", testing_support::MakeDefs({{"F$matter_key", ftInteger}}));
  // Both tables have a matter key by now, yet the visible name must still lead to m, the table of
  // the statement.
  EXPECT_EQ(LowerCase(server->QualifyColumnName("matter_key")), "m.matter_key");
  server->Open();
  EXPECT_THAT(Column(*server, 0), ElementsAre(3, 5));

  // A hidden column in front takes no column of the server and shifts no value.
  auto hidden =
      Server("select matter_key as F$key, matter_name, matter_key from matter where matter_key < 3 order by 1");
  hidden->Open();
  // Three columns are selected and two are kept, so matter_name is column 0 and matter_key column
  // 1. A value shifted by the hidden one would put names where the keys are expected.
  ASSERT_EQ(hidden->ColumnCount(), 2);
  EXPECT_THAT(Column(*hidden, 1), ElementsAre(1, 2));

  // The swap hands out the old state as an object, and RestoreSQL takes it back by move. In
  // between, names are resolved against the other statement.
  std::unique_ptr<TSaveObject> saved =
      SwapSQL(*server, "select p.last_name, n.status from person p, matter n where p.person_key = n.client_key");
  EXPECT_EQ(LowerCase(server->QualifyColumnName("last_name")), "p.last_name");
  // The column map must return along with the text; last_name and p would otherwise remain in it.
  RestoreSQL(*server, std::move(saved));
  EXPECT_EQ(LowerCase(server->QualifyColumnName("matter_key")), "m.matter_key");
}

// Each kind of value a retrieval meets is stored as its column's type says: texts without their
// trailing blanks (blanks alone are null), integers (zero and negatives among them), floats,
// dates, date-times cut to whole minutes, and nulls of every kind; a second retrieval into the
// same server stores its own values. The date column lies between the others, so that a cell
// stored another way than its neighbours keeps its own null flag.
TEST_P(RetrievalTest, EachKindOfValueIsStoredAsItsColumnsTypeSays) {
  // The owner and group of the rows below are the attorney's, who is logged in, so permissions
  // keep none of them out.
  Exec(
      "create table mixed (id integer not null primary key, name varchar(20), amount double precision, due "
      "date, stamp timestamp, owner_key integer, group_key integer, permissions integer)");
  // Trailing blanks and the 59 seconds have to go. Rounding would give 10:31, cutting gives 10:30.
  Exec("insert into mixed values (1, 'Smith   ', 2.5, '2024-06-30', '2024-05-01 10:30:59', 2, 102, 511)");
  Exec("insert into mixed values (2, '   ', null, null, null, 2, 102, 511)");
  Exec("insert into mixed values (3, null, -7.25, null, '1999-12-31 23:59:00', 2, 102, 511)");
  // A row of zeros: id and amount are 0, and 1899-12-30 is day 0 of TDateTime. Code that took a
  // zero for a null would fail here.
  Exec("insert into mixed values (0, 'Zero', 0, '1899-12-30', '2024-01-02 00:00:00', 2, 102, 511)");
  struct TRow {
    int id;
    const char* name;    // null: a null cell
    const char* amount;  // the float's text
    const char* due;     // year, month and day
    const char* stamp;   // year, month, day, hour and minute
  };
  // In the order of the ids, so the row inserted last comes first.
  const TRow expected[] = {{0, "Zero", "0", "1899-12-30", "2024-01-02 00:00"},
                           {1, "Smith", "2.5", "2024-06-30", "2024-05-01 10:30"},
                           {2, nullptr, nullptr, nullptr, nullptr},
                           {3, nullptr, "-7.25", nullptr, "1999-12-31 23:59"}};
  auto server = Server("select id, name, amount, due, stamp, owner_key, group_key, permissions from mixed order by id");
  server->Open();
  for (const char* pass : {"first", "again"}) {
    SCOPED_TRACE(pass);
    // Comparing as string_view compares the characters; comparing the two pointers would prove
    // nothing. The second pass retrieves into cells that already hold values, so a stale text or
    // null flag would show.
    if (std::string_view(pass) == "again") {
      server->SetRetrievePending(true);
      server->GetData();
    }
    ASSERT_EQ(server->GetRecordCount(), 4);
    for (int row = 0; row < 4; ++row) {
      const TRow& e = expected[row];
      SCOPED_TRACE(e.id);
      EXPECT_EQ(server->GetAsInteger(0, row), e.id);
      // Row 2 holds blanks and row 3 a null; both must read as null.
      EXPECT_EQ(server->GetIsNull(1, row), e.name == nullptr);
      if (e.name) {
        EXPECT_EQ(server->GetAsString(1, row), e.name);
      }
      EXPECT_EQ(server->GetIsNull(2, row), e.amount == nullptr);
      if (e.amount) {
        EXPECT_DOUBLE_EQ(server->GetAsFloat(2, row), std::stod(e.amount));
      }
      EXPECT_EQ(server->GetIsNull(3, row), e.due == nullptr);
      if (e.due) {
        // A date is kept as a day number in a float, so it is decoded and compared as text.
        const TDateParts date = DecodeDate(server->GetAsFloat(3, row));
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.Year, date.Month, date.Day);
        EXPECT_EQ(std::string(text), e.due);
      }
      EXPECT_EQ(server->GetIsNull(4, row), e.stamp == nullptr);
      if (e.stamp) {
        const TDateTime stamp = server->GetAsFloat(4, row);
        const TDateParts date = DecodeDate(stamp);
        const TTimeParts time = DecodeTime(stamp);
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", date.Year, date.Month, date.Day, time.Hour,
                      time.Minute);
        EXPECT_EQ(std::string(text), e.stamp);
        EXPECT_EQ(time.Second, 0) << "cut to the minute";
      }
    }
  }
}

TEST_P(RetrievalTest, DateTimeCriteriaCoverTheirWholeDay) {
  Exec("create table happening (id integer not null primary key, happened timestamp)");
  // Rows just inside and just outside the bounds: row 3 is the first moment of May 1, row 5 that
  // of the next day and row 6 the last second before. Row 2 lies just under the 23:59:59 at which
  // the last possible day ends.
  const std::vector<std::pair<int, const char*>> rows = {{1, "9999-12-31 00:00:00"}, {2, "9999-12-31 23:59:58"},
                                                         {3, "2024-05-01 00:00:00"}, {4, "2024-05-01 10:30:59"},
                                                         {5, "2024-05-02 00:00:00"}, {6, "2024-04-30 23:59:59"}};
  for (const auto& [id, at] : rows)
    Exec("insert into happening (id, happened) values (" + std::to_string(id) + ", '" + at + "')");
  // A range from a day to the same day must equal the day itself, and the negation must return
  // exactly the other four rows.
  const std::vector<std::pair<std::string, std::vector<int>>> cases = {
      {"12/31/9999", {1, 2}},
      {"5/1/2024", {3, 4}},
      {"<>5/1/2024", {1, 2, 5, 6}},
      {"5/1/2024-5/1/2024", {3, 4}},
  };
  for (const auto& [criterion, expected] : cases) {
    SCOPED_TRACE(criterion);
    auto server = Server("select id, happened from happening order by id", smQuery);
    server->Open();
    Type(*server, {{{1, criterion}}});
    // The result is not needed, as the rows are compared below.
    server->Find(nullptr);
    server->SetMode(smBrowse);
    EXPECT_EQ(Column(*server, 0), expected);
  }
}

TEST_P(RetrievalTest, PermissionsDecideWhatEachUserSees) {
  // One matter nobody but its owner may read, owned by a user outside every group.
  Exec("update matter set permissions = 256, owner_key = 3, group_key = 0 where matter_key = 40");
  // One matter everybody may only read.
  Exec("update matter set permissions = 508, owner_key = 3, group_key = 0 where matter_key = 39");
  struct Case {
    const char* name;
    TUser user;
    bool count_rejected;
    // The condition for the rows the user should see. "matter_key < 40" stands for everything but
    // the matter closed to the attorney, which works because 40 is the highest key.
    const char* visible;
  };
  // The paralegal comes twice: the visible rows must be the same whether the SQL filters them or
  // the fetch rejects them. Only the rejected count may differ.
  const std::vector<Case> cases = {
      {"attorney", kAttorney, false, "matter_key < 40"},
      {"paralegal", kParalegal, false, "permissions in (511, 508)"},
      {"paralegal counting", kParalegal, true, "permissions in (511, 508)"},
      {"administrator", kAdministrator, false, "1 = 1"},
  };
  const int all = static_cast<int>(Keys("select matter_key from matter").size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogIn(c.user);
    TTestDataSet data_set;
    data_set.count_rejected = c.count_rejected;
    auto server = Server(kMatters);
    // The server keeps a pointer, and data_set is declared before it, so it is destroyed after it.
    server->Setup().DataSet = &data_set;
    server->Open();
    EXPECT_EQ(Column(*server, 0),
              Keys(std::string("select matter_key from matter where ") + c.visible + " order by matter_key"));
    // Rows the SQL let through and the user may not read are counted, not stored.
    const int rejected = c.count_rejected ? all - server->GetRecordCount() : 0;
    EXPECT_EQ(server->RejectedRecordCount(), rejected);
    // The raw count takes in stored and rejected rows. Where the SQL filters, nothing is rejected
    // and the two counts agree.
    EXPECT_EQ(server->GetRawRecordCount(), server->GetRecordCount() + rejected);
    for (int row = 0; row < server->GetRecordCount(); ++row) {
      const int key = server->GetAsInteger(0, row);
      // Level 7 is full rights and 1 is read only. Matter 39 is read only for everybody but the
      // administrator, who has full rights throughout.
      const int expected = c.user.administrator ? 7 : key == 39 ? 1 : 7;
      EXPECT_EQ(server->GetPermissions(row), expected) << "matter " << key;
      // Storing a row's rights must not mark it as edited.
      EXPECT_EQ(server->GetRecordStatus(row), rsStored) << "matter " << key;
    }
  }
}

TEST_P(RetrievalTest, UnionAndAdditionalCriteriaKeepThePermissionCondition) {
  LogIn(kParalegal);
  auto server = Server("select matter_key, status, owner_key, group_key, permissions from matter order by 1", smQuery);
  server->Open();
  // The "or" inside the text is the point. Joined without parentheses it would stand beside the
  // permission condition as an alternative and open every row.
  server->AdditionalCriteria().Add("1 = 1 or 2 = 2");
  server->UnionCriteria().Add("1 = 1");
  server->UnionCriteria().Add("status is not null or 1 = 1");
  ASSERT_TRUE(server->Find(nullptr));
  server->SetMode(smBrowse);
  // A row can come from both union parts; the set removes such doubles and sorts the keys.
  std::set<int> found;
  for (int key : Column(*server, 0)) found.insert(key);
  // Nothing was updated in this test, so the paralegal's rows are those with permissions 511.
  const std::vector<int> visible = Keys("select matter_key from matter where permissions = 511 order by matter_key");
  EXPECT_EQ(std::vector<int>(found.begin(), found.end()), visible);
  EXPECT_EQ(server->RejectedRecordCount(), 0) << "filtered in the SQL";
}

TEST_P(RetrievalTest, OwnerAndGroupQueriesGrantRightsPerRow) {
  LogIn({3, 0, false});
  // Replaces the list made by LogIn, whose group entry would have key 0. The user is left with the
  // personal entry alone.
  session_.access = {{3, 1}};
  // Matter 1 may be read by its owner only; the owner query makes user 3 an owner of it.
  Exec("update matter set permissions = 256 where matter_key = 1");
  // No rights for anybody, and the owner query returns nothing for this matter, so it must stay
  // hidden.
  Exec("update matter set permissions = 0 where matter_key = 2");
  auto server = Server(kMatters);
  // Evaluated for each row with :matter_key taken from that row. For matter 1 it returns key 3
  // with kind 1, which matches the user's access entry and makes the user an owner; for the others
  // it returns no row.
  server->Setup().OwnersSql =
      "select 3 as object_key, 1 as object_kind from matter where matter_key = :matter_key and matter_key = 1";
  server->Open();
  std::vector<int> keys = Column(*server, 0);
  EXPECT_TRUE(std::find(keys.begin(), keys.end(), 1) != keys.end());
  EXPECT_TRUE(std::find(keys.begin(), keys.end(), 2) == keys.end());
  // Row 0 is matter 1, as the statement is ordered by key. Ownership gives what the permissions
  // grant an owner, here reading and nothing more.
  EXPECT_EQ(server->GetPermissions(0), 1) << "owner read only";

  // Group 102 may read matter 2 through the group query.
  session_.access = {{3, 1}, {102, 100}};
  // The group may read, but group_key is 0, so the right can come from the group query alone.
  Exec("update matter set permissions = 32, group_key = 0 where matter_key = 2");
  auto grouped = Server(kMatters);
  // Key 102 with kind 100 matches the second access entry set above.
  grouped->Setup().GroupsSql =
      "select 102 as object_key, 100 as object_kind from matter where matter_key = :matter_key and matter_key = 2";
  grouped->Open();
  keys = Column(*grouped, 0);
  EXPECT_TRUE(std::find(keys.begin(), keys.end(), 2) != keys.end());
}

TEST_P(RetrievalTest, AnOwnerQueryParameterWithoutAFieldRaisesBeforeAnyRowIsStored) {
  auto server = Server(kMatters);
  server->Setup().OwnersSql = "select owner_key as object_key from matter where matter_key = :no_such_column";
  // The exception text is captured, so the server can be examined after the failure.
  const auto raised = testing_support::Raised([&] { server->Open(); });
  ASSERT_TRUE(raised.has_value());
  EXPECT_EQ(*raised, "Cannot find no_such_column value for multiple owners sql");
  EXPECT_EQ(server->GetRecordCount(), 0);
  // The fetching state has to be taken back when an exception ends the retrieval, or the server
  // would seem busy from then on.
  EXPECT_FALSE(server->IsFetching());
}

// A dialect that writes the record limit into the statement, as SQL Server's "top" does.
class TLimitingServer : public TStandardServer {
public:
  using TStandardServer::TStandardServer;
  void ApplyRowLimit(TStrings& sql, int limit) override {
    // Asks for one row more than the limit: with 100 it writes "limit 101". Getting that extra row
    // shows that there is more; exactly 100 rows could also be the whole result. A limit of 0 or
    // less leaves the statement alone.
    if (limit > 0) sql.SetText(TrimRight(sql.Text()) + " limit " + std::to_string(limit + 1));
  }
};

// The record count the question offers counts the whole result: it is given the statement as
// the data set wrote it, not the one limited to the rows the find reads.
TEST_P(RetrievalTest, TheRecordLimitQuestionGetsTheStatementBeforeTheLimit) {
  if (!OnSqlite()) GTEST_SKIP() << "the limiting dialect writes SQLite's LIMIT";
  // 300 rows against a first limit of 100, so the question has to come.
  MakeNumbers(300);
  const std::string sql = "select n, owner_key, group_key, permissions from numbers order by n";
  session_.max_records = 100;
  session_.max_records_limit = 500;
  TTestDialogs dialogs;
  // One answer for one question. A second question would get AbortFind and leave no rows.
  dialogs.answers = {TRecordLimitChoice::StopFinding};
  TTestGrid grid;
  TLimitingServer server(&session_);
  server.SetModeOverride(smBrowse);
  server.SetDatabaseName("data");
  server.SQL().SetText(sql);
  // The question is put to the user in interactive mode only; otherwise the fetch simply ends at
  // the limit.
  server.SetInteractive(true);
  server.Setup().Grid = &grid;
  server.Open();
  ASSERT_EQ(dialogs.sql_asked.size(), 1u);
  EXPECT_NE(dialogs.sql_asked[0].find("from numbers"), std::string::npos) << dialogs.sql_asked[0];
  // The limit was written into the statement that ran, so a count based on that one would give 101
  // at most.
  EXPECT_EQ(dialogs.sql_asked[0].find("limit"), std::string::npos) << dialogs.sql_asked[0];
  EXPECT_EQ(dialogs.asked[0].session, &session_);
  // The extra row that was read to detect more is not kept.
  EXPECT_EQ(server.GetRecordCount(), 100);
}

TEST_P(RetrievalTest, RecordLimitsAskTheUserOrStop) {
  // More rows than the largest limit used below, 1000, so the limits decide the result in all the
  // cases that have one.
  MakeNumbers(1200);
  const char* sql = "select n, owner_key, group_key, permissions from numbers order by n";
  using C = TRecordLimitChoice;
  struct Case {
    const char* name;
    // The session's first limit, at which the user is asked, and its hard limit, which is offered
    // as the third choice. A hard limit of 0 means there is none.
    int soft, hard;
    bool section_set, all, interactive;
    // The data set's own hard limit; 0 leaves the session's in force.
    int data_set_hard;
    std::deque<C> answers;
    // The first case shows the numbers: at 100 rows the question offers 500, and after continuing
    // it comes again at 500 with -1, as there is no higher limit to offer. Without a hard limit
    // the offer is 0.
    std::vector<std::pair<int, int>> asked;  // found, third choice
    int rows;
    // The number n of that row, 0 for none. With 100 and a limit of 100 it is the last row read,
    // which leaves 99 stored.
    int unreadable = 0;  // a row the user may not read, rejected while fetching
  };
  const std::vector<Case> cases = {
      {"system limits, continue then stop",
       100,
       500,
       true,
       false,
       true,
       0,
       {C::ContinueFinding, C::StopFinding},
       {{100, 500}, {500, -1}},
       500},
      {"soft limit only, continue", 100, 0, true, false, true, 0, {C::ContinueFinding}, {{100, 0}}, 1200},
      {"stop at the soft limit", 100, 500, true, false, true, 0, {C::StopFinding}, {{100, 500}}, 100},
      {"not interactive", 100, 500, true, false, false, 0, {}, {}, 100},
      {"retrieve all with a hard limit", 100, 500, false, true, true, 1000, {}, {}, 1000},
      {"abandoned", 100, 500, true, false, true, 0, {C::AbortFind}, {{100, 500}}, 0},
      // The limit counts the rows read: an unreadable row at it asks, or ends the fetch.
      {"an unreadable row at the limit asks", 100, 500, true, false, true, 0, {C::StopFinding}, {{100, 500}}, 99, 100},
      {"not interactive, an unreadable row at the limit", 100, 500, true, false, false, 0, {}, {}, 99, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session_.max_records = c.soft;
    session_.max_records_limit = c.hard;
    TTestDialogs dialogs;
    // The case's own list is copied, because Ask takes its answers from the front and empties it.
    dialogs.answers = c.answers;
    TTestGrid grid;
    grid.has_section_set = c.section_set;
    auto server = Server(sql);
    server->SetInteractive(c.interactive);
    server->Setup().Grid = &grid;
    server->Setup().RetrieveAllData = c.all;
    server->Setup().MaxRecordsLimit = c.data_set_hard;
    // Needed for the unreadable row: with this setting it is fetched and rejected. Filtered in the
    // SQL, it would not count towards the limit.
    TTestDataSet counting;
    counting.count_rejected = true;
    if (c.unreadable) {
      Exec("update numbers set permissions = 0 where n = " + std::to_string(c.unreadable));
      server->Setup().DataSet = &counting;
    }
    server->Open();
    // Puts the rights back at once, since the cases share one table.
    if (c.unreadable) Exec("update numbers set permissions = 511");
    std::vector<std::pair<int, int>> asked;
    for (const TRecordLimitRequest& r : dialogs.asked) asked.emplace_back(r.found, r.third_choice_limit);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(server->GetRecordCount(), c.rows);
    // Abandoning the find is the one outcome without rows, so zero rows and Cancelled must go
    // together; stopping at a limit is no cancellation.
    EXPECT_EQ(server->Cancelled(), c.rows == 0);
    if (c.rows > 0) {
      // Row index c.rows - 1 holds the number c.rows. It also holds for 99 rows, as the one
      // missing is number 100 at the end.
      EXPECT_EQ(server->GetAsInteger(0, c.rows - 1), c.rows) << "rows in order from the first";
    }
  }
}

TEST_P(RetrievalTest, TheFindScriptDecidesRightsAndRejections) {
  struct Case {
    const char* name;
    Variant answer;
    int kept_level;  // -1: every row rejected
  };
  // The script's numbers are not the stored levels: 6 becomes level 3, while 3 lacks the 4 that
  // grants reading and rejects the row. A true adds no verdict, so the row keeps the 7 it had.
  const std::vector<Case> cases = {
      {"6: read and write", Variant(6), 3},    {"7: every right", Variant(7), 7},       {"3: rejected", Variant(3), -1},
      {"false: rejected", Variant(false), -1}, {"true: rights kept", Variant(true), 7},
  };
  const int all = static_cast<int>(Keys("select matter_key from matter").size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTestGrid grid;
    TTestFindScript script;
    script.answer = c.answer;
    // Lets the script look at the flag while it runs; the server gets the grid separately through
    // Setup.
    script.grid = &grid;
    auto server = Server(kMatters);
    server->Setup().Grid = &grid;
    server->Setup().FindScript = &script;
    server->Open();
    // One call for each matter, the rejected ones included.
    EXPECT_EQ(static_cast<int>(script.rights_seen.size()), all);
    EXPECT_EQ(script.rights_seen.front(), 7);
    EXPECT_TRUE(script.grid_flag_seen);
    EXPECT_FALSE(grid.find_flag) << "restored";
    if (c.kept_level < 0) {
      EXPECT_EQ(server->GetRecordCount(), 0);
      // Rejected rows are counted although no data set asks for it.
      EXPECT_EQ(server->RejectedRecordCount(), all);
    } else {
      ASSERT_EQ(server->GetRecordCount(), all);
      EXPECT_EQ(server->GetPermissions(0), c.kept_level);
    }
  }
}

TEST_P(RetrievalTest, AFindScriptWithoutAVerdictKeepsUnreadableRowsOut) {
  // One matter nobody but its owner may read; the paralegal's data set counts the rows it may not
  // read instead of leaving them out in the SQL, so the script sees that row with no rights.
  Exec("update matter set permissions = 256, owner_key = 3, group_key = 0 where matter_key = 40");
  LogIn(kParalegal);
  struct Case {
    const char* name;
    Variant answer;
    bool unreadable_kept;
  };
  // Answers without a number decide nothing, so the row's own rights remain and an unreadable row
  // stays out. Only the 4 grants reading and brings it in.
  const std::vector<Case> cases = {
      {"nothing", Variant(), false},
      {"true", Variant(true), false},
      {"a text", Variant(BStr("yes")), false},
      {"4: read granted", Variant(4), true},
  };
  const int all = static_cast<int>(Keys("select matter_key from matter").size());
  // What the paralegal sees without a script.
  TTestDataSet counting;
  counting.count_rejected = true;
  auto plain = Server(kMatters);
  plain->Setup().DataSet = &counting;
  plain->Open();
  // The baseline goes through the same server code without a script, so a difference below can
  // come from the script alone.
  const std::vector<int> readable = Column(*plain, 0);
  // If the paralegal could read everything, the cases below would pass without showing anything.
  ASSERT_LT(static_cast<int>(readable.size()), all);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTestDataSet data_set;
    data_set.count_rejected = true;
    TTestFindScript script;
    script.answer = c.answer;
    auto server = Server(kMatters);
    server->Setup().DataSet = &data_set;
    server->Setup().FindScript = &script;
    server->Open();
    // The script is asked about the unreadable rows as well, as they are fetched and not filtered
    // out.
    EXPECT_EQ(static_cast<int>(script.rights_seen.size()), all);
    if (c.unreadable_kept) {
      EXPECT_EQ(server->GetRecordCount(), all);
      EXPECT_EQ(server->RejectedRecordCount(), 0);
    } else {
      EXPECT_EQ(Column(*server, 0), readable);
      EXPECT_EQ(server->RejectedRecordCount(), all - static_cast<int>(readable.size()));
    }
  }
}

TEST_P(RetrievalTest, ArgumentsDecideWhetherToFetchAgain) {
  // Without arguments every retrieval reads the table again.
  auto server = Server("select matter_key, matter_name from matter where matter_key < 3 order by matter_key");
  server->Open();
  EXPECT_EQ(server->GetRecordCount(), 2);
  // Key 0 sorts before the others, so a repeated retrieval must show it in the first row.
  Exec(
      "insert into matter (matter_key, matter_number, matter_name, client_key, status) values (0, 'M-0', 'Zero', 14, "
      "'Open')");
  // The result tells whether rows were fetched, which is true here.
  EXPECT_TRUE(server->GetData());
  EXPECT_THAT(Column(*server, 0), ElementsAre(0, 1, 2));

  // With unchanged arguments the rows stay and unsaved new rows go.
  auto with_args = Server("select matter_key from matter where responsible_key = :who order by matter_key");
  with_args->Params().CreateParam(ftInteger, "who", ptInput).SetAsInteger(3);
  with_args->Open();
  const int found = with_args->GetRecordCount();
  EXPECT_EQ(found, static_cast<int>(Keys("select matter_key from matter where responsible_key = 3").size()));
  // An unsaved row that the next GetData has to remove even though it does not fetch.
  with_args->AppendRecord();
  // Changes the table behind the server's back. If GetData fetched in spite of the unchanged
  // argument, the matter would turn up and the count would differ.
  Exec("update matter set responsible_key = 3 where matter_key = 1");
  EXPECT_FALSE(with_args->GetData());
  EXPECT_EQ(with_args->GetRecordCount(), found);
  EXPECT_FALSE(with_args->NeedsRefresh());
  // A changed argument value is enough to call for a refresh, and GetData then fetches.
  with_args->Params()[0].SetAsInteger(2);
  EXPECT_TRUE(with_args->NeedsRefresh());
  EXPECT_TRUE(with_args->GetData());
  EXPECT_EQ(with_args->GetRecordCount(),
            static_cast<int>(Keys("select matter_key from matter where responsible_key = 2").size()));
}

TEST_P(RetrievalTest, StoredProcedureCriteriaAreBoundByNameWithTheirColumnsTypes) {
  if (OnSqlite()) {
    // SQLite has no stored procedures, so one is registered as a C++ body. The Firebird branch
    // creates a real one with the same parameters and result columns, and the rest of the test
    // serves both.
    TNativeProcedure procedure;
    procedure.info.name = "first_matter";
    procedure.info.params = {{"status_wanted", ftString, ptInput}, {"fee", ftFloat, ptInput}};
    procedure.body = [](TDatabase& database, TParams& params, bool) -> std::unique_ptr<IDriverStatement> {
      auto statement = database.Connection().Prepare(
          "select matter_key, status, ?1 as fee_seen from matter where status = ?2 order by matter_key limit 1");
      // Bind counts from 0 and the placeholders from 1. So ?1, the fee shown in the result, gets
      // params[1], and ?2, the status, gets params[0].
      statement->Bind(0, params[1]);
      statement->Bind(1, params[0]);
      statement->Execute();
      return statement;
    };
    database_->RegisterNativeProcedure(procedure);
  } else {
    auto create = Query(
        "create procedure first_matter (status_wanted varchar(16), fee double precision) returns (matter_key integer, "
        "status varchar(16), fee_seen double precision) as begin select first 1 matter_key, status from matter where "
        "status = :status_wanted order by matter_key into :matter_key, :status; fee_seen = fee; suspend; end");
    // The body of the procedure contains names with colons. With the check on, they would be taken
    // for parameters of the create statement itself.
    create->SetParamCheck(false);
    create->ExecSQL();
  }
  // The procedure's engine session becomes the process's current one: the expected key first.
  const int first_pending = Keys("select min(matter_key) from matter where status = 'Pending'").front();
  auto server = Server("");
  // With no statement the procedure named in Setup supplies the columns and the rows.
  server->SQL().Clear();
  server->SetModeOverride(smQuery);
  server->Setup().StoredProc = "first_matter :status_wanted, :fee";
  server->Open();
  ASSERT_EQ(server->ColumnCount(), 3);
  // The result columns are called otherwise than the parameters: a criterion in status goes to
  // status_wanted, one in fee_seen to fee. The objects are passed by pointer and must live until
  // the find is over.
  const TSearchColumn status("status", "status_wanted"), fee("fee_seen", "fee");
  const std::vector<const IColumnSearchName*> columns = {&status, &fee};
  Type(*server, {{{1, "Pending"}, {2, "12.5"}}});
  ASSERT_TRUE(server->Find(&columns));
  EXPECT_EQ(server->Criteria().Count(), 0) << "no SQL condition";
  ASSERT_EQ(server->CriteriaParams().Count(), 2);
  server->SetMode(smBrowse);
  ASSERT_EQ(server->GetRecordCount(), 1);
  EXPECT_EQ(server->GetAsInteger(0, 0), first_pending);
  // The procedure hands its fee back in this column, so 12.5 shows that the typed text arrived as
  // a float.
  EXPECT_DOUBLE_EQ(server->GetAsFloat(2, 0), 12.5);
}

TEST_P(RetrievalTest, CriteriaTextsCannotWriteSQL) {
  // Counted before any text is tried; the same number must come back after each one.
  const int matters = Scalar("select count(*) from matter").ToInt();
  // Texts with an apostrophe, comment dashes, a semicolon with a second statement, and a backslash
  // before an apostrophe or at the end. None of them is meant to match a matter's name.
  const std::vector<std::string> texts = {
      "O'Brien", "x' or '1'='1", "Estate -- of", "'; drop table matter; --", "a\\' or 1=1 --", "\\"};
  for (const std::string& text : texts) {
    // Exact and inexact matching may write the text into different conditions, so each text is
    // tried both ways.
    for (bool exact : {false, true}) {
      SCOPED_TRACE(text);
      auto server = Server(kMatters, smQuery);
      server->Open();
      // A text the criterion language refuses finds nothing either.
      bool parsed = true;
      // The criterion is parsed while it is typed, so a refusal is thrown here and not by Find.
      try {
        Type(*server, {{{1, text}}});
      } catch (const EParseException&) {
        parsed = false;
      }
      const TSearchColumn name("matter_name", "", exact);
      const std::vector<const IColumnSearchName*> columns = {&name};
      if (parsed) {
        // A true result would mean that part of the text worked as a condition instead of being
        // searched for.
        EXPECT_FALSE(server->Find(&columns));
      }
      server->SetMode(smBrowse);
      // Checked also when the text was refused: the switch to browse mode must not retrieve the
      // unfiltered rows.
      EXPECT_EQ(server->GetRecordCount(), 0);
      EXPECT_EQ(Scalar("select count(*) from matter").ToInt(), matters);
    }
  }
  // A text in a numeric column is compared as a text, never run.
  auto server = Server(kMatters, smQuery);
  server->Open();
  server->SetRecordCount(1);
  // Refusing the text and searching for it are both accepted; the test insists on the unchanged
  // number of matters alone.
  try {
    server->SetAsPChar(0, 0, "1; delete from matter");
    server->Find(nullptr);
  } catch (const std::exception&) {
    // A criterion that does not parse finds nothing either.
  }
  EXPECT_EQ(Scalar("select count(*) from matter").ToInt(), matters);
}

INSTANTIATE_TEST_SUITE_P(Backends, RetrievalTest, ::testing::ValuesIn(testing_support::SqliteAndFirebird()),
                         testing_support::BackendName);

}  // namespace
}  // namespace qv

// Query mode without a database: the mode switch, the SQL conditions the criteria of query rows
// become, named parameters for stored procedures, and how the criteria are added to a statement.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/data_server/db_server.h"
#include "database/data_server/query_by_form_criterion.h"
#include "tests/database/data_server/server_doubles.h"

namespace qv {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::MakeServer;
using testing_support::TTestServerSession;

// Turns texts typed into query rows into SQL conditions or procedure parameters and compares them
// with the expected wording. The criteria tests take a query-mode server from QueryServer, put
// texts into cells by column and row with SetAsPChar, call BuildQueryCriteria and read Criteria()
// or CriteriaParams(). The last test goes one step further and lets ApplyCriteria merge the result
// into a statement. Columns are addressed by their index in this list, so its order must stay: 0
// name, 1 at, 2 fee, 3 n, 4 day.
const std::vector<testing_support::TColumn> kColumns = {
    {"name", ftString, 20}, {"at", ftDateTime}, {"fee", ftFloat}, {"n", ftInteger}, {"day", ftDate}};

// The statement names the columns of kColumns in the same order. Tests that type into row 0 alone
// use the server as it comes; those with more rows call SetRecordCount first. The server is built
// on a pointer to the session, so callers declare the session first.
std::unique_ptr<testing_support::TTestServer> QueryServer(TTestServerSession& session) {
  auto server = MakeServer(&session, kColumns, 1, smQuery);
  server->SQL().SetText("select name, at, fee, n, day from t");
  return server;
}

TEST(DBServerModes, SettingTheCurrentModeIsReportedAndChangesNothing) {
  TTestServerSession session;
  auto server = QueryServer(session);
  bool counted = false;
  server->AddCountChangedVar(&counted);
  const int before = server->ChangeCount();
  // A real switch: it must set the registered flag and raise the change counter, as the empty
  // browse rows become the current ones.
  server->SetMode(smBrowse);
  EXPECT_TRUE(counted);
  // The new baseline. The refused second switch must leave the counter at exactly this value.
  const int changes = server->ChangeCount();
  EXPECT_GT(changes, before);
  EXPECT_EQ(server->GetRecordCount(), 0) << "browse rows are current";
  // Empties the report list, so that the exact match below sees nothing but the message of the
  // second SetMode.
  session.TakeReports();
  counted = false;
  server->SetMode(smBrowse);
  EXPECT_THAT(session.TakeReports(),
              ElementsAre("TDBServer.SetMode: Cannot change to mode which is already the current mode."));
  EXPECT_EQ(server->ChangeCount(), changes);
  EXPECT_FALSE(counted);
}

TEST(DBServerCriteria, EachCriterionBecomesItsCondition) {
  struct Case {
    // Index into kColumns; -1 stands for column 1 after it was set to show times.
    int column;
    const char* text;
    const char* condition;
  };
  // Dates are typed month first, so 5/1/2024 becomes 2024-05-01. A day ends before the start of
  // the next one, which 12/31/9999 does not have: its range stops at 23:59:59 instead, and its
  // negation keeps just the part before the day.
  const std::vector<Case> cases = {
      {0, "O'Brien", "(name = 'O''Brien')"},
      {3, "5", "(n = 5)"},
      {3, ">=5", "(n >= 5)"},
      {3, "3-6", "(n >= 3 and n <= 6)"},
      {3, "NULL", "(n is null)"},
      {3, "!NULL", "(n is not null)"},
      {2, "12.5", "(fee = 12.5)"},
      // A whole day of a date-time column, up to its last second for the last day there is.
      {1, "5/1/2024", "(at >= '2024-05-01' and at < '2024-05-02')"},
      {1, "12/31/9999", "(at >= '9999-12-31' and at < '9999-12-31 23:59:59')"},
      {1, "<>5/1/2024", "(at < '2024-05-01' or at >= '2024-05-02')"},
      {1, "<>12/31/9999", "(at < '9999-12-31')"},
      // A time only (a column shown as times): the whole minute, or the whole second, upper
      // bound excluded.
      {-1, "10:30", "(at >= '10:30:00' and at < '10:30:59.999')"},
      {-1, "10:30:15", "(at >= '10:30:15' and at < '10:30:15.999')"},
      {4, "5/1/2024", "(day >= '2024-05-01' and day < '2024-05-02')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TTestServerSession session;
    auto server = QueryServer(session);
    const int column = c.column < 0 ? 1 : c.column;
    // The same column gives whole-day ranges without this setting, so the -1 cases differ from the
    // date cases by this call.
    if (c.column < 0) server->SetTimeColumn(column, true);
    server->SetAsPChar(column, 0, c.text);
    ASSERT_TRUE(server->BuildQueryCriteria(nullptr, -1, false, -1));
    ASSERT_EQ(server->Criteria().Count(), 1);
    EXPECT_EQ(server->Criteria().Strings(0), c.condition);
  }
}

TEST(DBServerCriteria, CellsOfARowAreJoinedByAndAndEachRowMakesALine) {
  TTestServerSession session;
  auto server = QueryServer(session);
  // Row 1 stays empty on purpose. Three rows give two lines, so a row without criteria leaves no
  // blank line behind.
  server->SetRecordCount(3);
  server->SetAsPChar(0, 0, "Ames");
  server->SetAsPChar(3, 0, "5");
  server->SetAsPChar(3, 2, "7");
  ASSERT_TRUE(server->BuildQueryCriteria(nullptr, -1, false, -1));
  EXPECT_EQ(server->Criteria().Text(), "(name = 'Ames') and (n = 5)\r\n(n = 7)\r\n");
  // With 1 in both row arguments the build is confined to row 1, where -1 took in the whole set.
  // It still succeeds, and the two lines of the earlier build are gone.
  ASSERT_TRUE(server->BuildQueryCriteria(nullptr, 1, false, 1));
  EXPECT_EQ(server->Criteria().Count(), 0) << "row 1 holds no criterion";
}

TEST(DBServerCriteria, ATreeWithAnUnknownOperatorBuildsNothing) {
  TTestServerSession session;
  auto server = QueryServer(session);
  TYaccNodeChain chain;
  TYaccNode* constant = NewNode(chain, 6, {NODE_CONST_INTEGER, 5});
  // Node kind 999 is the operator no condition can be written for. Its operand is a valid
  // constant, so the failure can come from the operator alone.
  TYaccNode* unknown = NewNode(chain, 10, {999, constant, nullptr});
  // Ignores the text and hands out the prepared tree, as no typed text could be relied on to
  // produce an unknown operator.
  struct TFixedParser : ICriterionParser {
    TYaccNode* root = nullptr;
    std::unique_ptr<IQueryCriterion> Parse(IDataServerSession*, const TCriterionColumn&, std::string_view) override {
      auto criterion = std::make_unique<TQueryByFormCriterion>(nullptr);
      criterion->Object().Root = root;
      return criterion;
    }
  } parser;
  parser.root = unknown;
  // The parser is a shared setting; the call returns the one it replaces, which must be put back.
  ICriterionParser* previous = SetCriterionParser(&parser);
  server->SetAsPChar(3, 0, "anything");
  // The text was parsed when it was typed into the cell, so the parser can be restored before the
  // criteria are built. It is also a local object and must not stay installed after the test.
  SetCriterionParser(previous);
  EXPECT_FALSE(server->BuildQueryCriteria(nullptr, -1, false, -1));
  EXPECT_FALSE(server->Find(nullptr)) << "nothing is retrieved";
  // The criterion's Root points at nodes made with chain, and chain, declared after server, is
  // destroyed before it. Closing here comes while the nodes still exist.
  server->Close();
}

TEST(DBServerCriteria, AStoredProcedureGetsEqualityCriteriaAsTypedParameters) {
  TTestServerSession session;
  auto server = QueryServer(session);
  // The parameter names equal the column names, which is how a cell finds its parameter.
  server->Setup().StoredProc = "find_things :name, :fee, :n";
  server->SetAsPChar(0, 0, "Ames");
  server->SetAsPChar(2, 0, "12.5");
  server->SetAsPChar(3, 0, "7");
  ASSERT_TRUE(server->BuildQueryCriteria(nullptr, -1, false, -1));
  EXPECT_EQ(server->Criteria().Count(), 0);
  TParams& params = server->CriteriaParams();
  ASSERT_EQ(params.Count(), 3);
  EXPECT_EQ(params.ParamByName("name").AsString(), "Ames");
  EXPECT_EQ(params.ParamByName("fee").DataType(), ftFloat);
  EXPECT_DOUBLE_EQ(params.ParamByName("fee").AsFloat(), 12.5);
  EXPECT_EQ(params.ParamByName("n").AsInteger(), 7);
  // With use_sql the same criteria are conditions.
  ASSERT_TRUE(server->BuildQueryCriteria(nullptr, -1, true, -1));
  // Three cells of one row make one line, and the parameters of the build before are cleared.
  EXPECT_EQ(server->Criteria().Count(), 1);
  EXPECT_EQ(server->CriteriaParams().Count(), 0);
}

TEST(DBServerCriteria, CriteriaAreAddedToTheStatementsOwnWhereAndForgotten) {
  TTestServerSession session;
  auto server = QueryServer(session);
  server->SetRecordCount(2);
  server->SetAsPChar(3, 0, "1");
  server->SetAsPChar(3, 1, "2");
  // Column -1 addresses the row as a whole: the flag belongs to row 1 and says how it is joined to
  // the row before it.
  server->GetOrCreateCellInfo(-1, 1)->SetQueryRowFlags(bqAnd);
  ASSERT_TRUE(server->BuildQueryCriteria(nullptr, -1, false, -1));
  // The blanks around the text are trimmed and the empty entry below is dropped; the statement
  // shows plain ((fee > 0)).
  server->AdditionalCriteria().Add("  fee > 0 ");
  server->AdditionalCriteria().Add("");
  server->UnionCriteria().Add("name = 'a'");
  server->UnionCriteria().Add("name = 'b'");
  TStringList statement;
  // The condition contains an "or" on purpose. Since "and" binds tighter, criteria added without
  // parentheses would restrict n = 3 and let the rows with a null day through.
  statement.SetText("select name from t where day is null or n = 3");
  server->ApplyCriteria(statement);
  const std::string text = statement.Text();
  // Each union part keeps the statement's own condition whole and adds every criterion to it.
  const std::size_t second = text.find("union");
  ASSERT_NE(second, std::string::npos);
  for (const std::string& part : {text.substr(0, second), text.substr(second)}) {
    EXPECT_THAT(part, HasSubstr("(day is null or n = 3)"));
    EXPECT_THAT(part, HasSubstr("((fee > 0)) and"));
    EXPECT_THAT(part, HasSubstr("((n = 1))"));
    EXPECT_THAT(part, HasSubstr("and ((n = 2)))"));
  }
  EXPECT_THAT(text.substr(0, second), HasSubstr("(name = 'a')"));
  EXPECT_THAT(text.substr(second), HasSubstr("(name = 'b')"));
  // ApplyCriteria empties the three lists, so criteria cannot leak into the next statement.
  EXPECT_EQ(server->Criteria().Count(), 0);
  EXPECT_EQ(server->AdditionalCriteria().Count(), 0);
  EXPECT_EQ(server->UnionCriteria().Count(), 0);

  // Without the flag the second row is an alternative.
  server->GetOrCreateCellInfo(-1, 1)->SetQueryRowFlags(bqOr);
  // The criteria have to be built again because ApplyCriteria took them; the cells still hold
  // their texts.
  ASSERT_TRUE(server->BuildQueryCriteria(nullptr, -1, false, -1));
  statement.SetText("select name from t");
  server->ApplyCriteria(statement);
  EXPECT_THAT(statement.Text(), HasSubstr("or ((n = 2)))"));
  // The check covers the whole text, which works because the new statement has no condition of its
  // own and the additional criteria are gone.
  EXPECT_THAT(statement.Text(), Not(HasSubstr("and")));
}

}  // namespace
}  // namespace qv

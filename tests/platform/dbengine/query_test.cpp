/*
 * Runs queries against live database backends and checks parameters, cursors, field lookups,
 * prepared statements, transactions and closing. The fixture creates an empty person table once
 * the base fixture has set up the database; tests fill it through AddPerson or their own inserts
 * and read the outcome back with a query or Scalar. Tests written with TEST_P run once for each
 * backend that AllBackends lists, while the one TEST_F runs on the plain fixture. Queries and
 * direct calls share the connection db_, so a test that closes it also closes the queries open on
 * it.
 */
#include "platform/dbengine/query.h"

#include <gtest/gtest.h>

#include "platform/rtl/text.h"
#include "tests/platform/dbengine/engine_fixture.h"

namespace qv {
namespace {

using testing_support::EngineErrorCode;

class QueryTest : public testing_support::EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A skip raised inside EngineTest::SetUp returns only from that function, so this override has
    // to look for it before it uses the database.
    if (IsSkipped()) return;  // no such backend here: nothing to prepare
    Exec("create table person (id integer primary key, name varchar(40), city varchar(40))");
  }

  // Inserts one row through bound parameters, so a name or city may hold quotes or markers. The
  // ASSERT at the end returns only from this helper: a wrong row count is recorded as a failure,
  // but the calling test goes on.
  void AddPerson(int id, const std::string& name, const std::string& city = "Boston") {
    auto q = Query("insert into person (id, name, city) values (:id, :name, :city)");
    q->ParamByName("id").SetAsInteger(id);
    q->ParamByName("name").SetAsString(name);
    q->ParamByName("city").SetAsString(city);
    q->ExecSQL();
    ASSERT_EQ(q->RowsAffected(), 1);
  }
};

using QueryOnBackends = testing_support::OnEveryBackend<QueryTest>;

TEST_P(QueryOnBackends, ValuesAreBoundNeverSplicedIntoTheText) {
  // Pasted into the insert, this value would end the string literal after the O and the rest would
  // be read as SQL. The city below looks like a quoted marker and must not be taken for one
  // either.
  const std::string hostile = "O'Brien'); drop table person; --";
  AddPerson(1, hostile, "':city'");
  EXPECT_EQ(Scalar("select count(*) from person").ToInt(), 1);
  auto q = Query("select name, city from person where name = :name");
  q->ParamByName("name").SetAsString(hostile);
  q->Open();
  ASSERT_FALSE(q->IsEmpty());
  EXPECT_EQ(q->FieldByName("name").AsString(), hostile);
  EXPECT_EQ(q->FieldByName("city").AsString(), "':city'");
  // Text() gives the statement with its markers rewritten for the driver: numbered for SQLite, a
  // bare question mark elsewhere. The result ends in CR LF although the text passed in has no line
  // end.
  EXPECT_EQ(q->Text(), OnSqlite() ? "select name, city from person where name = ?1\r\n"
                                  : "select name, city from person where name = ?\r\n");
}

TEST_P(QueryOnBackends, OneParameterServesEveryMarkerOfItsName) {
  AddPerson(1, "Ann", "Boston");
  AddPerson(2, "Bob", "Ann");
  // Row 1 matches by name and row 2 by city, so both ids come back only if the single value
  // reached both markers. The markers differ in case and still count as one parameter.
  auto q = Query("select id from person where name = :who or city = :WHO order by id");
  ASSERT_EQ(q->Params().Count(), 1);
  q->ParamByName("who").SetAsString("Ann");
  q->Open();
  std::vector<int> ids;
  for (; !q->Eof(); q->Next()) ids.push_back(q->Fields()[0].AsInteger());
  EXPECT_EQ(ids, (std::vector<int>{1, 2}));
}

TEST_P(QueryOnBackends, ParameterProblemsAreClearErrorsAndWriteNothing) {
  auto q = Query("insert into person (id, name) values (:id, :name)");
  // Only id gets a value, so the first ExecSQL must stop at name and say which parameter is
  // missing.
  q->ParamByName("id").SetAsInteger(1);
  try {
    q->ExecSQL();
    FAIL() << "an unbound parameter ran";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "No value for parameter 'name'");
  }
  EXPECT_THROW(q->ParamByName("city"), EDatabaseError);

  q->ParamByName("name").SetAsString("Ann");
  q->ParamByName("id").SetDataType(ftInteger);
  // The declared type is integer, and the text "twelve" cannot be converted to one. The engine
  // error has to name the parameter, not just give the code.
  q->ParamByName("id").SetValue(Variant("twelve"));
  std::string message;
  EXPECT_EQ(EngineErrorCode([&] { q->ExecSQL(); }, &message), DBIERR_INVALIDPARAM);
  EXPECT_NE(message.find("Parameter 'id'"), std::string::npos) << message;
  // Neither of the two failed runs may have left a row behind.
  EXPECT_EQ(Scalar("select count(*) from person").ToInt(), 0);
}

TEST_P(QueryOnBackends, SqlChangesRebuildTheParametersAndKeepValues) {
  auto q = Query("select * from person where id = :id");
  q->ParamByName("id").SetAsInteger(5);
  // The new text keeps :id, whose value 5 survives the rebuild, and adds :name, which brings the
  // count to 2.
  q->SQL().SetText("select * from person where id = :id or name = :name");
  EXPECT_EQ(q->Params().Count(), 2);
  EXPECT_EQ(q->ParamByName("id").AsInteger(), 5);
  q->SetParamCheck(false);
  EXPECT_EQ(q->Params().Count(), 2);  // kept for binding by position
}

TEST_P(QueryOnBackends, WithoutParamCheckTheTextGoesAsItIsAndParamsBindByPosition) {
  AddPerson(1, "Ann");
  auto q = Query("select name from person where id = ?");
  q->SetParamCheck(false);
  // The list is filled by hand here. The first entry goes to the first question mark, and its name
  // "first" matches nothing in the text.
  q->Params().CreateParam(ftInteger, "first", ptInput).SetAsInteger(1);
  q->Open();
  EXPECT_EQ(q->Fields()[0].AsString(), "Ann");
}

TEST_P(QueryOnBackends, ForwardCursorWithBoundedLookBack) {
  for (int i = 1; i <= 10; ++i) AddPerson(i, "P" + std::to_string(i));
  auto q = Query("select id from person order by id");
  q->SetLookBack(2);
  q->Open();
  EXPECT_TRUE(q->Bof());
  EXPECT_EQ(q->RecNo(), 1);
  // Six steps from id 1 reach id 7. With a look-back of 2, ids 6 and 5 are still held, and id 4 is
  // one step beyond them.
  for (int i = 0; i < 6; ++i) q->Next();
  EXPECT_EQ(q->Fields()[0].AsInteger(), 7);
  q->Prior();
  q->Prior();
  EXPECT_EQ(q->Fields()[0].AsInteger(), 5);  // within the kept records
  q->Prior();
  EXPECT_EQ(q->Fields()[0].AsInteger(), 4);  // read again from the start
  TBookmark mark = q->GetBookmark();
  q->Last();
  EXPECT_TRUE(q->Eof());
  EXPECT_EQ(q->Fields()[0].AsInteger(), 10);
  // Next at the end stays on the last record, so the fields still read 10 instead of becoming
  // empty.
  q->Next();
  EXPECT_TRUE(q->Eof());
  EXPECT_EQ(q->Fields()[0].AsInteger(), 10);
  // The bookmark was taken on id 4 and the cursor now stands on 10, further away than the
  // look-back reaches; the jump must work all the same.
  q->GotoBookmark(mark);
  EXPECT_EQ(q->Fields()[0].AsInteger(), 4);
  q->First();
  EXPECT_TRUE(q->Bof());
  EXPECT_EQ(q->Fields()[0].AsInteger(), 1);
  q->Prior();
  EXPECT_TRUE(q->Bof());
}

TEST_P(QueryOnBackends, UnidirectionalCursorRefusesToGoBack) {
  AddPerson(1, "Ann");
  AddPerson(2, "Bob");
  auto q = Query("select id from person order by id");
  q->SetUniDirectional(true);
  q->Open();
  q->Next();
  EXPECT_THROW(q->Prior(), EDatabaseError);
  // First is allowed even on this cursor and brings it from id 2 back to id 1; only the single
  // step back is refused.
  q->First();
  EXPECT_EQ(q->Fields()[0].AsInteger(), 1);
}

TEST_P(QueryOnBackends, EmptyResultAndFieldLookups) {
  auto q = Query("select id, name from person");
  q->Open();
  EXPECT_TRUE(q->IsEmpty());
  EXPECT_TRUE(q->Eof());
  EXPECT_TRUE(q->Bof());
  // A field of an empty result reads as null and does not raise an error. The lookup ignores case,
  // so NAME finds name.
  EXPECT_TRUE(q->FieldByName("NAME").IsNull());
  // The two lookups differ on a missing name: FindField answers null, FieldByName throws.
  EXPECT_EQ(q->FindField("nothing"), nullptr);
  try {
    q->FieldByName("nothing");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("Field 'nothing' not found"), std::string::npos);
  }
  q->Close();
  // The query is closed at this point, so the definitions are obtained without an open cursor. The
  // size 40 below is the length declared in varchar(40).
  q->InitFieldDefs();
  ASSERT_EQ(q->FieldDefs().Count(), 2);
  EXPECT_EQ(q->FieldDefs()[1].DataType, ftString);
  EXPECT_EQ(q->FieldDefs()[1].Size, 40);
}

TEST_P(QueryOnBackends, DuplicateColumnNamesGetSuffixes) {
  AddPerson(1, "Ann");
  // Joining the one-row table with itself gives two columns that are both called id; the second
  // becomes id_1 so that each can be found by name.
  auto q = Query("select a.id, b.id from person a, person b");
  q->Open();
  // Servers may give unquoted names in upper case.
  EXPECT_TRUE(SameText(q->Fields()[0].FieldName(), "id")) << q->Fields()[0].FieldName();
  EXPECT_TRUE(SameText(q->Fields()[1].FieldName(), "id_1")) << q->Fields()[1].FieldName();
}

TEST_P(QueryOnBackends, OpenRefusesAStatementWithoutRowsAndRunsNothing) {
  auto q = Query("insert into person (id, name) values (1, 'x')");
  // Open has to notice that the insert yields no rows before running it; the count of 0 below
  // shows that nothing was written.
  EXPECT_THROW(q->Open(), EDatabaseError);
  EXPECT_EQ(Scalar("select count(*) from person").ToInt(), 0);
  auto empty = Query(OnSqlite() ? "  -- nothing\n" : "  \n");
  EXPECT_THROW(empty->ExecSQL(), EDatabaseError);
}

// Several statements in one text are SQLite's; ODBC drivers take one at a time.
TEST_F(QueryTest, ExecSqlRunsSeveralStatementsAndCountsTheirRows) {
  auto q = Query(
      "insert into person (id, name) values (:a, 'A');\n"
      "insert into person (id, name) values (:b, 'B');\n"
      "update person set city = 'X'");
  // One parameter list serves the whole text: a belongs to the first statement, b to the second,
  // and the third takes none.
  q->ParamByName("a").SetAsInteger(1);
  q->ParamByName("b").SetAsInteger(2);
  q->ExecSQL();
  // The counts of the statements are added up: 1 and 1 from the inserts plus 2 from the update
  // give 4.
  EXPECT_EQ(q->RowsAffected(), 4);
  EXPECT_EQ(Scalar("select count(*) from person where city = 'X'").ToInt(), 2);
}

TEST_P(QueryOnBackends, PreparedQueryRunsAgainWithNewValues) {
  auto q = Query("insert into person (id, name) values (:id, :name)");
  // Preparation happens once and the loop changes only values; the query must still be prepared
  // after its third run.
  q->Prepare();
  for (int i = 1; i <= 3; ++i) {
    q->ParamByName("id").SetAsInteger(i);
    q->ParamByName("name").SetAsString("N" + std::to_string(i));
    q->ExecSQL();
  }
  EXPECT_TRUE(q->Prepared());
  EXPECT_EQ(Scalar("select count(*) from person").ToInt(), 3);
}

TEST_P(QueryOnBackends, TransactionsCommitAndRollBack) {
  EXPECT_FALSE(db_->InTransaction());
  db_->StartTransaction();
  EXPECT_TRUE(db_->InTransaction());
  AddPerson(1, "Kept");
  db_->Commit();
  EXPECT_FALSE(db_->InTransaction());

  db_->StartTransaction();
  AddPerson(2, "Dropped");
  // The open transaction sees its own insert, hence 2 rows; the rollback takes the count back to
  // 1.
  EXPECT_EQ(Scalar("select count(*) from person").ToInt(), 2);
  db_->Rollback();
  EXPECT_EQ(Scalar("select count(*) from person").ToInt(), 1);

  EXPECT_NE(EngineErrorCode([&] { db_->Commit(); }), -1);  // no transaction open
  db_->StartTransaction();
  EXPECT_NE(EngineErrorCode([&] { db_->StartTransaction(); }), -1);
  AddPerson(3, "Lost with the connection");
  // Closing the connection with a transaction open discards its work, so after reopening only the
  // committed row is left.
  db_->Close();
  db_->Open();
  EXPECT_EQ(Scalar("select count(*) from person").ToInt(), 1);
}

TEST_P(QueryOnBackends, ClosingTheDatabaseClosesItsQueries) {
  AddPerson(1, "Ann");
  auto q = Query("select * from person");
  q->Open();
  EXPECT_EQ(db_->DataSetCount(), 1);
  db_->Close();
  EXPECT_FALSE(q->Active());
  // Closing the database also detaches the query, so its database pointer is null and not left
  // over from the earlier connection.
  EXPECT_EQ(q->Database(), nullptr);
  q->Open();  // opens the database again
  EXPECT_TRUE(db_->Connected());
  EXPECT_FALSE(q->IsEmpty());
}

TEST_P(QueryOnBackends, ExecuteOnTheDatabaseBindsByName) {
  TParams params;
  params.CreateParam(ftInteger, "id", ptInput).SetAsInteger(9);
  params.CreateParam(ftString, "name", ptInput).SetAsString("Zed");
  EXPECT_EQ(db_->Execute("insert into person (id, name) values (:id, :name)", &params), 1);
  EXPECT_EQ(Scalar("select name from person where id = 9").ToString(), "Zed");
  // Without a parameter list :id has no value, and the call throws.
  EXPECT_THROW(db_->Execute("delete from person where id = :id"), EDatabaseError);
}

INSTANTIATE_TEST_SUITE_P(Backends, QueryOnBackends, ::testing::ValuesIn(testing_support::AllBackends()),
                         testing_support::BackendName);

}  // namespace
}  // namespace qv

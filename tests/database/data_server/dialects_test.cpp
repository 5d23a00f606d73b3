// The SQL each dialect writes, by table across the seven dialects: literals, searches, row
// limits, savepoints, batches, DDL and engine errors; and one criterion text of a query cell
// turned into SQL.

#include "database/data_server/dialects.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/data_server/query_by_form_criterion.h"
#include "platform/dbengine/engine_error.h"
#include "platform/rtl/date_time.h"
#include "tests/database/data_server/server_doubles.h"

namespace qv {
namespace {

using testing_support::MakeDefs;
using testing_support::TTestServerSession;

// Checks the SQL text that one server class writes when it is built for each of seven database
// types. Most tests hand a list of expected texts and a lambda to ExpectPerDialect, which creates
// a fresh server per type over one session and compares by position. Others first set flags on the
// session, or fields and cells on an opened server, and then ask for SQL. Condition joins the
// parts BuildCriteria returns into the bracketed text a caller would write. The order of this
// array is the key to the expected lists, so adding or moving a type here means changing them too.
constexpr TDatabaseServerType kAll[] = {dbsMSSqlServer, dbsSybase,   dbsOracle, dbsSqlAnywhere,
                                        dbsInterbase,   dbsStandard, dbsDB2};

// The server gets a bare session pointer and the caller keeps the session. The tests declare the
// session first, so it is destroyed after the server that points to it.
std::unique_ptr<TDialectServer> Dialect(TDatabaseServerType type, IDataServerSession* session) {
  return std::make_unique<TDialectServer>(session, type);
}

// One expected text per dialect, in the order of kAll.
using TPerDialect = std::vector<std::string>;

// The expected list is read by index without a length check, so it must hold seven texts; a
// shorter one would be read past its end. EXPECT_EQ lets the loop go on after a mismatch, so one
// run reports all dialects that differ.
void ExpectPerDialect(const TPerDialect& expected, const std::function<std::string(TDialectServer&)>& produce) {
  TTestServerSession session;
  for (std::size_t i = 0; i < std::size(kAll); ++i) {
    auto server = Dialect(kAll[i], &session);
    // The number in the message is the enum value of the type, which need not equal its position
    // in the expected list.
    EXPECT_EQ(produce(*server), expected[i]) << "dialect " << static_cast<int>(kAll[i]);
  }
}

// A TDateTime counts days from 1899-12-30 in its whole part and holds the time of day in its
// fraction, so 0.5 is noon on day zero. The cases take a time alone, a day with a time, a day
// alone and zero, because the literal changes its form with the parts that are present.
TEST(DialectLiterals, DatesTimesAndNumbers) {
  const TDateTime day = EncodeDate(2021, 3, 4);
  // The seven milliseconds show which dialects keep them: the Oracle literal ends at 13:05:06, the
  // other six at 13:05:06.007.
  const TDateTime moment = day + EncodeTime(13, 5, 6, 7);
  // Sybase and SQL Anywhere write a time with its day zero.
  ExpectPerDialect({"Convert(datetime, '12:00:00.000')", "Convert(datetime, '12-30-1899 12:00:00.000', 110)",
                    "TO_DATE('12-30-1899 12:00:00', 'MM-DD-YYYY HH24:MI:SS')",
                    "Convert(datetime, '1899-12-30 12:00:00.000', 121)", "'12:00:00'", "'12:00:00'", "'12:00:00'"},
                   [](TDialectServer& s) { return s.DateTimeToSQL(0.5); });
  ExpectPerDialect(
      {"Convert(datetime, '2021-03-04 13:05:06.007')", "Convert(datetime, '03-04-2021 13:05:06.007', 110)",
       "TO_DATE('03-04-2021 13:05:06', 'MM-DD-YYYY HH24:MI:SS')", "Convert(datetime, '2021-03-04 13:05:06.007', 121)",
       "'2021-03-04 13:05:06.007'", "'2021-03-04 13:05:06.007'", "'2021-03-04 13:05:06.007'"},
      [&](TDialectServer& s) { return s.DateTimeToSQL(moment); });
  // A day without a fraction has no time part in the first four dialects, while the last three
  // write midnight in full.
  ExpectPerDialect({"Convert(datetime, '2021-03-04')", "Convert(datetime, '03-04-2021', 110)",
                    "TO_DATE('03-04-2021', 'MM-DD-YYYY')", "Convert(datetime, '2021-03-04', 121)",
                    "'2021-03-04 00:00:00'", "'2021-03-04 00:00:00'", "'2021-03-04 00:00:00'"},
                   [&](TDialectServer& s) { return s.DateTimeToSQL(day); });
  // 0 is the day 1899-12-30 in every dialect, never a bare time.
  ExpectPerDialect(
      {"Convert(datetime, '1899-12-30')", "Convert(datetime, '12-30-1899', 110)", "TO_DATE('12-30-1899', 'MM-DD-YYYY')",
       "Convert(datetime, '1899-12-30', 121)", "'1899-12-30'", "'1899-12-30'", "'1899-12-30'"},
      [](TDialectServer& s) { return s.DateToSQL(0); });
  // The same zero goes through DateTimeToSQL here. Its day part is zero as in 0.5 above, so a rule
  // that looked at the day alone would turn it into a bare time.
  ExpectPerDialect({"Convert(datetime, '1899-12-30')", "Convert(datetime, '12-30-1899', 110)",
                    "TO_DATE('12-30-1899', 'MM-DD-YYYY')", "Convert(datetime, '1899-12-30', 121)",
                    "'1899-12-30 00:00:00'", "'1899-12-30 00:00:00'", "'1899-12-30 00:00:00'"},
                   [](TDialectServer& s) { return s.DateTimeToSQL(0); });
  TTestServerSession session;
  // Oracle gets a number with decimals as text with a mask and explicit separators, so the number
  // format of the database session cannot change how it is read. The mask has one 9 for each
  // character beside the point, the sign included: -12.25 gives 999D99 and 12.5 gives 99D9.
  ExpectPerDialect({"-12.25", "-12.25", "TO_NUMBER('-12.25', '999D99', 'NLS_NUMERIC_CHARACTERS = ''.,''')", "-12.25",
                    "-12.25", "-12.25", "-12.25"},
                   [](TDialectServer& s) { return s.FloatToSQL(-12.25); });
  // A whole number has no decimal separator to protect and is written bare.
  EXPECT_EQ(Dialect(dbsOracle, &session)->FloatToSQL(2), "2");
  EXPECT_EQ(Dialect(dbsOracle, &session)->FloatToSQL(12.5),
            "TO_NUMBER('12.5', '99D9', 'NLS_NUMERIC_CHARACTERS = ''.,''')");
}

TEST(DialectExpressions, NamesSearchesAndBatches) {
  ExpectPerDialect({"a & b", "a & b", "bitand(a, b)", "a & b", "bin_and(a, b)", "a & b", "a & b"},
                   [](TDialectServer& s) { return s.BitAndExpression("a", "b"); });
  ExpectPerDialect({"d", "d", "TRUNC(d)", "Date(d)", "d", "d", "d"},
                   [](TDialectServer& s) { return s.DatePartExpression("d"); });
  // The quote in O'Brien has to be doubled in the contains form and in the like form, or it would
  // end the literal early. Oracle's contains returns a score, hence the comparison with 0.
  ExpectPerDialect({"contains(c,'O''Brien')", "c like '%O''Brien%'", "(contains(c,'O''Brien')>0)",
                    "c like '%O''Brien%'", "c like '%O''Brien%'", "c like '%O''Brien%'", "c like '%O''Brien%'"},
                   [](TDialectServer& s) { return s.ContainsExpression("c", "O'Brien"); });
  ExpectPerDialect({"@p", "@p", "p", "p", "p", "p", "p"}, [](TDialectServer& s) { return s.ParameterName("p"); });
  // Two names are joined to show that dbo. is added for SQL Server and Sybase only when the name
  // has no owner; owner.proc passes unchanged in all seven.
  ExpectPerDialect({"dbo.proc|owner.proc", "dbo.proc|owner.proc", "proc|owner.proc", "proc|owner.proc",
                    "proc|owner.proc", "proc|owner.proc", "proc|owner.proc"},
                   [](TDialectServer& s) { return s.ProcedureName("proc") + "|" + s.ProcedureName("owner.proc"); });
  ExpectPerDialect({"Client", "Client", "CLIENT", "Client", "Client", "Client", "Client"},
                   [](TDialectServer& s) { return s.TableName("Client"); });
  // Bars separate begin, end and terminator so that an empty part stays visible: || means that all
  // three are empty, ||; that there is a terminator alone.
  ExpectPerDialect(
      {"||", "||", "BEGIN|END;|;", "||", "EXECUTE BLOCK AS BEGIN|END|;", "||;", "||"},
      [](TDialectServer& s) { return s.BatchBegin() + "|" + s.BatchEnd() + "|" + s.StatementTerminator(); });
  ExpectPerDialect({"select @@Identity, @@RowCount", "", "", "", "", "", ""},
                   [](TDialectServer& s) { return s.GetIdentitySelect(); });
}

TEST(DialectSavepoints, EveryDialectHasStatementsItsDatabaseRuns) {
  // SQL Anywhere, fourth in the list, shares the Transaction wording of SQL Server and Sybase. The
  // list below has to follow the same split, since a rollback must find the savepoint its partner
  // set.
  const TPerDialect set = {"Save Transaction p", "Save Transaction p", "SAVEPOINT p", "Save Transaction p",
                           "SAVEPOINT p",        "SAVEPOINT p",        "SAVEPOINT p"};
  const TPerDialect back = {"Rollback Transaction p", "Rollback Transaction p",  "ROLLBACK TO SAVEPOINT p",
                            "Rollback Transaction p", "ROLLBACK TO SAVEPOINT p", "ROLLBACK TO SAVEPOINT p",
                            "ROLLBACK TO SAVEPOINT p"};
  for (std::size_t i = 0; i < std::size(kAll); ++i) {
    EXPECT_EQ(SavepointStatement(kAll[i], "p"), set[i]);
    EXPECT_EQ(RollbackToSavepointStatement(kAll[i], "p"), back[i]);
  }
  // A type outside kAll gives an empty text, which a caller can tell from a statement, rather than
  // the syntax of some other database.
  EXPECT_EQ(SavepointStatement(dbsOther, "p"), "");
}

// One row above the limit makes a cut result recognisable: with a limit of 100, the arrival of row
// 101 shows that there are more.
TEST(DialectRowLimit, SqlServerAsksForOneRowMoreAndOracleForFirstRows) {
  struct TCase {
    TDatabaseServerType type;
    const char* sql;
    int limit;
    const char* expected;
  };
  // The top clause has to come after distinct. A text that already has top, is a union or starts
  // with a bracket stays as it is; in a union, top after the first select would limit that branch
  // alone. A limit of 0 adds nothing.
  const TCase cases[] = {
      {dbsMSSqlServer, "select distinct a from t", 100, "select distinct top 101  a from t"},
      {dbsMSSqlServer, "select a from t", 5, "select top 6  a from t"},
      {dbsMSSqlServer, "select top 5 a from t", 100, "select top 5 a from t"},
      {dbsMSSqlServer, "select a from t union select a from u", 100, "select a from t union select a from u"},
      {dbsMSSqlServer, "(select a from t)", 100, "(select a from t)"},
      {dbsMSSqlServer, "select a from t", 0, "select a from t"},
      {dbsOracle, "select distinct a from t", 100, "select distinct /* + FIRST_ROWS */  a from t"},
      {dbsOracle, "select /* + FIRST_ROWS */ a from t", 100, "select /* + FIRST_ROWS */ a from t"},
      {dbsStandard, "select a from t", 100, "select a from t"},
  };
  TTestServerSession session;
  for (const TCase& c : cases) {
    auto server = Dialect(c.type, &session);
    TStringList sql;
    sql.SetText(c.sql);
    server->ApplyRowLimit(sql, c.limit);
    // Trim takes off the line break that Text() puts after the last line. The two blanks behind an
    // inserted clause lie inside the text and so belong to the expected value.
    EXPECT_EQ(Trim(sql.Text()), c.expected) << c.sql;
  }
}

TEST(DialectCells, OracleStringsBooleansAndEightByteValues) {
  TTestServerSession session;
  // Returns an open server with two empty records; the fields are given before Open and the record
  // count after it. Columns 0, 1 and 2 are text, boolean and eight bytes, and the cell calls below
  // take the column first, then the row.
  const auto server_of = [&](TDatabaseServerType type) {
    auto server = Dialect(type, &session);
    server->SetModeOverride(smBrowse);
    server->SetFieldDefs(MakeDefs({{"s", ftString, 40}, {"b", ftBoolean}, {"v", ftVarBytes, 8}}));
    server->Open();
    server->SetRecordCount(2);
    return server;
  };
  auto oracle = server_of(dbsOracle);
  // The line break must leave the literal as CHR(13) and CHR(10) joined by ||, the quote is
  // doubled, and the tab stays inside the literal as it is.
  oracle->SetAsPChar(0, 0, "one\r\ntwo's\tend");
  EXPECT_EQ(oracle->GetAsSQLString(0, 0), "'one'||CHR(13)||CHR(10)||'two''s\tend'");
  // Row 1 was never filled, so the text cell gives the bare word null. A bytes cell without a
  // value gives 0 in Oracle and an empty text in SQL Anywhere.
  EXPECT_EQ(oracle->GetAsSQLString(0, 1), "null");
  EXPECT_EQ(oracle->BytesToSQL(2, 1), "0") << "no value";

  // The server passed in supplies only its type. A second one is opened for each dialect because
  // the cells need fields and records, which ExpectPerDialect does not set up.
  ExpectPerDialect({"1|0", "1|0", "1|0", "1|0", "True|False", "True|False", "1|0"}, [&](TDialectServer& s) {
    auto server = server_of(s.ServerType());
    server->SetAsPChar(1, 0, "yes");
    server->SetAsPChar(1, 1, "no");
    return server->GetAsSQLString(1, 0) + "|" + server->GetAsSQLString(1, 1);
  });

  auto anywhere = server_of(dbsSqlAnywhere);
  const TDateTime stamp = EncodeDate(2020, 1, 2) + EncodeTime(3, 4, 5, 6);
  // The length is given because the memory image of a date may contain a zero byte, which would
  // end a string built without it.
  std::string bytes(reinterpret_cast<const char*>(&stamp), 8);
  anywhere->SetAsPChar(2, 0, bytes.c_str());
  EXPECT_EQ(anywhere->BytesToSQL(2, 0), "'2020-01-02 03:04:05.006'");
  EXPECT_EQ(anywhere->BytesToSQL(2, 1), "");
}

TEST(DialectErrors, OracleNamesAReferencedRecordAndJoinsTheRestWithBlanks) {
  TTestServerSession session;
  auto oracle = Dialect(dbsOracle, &session);
  const auto error = [](std::string message) {
    TDBError entry;
    entry.Message = std::move(message);
    return entry;
  };
  // The ORA-02292 entry is the second of three, so looking at the first error alone would miss it.
  // Once it is found, one fixed sentence replaces all the texts.
  EDBEngineError referenced(
      {error("ORA-01000 first"), error("ORA-02292 integrity constraint violated"), error("ORA-06512 at line 1")});
  oracle->CollectEngineErrors(referenced);
  EXPECT_EQ(oracle->LastError(), "There are other records referencing this one.");
  EDBEngineError plain({error("ORA-00942 table or view does not exist"), error("ORA-06512 at line 1")});
  // The same server is used again: the new texts replace the earlier message and are not added to
  // it.
  oracle->CollectEngineErrors(plain);
  EXPECT_EQ(oracle->LastError(), "ORA-00942 table or view does not exist ORA-06512 at line 1");
  auto standard = Dialect(dbsStandard, &session);
  standard->CollectEngineErrors(plain);
  EXPECT_EQ(standard->LastError(), "ORA-00942 table or view does not exist\r\nORA-06512 at line 1");
}

TEST(DialectDdl, TablesByFieldTypeInEveryDialect) {
  TFieldDefs defs = MakeDefs({{"name", ftString, 30},
                              {"flag", ftBoolean},
                              {"amount", ftCurrency},
                              {"born", ftDate},
                              {"stamp", ftVarBytes, 8},
                              {"notes", ftMemo},
                              {"code", ftFixedChar, 3}});
  // Only name is required, so each expected text has a single NOT NULL. The other columns say
  // NULL, except in Interbase, where a nullable column carries no clause.
  defs.Items(0).Required = true;
  const auto lines = [&](TDialectServer& s, bool temporary) {
    std::string text;
    // A line feed follows each line, the last one included, which is why the expected texts end in
    // a bracket and a line feed.
    for (const std::string& line : s.CreateTableLines("work", defs, temporary)) text += line + "\n";
    return text;
  };
  ExpectPerDialect(
      {
          "CREATE TABLE work (\n\tname varchar(30) NOT NULL,\n\tflag bit NULL,\n\tamount money NULL,\n\tborn "
          "smalldatetime NULL,\n\tstamp timestamp NULL,\n\tnotes text NULL,\n\tcode char(3) NULL\n)\n",
          "CREATE TABLE work (\n\tname char(30) NOT NULL,\n\tflag bit NULL,\n\tamount money NULL,\n\tborn "
          "smalldatetime NULL,\n\tstamp timestamp NULL,\n\tnotes text NULL,\n\tcode char(3) NULL\n)\n",
          "CREATE TABLE WORK (\n\tname VARCHAR2(30) NOT NULL,\n\tflag NUMBER(1) NULL,\n\tamount NUMBER(15,2) "
          "NULL,\n\tborn DATE NULL,\n\tstamp RAW(8) NULL,\n\tnotes LONG NULL,\n\tcode CHAR(3) NULL\n)\n",
          "CREATE TABLE work (\n\tname varchar(30) NOT NULL,\n\tflag boolean NULL,\n\tamount numeric(20, 4) "
          "NULL,\n\tborn date NULL,\n\tstamp ??? NULL,\n\tnotes long varchar NULL,\n\tcode char(3) NULL\n)\n",
          "CREATE TABLE work (\n\tname char(30) NOT NULL,\n\tflag boolean,\n\tamount decimal(18,4),\n\tborn "
          "date,\n\tstamp char(8) character set octets,\n\tnotes blob sub_type text,\n\tcode char(3)\n)\n",
          "CREATE TABLE work (\n\tname char(30) NOT NULL,\n\tflag boolean NULL,\n\tamount money NULL,\n\tborn date "
          "NULL,\n\tstamp varbinary(8) NULL,\n\tnotes memo NULL,\n\tcode char(3) NULL\n)\n",
          "CREATE TABLE work (\n\tname char(30) NOT NULL,\n\tflag smallint NULL,\n\tamount decimal(19,4) NULL,\n\tborn "
          "date NULL,\n\tstamp char(8) for bit data NULL,\n\tnotes clob NULL,\n\tcode char(3) NULL\n)\n",
      },
      [&](TDialectServer& s) { return lines(s, false); });
  TTestServerSession session;
  auto standard = Dialect(dbsStandard, &session);
  // Searching for NULL also finds NOT NULL, so this shows that even the required name column has
  // no clause in a temporary table.
  EXPECT_EQ(lines(*standard, true).find("NULL"), std::string::npos) << "a temporary table has no NULL clauses";
}

// Criteria of query cells: the base form and the dialects' sound-alike forms.
struct TCriterionCase {
  const char* value;  // null: no value
  // This flag and the next take effect only where a test copies them to the session, as the loop
  // over the table does; Condition does not read them.
  bool case_insensitive;
  bool starting_caps;
  // True asks for the whole value: = 'smith' in place of like 'smith%'.
  bool no_wildcard;
  // Condition then uses the column code with size 1 in place of name with size 30.
  bool single;
  // A memo keeps the plain form even when the session ignores case.
  TFieldType type;
  const char* expected;  // as the caller writes it: "((col op result))"
};

// BuildCriteria may change column as well as fill result, and uses_like tells which operator
// belongs between them. For ~Rob, column becomes Soundex(name) and result 'R1__%', which gives
// ((Soundex(name) like 'R1__%')). Both pairs of brackets are needed: a condition in two parts
// closes the inner pair and opens another in the middle.
std::string Condition(TDialectServer& server, const TCriterionCase& c, bool positive = true) {
  std::string column = c.single ? "code" : "name";
  std::string result;
  bool uses_like = false;
  server.BuildCriteria(c.value, column, result, positive, uses_like, c.single ? 1 : 30, c.type, c.single,
                       c.no_wildcard);
  const std::string op = uses_like ? (positive ? " like " : " not like ") : (positive ? " = " : " <> ");
  return "((" + column + op + result + "))";
}

TEST(CellCriteria, TheBaseFormsOfACriterion) {
  // When case is ignored, the plain column is compared up to the first letter in both cases and
  // the upper-case column with the whole value: 12ab gives '12A%' or '12a%', and then '12AB%'.
  // Starting capitals leave only the upper-case variant. A leading ^ asks for the same for one
  // value. Without a letter, as in 123, there is nothing to vary, so the plain form stays, and
  // ^123 keeps its caret.
  const TCriterionCase cases[] = {
      {"smith", false, false, false, false, ftString, "((name like 'smith%'))"},
      {"smith", false, false, true, false, ftString, "((name = 'smith'))"},
      {"smith", true, false, false, false, ftString,
       "((name like 'S%' or name like 's%') and (Upper(name) like 'SMITH%'))"},
      {"^smith", false, true, false, false, ftString, "((name like 'S%') and (Upper(name) like 'SMITH%'))"},
      {"smith", true, true, true, false, ftString, "((name like 'S%') and (Upper(name) = 'SMITH'))"},
      {"^smith", false, true, true, false, ftString, "((name like 'S%') and (Upper(name) = 'SMITH'))"},
      {"^smith", false, false, false, false, ftString,
       "((name like 'S%' or name like 's%') and (Upper(name) like 'SMITH%'))"},
      {"12ab", true, false, false, false, ftString,
       "((name like '12A%' or name like '12a%') and (Upper(name) like '12AB%'))"},
      {"~Robert", false, false, false, false, ftString, "((Soundex(name) like 'R163%'))"},
      {"~Rob", false, false, false, false, ftString, "((Soundex(name) like 'R1__%'))"},
      {"123", true, false, false, false, ftString, "((name like '123%'))"},
      {"^123", false, false, false, false, ftString, "((name like '^123%'))"},
      {"a", true, false, false, true, ftString, "((code = 'A') or (code = 'a'))"},
      {nullptr, false, false, false, false, ftString, "((name like '%'))"},
      {nullptr, false, false, true, false, ftString, "((name = ''))"},
      {"smith", true, false, false, false, ftMemo, "((name like 'smith%'))"},
      // Quotes arrive doubled and stay inside the literals, comment markers are plain text there.
      {"O''Brien'' --", true, false, false, false, ftString,
       "((name like 'O%' or name like 'o%') and (Upper(name) like 'O''BRIEN'' --%'))"},
      {"''x\\", true, false, false, false, ftString,
       "((name like '''%' or name like '''%') and (Upper(name) like '''X\\%'))"},
  };
  for (const TCriterionCase& c : cases) {
    // A new session for each row keeps the flags of one row from reaching the next.
    TTestServerSession session;
    session.case_insensitive = c.case_insensitive;
    session.find_only_starting_caps = c.starting_caps;
    auto server = Dialect(dbsStandard, &session);
    // The value may be null, and a null character pointer must not be streamed, hence the
    // substitute text.
    EXPECT_EQ(Condition(*server, c), c.expected) << (c.value ? c.value : "(none)");
  }
  TTestServerSession session;
  session.case_insensitive = true;
  auto server = Dialect(dbsStandard, &session);
  // Negation swaps "or" and "and" along with the operators, as De Morgan's rule requires: a row
  // passes as soon as either part fails to match.
  EXPECT_EQ(Condition(*server, {"smith", true, false, false, false, ftString, ""}, false),
            "((name not like 'S%' and name not like 's%') or (Upper(name) not like 'SMITH%'))");
}

TEST(CellCriteria, SoundAlikeFormsOfTheDialects) {
  // Robert has the code R163. Soundex pads short codes with zeros, and these become _, the
  // wildcard for one character, so Rob with R100 gives R1__ and still finds R163. SQL Server and
  // Oracle do the replacement in SQL, while the base form writes the finished pattern.
  const TCriterionCase robert = {"~Robert", false, false, false, false, ftString, ""};
  ExpectPerDialect(
      {"((Soundex(name) like Replace(Soundex('Robert'), '0', '_') + '%'))", "((Soundex(name) = 'R163%'))",
       "((Soundex(name) like Replace(Soundex('Robert'), '0', '_')||'%'))", "((Soundex(name) = Soundex('Robert')))",
       "((Soundex(name) like 'R163%'))", "((Soundex(name) like 'R163%'))", "((Soundex(name) like 'R163%'))"},
      [&](TDialectServer& s) { return Condition(s, robert); });
  const TCriterionCase caret = {"^smith", true, false, false, false, ftString, ""};
  TTestServerSession session;
  session.case_insensitive = true;
  auto sybase = Dialect(dbsSybase, &session);
  EXPECT_EQ(Condition(*sybase, caret), "((name = '^smith%'))") << "Sybase has no case-insensitive forms";
}

// A column component as the criteria see it.
struct TSearchColumn : IColumnSearchName {
  // The first is matched against the field name, the second is the expression to search in its
  // place. The defaults below equal the server's answers for a column without a component.
  std::string name, find;
  bool use = true, exact = false, full_text = false;
  std::string ColumnName() const override { return name; }
  std::string FindColumnName() const override { return find; }
  bool UseInSearch() const override { return use; }
  bool ExactMatching() const override { return exact; }
  bool FullTextSearch() const override { return full_text; }
};

TEST(CellCriteria, ColumnLookupsAndLiterals) {
  TTestServerSession session;
  auto server = Dialect(dbsStandard, &session);
  server->SQL().SetText("select c.Name, c.Born, c.Notes from client c");
  server->SetFieldDefs(MakeDefs({{"Name", ftString, 30}, {"Born", ftDate}, {"Notes", ftMemo}, {"At", ftTime}}));
  TSearchColumn name;
  // The field is called Name, so the match has to ignore case. The three flags are set against
  // their defaults, so the answers for column 0 can only come from this component.
  name.name = "name";
  name.use = false;
  name.exact = true;
  name.full_text = true;
  name.find = "Upper(c.Name)";
  // The list holds bare pointers, so the component has to stay alive as long as the list is used.
  const std::vector<const IColumnSearchName*> columns = {&name};
  EXPECT_FALSE(server->GetUseInSearch(0, &columns));
  EXPECT_TRUE(server->GetExactMatching(0, &columns));
  EXPECT_TRUE(server->GetFullTextSearch(0, &columns));
  EXPECT_TRUE(server->GetUseInSearch(1, &columns)) << "no component: searched";
  EXPECT_FALSE(server->GetExactMatching(1, nullptr));
  EXPECT_FALSE(server->GetFullTextSearch(1, nullptr));
  std::string expression;
  server->GetSearchColumnExpression(0, &columns, expression);
  EXPECT_EQ(expression, "Upper(c.Name)");
  server->GetSearchColumnExpression(1, &columns, expression);
  EXPECT_EQ(expression, "Born") << "the column of a single table stands as it is";

  EXPECT_EQ(server->GetCriterionLiteral("O'Brien", 0), "'O''Brien'");
  // Day 44259 is 2021-03-04, and the .75, six in the evening, is dropped for a date field. A time
  // field does the opposite: 1.5 loses its whole day and .5 gives noon.
  EXPECT_EQ(server->GetCriterionLiteral("44259.75", 1), "'2021-03-04'") << "whole days of a date";
  EXPECT_EQ(server->GetCriterionLiteral("1.5", 3), "'12:00:00'") << "the time of day";
  EXPECT_EQ(server->GetCriterionLiteral("it's", 2), "'it''s'");
  EXPECT_TRUE(TDBServer::IsSoundsLike("~Rob"));
  EXPECT_FALSE(TDBServer::IsSoundsLike("Rob~"));
  TFieldDef memo;
  memo.DataType = ftMemo;
  memo.Size = 1;
  TFieldDef blob;
  blob.DataType = ftBlob;
  // Both definitions have size 1, so the 0 for the blob comes from its type.
  blob.Size = 1;
  EXPECT_EQ(TDBServer::GetCharacterSize(memo), 1) << "a memo keeps its size";
  EXPECT_EQ(TDBServer::GetCharacterSize(blob), 0);
}

TEST(QueryCells, CriteriaAreParsedByTheQueryByFormLanguage) {
  TTestServerSession session;
  auto server = Dialect(dbsStandard, &session);
  // In query mode a cell holds a criterion object made from the text, so the mode is set before
  // the cells are filled.
  server->SetModeOverride(smQuery);
  server->SetFieldDefs(MakeDefs({{"name", ftString, 30}, {"amount", ftInteger}}));
  server->Open();
  server->SetRecordCount(1);
  server->SetAsPChar(0, 0, "smith");
  server->SetAsPChar(1, 0, ">= 10");
  EXPECT_STREQ(server->GetAsPChar(1, 0), ">= 10");
  // GetCell gives the raw content of the cell, and the cast fits only because query mode keeps a
  // criterion there. The pointer is not used after the next assignment to the cell, which could
  // replace the object.
  const auto* criterion = reinterpret_cast<const IQueryCriterion*>(server->GetCell(1, 0));
  const TQueryByFormObject* parsed = QueryByFormObjectOf(criterion);
  ASSERT_NE(parsed, nullptr);
  EXPECT_EQ(parsed->ParseResult, 0);
  ASSERT_NE(parsed->Root, nullptr) << "the tree the criteria are built from";
  EXPECT_TRUE(criterion->Valid());
  // The new text has to be parsed before the old criterion is given up; otherwise a failed entry
  // would leave the cell empty or half changed.
  EXPECT_THROW(server->SetAsPChar(1, 0, ">= >= ("), Exception);
  EXPECT_STREQ(server->GetAsPChar(1, 0), ">= 10") << "a text that does not parse keeps the previous criterion";
}

}  // namespace
}  // namespace qv

/*
 * Adapts the SQL sent to a database to the dialect of the connected server. A constant table holds
 * one row of facts per dialect; the constructor of TDialectServer picks the row once, and the
 * methods then read a fact from it, branch on its type, or fall back to TDBServer when the dialect
 * needs nothing special. Literals, search conditions and row limits are built as text, while
 * catalogue lookups go through queries with bound parameters. Table creation runs from field
 * definitions through the DDL type table to one statement, with prefixes and suffixes for
 * temporary names. The free functions at the top read the same facts without a server object.
 */
#include "database/data_server/dialects.h"

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

#include "database/connection/configuration_session.h"
#include "database/connection/open_database.h"
#include "database/connection/qv_database.h"
#include "database/data_server/connection_server_session.h"
#include "database/data_server/key_allocation.h"
#include "foundation/fixed_format.h"
#include "foundation/program_errors.h"
#include "foundation/sql_text.h"
#include "foundation/standard_helpers.h"
#include "foundation/string_utils.h"
#include "foundation/system_utils.h"
#include "platform/dbengine/engine_error.h"
#include "platform/rtl/text.h"

namespace qv {

// The columns of the DDL type table, one per dialect.
enum TDdlColumn { ddlSQLServer, ddlSybase, ddlOracle, ddlSqlAnywhere, ddlInterbase, ddlStandard, ddlDB2, ddlCount };

// Rows of kFacts fill these fields by position. Many neighbours share a type, so a value put in
// the wrong place still compiles; a new field has to be added at the same position in every row.
struct TDialectFacts {
  TDatabaseServerType type;
  // Indexes the text array of a TDdlType row, so the order of TDdlColumn must match the order of
  // the texts there.
  TDdlColumn ddl;
  // Middle-tier transaction statements (empty: not sent).
  const char* begin;
  // Empty for SQL Server, Sybase and SQL Anywhere, the same three dialects that use the "Save
  // Transaction" form of savepoints.
  const char* commit;
  const char* rollback;
  // Savepoint statements, followed by the name.
  const char* savepoint;
  // Must pair with the savepoint field: both come from the Transaction constants or both from the
  // SAVEPOINT constants, since each field on its own decides whether the base class does the work.
  const char* rollback_to_savepoint;
  // The query of the database clock; null: the local clock.
  const char* server_time;
  // What an existence test selects from (the dialect's one-row table), with a leading blank.
  const char* exists_from;
  // Batches of several statements.
  const char* batch_begin;
  const char* batch_end;
  // Can be set without batch_begin and batch_end: the dbsStandard row has a semicolon but no block
  // around its statements.
  const char* terminator;
  // Whether several tables are dropped one statement each.
  bool drops_one_by_one;
  // Whether Boolean cells are written True / False (else 1 / 0).
  bool boolean_literals;
  // False for Sybase alone; the constructor hands it on to AllowsDerivedTable.
  bool allows_derived_table;
  // Temporary table names: the prefix put before the name.
  const char* temp_prefix;
  // Work tables: the prefix put before the name.
  const char* work_prefix;
  // Parameter and procedure names.
  const char* parameter_prefix;
  // Ends with its dot, because ProcedureName simply puts it in front of the name.
  const char* procedure_owner;
  // Table, owner and user names in upper case.
  bool upper_case_names;
};

namespace {

// SaveTransaction and RollbackTransaction recognise this style by comparing pointers, not
// characters. Rows of kFacts must therefore name these constants; a row that repeats the same
// words as its own literal might not be recognised. The trailing blank separates the statement
// from the name appended to it.
constexpr const char* kSave = "Save Transaction ";
constexpr const char* kRollbackSave = "Rollback Transaction ";
constexpr const char* kSavepoint = "SAVEPOINT ";
constexpr const char* kRollbackSavepoint = "ROLLBACK TO SAVEPOINT ";

// Firebird runs one statement per text: a batch is an anonymous block.
constexpr TDialectFacts kFacts[] = {
    {dbsMSSqlServer,
     ddlSQLServer,
     "",
     "",
     "",
     kSave,
     kRollbackSave,
     "select GetDate()",
     "",
     "",
     "",
     "",
     false,
     false,
     true,
     "##",
     "tempdb.dbo.",
     "@",
     "dbo.",
     false},
    {dbsSybase, ddlSybase, "", "",    "",    kSave, kRollbackSave, "select GetDate()", "",
     "",        "",        "", false, false, false, "#",           "tempdb.dbo.",      "@",
     "dbo.",    false},
    {dbsOracle,
     ddlOracle,
     "",
     "COMMIT WORK",
     "ROLLBACK",
     kSavepoint,
     kRollbackSavepoint,
     "select sysdate from dual",
     " from dual",
     "BEGIN",
     "END;",
     ";",
     true,
     false,
     true,
     "",
     "",
     "",
     "",
     true},
    {dbsSqlAnywhere, ddlSqlAnywhere, "", "", "", kSave, kRollbackSave, "select now(*)", "", "", "", "", false,
     false,          true,           "", "", "", "",    false},
    {dbsInterbase,
     ddlInterbase,
     "",
     "COMMIT WORK",
     "ROLLBACK",
     kSavepoint,
     kRollbackSavepoint,
     "select current_timestamp from rdb$database",
     " from rdb$database",
     "EXECUTE BLOCK AS BEGIN",
     "END",
     ";",
     true,
     true,
     true,
     "",
     "",
     "",
     "",
     false},
    // SQLite's julian day less that of 1899-12-30 is the date-time number itself.
    {dbsStandard,
     ddlStandard,
     "",
     "COMMIT",
     "ROLLBACK",
     kSavepoint,
     kRollbackSavepoint,
     "select julianday('now', 'localtime') - 2415018.5",
     "",
     "",
     "",
     ";",
     false,
     true,
     true,
     "",
     "",
     "",
     "",
     false},
    {dbsDB2,
     ddlDB2,
     "",
     "COMMIT",
     "ROLLBACK",
     kSavepoint,
     kRollbackSavepoint,
     nullptr,
     " from sysibm.sysdummy1",
     "",
     "",
     "",
     false,
     false,
     true,
     "",
     "",
     "",
     "",
     false},
};

// DDL types; "%d" is the field's size.
struct TDdlType {
  TFieldType type;
  // Two rows for one field type split it by size, as ftVarBytes does: a field of size 8 takes the
  // first row and one of size 16 takes the second.
  int size;  // 0: any size; 8: only size 8; -8: any size but 8
  const char* text[ddlCount];
};

// FieldTypeText takes the first row that fits, so a general row placed before a narrower one of
// the same type would hide it.
constexpr TDdlType kDdlTypes[] = {
    {ftString, 0, {"varchar(%d)", "char(%d)", "VARCHAR2(%d)", "varchar(%d)", "char(%d)", "char(%d)", "char(%d)"}},
    {ftSmallint, 0, {"smallint", "smallint", "NUMBER(5)", "smallint", "smallint", "smallint", "smallint"}},
    {ftInteger, 0, {"int", "int", "NUMBER(10)", "int", "int", "int", "int"}},
    {ftWord, 0, {"int", "int", "NUMBER(10)", "int", "int", "int", "int"}},
    {ftBoolean, 0, {"bit", "bit", "NUMBER(1)", "boolean", "boolean", "boolean", "smallint"}},
    {ftFloat, 0, {"float", "float", "NUMBER", "float", "double precision", "float", "double"}},
    {ftBCD, 0, {"float", "float", "NUMBER", "float", "double precision", "float", "double"}},
    {ftCurrency, 0, {"money", "money", "NUMBER(15,2)", "numeric(20, 4)", "decimal(18,4)", "money", "decimal(19,4)"}},
    {ftDate, 0, {"smalldatetime", "smalldatetime", "DATE", "date", "date", "date", "date"}},
    {ftTime, 0, {"smalldatetime", "smalldatetime", "DATE", "time", "time", "time", "time"}},
    {ftDateTime, 0, {"datetime", "datetime", "DATE", "datetime", "timestamp", "datetime", "timestamp"}},
    {ftVarBytes,
     8,
     {"timestamp", "timestamp", "RAW(8)", "???", "char(8) character set octets", "varbinary(8)",
      "char(8) for bit data"}},
    {ftVarBytes,
     -8,
     {"varbinary(%d)", "varbinary(%d)", "LONG RAW", "???", "varchar(%d) character set octets", "varbinary(%d)",
      "varchar(%d) for bit data"}},
    {ftBlob, 0, {"image", "image", "LONG RAW", "long varchar", "blob sub_type binary", "blob", "blob"}},
    {ftMemo, 0, {"text", "text", "LONG", "long varchar", "blob sub_type text", "memo", "clob"}},
    {ftFixedChar, 0, {"char(%d)", "char(%d)", "CHAR(%d)", "char(%d)", "char(%d)", "char(%d)", "char(%d)"}},
    {ftWideString,
     0,
     {"text", "text", "VARCHAR2(4000)", "long varchar", "varchar(%d) character set utf8", "widestring(%d)",
      "vargraphic(%d)"}},
    {ftOraBlob, 0, {"???", "???", "BLOB", "???", "???", "???", "???"}},
    {ftOraClob, 0, {"???", "???", "CLOB", "???", "???", "???", "???"}},
    {ftGuid, 0, {"timestamp", "timestamp", "NUMBER", "timestamp", "???", "???", "???"}},
};

// SQL Anywhere's own types for its local temporary tables.
struct TTempType {
  TFieldType type;
  const char* text;
};
constexpr TTempType kSqlAnywhereTempTypes[] = {
    {ftString, "char(%d)"}, {ftSmallint, "smallint"}, {ftInteger, "int"},       {ftWord, "int"},
    {ftBoolean, "boolean"}, {ftFloat, "float"},       {ftBCD, "float"},         {ftCurrency, "currency"},
    {ftDate, "date"},       {ftTime, "time"},         {ftDateTime, "datetime"},
};

// Replaces the first "%d" and leaves a text without one unchanged: "varchar(%d)" with size 30
// gives "varchar(30)", while "int" stays "int" whatever the size.
std::string WithSize(const char* text, int size) {
  std::string result = text;
  const std::size_t at = result.find("%d");
  if (at != std::string::npos) result.replace(at, 2, std::to_string(size));
  return result;
}

// A name part unique on this computer: 16 upper-case hex digits, high part first.
std::string LocallyUniqueIdentifier() {
  // Atomic, so two threads that ask at the same moment still get different numbers. It wraps after
  // 2^32 calls.
  static std::atomic<std::uint32_t> counter{0};
  // Drawn once per process, on the first call; the initialisation of a function's static is
  // thread-safe.
  static const std::uint32_t process = [] {
    std::random_device device;
    return static_cast<std::uint32_t>(device());
  }();
  // Sixteen digits and the closing null need 17 bytes, so 24 are enough.
  char buffer[24];
  // The process id is read on each call, not stored with the random number: a forked child
  // inherits both statics but has another id, so its high part differs from its parent's. The low
  // part starts at 00000001, because fetch_add gives the value before the addition.
  std::snprintf(buffer, sizeof buffer, "%08X%08X", process ^ static_cast<std::uint32_t>(::getpid()),
                counter.fetch_add(1) + 1);
  return buffer;
}

// Decides for SQL Server and Oracle whether a "~" search becomes a Soundex comparison; for other
// column types the value goes on to the base class with its "~" still in front.
bool IsSoundexType(TFieldType type) { return type == ftString || type == ftFixedChar || type == ftWideString; }

}  // namespace

// The result points into a constant table and stays valid for the whole run. Null means that the
// type has no row; RequireFacts turns that into an exception for callers that can't go on without
// one.
const TDialectFacts* DialectFactsOf(TDatabaseServerType type) {
  for (const TDialectFacts& facts : kFacts)
    if (facts.type == type) return &facts;
  return nullptr;
}

void TConnectionServerSession::ReportConfigurationError(const std::string& message) { ShowProgramError(message); }

// Empty both for an unknown type and for a dialect without a clock query. The null check matters
// for DB2, whose server_time is null: a std::string must not be built from a null pointer.
std::string ServerTimeStatement(TDatabaseServerType type) {
  const TDialectFacts* facts = DialectFactsOf(type);
  return facts && facts->server_time ? facts->server_time : std::string();
}

// The name is appended as given, so "SP1" gives "Save Transaction SP1" on SQL Server and
// "SAVEPOINT SP1" on Oracle. An unknown type gives an empty text, not an exception.
std::string SavepointStatement(TDatabaseServerType type, const std::string& name) {
  const TDialectFacts* facts = DialectFactsOf(type);
  return facts ? facts->savepoint + name : std::string();
}

std::string RollbackToSavepointStatement(TDatabaseServerType type, const std::string& name) {
  const TDialectFacts* facts = DialectFactsOf(type);
  return facts ? facts->rollback_to_savepoint + name : std::string();
}

namespace {

const TDialectFacts& RequireFacts(TDatabaseServerType type) {
  const TDialectFacts* facts = DialectFactsOf(type);
  if (!facts) throw ESQLException("Unknown database type.");
  return *facts;
}

}  // namespace

// An unknown type throws from the initialiser of facts_, so no object ever exists without its row
// of facts, and the methods can use facts_ unchecked.
TDialectServer::TDialectServer(IDataServerSession* session, TDatabaseServerType type)
    : TDBServer(session), facts_(RequireFacts(type)) {
  AllowsDerivedTable = facts_.allows_derived_table;
  SetMiddleTierTexts(facts_.begin, facts_.commit, facts_.rollback);
  SetOracleDialect(type == dbsOracle);
}

TDatabaseServerType TDialectServer::ServerType() const { return facts_.type; }

// Both operands are placed as they are. The function form needs no brackets around them, since the
// comma already separates them.
std::string TDialectServer::BitAndExpression(const std::string& a, const std::string& b) {
  if (facts_.type == dbsOracle) return "bitand(" + a + ", " + b + ")";
  // Firebird has no "&" operator.
  if (facts_.type == dbsInterbase) return "bin_and(" + a + ", " + b + ")";
  return TDBServer::BitAndExpression(a, b);
}

// The extra step is for Sybase: it finds out whether the connection runs over ODBC. ODBCConnection
// keeps its earlier value when there is no session, the database can't be opened, or its MIDASType
// is not midasNone.
void TDialectServer::SetDatabaseName(const std::string& name) {
  TDBServer::SetDatabaseName(name);
  if (facts_.type != dbsSybase || !Session()) return;
  TQvDatabase* database = OpenDatabase(Session()->Connection(), name);
  if (database && database->MIDASType() == midasNone)
    ODBCConnection = SameText(database->ResolvedDriverName().substr(0, 4), "ODBC");
}

// Oracle reads the decimal sign according to the session's language settings, so a number with a
// fraction is wrapped in TO_NUMBER with its own mask and separators. A number without a point
// can't be misread and stays plain.
std::string TDialectServer::FloatToSQL(double value) {
  std::string text = FloatToStrDot(value);
  if (facts_.type != dbsOracle) return text;
  const std::size_t dot = text.find('.');
  if (dot == std::string::npos || dot == 0) return text;
  // The mask has a 9 for every character around the point and D for the point itself: 12.5 has its
  // point at index 2, which gives "99D9". A minus sign counts as a character too, so -12.5 gives
  // "999D9".
  const std::string mask = std::string(dot, '9') + "D" + std::string(text.size() - dot - 1, '9');
  return "TO_NUMBER('" + text + "', '" + mask + "', 'NLS_NUMERIC_CHARACTERS = ''.,''')";
}

// SQL Server and Oracle pass a value that has a time but no day on to TimeToSQL: 0.25 is 06:00
// without a date and is written as a time, while 0 is written as the date 1899-12-30. Sybase and
// SQL Anywhere write the day part in both cases.
std::string TDialectServer::DateToSQL(TDateTime value) {
  // 0 is the day 1899-12-30 itself, not a time of no day.
  const bool no_date = DateOf(value) == 0 && value != 0;
  switch (facts_.type) {
    case dbsMSSqlServer:
      if (no_date) return TimeToSQL(value);
      return "Convert(datetime, '" + FormatDateTimeFixed("yyyy-mm-dd", value) + "')";
    case dbsSybase: return "Convert(datetime, '" + FormatDateTimeFixed("mm-dd-yyyy", value) + "', 110)";
    case dbsSqlAnywhere: return "Convert(datetime, '" + FormatDateTimeFixed("yyyy-mm-dd", value) + "', 121)";
    case dbsOracle:
      if (no_date) return TimeToSQL(value);
      return "TO_DATE('" + FormatDateTimeFixed("mm-dd-yyyy", value) + "', 'MM-DD-YYYY')";
    default: return TDBServer::DateToSQL(value);
  }
}

std::string TDialectServer::TimeToSQL(TDateTime value) {
  switch (facts_.type) {
    case dbsMSSqlServer: return "Convert(datetime, '" + FormatDateTimeFixed("hh:nn:ss.zzz", value) + "')";
    case dbsSybase: return "Convert(datetime, '" + FormatDateTimeFixed("hh:nn:ss.zzz", value) + "', 108)";
    case dbsSqlAnywhere: return "Convert(datetime, '" + FormatDateTimeFixed("hh:nn:ss.zzz", value) + "', 114)";
    case dbsOracle:
      // The day is spelled out because Oracle would otherwise fill in the first day of the current
      // month. With 1899-12-30, day 0 of the date-time number, the value stays a pure time when
      // read back. Oracle's DATE holds whole seconds, so no milliseconds are written.
      return "TO_DATE('12-30-1899 " + FormatDateTimeFixed("hh:mm:ss", value) + "', 'MM-DD-YYYY HH24:MI:SS')";
    default: return TDBServer::TimeToSQL(value);
  }
}

// Sorts the value by its two parts. 0.25 has no day and goes to TimeToSQL on SQL Server and
// Oracle; 2.0 has no time and goes to DateToSQL; 2.5 has both and is written in full as noon on
// 1900-01-01.
std::string TDialectServer::DateTimeToSQL(TDateTime value) {
  const bool no_date = DateOf(value) == 0 && value != 0;
  // A midnight value counts as having no time, so it gets the shorter date literal.
  const bool has_time = value != DateOf(value);
  switch (facts_.type) {
    case dbsMSSqlServer:
      if (no_date) return TimeToSQL(value);
      if (has_time) return "Convert(datetime, '" + FormatDateTimeFixed("yyyy-mm-dd hh:nn:ss.zzz", value) + "')";
      return DateToSQL(value);
    case dbsSybase:
      if (has_time) return "Convert(datetime, '" + FormatDateTimeFixed("mm-dd-yyyy hh:nn:ss.zzz", value) + "', 110)";
      return DateToSQL(value);
    case dbsSqlAnywhere:
      if (has_time) return "Convert(datetime, '" + FormatDateTimeFixed("yyyy-mm-dd hh:nn:ss.zzz", value) + "', 121)";
      return DateToSQL(value);
    case dbsOracle:
      if (no_date) return TimeToSQL(value);
      if (has_time)
        return "TO_DATE('" + FormatDateTimeFixed("mm-dd-yyyy hh:mm:ss", value) + "', 'MM-DD-YYYY HH24:MI:SS')";
      return DateToSQL(value);
    default: return TDBServer::DateTimeToSQL(value);
  }
}

// Strips the time of day on Oracle and SQL Anywhere. Elsewhere the column comes back unchanged, so
// a caller can't assume that the time is gone.
std::string TDialectServer::DatePartExpression(const std::string& column) {
  if (facts_.type == dbsOracle) return "TRUNC(" + column + ")";
  if (facts_.type == dbsSqlAnywhere) return "Date(" + column + ")";
  return column;
}

// Rewrites the condition in place: column and result are the two sides of the comparison, and
// uses_like tells the caller whether to join them with LIKE. A value that starts with "~" asks for
// words that sound alike. Cases not settled in the switch go on to the base class with the
// arguments untouched.
void TDialectServer::BuildCriteria(const char* value, std::string& column, std::string& result, bool positive,
                                   bool& uses_like, int column_size, TFieldType type, bool single_character,
                                   bool no_wildcard) {
  const bool sounds_like = value && value[0] == '~';
  switch (facts_.type) {
    case dbsMSSqlServer:
    case dbsOracle:
      if (sounds_like && IsSoundexType(type)) {
        column = "Soundex(" + column + ")";
        // Soundex pads short words with zeros, so "Lee" is L000. Turning the zeros into "_", which
        // matches any one character, gives the pattern L___% and also finds longer words with the
        // same start. The server computes the code here, so only the word itself goes into the
        // text.
        result = "Replace(Soundex('" + std::string(value + 1) + "'), '0', '_')" +
                 (facts_.type == dbsOracle ? "||'%'" : " + '%'");
        // The result is a pattern, so a plain equals sign would compare it literally and find
        // nothing.
        uses_like = true;
        return;
      }
      break;
    case dbsSqlAnywhere:
      if (sounds_like) {
        column = "Soundex(" + column + ")";
        // SQL Anywhere compares the two codes for equality, so no zeros are replaced and no
        // wildcard is added. The column's type is not asked for here.
        result = "Soundex('" + std::string(value + 1) + "')";
        uses_like = false;
        return;
      }
      break;
    // Sybase settles every case in this branch and never reaches the base class; positive,
    // column_size and type have no effect on it.
    case dbsSybase: {
      uses_like = false;
      const std::string wildcard = single_character || no_wildcard ? "" : "%";
      // A null value gives just the wildcard, or an empty literal when wildcards are ruled out.
      // This test comes first because the branches below read the value.
      if (!value) {
        result = "'" + wildcard + "'";
      } else if (sounds_like) {
        // The code is worked out here and not by the server: "Robert" gives R163% and "Lee" gives
        // L000%, which the loop turns into L___%.
        std::string code = Soundex(value + 1).substr(0, 4) + "%";
        for (char& c : code)
          if (c == '0') c = '_';
        result = "'" + code + "'";
        column = "Soundex(" + column + ")";
      } else {
        result = "'" + std::string(value) + wildcard + "'";
      }
      return;
    }
    default: break;
  }
  TDBServer::BuildCriteria(value, column, result, positive, uses_like, column_size, type, single_character,
                           no_wildcard);
}

// The text is what a user typed: its quotes are doubled so that it stays inside the literal.
std::string TDialectServer::ContainsExpression(const std::string& column, const std::string& text) {
  if (facts_.type == dbsMSSqlServer) return "contains(" + column + ",'" + EscapeQuotes(text) + "')";
  // Oracle's contains returns a score and not a truth value, so the score is compared with 0 to
  // make it a condition.
  if (facts_.type == dbsOracle) return "(contains(" + column + ",'" + EscapeQuotes(text) + "')>0)";
  return TDBServer::ContainsExpression(column, text);
}

namespace {

// The length of `word` at the start of `text` when it stands there as a whole word; 0 else.
std::size_t LeadingWord(std::string_view text, std::string_view word) {
  // The comparison ignores case, so "SELECT" and "select" both match. The length test comes first,
  // so a text shorter than the word fails at once.
  if (text.size() < word.size() || !SameText(text.substr(0, word.size()), word)) return 0;
  // Keeps "selection" from passing for "select". The end of the text counts as the end of the
  // word.
  if (text.size() > word.size() && !std::isspace(static_cast<unsigned char>(text[word.size()]))) return 0;
  return word.size();
}

}  // namespace

// Changes the statement in place, and only for SQL Server and Oracle; a limit of 0 or less means
// no limit. A text that doesn't start with "select" leaves `changed` empty and so stays as it was.
void TDialectServer::ApplyRowLimit(TStrings& sql, int limit) {
  if (limit <= 0) return;
  const std::string text = sql.Text();
  // The blank in front gives a keyword at the very start of the statement a character before it,
  // as it has anywhere else in the text.
  const std::string searched = " " + text;
  std::string changed;
  if (facts_.type == dbsMSSqlServer) {
    // A statement with its own "top" keeps it. One with a union is left alone, since a "top" after
    // the first select would limit that part and not the whole result.
    if (FindSQLKeyword(searched, "select top") != kSqlNotFound || FindSQLKeyword(searched, "union") != kSqlNotFound)
      return;
    // Asks for one row more than the limit, so a caller can tell a full result from a cut one: a
    // limit of 100 gives "top 101", and a 101st row shows that there was more.
    const std::string top = " top " + std::to_string(limit + 1) + " ";
    // The longer phrase has to be tried first: "select" also matches a statement that starts with
    // "select distinct", and "top" would then land before "distinct", where SQL Server doesn't
    // accept it.
    if (std::size_t n = LeadingWord(text, "select distinct"))
      changed = "select distinct" + top + text.substr(n);
    else if (std::size_t m = LeadingWord(text, "select"))
      changed = "select" + top + text.substr(m);
  } else if (facts_.type == dbsOracle) {
    // The hint stands in a comment, where the keyword search does not look.
    if (UpperCase(text).find("FIRST_ROWS") != std::string::npos) return;
    if (std::size_t n = LeadingWord(text, "select distinct"))
      changed = "select distinct /* + FIRST_ROWS */ " + text.substr(n);
    else if (std::size_t m = LeadingWord(text, "select"))
      changed = "select /* + FIRST_ROWS */ " + text.substr(m);
  }
  if (changed.empty()) return;
  // The text list ends its last line with a line break; the new text keeps the lines as they were.
  while (!changed.empty() && (changed.back() == '\n' || changed.back() == '\r')) changed.pop_back();
  sql.SetText(changed);
}

// Handles two cases itself: Boolean cells of dialects that write 1 and 0, and Oracle strings with
// control characters. Cells that are null, not accessible or calculated go to the base class, as
// does everything else.
std::string TDialectServer::GetAsSQLString(int column, int row) {
  const TFieldType type = ColumnDataType(column);
  if (type == ftBoolean && !facts_.boolean_literals && Accessible(column, row) && !GetIsNull(column, row) &&
      !IsCalculatedColumn(column))
    return GetAsInteger(column, row) ? "1" : "0";
  if (facts_.type != dbsOracle || type != ftString || !Accessible(column, row) || GetIsNull(column, row) ||
      IsCalculatedColumn(column))
    return TDBServer::GetAsSQLString(column, row);
  const std::string value = GetAsString(column, row);
  if (value.empty()) return "''";
  // run collects ordinary characters until a control character or the end of the value; result
  // holds the pieces finished so far, joined by "||".
  std::string result, run;
  const auto flush = [&] {
    // Two control characters in a row, or one at either end, leave nothing to write between them;
    // without this test an empty literal would be added.
    if (run.empty()) return;
    result += (result.empty() ? "" : "||") + ("'" + EscapeQuotes(run) + "'");
    run.clear();
  };
  for (char c : value) {
    const auto code = static_cast<unsigned char>(c);
    // Codes 1 to 31 are written as CHR calls, except the tab (9), which stays in the literal. "A",
    // carriage return, line feed, "B" becomes 'A'||CHR(13)||CHR(10)||'B'.
    if (code >= 1 && code <= 31 && code != 9) {
      flush();
      result += (result.empty() ? "" : "||") + ("CHR(" + std::to_string(code) + ")");
    } else {
      run += c;
    }
  }
  // Writes the characters after the last control character; without it the end of the value would
  // be lost.
  flush();
  return result;
}

// Oracle and SQL Anywhere read the cell as a number, in line with the NUMBER and timestamp texts
// that the DDL table gives them for ftGuid. The others take the base class's binary literal.
std::string TDialectServer::BytesToSQL(int column, int row) {
  if (facts_.type == dbsOracle) {
    if (!Accessible(column, row) || GetIsNull(column, row)) return "0";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", GetAsFloat(column, row));
    return buffer;
  }
  if (facts_.type == dbsSqlAnywhere) {
    if (!Accessible(column, row) || GetIsNull(column, row)) return {};
    const TDateTime value = GetAsFloat(column, row);
    char millis[8];
    // The milliseconds are padded to three digits, because 5 ms written as ".5" would mean half a
    // second.
    std::snprintf(millis, sizeof millis, "%03d", DecodeTime(value).MSec);
    return "'" + FormatDateTimeFixed("yyyy-mm-dd hh:nn:ss", value) + "." + millis + "'";
  }
  std::string literal = TDBServer::BytesToSQL(column, row);
  // SQLite and Firebird read "0x..." as an integer, which never equals a binary value: they get
  // the binary literal X'...' instead.
  if ((facts_.type == dbsStandard || facts_.type == dbsInterbase) && literal.size() > 2)
    literal = "X'" + literal.substr(2) + "'";
  return literal;
}

TDateTime TDialectServer::RefreshServerTime() {
  // Dialects without a clock query, such as DB2, use the base class's clock, as does a server
  // without a session. A null answer from the database has the same effect.
  if (!facts_.server_time || !Session()) return TDBServer::RefreshServerTime();
  const Variant value = SelectValue(facts_.server_time);
  if (value.IsNull()) return TDBServer::RefreshServerTime();
  const TDateTime base = value.ToDouble();
  SetServerTimeBase(base);
  return base;
}

// Wraps the inner query so that at most one row comes back, however many rows it matches. On
// Oracle the text reads: select 'yes' RowsExist from dual where exists (...).
bool TDialectServer::ExistsQuery(const std::string& inner) {
  return QueryHasRows("select 'yes' RowsExist" + std::string(facts_.exists_from) + " where exists (" + inner + ")");
}

bool TDialectServer::RowsExist(int row, const std::string& table, const std::vector<std::string>& key_columns) {
  const std::string condition = KeyCondition(row, key_columns);
  // Without key columns to compare there is no condition; the statement would end in a bare
  // "where", so the answer is false and no query is sent.
  if (condition.empty()) return false;
  return ExistsQuery("select * from " + TableName(table) + " where " + condition);
}

bool TDialectServer::TableHasRows(const std::string& table) { return ExistsQuery("select * from " + TableName(table)); }

// Builds one message from the engine's list of errors, joined by blanks. This applies to Oracle
// errors that come from the engine; any other exception goes to the base class.
void TDialectServer::CollectEngineErrors(const std::exception& error) {
  const auto* engine = dynamic_cast<const EDBEngineError*>(&error);
  if (facts_.type != dbsOracle || !engine) return TDBServer::CollectEngineErrors(error);
  std::string text;
  for (int i = 0; i < engine->ErrorCount(); ++i) {
    const std::string& message = engine->Errors(i).Message;
    // ORA-02292 is Oracle's code for deleting a row that others still refer to. The plain sentence
    // replaces whatever was collected before it, and the loop stops so that nothing is added after
    // it.
    if (message.compare(0, 9, "ORA-02292") == 0) {
      text = "There are other records referencing this one.";
      break;
    }
    if (i == 0)
      text = message;
    else
      text += " " + message;
  }
  SetLastError(text);
}

std::string TDialectServer::ParameterName(const std::string& name) { return facts_.parameter_prefix + name; }

std::string TDialectServer::ParamName(const std::string& name) {
  return facts_.type == dbsOracle ? UpperCase(name) : name;
}

std::string TDialectServer::ProcedureName(const std::string& name) {
  // A dot means that the name already carries its owner. Otherwise "GetKeys" becomes "dbo.GetKeys"
  // on SQL Server and Sybase and stays as it is elsewhere.
  if (name.find('.') != std::string::npos) return name;
  return facts_.procedure_owner + name;
}

// An empty result means that the table has no identity column, that the dialect isn't SQL Server,
// or that the lookup failed; a caller can't tell these apart.
std::string TDialectServer::GetIdentityColumn(const std::string& table) {
  if (facts_.type != dbsMSSqlServer) return {};
  const bool saved = QueryFlag();
  SetQueryFlag(false);
  std::string result;
  try {
    // The table name is bound, never spliced into the statement.
    ComPtr<IQvQuery> query = MakeQuery(
        "select COLUMN_NAME from INFORMATION_SCHEMA.COLUMNS where TABLE_NAME = :table_name and "
        "COLUMNPROPERTY(object_id(TABLE_NAME), COLUMN_NAME, 'IsIdentity') = 1",
        false, true);
    query->GetParams().ParamByName("table_name").SetAsString(table);
    query->Open();
    if (!query->GetEOF()) result = query->GetField(0).AsString();
    query->Close();
  } catch (...) {
    // Swallows the failure on purpose of the empty result, and lets control reach the line that
    // puts the query flag back.
    result.clear();
  }
  SetQueryFlag(saved);
  return result;
}

std::string TDialectServer::GetIdentitySelect() {
  // @@RowCount is set anew by nearly every statement, so this must run straight after the insert
  // and on the same connection.
  return facts_.type == dbsMSSqlServer ? "select @@Identity, @@RowCount" : std::string();
}

std::string TDialectServer::GetInsertedKeyClause(const std::string& column) {
  // SQLite (a rowid key) and Firebird (a trigger or identity key) hand the key back.
  if (facts_.type != dbsStandard && facts_.type != dbsInterbase) return {};
  return "RETURNING " + column;
}

bool TDialectServer::SaveTransaction(const std::string& database, const std::string& name) {
  // Compares addresses, which works because both the row and this test use the same constant. The
  // "Save Transaction" dialects leave the work to the base class; the others run their own
  // statement with the query flag off and then restore it.
  if (facts_.savepoint == kSave) return TDBServer::SaveTransaction(database, name);
  const bool saved = QueryFlag();
  SetQueryFlag(false);
  // A negative result from ExecSQL counts as failure; 0 is a success, since a savepoint touches no
  // rows.
  const bool ok = ExecSQL(database, {facts_.savepoint + name}) >= 0;
  SetQueryFlag(saved);
  return ok;
}

bool TDialectServer::RollbackTransaction(const std::string& database, const std::string& name) {
  if (facts_.rollback_to_savepoint == kRollbackSave) return TDBServer::RollbackTransaction(database, name);
  const bool saved = QueryFlag();
  SetQueryFlag(false);
  const bool ok = ExecSQL(database, {facts_.rollback_to_savepoint + name}) >= 0;
  SetQueryFlag(saved);
  return ok;
}

int TDialectServer::GetNextNNumbers(const std::string& field_name, int& reserved, int count) {
  if (facts_.type != dbsOracle) return TDBServer::GetNextNNumbers(field_name, reserved, count);
  // The Oracle procedure's NextNum is an output only, and its count is not handed back: it
  // gives one key.
  const int first = CallGetNextNNumbers(*this, field_name, reserved, count, ptOutput);
  // Set after the call so that it overrides whatever the call left there: even when 10 keys were
  // asked for, the caller may use just the one returned and must ask again for the next.
  reserved = 1;
  return first;
}

std::string TDialectServer::FieldTypeText(const TFieldDef& def) const {
  for (const TDdlType& t : kDdlTypes) {
    if (t.type != def.DataType) continue;
    if (t.size == 8 && def.Size != 8) continue;
    if (t.size == -8 && def.Size == 8) continue;
    return WithSize(t.text[facts_.ddl], def.Size);
  }
  return "???";
}

// Gives one line per column between an opening and a closing line, for example a tab and "Name
// VARCHAR2(30) NOT NULL,". Temporary tables get no null clause at all.
std::vector<std::string> TDialectServer::CreateTableLines(const std::string& name, const TFieldDefs& defs,
                                                          bool temporary) {
  std::vector<std::string> lines;
  lines.push_back("CREATE TABLE " + TableName(name) + " (");
  for (int i = 0; i < defs.Count(); ++i) {
    const TFieldDef& def = defs[i];
    std::string line = "\t" + def.Name + " " + FieldTypeText(def);
    // Firebird knows only NOT NULL: a column is nullable when the clause is left out.
    if (!temporary && (def.Required || facts_.type != dbsInterbase)) line += def.Required ? " NOT NULL" : " NULL";
    // The last column gets no comma, since SQL doesn't allow one before the closing bracket.
    if (i + 1 < defs.Count()) line += ",";
    lines.push_back(line);
  }
  lines.push_back(")");
  return lines;
}

// A flag other than 0 marks a temporary or work table and leaves out the null clauses. `created`
// receives the name as passed, without the upper case TableName may give it in the statement.
void TDialectServer::CreateTable(const std::string& name, const TFieldDefs& defs, std::string& created, int flag) {
  created = name;
  std::vector<std::string> lines = CreateTableLines(name, defs, flag != 0);
  std::string sql;
  for (const std::string& line : lines) sql += line + "\r\n";
  try {
    RunSQL(sql, QueryFlag());
  } catch (...) {
    // After a failure `created` is empty, so a caller that later drops what it names won't try to
    // drop a table that was never made.
    created.clear();
    throw;
  }
}

// The name that was really used comes back in `created`, and callers must use that one: prefix and
// suffix make it differ from `name` on several dialects.
void TDialectServer::CreateTempTable(const std::string& name, const TFieldDefs& defs, std::string& created) {
  if (facts_.type == dbsSqlAnywhere) {
    created = name;
    std::string sql = "DECLARE LOCAL TEMPORARY TABLE " + name + " (\r\n";
    for (int i = 0; i < defs.Count(); ++i) {
      const TFieldDef& def = defs[i];
      std::string type = "???";
      for (const TTempType& t : kSqlAnywhereTempTypes)
        if (t.type == def.DataType) type = WithSize(t.text, def.Size);
      sql += "\t" + def.Name + " " + type + (i + 1 < defs.Count() ? ",\r\n" : "\r\n");
    }
    // Without this clause the rows of the temporary table would be gone at the first commit.
    sql += ")\r\nON COMMIT PRESERVE ROWS";
    try {
      RunSQL(sql, QueryFlag());
    } catch (...) {
      created.clear();
      throw;
    }
    return;
  }
  std::string table = facts_.temp_prefix + name;
  if (facts_.type == dbsMSSqlServer) {
    // A "##" table is visible to all sessions of the server, so two users with the same base name
    // would collide. The suffix keeps them apart: "Pick" becomes "##Pick_" and 16 hex digits.
    table += "_" + LocallyUniqueIdentifier();
  } else if (facts_.type == dbsOracle) {
    // Oracle gets its suffix from a sequence, which must exist in the database; the server hands
    // out each number once, so sessions can't get the same one.
    const Variant next = SelectValue("select TempTableQualifier.NextVal from dual");
    table += "_" + next.ToString();
  }
  CreateTable(table, defs, created, 1);
}

// Unlike temporary tables, these get no unique suffix. On SQL Server and Sybase they are ordinary
// tables in tempdb, so a second one of the same name clashes with the first.
void TDialectServer::CreateWorkTable(const std::string& name, const TFieldDefs& defs, std::string& created) {
  CreateTable(facts_.work_prefix + name, defs, created, 1);
}

void TDialectServer::DropTables(const std::vector<std::string>& names) {
  if (!facts_.drops_one_by_one) return TDBServer::DropTables(names);
  // If one drop throws, the tables after it in the list are not dropped.
  for (const std::string& name : names) RunSQL("drop table " + TableName(name), QueryFlag());
}

// Oracle keeps unquoted names in upper case. In statements the case wouldn't matter, but the
// catalogue queries compare names as values, where "orders" would not match ORDERS.
std::string TDialectServer::TableName(const std::string& name) {
  return facts_.upper_case_names ? UpperCase(name) : name;
}

std::string TDialectServer::BatchBegin() { return facts_.batch_begin; }
std::string TDialectServer::BatchEnd() { return facts_.batch_end; }
std::string TDialectServer::StatementTerminator() { return facts_.terminator; }

// The name the connection logged in with, used as the owner in Oracle's catalogue queries; hence
// it goes through TableName for the same upper case. It is empty without a session or an open
// database.
std::string TDialectServer::CatalogUser() {
  if (!Session()) return {};
  TQvDatabase* database = OpenDatabase(Session()->Connection(), DatabaseName());
  return database ? TableName(database->Username()) : std::string();
}

std::vector<Variant> TDialectServer::SelectFirstColumn(const std::string& sql, bool handle_errors) {
  ComPtr<IQvQuery> query = MakeQuery(sql, handle_errors, false);
  query->Open();
  std::vector<Variant> values;
  for (; !query->GetEOF(); query->Next()) values.push_back(query->GetField(0).AsVariant());
  query->Close();
  return values;
}

namespace {

// Opens `sql` with its parameters (bound by name, in order) and gives the rows' fields.
std::vector<std::vector<Variant>> BoundRows(ComPtr<IQvQuery> query, const std::vector<std::string>& values) {
  TParams& params = query->GetParams();
  // Values go to parameters by position, so the list must follow the order of the query's
  // parameters. Surplus values or parameters are left alone.
  for (int i = 0; i < params.Count() && i < static_cast<int>(values.size()); ++i)
    params[i].SetAsString(values[static_cast<std::size_t>(i)]);
  query->Open();
  std::vector<std::vector<Variant>> rows;
  for (; !query->GetEOF(); query->Next()) {
    // A reference into `rows`, which is safe to fill because nothing is added to `rows` until the
    // next turn of the loop.
    std::vector<Variant>& row = rows.emplace_back();
    for (int i = 0; i < query->GetFieldCount(); ++i) row.push_back(query->GetField(i).AsVariant());
  }
  query->Close();
  return rows;
}

}  // namespace

// Catalogue queries compare names as bound parameters; they never splice a name in.
void TDialectServer::GetForeignKeys(const std::string& table, std::vector<std::vector<Variant>>& keys) {
  keys.clear();
  switch (facts_.type) {
    case dbsMSSqlServer: {
      ComPtr<IQvQuery> query = MakeQuery(
          "select PKTABLE_NAME, PKCOLUMN_NAME, FKTABLE_NAME, FKCOLUMN_NAME, FK_NAME, KEY_SEQ from "
          "(exec sp_fkeys @pktable_name = :pktable_name)",
          QueryFlag(), true);
      keys = BoundRows(query, {table});
      return;
    }
    case dbsOracle: {
      const std::string user = CatalogUser();
      ComPtr<IQvQuery> query = MakeQuery(
          "select a.table_name, a.column_name, c.table_name, a1.column_name, c.constraint_name, a1.position"
          " from all_constraints c, all_cons_columns a, all_cons_columns a1 where"
          " c.constraint_type = 'R' and  c.owner= :owner1 and a.owner= :owner2 and a1.owner= :owner3"
          " and a.table_name = :table_name"
          " and c.r_constraint_name =  a.constraint_name and c.constraint_name =a1.constraint_name "
          " and a.position=a1.position order by c.table_name,a.position ",
          QueryFlag(), true);
      // The user stands three times because each owner condition has a parameter of its own.
      keys = BoundRows(query, {user, user, user, TableName(table)});
      return;
    }
    case dbsSqlAnywhere: {
      ComPtr<IQvQuery> query = MakeQuery(
          "Select foreign_tname,primary_tname,columns from SYS.SYSFOREIGNKEYS where primary_tname = :table_name",
          QueryFlag(), true);
      keys = BoundRows(query, {table});
      return;
    }
    default: TDBServer::GetForeignKeys(table, keys);
  }
}

void TDialectServer::RenameObject(const std::string& old_name, const std::string& new_name) {
  switch (facts_.type) {
    case dbsMSSqlServer: {
      ComPtr<IQvQuery> query = MakeQuery("exec sp_rename :objname1, :objname2", QueryFlag(), true);
      query->GetParams()[0].SetAsString(old_name);
      query->GetParams()[1].SetAsString(new_name);
      query->ExecSQL();
      return;
    }
    case dbsOracle: RunSQL("RENAME " + TableName(old_name) + " TO " + TableName(new_name), QueryFlag()); return;
    case dbsSqlAnywhere: RunSQL("ALTER TABLE " + old_name + " RENAME " + new_name, QueryFlag()); return;
    default: TDBServer::RenameObject(old_name, new_name);
  }
}

// Makes the tables that refer to `source` refer to `target` as well. It relies on the three-field
// rows that GetForeignKeys gives for SQL Anywhere.
void TDialectServer::CopyForeignKeys(const std::string& source, const std::string& target) {
  if (facts_.type != dbsSqlAnywhere) return TDBServer::CopyForeignKeys(source, target);
  std::vector<std::vector<Variant>> keys;
  GetForeignKeys(source, keys);
  for (const std::vector<Variant>& row : keys) {
    if (row.size() < 3) continue;
    // The text pairs each foreign column with the one it refers to. "a IS x,b IS y" splits into a,
    // x, b, y: even places go to columns, giving "a,b", and odd places to referenced, giving
    // "x,y".
    std::unique_ptr<TStringList> parts = SplitBySeparators(row[2].ToString(), {"IS", ","}, true);
    std::string columns, referenced;
    for (int i = 0; i < parts->Count(); ++i) {
      std::string& into = i % 2 == 0 ? columns : referenced;
      into += (into.empty() ? "" : ",") + Trim(parts->Strings(i));
    }
    AddForeignKey(row[0].ToString(), target, referenced, columns);
  }
}

// The branches just fetch rows; the loop at the end picks the column name out of them. For other
// dialects the base class fills the list.
void TDialectServer::GetPrimaryKeyColumns(const std::string& table, std::vector<std::string>& columns) {
  columns.clear();
  std::vector<std::vector<Variant>> rows;
  switch (facts_.type) {
    case dbsMSSqlServer:
      rows = BoundRows(MakeQuery("exec sp_pkeys @table_name = :table_name", QueryFlag(), true), {table});
      break;
    case dbsOracle: {
      const std::string user = CatalogUser();
      rows = BoundRows(MakeQuery("select a.column_name from  all_constraints c,all_cons_columns a where"
                                 " c.constraint_type = 'P'   and a.table_name = :table_name"
                                 " and c.owner= :owner1 and a.owner= :owner2"
                                 " and c.constraint_name = a.constraint_name ",
                                 QueryFlag(), true),
                       {TableName(table), user, user});
      break;
    }
    case dbsSqlAnywhere:
      rows = BoundRows(MakeQuery("select c.column_name  from sys.systable t,sys.syscolumn c"
                                 " where t.table_name= :table_name and c.pkey='Y' and t.table_id=c.table_id",
                                 QueryFlag(), true),
                       {table});
      break;
    default: return TDBServer::GetPrimaryKeyColumns(table, columns);
  }
  // sp_pkeys gives COLUMN_NAME as its fourth column.
  const std::size_t field = facts_.type == dbsMSSqlServer ? 3 : 0;
  // A row too short to hold the wanted field is skipped and not read past its end.
  for (const std::vector<Variant>& row : rows)
    if (field < row.size()) columns.push_back(row[field].ToString());
}

}  // namespace qv

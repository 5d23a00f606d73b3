/*
 * Puts the engine's driver interface on top of the SQLite C library. The driver opens a database
 * file and hands its handle to a connection, which compiles a SQL text into one or more SQLite
 * statements owned by one statement object. Values are bound first, execution then runs as far as
 * the first row of the last statement, and fetching delivers that held row before it steps on.
 * Declared column types choose the field types, and a stored value that does not fit its field
 * type comes through in its storage kind. Stored procedures are single SELECT texts kept in a
 * table of the database, beside one built-in procedure that hands out numbers.
 */
#include "platform/dbengine/sqlite_driver.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>

#include "platform/com/variant_convert.h"
#include "platform/dbengine/database.h"
#include "platform/dbengine/engine_error.h"
#include "platform/dbengine/field_values.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

// SQLite results and the engine codes they become; an extended result is looked up before
// its primary result, and what is not here is a general SQL error.
struct TResultMap {
  int result;
  int code;
};

// Each SQLite code stands here once and is compared as a whole, so the order of the rows does not
// matter.
constexpr TResultMap kResultMap[] = {
    {SQLITE_CONSTRAINT_PRIMARYKEY, DBIERR_KEYVIOL},
    {SQLITE_CONSTRAINT_UNIQUE, DBIERR_KEYVIOL},
    {SQLITE_CONSTRAINT_NOTNULL, DBIERR_REQDERR},
    {SQLITE_CONSTRAINT_FOREIGNKEY, DBIERR_FORIEGNKEYERR},
    {SQLITE_CONSTRAINT_CHECK, DBIERR_VALIDITYCHECK},
    {SQLITE_IOERR_READ, DBIERR_READERR},
    {SQLITE_IOERR_SHORT_READ, DBIERR_READERR},
    {SQLITE_IOERR, DBIERR_WRITEERR},
    {SQLITE_PERM, DBIERR_NOTSUFFTABLERIGHTS},
    {SQLITE_BUSY, DBIERR_FILEBUSY},
    {SQLITE_PROTOCOL, DBIERR_FILEBUSY},
    {SQLITE_LOCKED, DBIERR_LOCKED},
    {SQLITE_NOMEM, DBIERR_NOMEMORY},
    {SQLITE_READONLY, DBIERR_READONLYDB},
    {SQLITE_CORRUPT, DBIERR_HEADERCORRUPT},
    {SQLITE_NOTADB, DBIERR_HEADERCORRUPT},
    {SQLITE_FULL, DBIERR_NODISKSPACE},
    {SQLITE_CANTOPEN, DBIERR_FILENOACCESS},
    {SQLITE_TOOBIG, DBIERR_INVALIDPARAM},
    {SQLITE_MISMATCH, DBIERR_INVALIDPARAM},
    {SQLITE_MISUSE, DBIERR_INVALIDPARAM},
    {SQLITE_AUTH, DBIERR_INVALIDUSRPASS},
    {SQLITE_RANGE, DBIERR_OUTOFRANGE},
};

// Two passes, so that a specific row wins over a general one wherever it stands. SQLITE_IOERR_READ
// has its own row and gives DBIERR_READERR, while SQLITE_IOERR_WRITE (778) has none, is cut to its
// low byte 10, which is SQLITE_IOERR, and gives DBIERR_WRITEERR.
int EngineCodeOf(int result) {
  for (const TResultMap& m : kResultMap)
    if (m.result == result) return m.code;
  for (const TResultMap& m : kResultMap)
    if (m.result == (result & 0xFF)) return m.code;
  return DBIERR_UNKNOWNSQL;
}

[[noreturn]] void RaiseSqlite(sqlite3* db, int result, const std::string& sql) {
  int extended = db ? sqlite3_extended_errcode(db) : result;
  // The handle remembers only its latest error. Its extended code is used when it refines the
  // result being reported, that is when the low bytes agree; otherwise the result itself stands.
  if ((extended & 0xFF) != (result & 0xFF)) extended = result;
  std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(result);
  RaiseEngineError(EngineCodeOf(extended), message, extended, sql);
}

// Declared column types and the field types they give; the name is the declared type up to
// its "(" in upper case. Sizes in parentheses override the default size.
struct TDeclType {
  std::string_view name;
  TFieldType type;
  // The default size; 0 also marks a type that ignores a size in parentheses. The ftBCD rows are
  // handled apart, with the scale as their size.
  int size;
};

constexpr TDeclType kDeclTypes[] = {
    {"VARCHAR", ftString, 255},
    {"NVARCHAR", ftString, 255},
    {"VARCHAR2", ftString, 255},
    {"CHARACTER VARYING", ftString, 255},
    {"STRING", ftString, 255},
    {"CHAR", ftFixedChar, 1},
    {"NCHAR", ftFixedChar, 1},
    {"CHARACTER", ftFixedChar, 1},
    {"WIDESTRING", ftWideString, 255},
    {"TEXT", ftMemo, 0},
    {"MEMO", ftMemo, 0},
    {"CLOB", ftMemo, 0},
    {"NTEXT", ftMemo, 0},
    {"LONGTEXT", ftMemo, 0},
    {"LONG VARCHAR", ftMemo, 0},
    {"FMTMEMO", ftFmtMemo, 0},
    {"SMALLINT", ftSmallint, 0},
    {"TINYINT", ftSmallint, 0},
    {"INT2", ftSmallint, 0},
    {"WORD", ftWord, 0},
    {"INT", ftInteger, 0},
    {"INTEGER", ftInteger, 0},
    {"MEDIUMINT", ftInteger, 0},
    {"INT4", ftInteger, 0},
    {"BIGINT", ftLargeint, 0},
    {"INT8", ftLargeint, 0},
    {"LARGEINT", ftLargeint, 0},
    {"AUTOINC", ftAutoInc, 0},
    {"COUNTER", ftAutoInc, 0},
    {"BOOLEAN", ftBoolean, 0},
    {"BOOL", ftBoolean, 0},
    {"BIT", ftBoolean, 0},
    {"LOGICAL", ftBoolean, 0},
    {"FLOAT", ftFloat, 0},
    {"DOUBLE", ftFloat, 0},
    {"DOUBLE PRECISION", ftFloat, 0},
    {"REAL", ftFloat, 0},
    {"NUMBER", ftFloat, 0},
    {"MONEY", ftCurrency, 0},
    {"SMALLMONEY", ftCurrency, 0},
    {"CURRENCY", ftCurrency, 0},
    {"NUMERIC", ftBCD, 4},
    {"DECIMAL", ftBCD, 4},
    {"BCD", ftBCD, 4},
    {"DATE", ftDate, 0},
    {"TIME", ftTime, 0},
    {"DATETIME", ftDateTime, 0},
    {"TIMESTAMP", ftDateTime, 0},
    {"SMALLDATETIME", ftDateTime, 0},
    {"BINARY", ftBytes, 1},
    {"VARBINARY", ftVarBytes, 255},
    {"BLOB", ftBlob, 0},
    {"LONGBLOB", ftBlob, 0},
    {"BYTEA", ftBlob, 0},
    {"LONG RAW", ftBlob, 0},
    {"GRAPHIC", ftGraphic, 0},
    {"IMAGE", ftGraphic, 0},
    {"TYPEDBINARY", ftTypedBinary, 0},
    {"GUID", ftGuid, 38},
    {"UNIQUEIDENTIFIER", ftGuid, 38},
};

// Splits a declaration into a name and its numeric arguments, looks the name up in kDeclTypes and
// falls back to a search for parts of the name. "DECIMAL(10,2)" gives the name "DECIMAL" and the
// arguments 10 and 2, thus Precision 10 and Size 2. Whatever follows the closing parenthesis is
// dropped, so "INT(10) UNSIGNED" is looked up as "INT".
void DescribeDeclType(std::string_view decl, TFieldDef& def) {
  std::string text = UpperCase(Trim(decl));
  std::string name = text;
  std::vector<int> args;
  std::size_t open = text.find('(');
  if (open != std::string::npos) {
    name = Trim(text.substr(0, open));
    std::size_t close = text.find(')', open);
    // Without a closing parenthesis the rest of the text counts as the arguments.
    std::string inner = text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    std::size_t from = 0;
    while (from <= inner.size()) {
      std::size_t comma = inner.find(',', from);
      std::string part = Trim(inner.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
      int value = 0;
      // A part that is no number is left out, so "VARCHAR(MAX)" has no arguments and keeps the
      // default size 255.
      if (TryStrToInt(part, value)) args.push_back(value);
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
  }
  // Blanks inside the name count once ("DOUBLE  PRECISION").
  std::string collapsed;
  for (char c : name)
    if (!(c == ' ' && !collapsed.empty() && collapsed.back() == ' ')) collapsed += c;
  for (const TDeclType& t : kDeclTypes) {
    if (collapsed == t.name) {
      def.DataType = t.type;
      def.Size = t.size;
      if (t.type == ftBCD) {
        // "DECIMAL" alone gives precision 18 and scale 4, while "DECIMAL(10)" gives precision 10
        // and scale 0, because a precision without a scale means whole numbers.
        def.Precision = args.empty() ? 18 : args[0];
        def.Size = args.size() > 1 ? args[1] : (args.empty() ? t.size : 0);
      } else if (!args.empty() && t.size != 0) {
        // "VARCHAR(40)" gets size 40; "INTEGER(10)" does not come here, as the size in its row is
        // 0.
        def.Size = args[0];
      }
      return;
    }
  }
  // Other names by SQLite's affinity rules.
  if (collapsed.find("INT") != std::string::npos) {
    def.DataType = ftInteger;
  } else if (collapsed.find("CHAR") != std::string::npos || collapsed.find("CLOB") != std::string::npos ||
             collapsed.find("TEXT") != std::string::npos) {
    // A length makes the column a bounded string: "VARYING CHARACTER(70)" gives ftString of size
    // 70, while "MEDIUMTEXT" without one becomes a memo.
    def.DataType = args.empty() ? ftMemo : ftString;
    def.Size = args.empty() ? 0 : args[0];
  } else if (collapsed.find("BLOB") != std::string::npos) {
    def.DataType = ftBlob;
  } else {
    def.DataType = ftFloat;
  }
}

// Succeeds only when the whole trimmed text is a number that fits 64 bits: "12 " gives 12, while
// "12a", an empty text or a number of 25 digits returns false. ReadColumnSlow then leaves the
// value as text instead of cutting it.
bool ParseInteger(std::string_view text, std::int64_t& value) {
  std::string trimmed = Trim(text);
  const char* begin = trimmed.data();
  const char* end = begin + trimmed.size();
  // std::from_chars accepts a minus sign but no plus sign, so a leading plus is stepped over here.
  if (begin != end && *begin == '+') ++begin;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  return ec == std::errc() && ptr == end && begin != end;
}

bool ParseDouble(std::string_view text, double& value) {
  std::string trimmed = Trim(text);
  const char* begin = trimmed.data();
  const char* end = begin + trimmed.size();
  if (begin != end && *begin == '+') ++begin;
  // std::from_chars does not depend on the locale: the decimal separator is the point whatever the
  // process has set.
  auto [ptr, ec] = std::from_chars(begin, end, value);
  return ec == std::errc() && ptr == end && begin != end;
}

// The view points into memory that SQLite owns. It ends when the value is converted again or its
// statement is stepped, reset or finalized, so callers must copy the text before that.
inline std::string_view ValueText(sqlite3_value* value) {
  // The text must be asked for before its length: this call may convert a number or change the
  // encoding, and sqlite3_value_bytes then gives the length of the converted form.
  const unsigned char* text = sqlite3_value_text(value);
  return text ? std::string_view(reinterpret_cast<const char*>(text),
                                 static_cast<std::size_t>(sqlite3_value_bytes(value)))
              : std::string_view();
}

inline std::string_view ValueBlob(sqlite3_value* value) {
  // SQLite returns a null pointer for a blob of length zero, which becomes an empty view here.
  const void* blob = sqlite3_value_blob(value);
  return blob ? std::string_view(static_cast<const char*>(blob), static_cast<std::size_t>(sqlite3_value_bytes(value)))
              : std::string_view();
}

inline std::string_view ColumnText(sqlite3_stmt* s, int i) { return ValueText(sqlite3_column_value(s, i)); }

// Picks the integer width from the field type and widens when the value does not fit: 40000 in an
// ftSmallint field becomes a 64-bit value, not a wrapped 16-bit one, and 3000000000 in an
// ftInteger field does too. ftLargeint is 64 bits wide even for small values, so its values keep
// one kind.
inline void SetInteger(Variant& v, std::int64_t x, TFieldType type) {
  if (type == ftLargeint)
    v = Variant(static_cast<long long>(x));
  else if (type == ftSmallint && x >= INT16_MIN && x <= INT16_MAX)
    v = Variant(static_cast<short>(x));
  else if (type != ftSmallint && x >= INT32_MIN && x <= INT32_MAX)
    v = Variant(static_cast<int>(x));
  else
    v = Variant(static_cast<long long>(x));
}

// A value in its storage kind: what a column without a type, or a value that does not fit
// its type, gives.
inline void ReadStored(sqlite3_value* value, int stored, Variant& v) {
  // ReadColumnSlow deals with SQL NULL before it calls this, which leaves only text for the
  // default branch.
  switch (stored) {
    case SQLITE_INTEGER: SetInteger(v, sqlite3_value_int64(value), ftInteger); break;
    case SQLITE_FLOAT: v = Variant(sqlite3_value_double(value)); break;
    case SQLITE_BLOB: v = BytesToVariant(ValueBlob(value)); break;
    default: v = Variant(BStr(ValueText(value))); break;
  }
}

// Every combination of stored kind and field type but the common ones of ReadColumn.
[[gnu::noinline]] void ReadColumnSlow(sqlite3_value* value, int stored, TFieldType type, Variant& v) {
  if (stored == SQLITE_NULL) {
    if (!v.IsNull()) v = Variant::Null();
    return;
  }
  // Each case either converts the value and returns, or breaks out to ReadStored at the end. A
  // value that cannot be converted is therefore handed over as it is stored and raises no error.
  switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob:
    // SQLite turns a stored number into text here, so the integer 42 in a VARCHAR column reads as
    // "42".
    case ftGuid: v.AssignText(ValueText(value)); return;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
      // A stored float is not converted: 2.5 in an INTEGER column goes on to ReadStored and stays
      // 2.5 instead of losing its fraction.
      if (stored == SQLITE_INTEGER) {
        SetInteger(v, sqlite3_value_int64(value), type);
        return;
      }
      if (stored == SQLITE_TEXT) {
        std::int64_t x;
        if (ParseInteger(ValueText(value), x)) {
          SetInteger(v, x, type);
          return;
        }
      }
      break;
    case ftBoolean:
      if (stored == SQLITE_INTEGER || stored == SQLITE_FLOAT) {
        // Reading through double keeps a fraction from being cut to zero first: a stored 0.5
        // counts as true.
        v = Variant(sqlite3_value_double(value) != 0.0);
        return;
      }
      if (stored == SQLITE_TEXT) {
        std::string_view t = ValueText(value);
        if (SameText(t, "true") || SameText(t, "t") || SameText(t, "yes") || t == "1") {
          v = Variant(true);
          return;
        }
        if (SameText(t, "false") || SameText(t, "f") || SameText(t, "no") || t == "0") {
          v = Variant(false);
          return;
        }
      }
      break;
    case ftFloat:
    case ftCurrency:
      if (stored == SQLITE_INTEGER || stored == SQLITE_FLOAT) {
        v = Variant(sqlite3_value_double(value));
        return;
      }
      if (stored == SQLITE_TEXT) {
        double d;
        if (ParseDouble(ValueText(value), d)) {
          v = Variant(d);
          return;
        }
      }
      break;
    case ftBCD: {
      double d = 0;
      bool number = stored == SQLITE_INTEGER || stored == SQLITE_FLOAT;
      if (number) d = sqlite3_value_double(value);
      if (number || (stored == SQLITE_TEXT && ParseDouble(ValueText(value), d))) {
        Currency cy;
        // Currency holds four decimals, so 12.34567 becomes 12.3457. A number beyond its range
        // makes the conversion fail, and the double is handed over instead.
        if (SUCCEEDED(VarCyFromR8(d, cy)))
          v = Variant(cy);
        else
          v = Variant(d);
        return;
      }
      break;
    }
    case ftDate:
    case ftTime:
    case ftDateTime:
      // A stored number is taken as the date value itself, without converting it from a Julian day
      // or from Unix seconds.
      if (stored == SQLITE_INTEGER || stored == SQLITE_FLOAT) {
        v = Variant::FromDate(sqlite3_value_double(value));
        return;
      }
      if (stored == SQLITE_TEXT) {
        TDateTime date;
        if (TryIsoTextToDateTime(ValueText(value), date)) {
          v = Variant::FromDate(date);
          return;
        }
      }
      break;
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    // Values other than blobs give the bytes of their text form: the integer 42 in a BLOB column
    // reads as the two bytes "42".
    case ftOraBlob: v = BytesToVariant(stored == SQLITE_BLOB ? ValueBlob(value) : ValueText(value)); return;
    default: break;
  }
  ReadStored(value, stored, v);
}

// One column of the current row as the kind of its field type. The value is read through
// the column's sqlite3_value, which costs one call into the statement per column; integers,
// doubles and texts stored as their field's kind take the short way.
inline void ReadColumn(sqlite3_stmt* s, int i, TFieldType type, Variant& v) {
  sqlite3_value* value = sqlite3_column_value(s, i);
  // The kind has to be read before the value is fetched in another form, because SQLite leaves the
  // result of sqlite3_value_type undefined after a conversion.
  int stored = sqlite3_value_type(value);
  // ftSmallint and ftLargeint are left out on purpose of width: SetInteger gives them 16-bit and
  // 64-bit values, so they take the slow path.
  if (stored == SQLITE_INTEGER && (type == ftInteger || type == ftAutoInc || type == ftWord)) {
    std::int64_t x = sqlite3_value_int64(value);
    // A value outside 32 bits drops through to ReadColumnSlow, where SetInteger widens it.
    if (x >= INT32_MIN && x <= INT32_MAX) {
      v = Variant(static_cast<int>(x));
      return;
    }
  } else if (stored == SQLITE_FLOAT && type == ftFloat) {
    v = Variant(sqlite3_value_double(value));
    return;
  } else if (stored == SQLITE_TEXT && (type == ftString || type == ftMemo || type == ftFixedChar)) {
    v.AssignText(ValueText(value));
    return;
  }
  ReadColumnSlow(value, stored, type, v);
}

class SqliteConnection;

// Holds all statements compiled from one SQL text and finalizes them at the end. They run in
// order, but only the last one supplies columns and rows. Callers see parameter slots counted from
// 0, and bindings_ maps each slot to the SQLite parameters it feeds. The usual order is Bind,
// Execute, then Fetch until it returns false; Reset gives up the remaining rows.
class SqliteStatement final : public IDriverStatement {
public:
  SqliteStatement(sqlite3* db, std::string sql, std::vector<sqlite3_stmt*> statements)
      : db_(db), sql_(std::move(sql)), statements_(std::move(statements)) {
    // The list must not be empty; SqliteConnection::Prepare raises an error before it would build
    // a statement from nothing.
    last_ = statements_.back();
    columns_ = sqlite3_column_count(last_);
    // Slots: "?N" markers are slot N-1; other markers follow them, in the order of the text.
    for (sqlite3_stmt* s : statements_) {
      // The largest "?N" over all statements has to be known before any other marker gets a slot.
      // "SELECT ?3, :a" first reserves three slots, so :a becomes slot 3 and the text has four
      // slots, of which 0 and 1 feed nothing.
      for (int k = 1; k <= sqlite3_bind_parameter_count(s); ++k) {
        const char* name = sqlite3_bind_parameter_name(s, k);
        int number = 0;
        if (name && name[0] == '?' && TryStrToInt(name + 1, number) && number > 0) slots_ = std::max(slots_, number);
      }
    }
    bindings_.resize(static_cast<std::size_t>(slots_));
    for (std::size_t n = 0; n < statements_.size(); ++n) {
      sqlite3_stmt* s = statements_[n];
      // A statement with "?N" markers numbers its parameters up to its largest N; the numbers
      // it does not use have no name. Without them, nameless parameters are plain "?" markers.
      bool numbered = false;
      for (int k = 1; k <= sqlite3_bind_parameter_count(s); ++k) {
        const char* name = sqlite3_bind_parameter_name(s, k);
        numbered = numbered || (name && name[0] == '?');
      }
      for (int k = 1; k <= sqlite3_bind_parameter_count(s); ++k) {
        const char* name = sqlite3_bind_parameter_name(s, k);
        int number = 0;
        int slot;
        if (name && name[0] == '?' && TryStrToInt(name + 1, number) && number > 0) {
          slot = number - 1;
        } else if (!name && numbered) {
          continue;
        } else {
          // A name that is repeated inside one statement has one SQLite index and so one slot, but
          // the same name in two statements of the text gets a slot for each.
          slot = slots_++;
          bindings_.emplace_back();
        }
        // "?1" in two statements adds two entries to slot 0, so that one Bind call reaches both.
        bindings_[static_cast<std::size_t>(slot)].push_back({n, k});
      }
    }
  }

  ~SqliteStatement() override {
    for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
  }

  const std::string& SQL() const override { return sql_; }
  int ParamCount() const override { return slots_; }
  int ColumnCount() const override { return columns_; }
  // Whether the text is one statement that changes nothing.
  bool SingleReadOnly() const { return statements_.size() == 1 && sqlite3_stmt_readonly(last_); }
  // The slot of the named marker ":name", "@name" or "$name" (name compared without regard
  // to case); -1 when the text has none.
  int NamedSlot(const std::string& name) const {
    for (std::size_t slot = 0; slot < bindings_.size(); ++slot) {
      if (bindings_[slot].empty()) continue;
      // Looking at the first entry is enough: only "?N" slots can have several entries, and those
      // are passed over below because of their question mark.
      const auto& [n, k] = bindings_[slot].front();
      const char* marker = sqlite3_bind_parameter_name(statements_[n], k);
      if (marker && marker[0] != '?' && SameText(marker + 1, name)) return static_cast<int>(slot);
    }
    return -1;
  }

  void Bind(int slot, const TParam& param) override {
    TFieldType type = ftUnknown;
    const Variant value = ParameterValueToBind(slot, slots_, param, type);
    for (const auto& [n, k] : bindings_[static_cast<std::size_t>(slot)]) {
      sqlite3_stmt* s = statements_[n];
      // SQLite refuses to bind to a statement that has been stepped and not reset. The reset
      // leaves the other parameters bound.
      sqlite3_reset(s);
      int rc = BindValue(s, k, value, type);
      if (rc != SQLITE_OK) RaiseSqlite(db_, rc, sql_);
    }
  }

  void Execute() override {
    // The state is cleared before anything runs, so after an error Fetch returns false instead of
    // delivering an old row.
    pending_row_ = false;
    done_ = true;
    rows_ = 0;
    // Several statements run as one: all of them or none.
    bool batch = statements_.size() > 1 && !ControlsTransactions();
    // Outside a transaction the savepoint opens one, and releasing it commits; inside one it is
    // only a nested mark, so the caller's transaction stays open.
    if (batch) Exec("SAVEPOINT qv_batch");
    try {
      Run();
    } catch (...) {
      if (batch) {
        // Rolling back to a savepoint leaves it on SQLite's stack, hence the release that follows.
        // Both results are ignored, because raising here would replace the error that stopped the
        // batch.
        sqlite3_exec(db_, "ROLLBACK TO SAVEPOINT qv_batch", nullptr, nullptr, nullptr);
        sqlite3_exec(db_, "RELEASE SAVEPOINT qv_batch", nullptr, nullptr, nullptr);
      }
      throw;
    }
    if (batch) Exec("RELEASE SAVEPOINT qv_batch");
  }

  // Runs each statement but the last to its end and throws its rows away. The last one stops at
  // its first row, which is kept as pending: Fetch hands it out, and DescribeColumn can look at
  // its values meanwhile.
  void Run() {
    for (std::size_t n = 0; n < statements_.size(); ++n) {
      sqlite3_stmt* s = statements_[n];
      sqlite3_reset(s);
      int rc = sqlite3_step(s);
      bool last = n + 1 == statements_.size();
      if (!last) {
        while (rc == SQLITE_ROW) rc = sqlite3_step(s);
      }
      if (rc == SQLITE_ROW) {
        pending_row_ = true;
        done_ = false;
      } else if (rc != SQLITE_DONE) {
        // Resets the failed statement before raising, so that it does not stay active and hold its
        // locks.
        sqlite3_reset(s);
        RaiseSqlite(db_, rc, sql_);
      }
      if (!sqlite3_stmt_readonly(s) && rc == SQLITE_DONE) rows_ += sqlite3_changes64(db_);
      if (!last) sqlite3_reset(s);
    }
  }

  void DescribeColumn(int column, TFieldDef& def) const override {
    const char* name = sqlite3_column_name(last_, column);
    def.Name = name ? name : "";
    const char* decl = sqlite3_column_decltype(last_, column);
    if (decl && *decl) {
      DescribeDeclType(decl, def);
    } else {
      // An expression such as count(*) has no declared type, so the kind stored in the first row
      // decides. That works only between Execute and the first Fetch; at other times, or when the
      // value is NULL, the column is described as a string of 255.
      int stored = pending_row_ ? sqlite3_column_type(last_, column) : SQLITE_NULL;
      switch (stored) {
        case SQLITE_INTEGER: def.DataType = ftInteger; break;
        case SQLITE_FLOAT: def.DataType = ftFloat; break;
        case SQLITE_BLOB: def.DataType = ftBlob; break;
        default:
          def.DataType = ftString;
          def.Size = 255;
          break;
      }
    }
    const char* table = sqlite3_column_table_name(last_, column);
    const char* origin = sqlite3_column_origin_name(last_, column);
    // Both names are null for an expression, and then Required stays as the caller set it.
    if (table && origin) {
      int not_null = 0, primary_key = 0;
      if (sqlite3_table_column_metadata(db_, sqlite3_column_database_name(last_, column), table, origin, nullptr,
                                        nullptr, &not_null, &primary_key, nullptr) == SQLITE_OK)
        def.Required = not_null != 0 || primary_key != 0;
    }
  }

  // Asks SQLite for its query plan instead of parsing the SQL; the statement itself is not run.
  // Returns -1 when the text holds several statements or the plan cannot be prepared.
  int SourceTableCount() const override {
    if (statements_.size() != 1) return -1;
    sqlite3_stmt* plan = nullptr;
    std::string text = std::string("EXPLAIN QUERY PLAN ") + sqlite3_sql(last_);
    if (sqlite3_prepare_v2(db_, text.c_str(), -1, &plan, nullptr) != SQLITE_OK) {
      sqlite3_finalize(plan);
      return -1;
    }
    // Each table of the FROM list reads through one top-level SCAN or SEARCH step.
    int tables = 0;
    while (sqlite3_step(plan) == SQLITE_ROW) {
      std::string_view detail = ColumnText(plan, 3);
      // Column 1 of a plan row is the parent step and column 3 its description. A parent of 0
      // means the top level, so steps nested below another one, as in a subquery, are not counted.
      if (sqlite3_column_int(plan, 1) == 0 && (detail.starts_with("SCAN ") || detail.starts_with("SEARCH "))) ++tables;
    }
    sqlite3_finalize(plan);
    return tables;
  }

  TColumnOrigin ColumnOrigin(int column) const override {
    TColumnOrigin origin;
    const char* database = sqlite3_column_database_name(last_, column);
    const char* table = sqlite3_column_table_name(last_, column);
    const char* name = sqlite3_column_origin_name(last_, column);
    // A computed column comes from no table and gives back the origin as constructed.
    if (!table || !name) return origin;
    origin.database = database ? database : "";
    origin.table = table;
    origin.column = name;
    int primary_key = 0;
    if (sqlite3_table_column_metadata(db_, database, table, name, nullptr, nullptr, nullptr, &primary_key, nullptr) ==
        SQLITE_OK)
      origin.primary_key = primary_key != 0;
    return origin;
  }

  // Both arrays must have room for ColumnCount() entries. The row that Run stepped to is delivered
  // first, without another step, or it would be lost.
  bool Fetch(Variant* values, const TFieldType* types) override {
    if (pending_row_) {
      pending_row_ = false;
    } else {
      // Stepping a finished statement again would make SQLite start it over, so the end is
      // remembered and later calls keep returning false.
      if (done_) return false;
      int rc = sqlite3_step(last_);
      if (rc == SQLITE_DONE) {
        done_ = true;
        return false;
      }
      if (rc != SQLITE_ROW) {
        done_ = true;
        sqlite3_reset(last_);
        RaiseSqlite(db_, rc, sql_);
      }
    }
    sqlite3_stmt* s = last_;
    // ftUnknown as a type is allowed and gives the value in its storage kind; RunStatement and
    // CallProcedure rely on that.
    for (int i = 0; i < columns_; ++i) ReadColumn(s, i, types[i], values[i]);
    return true;
  }

  std::int64_t RowsAffected() const override { return rows_; }

  bool CanRewind() const override { return statements_.size() == 1 && sqlite3_stmt_readonly(last_); }

  void Reset() override {
    for (sqlite3_stmt* s : statements_) sqlite3_reset(s);
    pending_row_ = false;
    done_ = true;
  }

private:
  // A batch that controls transactions itself must not be wrapped in a savepoint: its BEGIN would
  // fail inside one, and its COMMIT would end the savepoint that Execute releases later.
  bool ControlsTransactions() const {
    for (sqlite3_stmt* s : statements_) {
      std::string text = UpperCase(TrimLeft(sqlite3_sql(s)));
      for (std::string_view word : {"BEGIN", "COMMIT", "END", "ROLLBACK", "SAVEPOINT", "RELEASE"})
        if (text.compare(0, word.size(), word) == 0) return true;
    }
    return false;
  }

  void Exec(const char* sql) {
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) RaiseSqlite(db_, rc, sql_);
  }

  // Chooses the SQLite storage kind from the kind of the variant. The field type matters only for
  // dates, where it is passed on to the text conversion. Returns the SQLite result and leaves
  // raising to Bind.
  static int BindValue(sqlite3_stmt* s, int k, const Variant& value, TFieldType type) {
    static const char kEmpty = 0;
    const VARTYPE vt = value.vt();
    // VT_UI8 alone may not fit the engine's 64-bit integers.
    if (IsIntegerVarType(vt) && vt != VT_UI8) return sqlite3_bind_int64(s, k, value.ToInt64());
    switch (vt) {
      case VT_NULL:
      case VT_EMPTY: return sqlite3_bind_null(s, k);
      case VT_BSTR:
      case VT_STRING: {
        std::string_view text = value.StrView();
        // A null data pointer would bind NULL, so an empty text points at kEmpty and stays an
        // empty string. The blob case below does the same.
        return sqlite3_bind_text64(s, k, text.empty() ? &kEmpty : text.data(), text.size(), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
      }
      case VT_BOOL: return sqlite3_bind_int64(s, k, value.boolVal() ? 1 : 0);
      case VT_UI8:
        // A number above the signed 64-bit range is stored as a double, which keeps its size but
        // not all its digits.
        if (value.ullVal() > static_cast<std::uint64_t>(INT64_MAX)) return sqlite3_bind_double(s, k, value.ToDouble());
        return sqlite3_bind_int64(s, k, static_cast<std::int64_t>(value.ullVal()));
      case VT_R4:
      case VT_R8:
      case VT_CY:
      case VT_DECIMAL: return sqlite3_bind_double(s, k, value.ToDouble());
      case VT_DATE: {
        std::string text = DateTimeToIsoText(value.date(), type);
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, which is needed because
        // this local text is gone when the function returns.
        return sqlite3_bind_text64(s, k, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      }
      case VT_ARRAY | VT_UI1: {
        std::string_view bytes;
        VariantBytes(value, bytes);
        return sqlite3_bind_blob64(s, k, bytes.empty() ? &kEmpty : bytes.data(), bytes.size(), SQLITE_TRANSIENT);
      }
      default: {
        std::string text = value.ToString();
        return sqlite3_bind_text64(s, k, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      }
    }
  }

  sqlite3* db_;
  std::string sql_;
  std::vector<sqlite3_stmt*> statements_;
  sqlite3_stmt* last_ = nullptr;
  int columns_ = 0;
  int slots_ = 0;
  // One entry per slot, each a list of pairs: the index in statements_ and SQLite's own parameter
  // number, which counts from 1. A slot whose number no marker uses has an empty list.
  std::vector<std::vector<std::pair<std::size_t, int>>> bindings_;
  // True while the row that Execute stepped to has not been fetched yet.
  bool pending_row_ = false;
  // True when there is nothing to step: before Execute, after the last row, after an error and
  // after Reset.
  bool done_ = true;
  std::int64_t rows_ = 0;
};

// Owns the database handle; its statements borrow the same handle for running and for error texts.
class SqliteConnection final : public IDriverConnection {
public:
  explicit SqliteConnection(sqlite3* db) : db_(db) {}
  // Unlike sqlite3_close, this form accepts statements that are still open: SQLite then frees the
  // handle when the last of them is finalized.
  ~SqliteConnection() override { sqlite3_close_v2(db_); }

  // Compiles the text one statement at a time, each starting where SQLite stopped reading the one
  // before. All of them are compiled before the first one runs, so each must be valid against the
  // schema as it stands now.
  std::unique_ptr<IDriverStatement> Prepare(const std::string& sql) override {
    std::vector<sqlite3_stmt*> statements;
    const char* tail = sql.c_str();
    const char* end = sql.c_str() + sql.size();
    while (tail < end) {
      sqlite3_stmt* s = nullptr;
      const char* next = nullptr;
      int rc = sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &s, &next);
      if (rc != SQLITE_OK) {
        // No statement object owns the handles yet, so those already compiled are finalized here
        // before the error leaves.
        for (sqlite3_stmt* p : statements) sqlite3_finalize(p);
        RaiseSqlite(db_, rc, sql);
      }
      // SQLite gives a null statement for a stretch that holds only blanks or a comment, such as
      // the text after a last semicolon.
      if (s) statements.push_back(s);
      if (!next || next <= tail) break;
      tail = next;
    }
    if (statements.empty()) RaiseEngineError(DBIERR_UNKNOWNSQL, "The SQL text holds no statement.", 0, sql);
    return std::make_unique<SqliteStatement>(db_, sql, std::move(statements));
  }

  // BEGIN IMMEDIATE takes the write lock at once, so a busy database shows up here and not at the
  // first write in the middle of the work. The isolation level is not used.
  void StartTransaction(TTransIsolation) override { Exec("BEGIN IMMEDIATE"); }
  void Commit() override { Exec("COMMIT"); }
  void Rollback() override { Exec("ROLLBACK"); }
  // SQLite leaves autocommit mode on BEGIN and returns to it on COMMIT or ROLLBACK. Asking the
  // library also gives the right answer when SQLite has rolled back by itself after an error.
  bool InTransaction() const override { return sqlite3_get_autocommit(db_) == 0; }
  void Savepoint(const std::string& name) override { Exec("SAVEPOINT " + QuoteIdentifier(name, '"')); }
  void ReleaseSavepoint(const std::string& name) override { Exec("RELEASE SAVEPOINT " + QuoteIdentifier(name, '"')); }
  void RollbackToSavepoint(const std::string& name) override {
    Exec("ROLLBACK TO SAVEPOINT " + QuoteIdentifier(name, '"'));
  }

  void Exec(const std::string& sql) {
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) RaiseSqlite(db_, rc, sql);
  }

  bool DescribeProcedure(const std::string& name, TProcedureInfo& info) override;
  std::unique_ptr<IDriverStatement> CallProcedure(const TProcedureInfo& info, TParams& params, bool want_rows) override;

private:
  // The declaration row of a procedure: its name as declared, its parameters and its select;
  // false when the database declares none of that name.
  bool ReadDeclaration(const std::string& name, std::string& declared, std::string& parameters, std::string& select);

  sqlite3* db_;
};

Variant RunStatement(IDriverConnection& connection, const std::string& sql, std::initializer_list<Variant> values);

// Returns ftUnknown for a word that is not in the table, which ParseDeclaredProcedureParams turns
// into an error.
TFieldType DeclaredParamType(const std::string& word) {
  static const std::pair<const char*, TFieldType> kTypes[] = {
      {"string", ftString},   {"smallint", ftSmallint}, {"integer", ftInteger}, {"largeint", ftLargeint},
      {"float", ftFloat},     {"date", ftDate},         {"time", ftTime},       {"datetime", ftDateTime},
      {"boolean", ftBoolean}, {"memo", ftMemo},         {"blob", ftBlob},
  };
  for (const auto& [text, type] : kTypes)
    if (SameText(word, text)) return type;
  return ftUnknown;
}

}  // namespace

// Reads a comma-separated list in which each entry is a name, a type and a direction: "Id integer
// in, Total float out" gives an input and an output. Types and directions may be in any case. The
// first malformed entry raises an error that names the procedure.
std::vector<TProcedureParamInfo> ParseDeclaredProcedureParams(const std::string& procedure, const std::string& text) {
  std::vector<TProcedureParamInfo> params;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    std::string entry = Trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    // After the last entry the position is set past the end of the text, which ends the loop. A
    // trailing comma still leaves one empty entry to be looked at.
    start = comma == std::string::npos ? text.size() + 1 : comma + 1;
    if (entry.empty()) {
      // A blank text is a procedure without parameters. Any other empty entry, as in "a integer
      // in,," or after a trailing comma, is an error.
      if (comma == std::string::npos && params.empty()) break;
      RaiseEngineError(DBIERR_INVALIDPARAM, "Stored procedure '" + procedure + "' declares an empty parameter.");
    }
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < entry.size()) {
      std::size_t blank = entry.find_first_of(" \t", at);
      std::string word = entry.substr(at, blank == std::string::npos ? std::string::npos : blank - at);
      // Two blanks in a row give an empty word, which is skipped so that it does not count towards
      // the three.
      if (!word.empty()) words.push_back(word);
      if (blank == std::string::npos) break;
      at = blank + 1;
    }
    TProcedureParamInfo param;
    bool ok = words.size() == 3;
    if (ok) {
      param.name = words[0];
      param.type = DeclaredParamType(words[1]);
      ok = param.type != ftUnknown;
      if (SameText(words[2], "in"))
        param.direction = ptInput;
      else if (SameText(words[2], "out"))
        param.direction = ptOutput;
      else if (SameText(words[2], "inout"))
        param.direction = ptInputOutput;
      else
        ok = false;
    }
    if (!ok)
      RaiseEngineError(DBIERR_INVALIDPARAM, "Stored procedure '" + procedure + "' declares the parameter '" + entry +
                                                "' wrongly (wanted: name type direction).");
    params.push_back(std::move(param));
  }
  return params;
}

namespace {

bool SqliteConnection::ReadDeclaration(const std::string& name, std::string& declared, std::string& parameters,
                                       std::string& select) {
  // A database without the declarations table declares no procedure.
  Variant exists = RunStatement(*this, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE",
                                {Variant(std::string(kDeclaredProceduresTable))});
  // This check comes first because preparing the SELECT on a missing table would raise an error,
  // where the answer wanted is just "not declared".
  if (exists.IsEmpty() || exists.IsNull()) return false;
  const std::string table = QuoteIdentifier(kDeclaredProceduresTable, '"');
  std::unique_ptr<IDriverStatement> statement = Prepare("SELECT procedure_name, parameters, select_text FROM " + table +
                                                        " WHERE procedure_name = ?1 COLLATE NOCASE");
  TParam key;
  key.SetValue(Variant(name));
  statement->Bind(0, key);
  statement->Execute();
  Variant row[3];
  const TFieldType types[3] = {ftString, ftString, ftString};
  if (!statement->Fetch(row, types)) return false;
  // A NULL column becomes an empty text, so a procedure declared with NULL parameters is one
  // without parameters.
  auto text = [](const Variant& value) { return value.IsNull() || value.IsEmpty() ? std::string() : value.ToString(); };
  declared = text(row[0]);
  parameters = text(row[1]);
  select = text(row[2]);
  return true;
}

bool SqliteConnection::DescribeProcedure(const std::string& name, TProcedureInfo& info) {
  std::string declared, parameters, select;
  if (!ReadDeclaration(name, declared, parameters, select)) return false;
  // Takes the spelling of the declaration, as the lookup ignores case and the caller's may differ.
  info.name = declared;
  info.params = ParseDeclaredProcedureParams(declared, parameters);
  return true;
}

// Reads the declaration again, binds the inputs by name and runs the SELECT. With want_rows the
// executed statement goes back with its first row still to be fetched; otherwise that row fills
// the output parameters and null is returned. info.params and params go together by position.
std::unique_ptr<IDriverStatement> SqliteConnection::CallProcedure(const TProcedureInfo& info, TParams& params,
                                                                  bool want_rows) {
  std::string declared, parameters, select;
  if (!ReadDeclaration(info.name, declared, parameters, select))
    RaiseEngineError(DBIERR_OBJNOTFOUND, "Stored procedure '" + info.name + "' not found.");
  std::unique_ptr<IDriverStatement> prepared = Prepare(select);
  // The cast holds because Prepare of this class makes nothing but SqliteStatement objects.
  auto* statement = static_cast<SqliteStatement*>(prepared.get());
  if (!statement->SingleReadOnly())
    RaiseEngineError(DBIERR_INVALIDPARAM, "Stored procedure '" + declared + "' must be one SELECT.", 0, select);
  // Inputs go to the markers of their names; a marker no input names stays Null.
  for (std::size_t k = 0; k < info.params.size(); ++k) {
    const TProcedureParamInfo& declared_param = info.params[k];
    // Outputs are not bound even when a marker has their name; such a marker stays NULL.
    if (declared_param.direction == ptOutput || declared_param.direction == ptResult) continue;
    int slot = statement->NamedSlot(declared_param.name);
    if (slot >= 0 && k < static_cast<std::size_t>(params.Count())) statement->Bind(slot, params[static_cast<int>(k)]);
  }
  statement->Execute();
  if (want_rows) return prepared;
  // The first row's columns fill the outputs of the same names.
  const int columns = statement->ColumnCount();
  std::vector<Variant> row(static_cast<std::size_t>(columns));
  std::vector<TFieldType> types(row.size(), ftUnknown);
  // When the SELECT gives no row, the output parameters keep the values they came in with.
  if (columns > 0 && statement->Fetch(row.data(), types.data())) {
    for (int c = 0; c < columns; ++c) {
      TFieldDef def;
      statement->DescribeColumn(c, def);
      for (std::size_t k = 0; k < info.params.size() && k < static_cast<std::size_t>(params.Count()); ++k) {
        const TProcedureParamInfo& p = info.params[k];
        // Columns are matched by name without regard to case, so their order in the SELECT is
        // free, and a column that no output names is ignored.
        if ((p.direction == ptOutput || p.direction == ptInputOutput) && SameText(p.name, def.Name))
          params[static_cast<int>(k)].SetValue(row[static_cast<std::size_t>(c)]);
      }
    }
  }
  statement->Reset();
  return nullptr;
}

// Everything but these three words counts as false, a missing or empty parameter included.
bool IsTrue(const std::string& text) {
  std::string t = Trim(text);
  return SameText(t, "TRUE") || SameText(t, "YES") || t == "1";
}

// Runs one statement with values bound to ?1, ?2, ...; returns the first column of its first
// row (Empty when it has none).
Variant RunStatement(IDriverConnection& connection, const std::string& sql, std::initializer_list<Variant> values) {
  std::unique_ptr<IDriverStatement> statement = connection.Prepare(sql);
  int slot = 0;
  for (const Variant& value : values) {
    TParam param;
    param.SetValue(value);
    // Values are bound by position: the first goes to slot 0, which is the marker ?1.
    statement->Bind(slot++, param);
  }
  statement->Execute();
  Variant result;
  if (statement->ColumnCount() > 0) {
    std::vector<Variant> row(static_cast<std::size_t>(statement->ColumnCount()));
    std::vector<TFieldType> types(row.size(), ftUnknown);
    if (statement->Fetch(row.data(), types.data())) result = row[0];
  }
  statement->Reset();
  return result;
}

// Builds the procedure that reserves a run of consecutive numbers for a field name. With NextNum
// at 5 and a KeyCount of 3 the caller gets 5 back and owns 5, 6 and 7, and the table then holds 8.
TNativeProcedure NextNumbersProcedure() {
  TNativeProcedure procedure;
  procedure.info.name = "GetNextNNumbers";
  procedure.info.params = {
      {"FieldName", ftString, ptInput}, {"KeyCount", ftInteger, ptInputOutput}, {"NextNum", ftInteger, ptInputOutput}};
  procedure.body = [](TDatabase& database, TParams& params, bool /*want_rows*/) -> std::unique_ptr<IDriverStatement> {
    std::string field = Trim(params[0].AsString());
    if (field.empty()) RaiseEngineError(DBIERR_INVALIDPARAM, "GetNextNNumbers: FieldName is empty.");
    if (params[1].IsNull()) RaiseEngineError(DBIERR_INVALIDPARAM, "GetNextNNumbers: KeyCount is missing.");
    std::int64_t count = params[1].AsLargeInt();
    if (count < 0 || count > INT32_MAX)
      RaiseEngineError(DBIERR_OUTOFRANGE, "GetNextNNumbers: KeyCount " + std::to_string(count) + " is out of range.");
    IDriverConnection& connection = database.Connection();
    std::int64_t first = 0;
    // Reading the counter and writing it back have to be one unit; if another connection came in
    // between, both could be given the same numbers.
    RunAtomically(connection, tiReadCommitted, "qv_next_numbers", [&] {
      const std::string table = QuoteIdentifier(kNextNumbersTable, '"');
      RunStatement(connection,
                   "CREATE TABLE IF NOT EXISTS " + table +
                       " (FieldName VARCHAR(128) NOT NULL COLLATE NOCASE PRIMARY KEY, NextNum INTEGER NOT NULL)",
                   {});
      // The first request for a field makes its row, starting at 1. Later ones meet the conflict
      // and leave the counter alone; the column's NOCASE collation makes "id" and "ID" the same
      // field.
      RunStatement(connection,
                   "INSERT INTO " + table + " (FieldName, NextNum) VALUES (?1, 1) ON CONFLICT (FieldName) DO NOTHING",
                   {Variant(field)});
      Variant next =
          RunStatement(connection, "SELECT NextNum FROM " + table + " WHERE FieldName = ?1", {Variant(field)});
      first = next.IsEmpty() || next.IsNull() ? 1 : next.ToInt64();
      // The last number handed out must fit 32 bits: from 2147483647 one number can still be
      // taken, two cannot. The sum is done in 64 bits, so it does not overflow, and the error
      // comes before the counter is changed.
      if (first < 1 || first + count - 1 > INT32_MAX)
        RaiseEngineError(DBIERR_OUTOFRANGE, "GetNextNNumbers: the numbers of " + field + " are used up.");
      RunStatement(connection, "UPDATE " + table + " SET NextNum = ?2 WHERE FieldName = ?1",
                   {Variant(field), Variant(static_cast<long long>(first + count))});
    });
    // The outputs are set only after the work has succeeded, so an error leaves the caller's
    // parameters as they were.
    params[1].SetValue(Variant(static_cast<int>(count)));
    params[2].SetValue(Variant(static_cast<int>(first)));
    return nullptr;
  };
  return procedure;
}

class SqliteDriver final : public IDBDriver {
public:
  explicit SqliteDriver(const TDriverFacts& facts) : facts_(facts) {}

  const TDriverFacts& Facts() const override { return facts_; }

  // Works out the file, checks it with stat so that common mistakes get clear errors, then opens
  // it and sets up the connection. PATH may name a file or a folder; for the folder "/data" the
  // file is "/data/" followed by kSqliteDatabaseFileName.
  std::unique_ptr<IDriverConnection> Connect(const TStrings& params, bool read_only) override {
    std::string path = Trim(params.Values("PATH"));
    if (path.empty())
      RaiseEngineError(DBIERR_INVALIDPARAM, "The parameter PATH is empty: it must name the database folder or file.");
    std::string file = path;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
      file = path + (path.back() == '/' ? "" : "/") + kSqliteDatabaseFileName;
    bool read_only_mode = read_only || SameText(Trim(params.Values("OPEN MODE")), "READ ONLY");
    bool create = IsTrue(params.Values("CREATE DATABASE"));
    const bool exists = ::stat(file.c_str(), &info) == 0;
    // errno is saved at once, because a later call may overwrite it before it is examined.
    const int stat_error = exists ? 0 : errno;
    if (exists && S_ISDIR(info.st_mode))
      RaiseEngineError(DBIERR_FILENOACCESS, "The database file " + file + " is a folder.");
    // Only a file that is not there "does not exist"; one behind a folder the user may not read
    // says so, as creating it anew would be wrong.
    if (!exists && stat_error != ENOENT && stat_error != ENOTDIR)
      RaiseEngineError(DBIERR_FILENOACCESS,
                       "The database file " + file + " cannot be read: " + std::strerror(stat_error) + ".");
    // A missing file is made only when CREATE DATABASE asks for it and the connection may write; a
    // mistyped PATH is then an error and not a new empty database.
    if (!exists && (!create || read_only_mode))
      RaiseEngineError(DBIERR_NOSUCHFILE, "The database file " + file + " does not exist.");
    // With SQLITE_OPEN_NOMUTEX SQLite does not lock the connection itself, so two threads must not
    // use it at the same time.
    int flags = (read_only_mode ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    if (!exists) flags |= SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
      std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
      int extended = db ? sqlite3_extended_errcode(db) : rc;
      // SQLite usually gives back a handle even when opening fails, and it must be closed. The
      // message and the code are taken first because they belong to that handle; closing a null
      // handle does nothing.
      sqlite3_close_v2(db);
      RaiseEngineError(EngineCodeOf(extended), message + ": " + file, extended);
    }
    // From here the connection owns the handle, so an error raised by a later step closes it.
    auto connection = std::make_unique<SqliteConnection>(db);
    sqlite3_extended_result_codes(db, 1);
    // The time in milliseconds that SQLite keeps trying for a lock before it reports SQLITE_BUSY;
    // 10000, ten seconds, when the parameter is missing or no number.
    sqlite3_busy_timeout(db, StrToIntDef(Trim(params.Values("BUSY TIMEOUT")), 10000));
    // Reading the schema finds a file that is no database, or a damaged one, now.
    connection->Exec("SELECT count(*) FROM sqlite_master");
    // SQLite may open a file read-only although writing was asked for, when the file's permissions
    // forbid it; the second test finds that and skips the change of journal mode, which has to
    // write. With WAL, readers can go on while one connection writes.
    if (!read_only_mode && sqlite3_db_readonly(db, "main") == 0) connection->Exec("PRAGMA journal_mode=WAL");
    // SQLite keeps this setting per connection and not in the file, and ignores the statement
    // inside a transaction, so it is given here, before any work starts.
    connection->Exec("PRAGMA foreign_keys=ON");
    return connection;
  }

  std::vector<TNativeProcedure> NativeProcedures() const override { return {NextNumbersProcedure()}; }

private:
  // Held by reference, so the facts must live longer than the driver.
  const TDriverFacts& facts_;
};

}  // namespace

std::unique_ptr<IDBDriver> CreateSqliteDriver(const TDriverFacts& facts) {
  return std::make_unique<SqliteDriver>(facts);
}

}  // namespace qv

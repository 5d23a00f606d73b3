#include "platform/dbengine/odbc_driver.h"

#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

#include <cctype>
#include <climits>
#include <cstring>

#include "platform/com/variant_convert.h"
#include "platform/dbengine/engine_error.h"
#include "platform/dbengine/field_values.h"
#include "platform/dbengine/odbc_client.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// SQLSTATE classes and the engine codes they become; the longest matching prefix wins, and what
// is not here is a general SQL error.
struct TStateMap {
  std::string_view state;
  int code;
};

constexpr TStateMap kStateMap[] = {
    {"23", DBIERR_KEYVIOL},          {"22003", DBIERR_OUTOFRANGE},  {"22", DBIERR_INVALIDPARAM},
    {"07", DBIERR_INVALIDPARAM},     {"28", DBIERR_INVALIDUSRPASS}, {"42000", DBIERR_NOTSUFFTABLERIGHTS},
    {"40001", DBIERR_LOCKED},        {"HYT00", DBIERR_FILEBUSY},    {"IM002", DBIERR_UNKNOWNDB},
    {"IM003", DBIERR_UNKNOWNDRIVER}, {"08", DBIERR_FILENOACCESS},   {"HY001", DBIERR_NOMEMORY},
};

int EngineCodeOf(const std::string& state, const std::string& message) {
  std::string upper = UpperCase(message);
  if (state.starts_with("23") || upper.find("CONSTRAINT") != std::string::npos) {
    if (upper.find("NOT NULL") != std::string::npos) return DBIERR_REQDERR;
    if (upper.find("FOREIGN KEY") != std::string::npos) return DBIERR_FORIEGNKEYERR;
    if (upper.find("CHECK") != std::string::npos) return DBIERR_VALIDITYCHECK;
    if (upper.find("UNIQUE") != std::string::npos || upper.find("PRIMARY KEY") != std::string::npos ||
        state.starts_with("23"))
      return DBIERR_KEYVIOL;
  }
  if (upper.find("DATABASE IS LOCKED") != std::string::npos) return DBIERR_FILEBUSY;
  const TStateMap* best = nullptr;
  for (const TStateMap& m : kStateMap)
    if (state.starts_with(m.state) && (!best || m.state.size() > best->state.size())) best = &m;
  return best ? best->code : DBIERR_UNKNOWNSQL;
}

// Raises the engine error of the diagnostics of `handle`.
[[noreturn]] void RaiseOdbc(SQLSMALLINT type, SQLHANDLE handle, const std::string& sql,
                            const std::string& context = {}) {
  std::string state;
  std::string message;
  SQLINTEGER native = 0;
  for (SQLSMALLINT record = 1;; ++record) {
    SQLCHAR state_text[6] = {};
    SQLCHAR text[1024] = {};
    SQLINTEGER code = 0;
    SQLSMALLINT length = 0;
    if (!Ok(SQLGetDiagRec(type, handle, record, state_text, &code, text, sizeof text, &length))) break;
    if (record == 1) {
      state = reinterpret_cast<const char*>(state_text);
      native = code;
    }
    if (!message.empty()) message += "\r\n";
    message += reinterpret_cast<const char*>(text);
  }
  if (message.empty()) message = "The ODBC driver reported a failure without a message.";
  if (!context.empty()) message = context + ": " + message;
  RaiseEngineError(EngineCodeOf(state, message), message, static_cast<int>(native), sql);
}

void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const std::string& sql) {
  if (!Ok(rc) && rc != SQL_NO_DATA) RaiseOdbc(type, handle, sql);
}

TFieldType FieldTypeOfSql(SQLSMALLINT type, SQLULEN size, SQLSMALLINT scale, int& field_size, int& precision) {
  field_size = 0;
  precision = 0;
  switch (type) {
    case SQL_CHAR:
    case SQL_WCHAR: field_size = static_cast<int>(size); return ftFixedChar;
    case SQL_VARCHAR:
    case SQL_WVARCHAR:
      if (size == 0 || size > 8192) return ftMemo;
      field_size = static_cast<int>(size);
      return ftString;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR: return ftMemo;
    case SQL_TINYINT:
    case SQL_SMALLINT: return ftSmallint;
    case SQL_INTEGER: return ftInteger;
    case SQL_BIGINT: return ftLargeint;
    case SQL_BIT: return ftBoolean;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: return ftFloat;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      precision = static_cast<int>(size);
      field_size = scale;
      return ftBCD;
    case SQL_TYPE_DATE:
    case SQL_DATE: return ftDate;
    case SQL_TYPE_TIME:
    case SQL_TIME: return ftTime;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: return ftDateTime;
    case SQL_BINARY: field_size = static_cast<int>(size); return ftBytes;
    case SQL_VARBINARY: field_size = static_cast<int>(size); return ftVarBytes;
    case SQL_LONGVARBINARY: return ftBlob;
    case SQL_GUID: field_size = 38; return ftGuid;
    default: field_size = 255; return ftString;
  }
}

// One bound parameter value; the buffer lives until the next Bind of the slot.
struct TBoundValue {
  std::string bytes;
  std::int64_t integer = 0;
  double number = 0;
  SQLLEN indicator = SQL_NULL_DATA;
};

class OdbcStatement final : public IDriverStatement {
public:
  OdbcStatement(SQLHDBC dbc, std::string sql) : sql_(std::move(sql)) {
    Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt_), SQL_HANDLE_DBC, dbc, sql_);
    dbc_ = dbc;
    SQLRETURN rc = SQLPrepare(stmt_, reinterpret_cast<SQLCHAR*>(sql_.data()), static_cast<SQLINTEGER>(sql_.size()));
    if (!Ok(rc)) {
      try {
        RaiseOdbc(SQL_HANDLE_STMT, stmt_, sql_);
      } catch (...) {
        SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
        throw;
      }
    }
    SQLSMALLINT params = 0;
    if (Ok(SQLNumParams(stmt_, &params))) slots_ = params;
    bound_.resize(static_cast<std::size_t>(slots_));
    SQLSMALLINT columns = 0;
    if (Ok(SQLNumResultCols(stmt_, &columns))) columns_ = columns;
  }

  ~OdbcStatement() override { SQLFreeHandle(SQL_HANDLE_STMT, stmt_); }

  const std::string& SQL() const override { return sql_; }
  int ParamCount() const override { return slots_; }
  int ColumnCount() const override { return columns_; }

  void Bind(int slot, const TParam& param) override {
    TFieldType type = ftUnknown;
    const Variant value = ParameterValueToBind(slot, slots_, param, type);
    TBoundValue& b = bound_[static_cast<std::size_t>(slot)];
    SQLSMALLINT c_type = SQL_C_CHAR;
    SQLSMALLINT sql_type = SQL_VARCHAR;
    SQLPOINTER data = nullptr;
    SQLLEN buffer = 0;
    SQLULEN column_size = 1;
    // Booleans and every integer kind that fits 64 signed bits go as one 64-bit integer.
    const VARTYPE vt = value.vt();
    const bool as_integer = vt == VT_BOOL || (IsIntegerVarType(vt) && vt != VT_UI8);
    switch (as_integer ? VT_I8 : vt) {
      case VT_NULL:
      case VT_EMPTY: b.indicator = SQL_NULL_DATA; break;
      case VT_I8:
        b.integer = value.vt() == VT_BOOL ? (value.boolVal() ? 1 : 0) : value.ToInt64();
        c_type = SQL_C_SBIGINT;
        sql_type = SQL_BIGINT;
        data = &b.integer;
        b.indicator = 0;
        column_size = 19;
        break;
      case VT_R4:
      case VT_R8:
      case VT_UI8:
      case VT_CY:
      case VT_DECIMAL:
        b.number = value.ToDouble();
        c_type = SQL_C_DOUBLE;
        sql_type = SQL_DOUBLE;
        data = &b.number;
        b.indicator = 0;
        column_size = 15;
        break;
      case VT_ARRAY | VT_UI1: {
        std::string_view bytes;
        VariantBytes(value, bytes);
        b.bytes.assign(bytes);
        c_type = SQL_C_BINARY;
        sql_type = SQL_LONGVARBINARY;
        break;
      }
      case VT_DATE: b.bytes = DateTimeToIsoText(value.date(), type); break;
      case VT_BSTR:
      case VT_STRING: b.bytes.assign(value.StrView()); break;
      default: b.bytes = value.ToString(); break;
    }
    if (data == nullptr && !(value.IsNull() || value.IsEmpty())) {
      data = b.bytes.data();
      b.indicator = static_cast<SQLLEN>(b.bytes.size());
      buffer = b.indicator;
      column_size = std::max<SQLULEN>(1, b.bytes.size());
      if (sql_type == SQL_VARCHAR && b.bytes.size() > 4000) sql_type = SQL_LONGVARCHAR;
    }
    Check(SQLBindParameter(stmt_, static_cast<SQLUSMALLINT>(slot + 1), SQL_PARAM_INPUT, c_type, sql_type, column_size,
                           0, data, buffer, &b.indicator),
          SQL_HANDLE_STMT, stmt_, sql_);
  }

  void Execute() override {
    SQLFreeStmt(stmt_, SQL_CLOSE);
    done_ = false;
    rows_ = 0;
    SQLRETURN rc = SQLExecute(stmt_);
    if (rc == SQL_NO_DATA) {
      done_ = true;
      return;
    }
    Check(rc, SQL_HANDLE_STMT, stmt_, sql_);
    SQLSMALLINT columns = 0;
    if (Ok(SQLNumResultCols(stmt_, &columns))) columns_ = columns;
    if (columns_ == 0) {
      SQLLEN count = 0;
      if (Ok(SQLRowCount(stmt_, &count)) && count > 0) rows_ = count;
      done_ = true;
    }
  }

  void DescribeColumn(int column, TFieldDef& def) const override {
    SQLCHAR name[256] = {};
    SQLSMALLINT name_length = 0, type = 0, scale = 0, nullable = SQL_NULLABLE_UNKNOWN;
    SQLULEN size = 0;
    Check(SQLDescribeCol(stmt_, static_cast<SQLUSMALLINT>(column + 1), name, sizeof name, &name_length, &type, &size,
                         &scale, &nullable),
          SQL_HANDLE_STMT, stmt_, sql_);
    def.Name = reinterpret_cast<const char*>(name);
    int field_size = 0, precision = 0;
    def.DataType = FieldTypeOfSql(type, size, scale, field_size, precision);
    // Some drivers report a long column as the short type of a fixed size; the type's own name
    // tells the long ones apart.
    std::string type_name = UpperCase(Attribute(column, SQL_DESC_TYPE_NAME));
    for (std::string_view blob : {"BLOB", "IMAGE", "BYTEA", "LONGVARBINARY", "LONG RAW"})
      if (type_name.find(blob) != std::string::npos) def.DataType = ftBlob, field_size = 0;
    for (std::string_view memo : {"TEXT", "MEMO", "CLOB", "LONGVARCHAR"})
      if (type_name.find(memo) != std::string::npos) def.DataType = ftMemo, field_size = 0;
    def.Size = field_size;
    if (def.DataType == ftBCD) def.Precision = precision;
    def.Required = nullable == SQL_NO_NULLS;
  }

  TColumnOrigin ColumnOrigin(int column) const override {
    TColumnOrigin origin;
    // Drivers that do not know the base names give the table and column of the result.
    origin.table = Attribute(column, SQL_DESC_BASE_TABLE_NAME);
    if (origin.table.empty()) origin.table = Attribute(column, SQL_DESC_TABLE_NAME);
    origin.column = Attribute(column, SQL_DESC_BASE_COLUMN_NAME);
    if (origin.column.empty() && !origin.table.empty() && !IsExpression(column))
      origin.column = Attribute(column, SQL_DESC_NAME);
    if (origin.table.empty() || origin.column.empty()) return TColumnOrigin();
    origin.primary_key = IsPrimaryKey(origin.table, origin.column);
    return origin;
  }

  // ODBC cannot say which tables a statement reads, so the FROM list of a plain SELECT is
  // counted: one name without a join or a comma is one table; a subquery is not known.
  int SourceTableCount() const override {
    std::vector<std::string> words = TopLevelWords(sql_);
    if (words.empty() || words[0] != "SELECT") return -1;
    std::size_t from = 0;
    while (from < words.size() && words[from] != "FROM") ++from;
    if (from == words.size()) return 0;
    int tables = 1;
    for (std::size_t i = from + 1; i < words.size(); ++i) {
      const std::string& w = words[i];
      if (w == "WHERE" || w == "GROUP" || w == "ORDER" || w == "HAVING" || w == "LIMIT" || w == "PLAN" || w == "ROWS" ||
          w == "FOR" || w == "OFFSET" || w == "FETCH")
        break;
      if (w == "(" || w == "UNION") return -1;
      if (w == "," || w == "JOIN") ++tables;
    }
    return tables;
  }

  bool Fetch(Variant* values, const TFieldType* types) override {
    if (done_ || columns_ == 0) return false;
    SQLRETURN rc = SQLFetch(stmt_);
    if (rc == SQL_NO_DATA) {
      done_ = true;
      return false;
    }
    if (!Ok(rc)) {
      done_ = true;
      RaiseOdbc(SQL_HANDLE_STMT, stmt_, sql_);
    }
    for (int i = 0; i < columns_; ++i) ReadColumn(i, types[i], values[i]);
    return true;
  }

  std::int64_t RowsAffected() const override { return rows_; }

  bool CanRewind() const override {
    std::string text = UpperCase(TrimLeft(sql_));
    return columns_ > 0 && (text.starts_with("SELECT") || text.starts_with("WITH"));
  }

  void Reset() override {
    SQLFreeStmt(stmt_, SQL_CLOSE);
    done_ = true;
  }

private:
  std::string Attribute(int column, SQLUSMALLINT field) const {
    SQLCHAR text[256] = {};
    SQLSMALLINT length = 0;
    if (!Ok(SQLColAttribute(stmt_, static_cast<SQLUSMALLINT>(column + 1), field, text, sizeof text, &length, nullptr)))
      return {};
    return reinterpret_cast<const char*>(text);
  }

  // A result column that no table column gives (the driver names no table for it, or gives
  // its text as the name).
  bool IsExpression(int column) const {
    std::string name = Attribute(column, SQL_DESC_NAME);
    return name.find_first_of("()+-*/|' ") != std::string::npos;
  }

  // The words of `sql` outside quotes and parentheses, upper-cased; "(" stands for a whole
  // parenthesised part and "," for a comma.
  static std::vector<std::string> TopLevelWords(const std::string& sql) {
    std::vector<std::string> words;
    std::string word;
    int depth = 0;
    auto flush = [&] {
      if (!word.empty()) words.push_back(UpperCase(word));
      word.clear();
    };
    for (std::size_t i = 0; i < sql.size(); ++i) {
      char c = sql[i];
      if (c == '\'' || c == '"') {
        std::size_t end = sql.find(c, i + 1);
        if (depth == 0) word += sql.substr(i, end == std::string::npos ? std::string::npos : end - i + 1);
        if (end == std::string::npos) break;
        i = end;
      } else if (c == '(') {
        if (depth++ == 0) {
          flush();
          words.emplace_back("(");
        }
      } else if (c == ')') {
        if (depth > 0) --depth;
      } else if (depth > 0) {
      } else if (c == ',') {
        flush();
        words.emplace_back(",");
      } else if (std::isspace(static_cast<unsigned char>(c)) || c == ';') {
        flush();
      } else {
        word += c;
      }
    }
    flush();
    return words;
  }

  bool IsPrimaryKey(const std::string& table, const std::string& column) const {
    SQLHSTMT keys = SQL_NULL_HSTMT;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &keys))) return false;
    bool found = false;
    std::string name = table;
    if (Ok(SQLPrimaryKeys(keys, nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(name.data()),
                          static_cast<SQLSMALLINT>(name.size())))) {
      SQLCHAR key[256];
      SQLLEN length = 0;
      while (!found && Ok(SQLFetch(keys)))
        if (Ok(SQLGetData(keys, 4, SQL_C_CHAR, key, sizeof key, &length)) && length > 0 &&
            SameText(reinterpret_cast<const char*>(key), column))
          found = true;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, keys);
    return found;
  }

  // The column's whole value as bytes (texts without their terminator); false for null.
  bool ReadBytes(int column, SQLSMALLINT c_type, std::string& out) {
    out.clear();
    char chunk[4096];
    for (;;) {
      SQLLEN length = 0;
      SQLRETURN rc = SQLGetData(stmt_, static_cast<SQLUSMALLINT>(column + 1), c_type, chunk, sizeof chunk, &length);
      if (rc == SQL_NO_DATA) return true;
      if (!Ok(rc)) RaiseOdbc(SQL_HANDLE_STMT, stmt_, sql_);
      if (length == SQL_NULL_DATA) return false;
      std::size_t room = sizeof chunk - (c_type == SQL_C_CHAR ? 1 : 0);
      std::size_t got =
          (length == SQL_NO_TOTAL || static_cast<std::size_t>(length) > room) ? room : static_cast<std::size_t>(length);
      out.append(chunk, got);
      if (rc == SQL_SUCCESS) return true;
    }
  }

  void ReadColumn(int column, TFieldType type, Variant& v) {
    SQLUSMALLINT number = static_cast<SQLUSMALLINT>(column + 1);
    SQLLEN length = 0;
    switch (type) {
      case ftSmallint:
      case ftInteger:
      case ftWord:
      case ftAutoInc:
      case ftLargeint:
      case ftBoolean: {
        SQLBIGINT x = 0;
        Check(SQLGetData(stmt_, number, SQL_C_SBIGINT, &x, sizeof x, &length), SQL_HANDLE_STMT, stmt_, sql_);
        if (length == SQL_NULL_DATA)
          v = Variant::Null();
        else if (type == ftBoolean)
          v = Variant(x != 0);
        else if (type == ftLargeint)
          v = Variant(static_cast<long long>(x));
        else if (type == ftSmallint && x >= INT16_MIN && x <= INT16_MAX)
          v = Variant(static_cast<short>(x));
        else if (type != ftSmallint && x >= INT32_MIN && x <= INT32_MAX)
          v = Variant(static_cast<int>(x));
        else
          v = Variant(static_cast<long long>(x));
        return;
      }
      case ftFloat:
      case ftCurrency:
      case ftBCD: {
        double d = 0;
        Check(SQLGetData(stmt_, number, SQL_C_DOUBLE, &d, sizeof d, &length), SQL_HANDLE_STMT, stmt_, sql_);
        if (length == SQL_NULL_DATA) {
          v = Variant::Null();
        } else if (type == ftBCD) {
          Currency cy;
          v = SUCCEEDED(VarCyFromR8(d, cy)) ? Variant(cy) : Variant(d);
        } else {
          v = Variant(d);
        }
        return;
      }
      default: break;
    }
    std::string bytes;
    bool byte_type = IsBinaryType(type);
    if (!ReadBytes(column, byte_type ? SQL_C_BINARY : SQL_C_CHAR, bytes)) {
      v = Variant::Null();
      return;
    }
    if (byte_type) {
      v = BytesToVariant(bytes);
    } else if (type == ftDate || type == ftTime || type == ftDateTime) {
      TDateTime date;
      if (TryIsoTextToDateTime(bytes, date))
        v = Variant::FromDate(date);
      else
        v = Variant(BStr(bytes));
    } else if (IsTextType(type) || type == ftUnknown) {
      v.AssignText(bytes);
    } else {
      v = Variant(BStr(bytes));
    }
  }

  SQLHDBC dbc_ = SQL_NULL_HDBC;
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
  std::string sql_;
  int slots_ = 0;
  int columns_ = 0;
  std::vector<TBoundValue> bound_;
  bool done_ = true;
  std::int64_t rows_ = 0;
};

class OdbcConnection final : public IDriverConnection {
public:
  OdbcConnection(SQLHENV env, SQLHDBC dbc) : env_(env), dbc_(dbc) {}
  ~OdbcConnection() override {
    if (in_transaction_) SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }

  std::unique_ptr<IDriverStatement> Prepare(const std::string& sql) override {
    if (Trim(sql).empty()) RaiseEngineError(DBIERR_UNKNOWNSQL, "The SQL text holds no statement.", 0, sql);
    return std::make_unique<OdbcStatement>(dbc_, sql);
  }

  void StartTransaction(TTransIsolation isolation) override {
    if (in_transaction_) RaiseEngineError(DBIERR_UNKNOWNSQL, "A transaction is already active.");
    SQLULEN level = isolation == tiDirtyRead       ? SQL_TXN_READ_UNCOMMITTED
                    : isolation == tiReadCommitted ? SQL_TXN_READ_COMMITTED
                                                   : SQL_TXN_REPEATABLE_READ;
    // A driver that lacks the level runs the transaction at its own.
    SQLSetConnectAttr(dbc_, SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(level), 0);
    Check(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
          SQL_HANDLE_DBC, dbc_, {});
    in_transaction_ = true;
  }

  void Commit() override { End(SQL_COMMIT); }
  void Rollback() override { End(SQL_ROLLBACK); }
  bool InTransaction() const override { return in_transaction_; }
  void Savepoint(const std::string& name) override { Exec("SAVEPOINT " + QuoteIdentifier(name, '"')); }
  void ReleaseSavepoint(const std::string& name) override { Exec("RELEASE SAVEPOINT " + QuoteIdentifier(name, '"')); }
  void RollbackToSavepoint(const std::string& name) override {
    Exec("ROLLBACK TO SAVEPOINT " + QuoteIdentifier(name, '"'));
  }

private:
  void End(SQLSMALLINT completion) {
    if (!in_transaction_) RaiseEngineError(DBIERR_UNKNOWNSQL, "No transaction is active.");
    SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc_, completion);
    if (!Ok(rc) && completion == SQL_COMMIT) RaiseOdbc(SQL_HANDLE_DBC, dbc_, {});
    in_transaction_ = false;
    SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  }

  void Exec(const std::string& sql) {
    OdbcStatement statement(dbc_, sql);
    statement.Execute();
  }

  SQLHENV env_;
  SQLHDBC dbc_;
  bool in_transaction_ = false;
};

std::string ProfileString(const std::string& section, const char* key, const char* file) {
  char value[1024] = {};
  int length = SQLGetPrivateProfileString(section.c_str(), key, "", value, sizeof value, file);
  return length > 0 ? std::string(value) : std::string();
}

}  // namespace

std::vector<TOdbcDataSource> OdbcDataSources(bool user) {
  std::vector<TOdbcDataSource> sources;
  SQLHENV env = SQL_NULL_HENV;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return sources;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLCHAR name[SQL_MAX_DSN_LENGTH + 1];
  SQLCHAR description[512];
  SQLSMALLINT name_length = 0, description_length = 0;
  SQLUSMALLINT direction = user ? SQL_FETCH_FIRST_USER : SQL_FETCH_FIRST_SYSTEM;
  while (Ok(SQLDataSources(env, direction, name, sizeof name, &name_length, description, sizeof description,
                           &description_length))) {
    sources.push_back({reinterpret_cast<const char*>(name), reinterpret_cast<const char*>(description)});
    direction = SQL_FETCH_NEXT;
  }
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return sources;
}

namespace {

// Whether odbcinst.ini names a driver `name`.
bool DriverInstalled(SQLHENV env, const std::string& name) {
  SQLCHAR description[256];
  SQLCHAR attributes[1024];
  SQLSMALLINT d_length = 0, a_length = 0;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  while (Ok(SQLDrivers(env, direction, description, sizeof description, &d_length, attributes, sizeof attributes,
                       &a_length))) {
    if (SameText(reinterpret_cast<const char*>(description), name)) return true;
    direction = SQL_FETCH_NEXT;
  }
  return false;
}

class OdbcDriver final : public IDBDriver {
public:
  explicit OdbcDriver(const TDriverFacts& facts) : facts_(facts) {}

  const TDriverFacts& Facts() const override { return facts_; }

  std::unique_ptr<IDriverConnection> Connect(const TStrings& params, bool read_only) override {
    // The driver manager comes with the first connection; a machine without it is told so.
    if (TLazyLibrary& manager = OdbcManagerLibrary(); !manager.Load())
      RaiseEngineError(DBIERR_UNKNOWNDRIVER, std::string("The ODBC driver manager (") + manager.File() +
                                                 ") cannot be loaded: " + manager.Error());
    SQLHENV env = SQL_NULL_HENV;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
      RaiseEngineError(DBIERR_NOMEMORY, "The ODBC environment cannot be made.");
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
      SQLFreeHandle(SQL_HANDLE_ENV, env);
      RaiseEngineError(DBIERR_NOMEMORY, "The ODBC connection cannot be made.");
    }
    try {
      std::string text = ConnectText(env, params);
      if (read_only) SQLSetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
      SQLCHAR out[1024];
      SQLSMALLINT out_length = 0;
      SQLRETURN rc =
          SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLSMALLINT>(text.size()),
                           out, sizeof out, &out_length, SQL_DRIVER_NOPROMPT);
      if (!Ok(rc)) RaiseOdbc(SQL_HANDLE_DBC, dbc, {}, "Cannot connect to " + Target(params));
    } catch (...) {
      SQLFreeHandle(SQL_HANDLE_DBC, dbc);
      SQLFreeHandle(SQL_HANDLE_ENV, env);
      throw;
    }
    return std::make_unique<OdbcConnection>(env, dbc);
  }

private:
  static std::string Target(const TStrings& params) {
    std::string dsn = Trim(params.Values("ODBC DSN"));
    return dsn.empty() ? "server '" + Trim(params.Values("SERVER NAME")) + "'" : "data source '" + dsn + "'";
  }

  std::string ConnectText(SQLHENV env, const TStrings& params) const {
    std::string text;
    std::string dsn = Trim(params.Values("ODBC DSN"));
    if (!dsn.empty()) {
      if (OdbcDataSourceDriverFile(dsn).empty())
        RaiseEngineError(DBIERR_UNKNOWNDB, "The ODBC data source '" + dsn + "' is not configured in odbc.ini.");
      text = "DSN=" + ConnectStringValue(dsn) + ";";
    } else {
      if (SameText(facts_.name, "ODBC"))
        RaiseEngineError(DBIERR_INVALIDPARAM,
                         "The parameter ODBC DSN is empty: it must name a data source of odbc.ini.");
      std::string driver = Trim(params.Values("ODBC DRIVER"));
      if (driver.empty()) driver = "FreeTDS";
      if (!DriverInstalled(env, driver))
        RaiseEngineError(DBIERR_UNKNOWNDRIVER,
                         "The ODBC driver '" + driver + "' is not installed (odbcinst.ini has no such driver).");
      text = "DRIVER=" + ConnectStringValue(driver) +
             ";SERVER=" + ConnectStringValue(Trim(params.Values("SERVER NAME"))) + ";";
    }
    std::string database = Trim(params.Values("DATABASE NAME"));
    if (!database.empty()) text += "DATABASE=" + ConnectStringValue(database) + ";";
    std::string user = params.Values("USER NAME");
    if (!user.empty()) text += "UID=" + ConnectStringValue(user) + ";";
    std::string password = params.Values("PASSWORD");
    if (!password.empty()) text += "PWD=" + ConnectStringValue(password) + ";";
    return text;
  }

  const TDriverFacts& facts_;
};

}  // namespace

std::unique_ptr<IDBDriver> CreateOdbcDriver(const TDriverFacts& facts) { return std::make_unique<OdbcDriver>(facts); }

std::string OdbcDataSourceDriverFile(const std::string& data_source) {
  if (data_source.empty()) return {};
  std::string driver = ProfileString(data_source, "Driver", "odbc.ini");
  if (driver.empty() || driver.find('/') != std::string::npos) return driver;
  std::string file = ProfileString(driver, "Driver", "odbcinst.ini");
  return file.empty() ? driver : file;
}

std::string ConnectStringValue(const std::string& value) {
  if (value.find_first_of(";={}") == std::string::npos && Trim(value) == value) return value;
  std::string result = "{";
  for (char c : value) {
    result += c;
    if (c == '}') result += c;
  }
  return result + "}";
}

}  // namespace qv

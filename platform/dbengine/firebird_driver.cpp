#include "platform/dbengine/firebird_driver.h"

#include <ibase.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>
#include <string_view>

#include "platform/com/variant_convert.h"
#include "platform/dbengine/engine_error.h"
#include "platform/dbengine/field_values.h"
#include "platform/dbengine/firebird_client.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

// The character set id of binary character columns (CHARACTER SET OCTETS).
constexpr int kOctets = 1;
// The character set id of UTF8, the connection's character set: up to four bytes a character.
constexpr int kUtf8 = 4;

// The value of a CHAR column of UTF8: the server pads it with blanks to four bytes a character,
// so a CHAR(n) column arrives as 4n bytes; its value is its first n characters.
std::string_view FixedUtf8Text(std::string_view bytes, std::size_t characters) {
  std::size_t at = 0;
  for (std::size_t seen = 0; at < bytes.size() && seen < characters; ++seen) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    at += lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  }
  return bytes.substr(0, std::min(at, bytes.size()));
}

// Firebird status codes and the engine codes they become; what is not here is a general SQL
// error. The first code of the status vector decides, except that a constraint's own code
// further down the vector is looked for first.
struct TStatusMap {
  ISC_STATUS status;
  int code;
};

constexpr TStatusMap kStatusMap[] = {
    {isc_unique_key_violation, DBIERR_KEYVIOL},
    {isc_no_dup, DBIERR_KEYVIOL},
    {isc_foreign_key, DBIERR_FORIEGNKEYERR},
    {isc_check_constraint, DBIERR_VALIDITYCHECK},
    {isc_not_valid, DBIERR_REQDERR},
    {isc_deadlock, DBIERR_LOCKED},
    {isc_lock_conflict, DBIERR_LOCKED},
    {isc_update_conflict, DBIERR_LOCKED},
    {isc_lock_timeout, DBIERR_FILEBUSY},
    {isc_login, DBIERR_INVALIDUSRPASS},
    {isc_no_priv, DBIERR_NOTSUFFTABLERIGHTS},
    {isc_read_only_database, DBIERR_READONLYDB},
    {isc_arith_except, DBIERR_OUTOFRANGE},
    {isc_numeric_out_of_range, DBIERR_OUTOFRANGE},
    {isc_convert_error, DBIERR_INVALIDPARAM},
    {isc_virmemexh, DBIERR_NOMEMORY},
    {isc_bad_db_format, DBIERR_HEADERCORRUPT},
    {isc_network_error, DBIERR_UNKNOWNDB},
    {isc_io_error, DBIERR_FILENOACCESS},
    {isc_dsql_procedure_err, DBIERR_OBJNOTFOUND},
};

int EngineCodeOf(const ISC_STATUS* status) {
  int first = DBIERR_UNKNOWNSQL;
  bool first_found = false;
  for (const ISC_STATUS* p = status; *p != isc_arg_end;) {
    ISC_STATUS kind = p[0];
    if (kind == isc_arg_gds) {
      for (const TStatusMap& m : kStatusMap) {
        if (m.status != p[1]) continue;
        if (m.code == DBIERR_KEYVIOL || m.code == DBIERR_FORIEGNKEYERR || m.code == DBIERR_VALIDITYCHECK ||
            m.code == DBIERR_LOCKED)
          return m.code;
        if (!first_found) first = m.code, first_found = true;
      }
      first_found = true;
    }
    p += kind == isc_arg_cstring ? 3 : 2;
  }
  return first;
}

[[noreturn]] void RaiseFirebird(const ISC_STATUS* status, const std::string& sql, const std::string& context = {}) {
  std::string message;
  const ISC_STATUS* p = status;
  char text[1024];
  while (fb_interpret(text, sizeof text, &p) > 0) {
    if (!message.empty()) message += "\r\n";
    message += text;
  }
  if (!context.empty()) message = context + ": " + message;
  RaiseEngineError(EngineCodeOf(status), message, static_cast<int>(isc_sqlcode(status)), sql);
}

// An XSQLDA of `count` variables with their buffers.
struct TSqlArea {
  std::vector<char> area;
  std::vector<std::vector<char>> buffers;
  std::vector<short> nulls;

  XSQLDA* Get() { return reinterpret_cast<XSQLDA*>(area.data()); }
  const XSQLDA* Get() const { return reinterpret_cast<const XSQLDA*>(area.data()); }

  void Resize(int count) {
    area.assign(XSQLDA_LENGTH(std::max(count, 1)), 0);
    Get()->version = SQLDA_VERSION1;
    Get()->sqln = static_cast<ISC_SHORT>(std::max(count, 1));
    buffers.assign(static_cast<std::size_t>(count), {});
    nulls.assign(static_cast<std::size_t>(count), 0);
  }

  // Buffers for the described output variables.
  void AllocateOutput() {
    XSQLDA* da = Get();
    for (int i = 0; i < da->sqld; ++i) {
      XSQLVAR& v = da->sqlvar[i];
      std::size_t size = static_cast<std::size_t>(v.sqllen) + ((v.sqltype & ~1) == SQL_VARYING ? 2 : 0);
      buffers[static_cast<std::size_t>(i)].assign(std::max<std::size_t>(size, 8), 0);
      v.sqldata = buffers[static_cast<std::size_t>(i)].data();
      v.sqlind = &nulls[static_cast<std::size_t>(i)];
      v.sqltype |= 1;
    }
  }
};

TDateTime DecodeTimestamp(const ISC_TIMESTAMP& ts) {
  struct tm t {};
  isc_decode_timestamp(const_cast<ISC_TIMESTAMP*>(&ts), &t);
  TDateTime date = 0, time = 0;
  TryEncodeDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, date);
  TryEncodeTime(t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>((ts.timestamp_time % 10000) / 10), time);
  return date + time;
}

class FirebirdConnection;

class FirebirdStatement final : public IDriverStatement {
public:
  FirebirdStatement(FirebirdConnection& connection, std::string sql);
  ~FirebirdStatement() override;

  const std::string& SQL() const override { return sql_; }
  int ParamCount() const override { return in_.Get()->sqld; }
  int ColumnCount() const override { return out_.Get()->sqld; }
  void Bind(int slot, const TParam& param) override;
  void Execute() override;
  void DescribeColumn(int column, TFieldDef& def) const override;
  TColumnOrigin ColumnOrigin(int column) const override;
  int SourceTableCount() const override { return source_tables_; }
  bool Fetch(Variant* values, const TFieldType* types) override;
  std::int64_t RowsAffected() const override { return rows_; }
  bool CanRewind() const override { return type_ == isc_info_sql_stmt_select; }
  void Reset() override;

private:
  void CloseCursor();
  void ReadColumn(int column, TFieldType type, Variant& v);
  std::string ReadBlob(ISC_QUAD id);
  ISC_QUAD WriteBlob(std::string_view bytes);
  std::int64_t CountRows();

  FirebirdConnection& connection_;
  std::string sql_;
  isc_stmt_handle stmt_ = 0;
  TSqlArea in_;
  TSqlArea out_;
  std::vector<std::string> bound_;  // texts and blob ids of the bound values
  int type_ = 0;
  int source_tables_ = -1;
  bool cursor_open_ = false;
  bool singleton_pending_ = false;  // EXECUTE PROCEDURE's row, read by Execute
  isc_tr_handle own_tr_ = 0;        // the statement's own transaction while its cursor is open
  isc_tr_handle bind_tr_ = 0;       // without an explicit one: the transaction of blobs bound for the next run
  std::int64_t rows_ = 0;
};

class FirebirdConnection final : public IDriverConnection {
public:
  FirebirdConnection(isc_db_handle db, int lock_timeout) : db_(db), lock_timeout_(lock_timeout) {}
  ~FirebirdConnection() override {
    ISC_STATUS_ARRAY status;
    if (tr_) isc_rollback_transaction(status, &tr_);
    isc_detach_database(status, &db_);
  }

  std::unique_ptr<IDriverStatement> Prepare(const std::string& sql) override {
    if (Trim(sql).empty()) RaiseEngineError(DBIERR_UNKNOWNSQL, "The SQL text holds no statement.", 0, sql);
    return std::make_unique<FirebirdStatement>(*this, sql);
  }

  void StartTransaction(TTransIsolation isolation) override {
    if (tr_) RaiseEngineError(DBIERR_UNKNOWNSQL, "A transaction is already active.");
    tr_ = Begin(isolation, false);
  }
  void Commit() override { End(true); }
  void Rollback() override { End(false); }
  bool InTransaction() const override { return tr_ != 0; }
  void Savepoint(const std::string& name) override { Exec("SAVEPOINT " + QuoteIdentifier(name, '"')); }
  void ReleaseSavepoint(const std::string& name) override { Exec("RELEASE SAVEPOINT " + QuoteIdentifier(name, '"')); }
  void RollbackToSavepoint(const std::string& name) override {
    Exec("ROLLBACK TO SAVEPOINT " + QuoteIdentifier(name, '"'));
  }

  bool DescribeProcedure(const std::string& name, TProcedureInfo& info) override;
  std::unique_ptr<IDriverStatement> CallProcedure(const TProcedureInfo& info, TParams& params, bool want_rows) override;

  isc_db_handle* Db() { return &db_; }
  // The explicit transaction; 0 when none is active.
  isc_tr_handle* ActiveTransaction() { return tr_ ? &tr_ : nullptr; }

  // A transaction of its own for one statement.
  isc_tr_handle Begin(TTransIsolation isolation, bool read_only) {
    std::vector<char> tpb = {isc_tpb_version3, read_only ? char(isc_tpb_read) : char(isc_tpb_write)};
    if (isolation == tiRepeatableRead) {
      tpb.push_back(isc_tpb_concurrency);
    } else {
      tpb.push_back(isc_tpb_read_committed);
      tpb.push_back(isc_tpb_rec_version);
    }
    if (lock_timeout_ > 0) {
      tpb.push_back(isc_tpb_wait);
      tpb.push_back(isc_tpb_lock_timeout);
      tpb.push_back(4);
      for (int shift = 0; shift < 32; shift += 8) tpb.push_back(static_cast<char>((lock_timeout_ >> shift) & 0xFF));
    } else {
      tpb.push_back(isc_tpb_nowait);
    }
    ISC_STATUS_ARRAY status;
    isc_tr_handle tr = 0;
    // One database: the client's transaction element (the database handle, the length of the
    // parameter block and the block), as isc_start_transaction would build it from its arguments.
    struct TTransactionElement {
      isc_db_handle* database;
      int tpb_length;
      const char* tpb;
    } element{&db_, static_cast<int>(tpb.size()), tpb.data()};
    if (isc_start_multiple(status, &tr, 1, &element)) RaiseFirebird(status, {});
    return tr;
  }

  void Exec(const std::string& sql) {
    FirebirdStatement statement(*this, sql);
    statement.Execute();
  }

private:
  void End(bool commit) {
    if (!tr_) RaiseEngineError(DBIERR_UNKNOWNSQL, "No transaction is active.");
    ISC_STATUS_ARRAY status;
    if (commit ? isc_commit_transaction(status, &tr_) : isc_rollback_transaction(status, &tr_)) {
      if (commit) RaiseFirebird(status, {});
      tr_ = 0;
    }
  }

  isc_db_handle db_;
  isc_tr_handle tr_ = 0;
  int lock_timeout_;
};

FirebirdStatement::FirebirdStatement(FirebirdConnection& connection, std::string sql)
    : connection_(connection), sql_(std::move(sql)) {
  ISC_STATUS_ARRAY status;
  if (isc_dsql_allocate_statement(status, connection_.Db(), &stmt_)) RaiseFirebird(status, sql_);
  out_.Resize(1);
  isc_tr_handle own = 0;
  isc_tr_handle* tr = connection_.ActiveTransaction();
  if (!tr) {
    own = connection_.Begin(tiReadCommitted, false);
    tr = &own;
  }
  bool failed = isc_dsql_prepare(status, tr, &stmt_, 0, sql_.c_str(), SQL_DIALECT_V6, out_.Get()) != 0;
  if (own) {
    ISC_STATUS_ARRAY ignored;
    isc_commit_transaction(ignored, &own);
  }
  if (failed) {
    ISC_STATUS_ARRAY ignored;
    isc_dsql_free_statement(ignored, &stmt_, DSQL_drop);
    RaiseFirebird(status, sql_);
  }
  int columns = out_.Get()->sqld;
  if (columns > 1) {
    out_.Resize(columns);
    isc_dsql_describe(status, &stmt_, SQL_DIALECT_V6, out_.Get());
  }
  if (columns == 0) out_.Resize(0);
  out_.AllocateOutput();
  in_.Resize(1);
  isc_dsql_describe_bind(status, &stmt_, SQL_DIALECT_V6, in_.Get());
  int params = in_.Get()->sqld;
  if (params > 1) {
    in_.Resize(params);
    isc_dsql_describe_bind(status, &stmt_, SQL_DIALECT_V6, in_.Get());
  }
  if (params == 0) in_.Resize(0);
  bound_.resize(static_cast<std::size_t>(params));
  for (int i = 0; i < params; ++i) {
    XSQLVAR& v = in_.Get()->sqlvar[i];
    v.sqlind = &in_.nulls[static_cast<std::size_t>(i)];
    in_.nulls[static_cast<std::size_t>(i)] = -1;
    v.sqltype = static_cast<ISC_SHORT>((v.sqltype & ~1) | 1);
  }
  char items[] = {isc_info_sql_stmt_type};
  char info[16] = {};
  if (!isc_dsql_sql_info(status, &stmt_, sizeof items, items, sizeof info, info) && info[0] == isc_info_sql_stmt_type) {
    short length = static_cast<short>(isc_vax_integer(info + 1, 2));
    type_ = static_cast<int>(isc_vax_integer(info + 3, length));
  }
  // One table when every column comes from the same relation and the plan reads one stream.
  if (type_ == isc_info_sql_stmt_select) {
    std::string first;
    source_tables_ = 1;
    for (int i = 0; i < columns; ++i) {
      XSQLVAR& v = out_.Get()->sqlvar[i];
      std::string relation(v.relname, static_cast<std::size_t>(v.relname_length));
      if (relation.empty() || (!first.empty() && relation != first)) source_tables_ = 2;
      if (first.empty()) first = relation;
    }
    std::string upper = UpperCase(sql_);
    if (upper.find(" JOIN ") != std::string::npos || upper.find(',', upper.find(" FROM ")) != std::string::npos)
      source_tables_ = 2;
  }
}

FirebirdStatement::~FirebirdStatement() {
  IgnoreFailure("a statement being freed is dropped on the server below either way", [&] { Reset(); });
  ISC_STATUS_ARRAY status;
  if (bind_tr_) isc_rollback_transaction(status, &bind_tr_);
  isc_dsql_free_statement(status, &stmt_, DSQL_drop);
}

void FirebirdStatement::Bind(int slot, const TParam& param) {
  TFieldType type = ftUnknown;
  const Variant value = ParameterValueToBind(slot, ParamCount(), param, type);
  XSQLVAR& v = in_.Get()->sqlvar[slot];
  std::string& buffer = bound_[static_cast<std::size_t>(slot)];
  short& null = in_.nulls[static_cast<std::size_t>(slot)];
  if (value.IsNull() || value.IsEmpty()) {
    null = -1;
    v.sqltype = static_cast<ISC_SHORT>((v.sqltype & ~1) | 1);
    return;
  }
  null = 0;
  std::string_view bytes;
  bool is_bytes = value.vt() == (VT_ARRAY | VT_UI1) && VariantBytes(value, bytes);
  std::string text;
  if (!is_bytes) {
    if (value.vt() == VT_DATE)
      text = DateTimeToIsoText(value.date(), type);
    else if (value.vt() == VT_BOOL)
      text = value.boolVal() ? "1" : "0";
    else if (value.vt() == VT_BSTR || value.vt() == VT_STRING)
      text.assign(value.StrView());
    else if (value.vt() == VT_R8 || value.vt() == VT_R4 || value.vt() == VT_CY || value.vt() == VT_DECIMAL) {
      char number[64];
      std::snprintf(number, sizeof number, "%.17g", value.ToDouble());
      text = number;
    } else {
      text = value.ToString();
    }
    bytes = text;
  }
  if ((v.sqltype & ~1) == SQL_BLOB) {
    ISC_QUAD id = WriteBlob(bytes);
    buffer.assign(reinterpret_cast<const char*>(&id), sizeof id);
    v.sqltype = SQL_BLOB + 1;
    v.sqllen = sizeof(ISC_QUAD);
  } else if ((v.sqltype & ~1) == SQL_BOOLEAN) {
    buffer.assign(1, (text == "1" || SameText(text, "true")) ? 1 : 0);
    v.sqltype = SQL_BOOLEAN + 1;
    v.sqllen = 1;
  } else {
    if (bytes.size() > 32765)
      RaiseEngineError(DBIERR_INVALIDPARAM,
                       ParameterLabel(slot, param) + " is longer than 32765 bytes; only a blob takes more.");
    // The server converts the text to the parameter's own type.
    buffer.assign(bytes);
    v.sqltype = SQL_TEXT + 1;
    v.sqllen = static_cast<ISC_SHORT>(buffer.size());
    v.sqlsubtype = 0;
    v.sqlscale = 0;
  }
  v.sqldata = buffer.data();
}

ISC_QUAD FirebirdStatement::WriteBlob(std::string_view bytes) {
  ISC_STATUS_ARRAY status;
  ISC_QUAD id{};
  isc_blob_handle blob = 0;
  isc_tr_handle* tr = connection_.ActiveTransaction();
  if (!tr) {
    // Without a transaction the statement's own one carries the blob to its Execute.
    if (!bind_tr_) bind_tr_ = connection_.Begin(tiReadCommitted, false);
    tr = &bind_tr_;
  }
  if (isc_create_blob2(status, connection_.Db(), tr, &blob, &id, 0, nullptr)) RaiseFirebird(status, sql_);
  for (std::size_t at = 0; at < bytes.size(); at += 32768) {
    std::size_t n = std::min<std::size_t>(32768, bytes.size() - at);
    if (isc_put_segment(status, &blob, static_cast<unsigned short>(n), bytes.data() + at)) {
      ISC_STATUS_ARRAY ignored;
      isc_cancel_blob(ignored, &blob);
      RaiseFirebird(status, sql_);
    }
  }
  if (isc_close_blob(status, &blob)) RaiseFirebird(status, sql_);
  return id;
}

void FirebirdStatement::Execute() {
  CloseCursor();
  singleton_pending_ = false;
  rows_ = 0;
  ISC_STATUS_ARRAY status;
  isc_tr_handle* tr = connection_.ActiveTransaction();
  isc_tr_handle own = bind_tr_;
  bind_tr_ = 0;
  if (!tr && !own) own = connection_.Begin(tiReadCommitted, false);
  isc_tr_handle* use = tr ? tr : &own;
  bool select = type_ == isc_info_sql_stmt_select || type_ == isc_info_sql_stmt_select_for_upd;
  XSQLDA* out = (!select && ColumnCount() > 0) ? out_.Get() : nullptr;
  ISC_STATUS failed = out ? isc_dsql_execute2(status, use, &stmt_, SQL_DIALECT_V6, in_.Get(), out)
                          : isc_dsql_execute(status, use, &stmt_, SQL_DIALECT_V6, in_.Get());
  if (failed) {
    if (own) {
      ISC_STATUS_ARRAY ignored;
      isc_rollback_transaction(ignored, &own);
    }
    RaiseFirebird(status, sql_);
  }
  if (select) {
    cursor_open_ = true;
    if (own) own_tr_ = own;
    return;
  }
  rows_ = CountRows();
  if (out) singleton_pending_ = true;
  if (own) {
    if (isc_commit_transaction(status, &own)) {
      ISC_STATUS_ARRAY ignored;
      isc_rollback_transaction(ignored, &own);
      RaiseFirebird(status, sql_);
    }
  }
}

std::int64_t FirebirdStatement::CountRows() {
  char items[] = {isc_info_sql_records};
  char info[64] = {};
  ISC_STATUS_ARRAY status;
  if (isc_dsql_sql_info(status, &stmt_, sizeof items, items, sizeof info, info) || info[0] != isc_info_sql_records)
    return 0;
  std::int64_t rows = 0;
  for (const char* p = info + 3; *p != isc_info_end && p < info + sizeof info;) {
    char item = *p++;
    short length = static_cast<short>(isc_vax_integer(p, 2));
    p += 2;
    long count = isc_vax_integer(p, length);
    p += length;
    if (item == isc_info_req_insert_count || item == isc_info_req_update_count || item == isc_info_req_delete_count)
      rows += count;
  }
  return rows;
}

void FirebirdStatement::CloseCursor() {
  ISC_STATUS_ARRAY status;
  if (cursor_open_) {
    isc_dsql_free_statement(status, &stmt_, DSQL_close);
    cursor_open_ = false;
  }
  if (own_tr_) {
    if (isc_commit_transaction(status, &own_tr_)) {
      ISC_STATUS_ARRAY ignored;
      isc_rollback_transaction(ignored, &own_tr_);
      own_tr_ = 0;
    }
  }
}

void FirebirdStatement::Reset() {
  CloseCursor();
  singleton_pending_ = false;
}

void FirebirdStatement::DescribeColumn(int column, TFieldDef& def) const {
  const XSQLVAR& v = out_.Get()->sqlvar[column];
  def.Name.assign(v.aliasname, static_cast<std::size_t>(v.aliasname_length));
  def.Size = 0;
  int type = v.sqltype & ~1;
  switch (type) {
    // Character set 1 (OCTETS) holds bytes, not text: such columns are binary of their size.
    case SQL_TEXT:
      def.DataType = (v.sqlsubtype & 0xFF) == kOctets ? ftBytes : ftFixedChar;
      def.Size = v.sqllen / ((v.sqlsubtype & 0xFF) == kUtf8 ? 4 : 1);
      break;
    case SQL_VARYING:
      def.DataType = (v.sqlsubtype & 0xFF) == kOctets ? ftVarBytes : ftString;
      def.Size = v.sqllen / ((v.sqlsubtype & 0xFF) == kUtf8 ? 4 : 1);
      break;
    case SQL_SHORT: def.DataType = v.sqlscale < 0 ? ftBCD : ftSmallint; break;
    case SQL_LONG: def.DataType = v.sqlscale < 0 ? ftBCD : ftInteger; break;
    case SQL_INT64: def.DataType = v.sqlscale < 0 ? ftBCD : ftLargeint; break;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: def.DataType = ftFloat; break;
    case SQL_TIMESTAMP: def.DataType = ftDateTime; break;
    case SQL_TYPE_DATE: def.DataType = ftDate; break;
    case SQL_TYPE_TIME: def.DataType = ftTime; break;
    case SQL_BLOB: def.DataType = v.sqlsubtype == 1 ? ftMemo : ftBlob; break;
    case SQL_BOOLEAN: def.DataType = ftBoolean; break;
    default:
      def.DataType = ftString;
      def.Size = 255;
      break;
  }
  if (def.DataType == ftBCD) {
    def.Precision = type == SQL_SHORT ? 4 : type == SQL_LONG ? 9 : 18;
    def.Size = -v.sqlscale;
  }
  def.Required = (v.sqltype & 1) == 0 && v.relname_length > 0;
}

TColumnOrigin FirebirdStatement::ColumnOrigin(int column) const {
  TColumnOrigin origin;
  const XSQLVAR& v = out_.Get()->sqlvar[column];
  if (v.relname_length == 0 || v.sqlname_length == 0) return origin;
  origin.table.assign(v.relname, static_cast<std::size_t>(v.relname_length));
  origin.column.assign(v.sqlname, static_cast<std::size_t>(v.sqlname_length));
  auto lookup =
      const_cast<FirebirdConnection&>(connection_)
          .Prepare(
              "SELECT 1 FROM RDB$RELATION_CONSTRAINTS rc JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = "
              "rc.RDB$INDEX_NAME "
              "WHERE rc.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' AND rc.RDB$RELATION_NAME = ? AND s.RDB$FIELD_NAME = ?");
  TParam table, name;
  table.SetValue(Variant(origin.table));
  name.SetValue(Variant(origin.column));
  lookup->Bind(0, table);
  lookup->Bind(1, name);
  lookup->Execute();
  Variant one;
  TFieldType any = ftUnknown;
  origin.primary_key = lookup->Fetch(&one, &any);
  return origin;
}

bool FirebirdStatement::Fetch(Variant* values, const TFieldType* types) {
  if (singleton_pending_) {
    singleton_pending_ = false;
  } else {
    if (!cursor_open_) return false;
    ISC_STATUS_ARRAY status;
    ISC_STATUS rc = isc_dsql_fetch(status, &stmt_, SQL_DIALECT_V6, out_.Get());
    if (rc == 100) {
      CloseCursor();
      return false;
    }
    if (rc) {
      CloseCursor();
      RaiseFirebird(status, sql_);
    }
  }
  for (int i = 0; i < ColumnCount(); ++i) ReadColumn(i, types[i], values[i]);
  return true;
}

std::string FirebirdStatement::ReadBlob(ISC_QUAD id) {
  ISC_STATUS_ARRAY status;
  isc_tr_handle* tr = connection_.ActiveTransaction();
  if (!tr) tr = &own_tr_;
  isc_blob_handle blob = 0;
  if (isc_open_blob2(status, connection_.Db(), tr, &blob, &id, 0, nullptr)) RaiseFirebird(status, sql_);
  std::string bytes;
  char chunk[32768];
  for (;;) {
    unsigned short got = 0;
    ISC_STATUS rc = isc_get_segment(status, &blob, &got, sizeof chunk, chunk);
    if (rc != 0 && rc != isc_segment) {
      if (rc == isc_segstr_eof) break;
      ISC_STATUS_ARRAY ignored;
      isc_close_blob(ignored, &blob);
      RaiseFirebird(status, sql_);
    }
    bytes.append(chunk, got);
  }
  isc_close_blob(status, &blob);
  return bytes;
}

void FirebirdStatement::ReadColumn(int column, TFieldType type, Variant& v) {
  XSQLVAR& x = out_.Get()->sqlvar[column];
  if ((x.sqltype & 1) && *x.sqlind < 0) {
    v = Variant::Null();
    return;
  }
  const char* data = x.sqldata;
  int stored = x.sqltype & ~1;
  auto set_integer = [&](std::int64_t n) {
    if (x.sqlscale < 0) {
      double d = static_cast<double>(n);
      for (int k = 0; k < -x.sqlscale; ++k) d /= 10;
      Currency cy;
      if (type == ftBCD && SUCCEEDED(VarCyFromR8(d, cy)))
        v = Variant(cy);
      else
        v = Variant(d);
    } else if (type == ftLargeint) {
      v = Variant(static_cast<long long>(n));
    } else if (type == ftBoolean) {
      v = Variant(n != 0);
    } else if (type == ftSmallint && n >= INT16_MIN && n <= INT16_MAX) {
      v = Variant(static_cast<short>(n));
    } else if (type == ftFloat || type == ftCurrency) {
      v = Variant(static_cast<double>(n));
    } else if (n >= INT32_MIN && n <= INT32_MAX) {
      v = Variant(static_cast<int>(n));
    } else {
      v = Variant(static_cast<long long>(n));
    }
  };
  switch (stored) {
    case SQL_TEXT: {
      const std::string_view text(data, static_cast<std::size_t>(x.sqllen));
      if (IsBinaryType(type) || (x.sqlsubtype & 0xFF) == kOctets)
        v = BytesToVariant(text);
      else if ((x.sqlsubtype & 0xFF) == kUtf8)
        v.AssignText(FixedUtf8Text(text, static_cast<std::size_t>(x.sqllen) / 4));
      else
        v.AssignText(text);
      return;
    }
    case SQL_VARYING: {
      short length = 0;
      std::memcpy(&length, data, 2);
      const std::string_view text(data + 2, static_cast<std::size_t>(length));
      if (IsBinaryType(type) || (x.sqlsubtype & 0xFF) == kOctets)
        v = BytesToVariant(text);
      else
        v.AssignText(text);
      return;
    }
    case SQL_SHORT: {
      short n;
      std::memcpy(&n, data, sizeof n);
      set_integer(n);
      return;
    }
    case SQL_LONG: {
      ISC_LONG n;
      std::memcpy(&n, data, sizeof n);
      set_integer(n);
      return;
    }
    case SQL_INT64: {
      ISC_INT64 n;
      std::memcpy(&n, data, sizeof n);
      set_integer(n);
      return;
    }
    case SQL_FLOAT: {
      float f;
      std::memcpy(&f, data, sizeof f);
      v = Variant(static_cast<double>(f));
      return;
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
      double d;
      std::memcpy(&d, data, sizeof d);
      v = Variant(d);
      return;
    }
    case SQL_TIMESTAMP: {
      ISC_TIMESTAMP ts;
      std::memcpy(&ts, data, sizeof ts);
      v = Variant::FromDate(DecodeTimestamp(ts));
      return;
    }
    case SQL_TYPE_DATE: {
      ISC_TIMESTAMP ts{};
      std::memcpy(&ts.timestamp_date, data, sizeof ts.timestamp_date);
      v = Variant::FromDate(DecodeTimestamp(ts));
      return;
    }
    case SQL_TYPE_TIME: {
      ISC_TIME t;
      std::memcpy(&t, data, sizeof t);
      TDateTime time = 0;
      TryEncodeTime(static_cast<int>(t / 36000000), static_cast<int>(t / 600000 % 60), static_cast<int>(t / 10000 % 60),
                    static_cast<int>(t % 10000 / 10), time);
      v = Variant::FromDate(time);
      return;
    }
    case SQL_BOOLEAN: v = Variant(data[0] != 0); return;
    case SQL_BLOB: {
      ISC_QUAD id;
      std::memcpy(&id, data, sizeof id);
      std::string bytes = ReadBlob(id);
      if (IsBinaryType(type) || (type == ftUnknown && x.sqlsubtype != 1))
        v = BytesToVariant(bytes);
      else
        v.AssignText(bytes);
      return;
    }
    default: v = Variant::Null(); return;
  }
}

bool FirebirdConnection::DescribeProcedure(const std::string& name, TProcedureInfo& info) {
  auto q = Prepare(
      "SELECT TRIM(p.RDB$PARAMETER_NAME), p.RDB$PARAMETER_TYPE, f.RDB$FIELD_TYPE, TRIM(p.RDB$PROCEDURE_NAME) "
      "FROM RDB$PROCEDURE_PARAMETERS p JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = p.RDB$FIELD_SOURCE "
      "WHERE UPPER(p.RDB$PROCEDURE_NAME) = UPPER(?) ORDER BY p.RDB$PARAMETER_TYPE, p.RDB$PARAMETER_NUMBER");
  TParam param;
  param.SetValue(Variant(name));
  q->Bind(0, param);
  q->Execute();
  Variant row[4];
  TFieldType types[4] = {ftString, ftInteger, ftInteger, ftString};
  std::vector<TProcedureParamInfo> inputs, outputs;
  std::string stored_name;
  while (q->Fetch(row, types)) {
    TProcedureParamInfo p;
    p.name = row[0].ToString();
    int field_type = row[2].ToInt();
    p.type = field_type == 7                        ? ftSmallint
             : field_type == 8                      ? ftInteger
             : field_type == 16                     ? ftLargeint
             : field_type == 10 || field_type == 27 ? ftFloat
             : field_type == 35                     ? ftDateTime
             : field_type == 12                     ? ftDate
             : field_type == 13                     ? ftTime
             : field_type == 261                    ? ftBlob
                                                    : ftString;
    stored_name = row[3].ToString();
    (row[1].ToInt() == 0 ? inputs : outputs).push_back(p);
  }
  if (stored_name.empty()) {
    // A procedure without parameters has no rows there.
    auto exists =
        Prepare("SELECT TRIM(RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES WHERE UPPER(RDB$PROCEDURE_NAME) = UPPER(?)");
    exists->Bind(0, param);
    exists->Execute();
    if (!exists->Fetch(row, types)) return false;
    stored_name = row[0].ToString();
  }
  info.name = stored_name;
  info.params = inputs;
  std::size_t shared = std::min(inputs.size(), outputs.size());
  for (std::size_t k = 0; k < shared; ++k) info.params[inputs.size() - shared + k].direction = ptInputOutput;
  for (std::size_t k = shared; k < outputs.size(); ++k) {
    outputs[k].direction = ptOutput;
    info.params.push_back(outputs[k]);
  }
  return true;
}

std::unique_ptr<IDriverStatement> FirebirdConnection::CallProcedure(const TProcedureInfo& info, TParams& params,
                                                                    bool want_rows) {
  std::size_t inputs = 0;
  for (const TProcedureParamInfo& p : info.params)
    if (p.direction != ptOutput) ++inputs;
  std::string marks;
  for (std::size_t k = 0; k < inputs; ++k) marks += k ? ", ?" : "?";
  std::string call = want_rows
                         ? "SELECT * FROM " + QuoteIdentifier(info.name, '"') + (inputs ? " (" + marks + ")" : "")
                         : "EXECUTE PROCEDURE " + QuoteIdentifier(info.name, '"') + (inputs ? " (" + marks + ")" : "");
  auto statement = Prepare(call);
  int slot = 0;
  for (std::size_t k = 0; k < info.params.size(); ++k)
    if (info.params[k].direction != ptOutput) statement->Bind(slot++, params[static_cast<int>(k)]);
  // In a transaction of its own a call that met another's change of the same rows is run
  // again: nothing of it was kept. Inside the caller's transaction the conflict is the caller's.
  for (int attempt = 1;; ++attempt) {
    try {
      statement->Execute();
      break;
    } catch (const EDBEngineError& e) {
      if (tr_ || want_rows || e.ErrorCode() != DBIERR_LOCKED || attempt >= 50) throw;
    }
  }
  if (want_rows) return statement;
  int columns = statement->ColumnCount();
  if (columns > 0) {
    std::vector<Variant> row(static_cast<std::size_t>(columns));
    std::vector<TFieldType> types(row.size(), ftUnknown);
    if (statement->Fetch(row.data(), types.data())) {
      std::vector<int> targets;
      for (std::size_t k = 0; k < info.params.size(); ++k)
        if (info.params[k].direction == ptInputOutput || info.params[k].direction == ptOutput)
          targets.push_back(static_cast<int>(k));
      for (std::size_t c = 0; c < row.size() && c < targets.size(); ++c) params[targets[c]].SetValue(row[c]);
    }
  }
  return nullptr;
}

bool IsTrue(const std::string& text) {
  std::string t = Trim(text);
  return SameText(t, "TRUE") || SameText(t, "YES") || t == "1";
}

void AddDpbText(std::vector<char>& dpb, char item, const std::string& text) {
  dpb.push_back(item);
  dpb.push_back(static_cast<char>(std::min<std::size_t>(text.size(), 255)));
  dpb.insert(dpb.end(), text.begin(),
             text.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(text.size(), 255)));
}

class FirebirdDriver final : public IDBDriver {
public:
  explicit FirebirdDriver(const TDriverFacts& facts) : facts_(facts) {}

  const TDriverFacts& Facts() const override { return facts_; }

  std::unique_ptr<IDriverConnection> Connect(const TStrings& params, bool /*read_only*/) override {
    std::string server = Trim(params.Values("SERVER NAME"));
    if (server.empty())
      RaiseEngineError(DBIERR_INVALIDPARAM,
                       "The parameter SERVER NAME is empty: it must name the database (host:path or alias).");
    std::string user = params.Values("USER NAME");
    std::string password = params.Values("PASSWORD");
    // The client library comes with the first connection; a machine without it is told so.
    if (TLazyLibrary& client = FirebirdClientLibrary(); !client.Load())
      RaiseEngineError(DBIERR_UNKNOWNDRIVER, std::string("The Firebird client library (") + client.File() +
                                                 ") cannot be loaded: " + client.Error());
    std::vector<char> dpb = {isc_dpb_version1};
    if (!user.empty()) AddDpbText(dpb, isc_dpb_user_name, user);
    if (!password.empty()) AddDpbText(dpb, isc_dpb_password, password);
    AddDpbText(dpb, isc_dpb_lc_ctype, "UTF8");
    int lock_timeout = StrToIntDef(Trim(params.Values("LOCK TIMEOUT")), 10);
    ISC_STATUS_ARRAY status;
    isc_db_handle db = 0;
    if (isc_attach_database(status, 0, server.c_str(), &db, static_cast<short>(dpb.size()), dpb.data())) {
      bool missing = false;
      for (const ISC_STATUS* p = status; *p != isc_arg_end; p += (*p == isc_arg_cstring ? 3 : 2))
        if (p[0] == isc_arg_gds && p[1] == isc_io_error) missing = true;
      if (!(missing && IsTrue(params.Values("CREATE DATABASE")))) {
        if (missing) RaiseEngineError(DBIERR_NOSUCHFILE, "The database " + server + " cannot be opened.");
        RaiseFirebird(status, {}, "Cannot connect to " + server);
      }
      dpb.push_back(isc_dpb_page_size);
      dpb.push_back(4);
      for (int v : {8192 & 0xFF, (8192 >> 8) & 0xFF, 0, 0}) dpb.push_back(static_cast<char>(v));
      AddDpbText(dpb, isc_dpb_set_db_charset, "UTF8");
      dpb.push_back(isc_dpb_sql_dialect);
      dpb.push_back(4);
      for (int v : {3, 0, 0, 0}) dpb.push_back(static_cast<char>(v));
      db = 0;
      if (isc_create_database(status, 0, server.c_str(), &db, static_cast<short>(dpb.size()), dpb.data(), 0))
        RaiseFirebird(status, {}, "Cannot make the database " + server);
    }
    return std::make_unique<FirebirdConnection>(db, lock_timeout);
  }

private:
  const TDriverFacts& facts_;
};

}  // namespace

std::unique_ptr<IDBDriver> CreateFirebirdDriver(const TDriverFacts& facts) {
  return std::make_unique<FirebirdDriver>(facts);
}

}  // namespace qv

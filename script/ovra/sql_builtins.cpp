#include "script/ovra/sql_builtins.h"

#include <memory>
#include <string>
#include <vector>

#include "config/component_template_list.h"
#include "config/qv_configuration.h"
#include "database/connection/open_database.h"
#include "database/connection/qv_database.h"
#include "database/connection/qv_query.h"
#include "database/data_server/key_allocation.h"
#include "database/data_server/server_factory.h"
#include "platform/com/safearray.h"
#include "platform/com/variant_convert.h"
#include "platform/rtl/exceptions.h"
#include "script/host/ovra_array.h"
#include "script/ovra/builtin_values.h"
#include "script/ovra/member_trace.h"
#include "script/ovra/sql_session.h"

namespace qv::ovra {
namespace {

// The database and the statement of a member's two arguments.
struct TStatement {
  std::string database;
  std::string sql;
};

TStatement StatementOf(const TOvraCall& call) {
  if (call.Has(1)) return {TextArg(call.Arg(0)), TextArg(call.Arg(1))};
  return {std::string(), TextArg(call.Arg(0))};
}

void TraceStatement(const TMemberTrace& trace, const TStatement& statement) {
  if (!statement.database.empty()) trace.Comment("DB: " + statement.database);
  trace.Comment("SQL: " + statement.sql);
}

// A query on the statement's database with the statement set: a colon is plain text, errors
// are raised (no dialog), and the special parameters are filled from the logged-in user.
ComPtr<IQvQuery> PreparedQuery(TQvConfiguration& session, const TStatement& statement) {
  ComPtr<IQvQuery> query = NewQuery(session, statement.database);
  query->SetHandleErrors(false);
  query->SetParamCheck(false);
  query->GetSQL().SetText(statement.sql);
  ApplyQueryParameters(&session, *query, nullptr);
  return query;
}

// A value as the members hand it to scripts: Currency read as Double.
Variant ScriptValue(const Variant& value) {
  if (value.vt() == VT_CY) return ChangeType(value, VT_R8);
  return value;
}

// Opens the statement and collects the values of its first `columns` fields (all fields when
// negative), row after row; `field_count` receives the number of fields collected per row.
std::vector<Variant> ReadRows(TQvConfiguration& session, const TStatement& statement, int columns, int max_rows,
                              int& field_count) {
  ComPtr<IQvQuery> query = PreparedQuery(session, statement);
  ComPtr<IQvQuery> rows = query->OpenSQL();
  IQvQuery& data = rows ? *rows : *query;
  const int count = data.GetFieldCount();
  field_count = columns < 0 ? count : std::min(columns, count);
  std::vector<Variant> values;
  std::vector<TField*> fields;
  for (int c = 0; c < field_count; ++c) fields.push_back(&data.GetField(c));
  for (int row = 0; !data.GetEOF() && (max_rows < 0 || row < max_rows); ++row) {
    for (TField* field : fields) values.push_back(ScriptValue(field->Value()));
    data.Next();
  }
  data.Close();
  return values;
}

Variant SQLExecFn(TOvraCall& call) {
  TMemberTrace trace("SQLExec");
  return InMemberTrace(trace, [&] {
    TQvConfiguration& session = SqlSession(call);
    const TStatement statement = StatementOf(call);
    TraceStatement(trace, statement);
    ComPtr<IQvQuery> query = PreparedQuery(session, statement);
    TQvDatabase* database = OpenDatabase(session, statement.database);
    if (!database) throw EDatabaseError(kDatabaseNotOpen);
    const IConnectionOptions* options = session.SystemComponent();
    if (database->InTransaction() || (options && options->TransactionLessSQLExec())) {
      query->ExecSQL();
      return Variant();
    }
    database->BeginTransaction(Variant(true));
    try {
      query->ExecSQL();
      // A commit that fails (a deferred constraint, a lost connection) is the statement's
      // failure: the change did not happen.
      database->CommitTransaction(Variant(true));
    } catch (...) {
      if (database->InTransaction()) database->RollbackTransaction(Variant(false));
      throw;
    }
    return Variant();
  });
}

Variant SQLValueFn(TOvraCall& call) {
  TMemberTrace trace("SQLValue");
  return InMemberTrace(trace, [&] {
    const TStatement statement = StatementOf(call);
    TraceStatement(trace, statement);
    int fields = 0;
    std::vector<Variant> values = ReadRows(SqlSession(call), statement, 1, 1, fields);
    Variant value = values.empty() ? Variant::Null() : std::move(values.front());
    trace.Comment("Value: " + TTraceArg(value).Text());
    return value;
  });
}

Variant SQLListFn(TOvraCall& call) {
  TMemberTrace trace("SQLList");
  return InMemberTrace(trace, [&] {
    const TStatement statement = StatementOf(call);
    TraceStatement(trace, statement);
    int fields = 0;
    std::vector<Variant> values = ReadRows(SqlSession(call), statement, 1, -1, fields);
    if (values.empty()) return Variant::Null();
    std::unique_ptr<SafeArray> array = SafeArray::CreateVector(VT_VARIANT, 0, static_cast<ULONG>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) array->Put({static_cast<LONG>(i)}, values[i]);
    return VariantArrayToDispatch(Variant::FromArray(std::move(array)));
  });
}

Variant SQLResultFn(TOvraCall& call) {
  TMemberTrace trace("SQLResult");
  return InMemberTrace(trace, [&] {
    const TStatement statement = StatementOf(call);
    TraceStatement(trace, statement);
    int fields = 0;
    std::vector<Variant> values = ReadRows(SqlSession(call), statement, -1, -1, fields);
    if (values.empty() || fields == 0) return Variant::Null();
    const ULONG rows = static_cast<ULONG>(values.size() / static_cast<std::size_t>(fields));
    std::unique_ptr<SafeArray> array = SafeArray::Create(VT_VARIANT, {{static_cast<ULONG>(fields), 0}, {rows, 0}});
    for (ULONG r = 0; r < rows; ++r)
      for (int c = 0; c < fields; ++c)
        array->Put({c, static_cast<LONG>(r)}, values[static_cast<std::size_t>(r) * fields + c]);
    return VariantArrayToDispatch(Variant::FromArray(std::move(array)));
  });
}

Variant RecordsExistFn(TOvraCall& call) {
  TMemberTrace trace("RecordsExist");
  return InMemberTrace(trace, [&] {
    const TStatement statement = StatementOf(call);
    TraceStatement(trace, statement);
    ComPtr<IQvQuery> query = PreparedQuery(SqlSession(call), statement);
    ComPtr<IQvQuery> rows = query->OpenSQL();
    IQvQuery& data = rows ? *rows : *query;
    const bool exists = !data.GetEOF();
    data.Close();
    trace.CloseWith(exists ? "RecordsExist TRUE" : "RecordsExist FALSE");
    return Variant(exists);
  });
}

Variant NextNumberFn(TOvraCall& call) {
  TMemberTrace trace("NextNumber");
  return InMemberTrace(trace, [&] {
    TQvConfiguration& session = SqlSession(call);
    const std::string field = TextArg(call.Arg(0));
    const bool force = call.Has(1);
    const std::int32_t count = force ? IntArg(call.Arg(1)) : -1;
    const std::string database = call.Has(2) ? TextArg(call.Arg(2)) : std::string();
    if (!database.empty()) trace.Comment("DB: " + database);
    trace.CloseWith("NextNumber(%1, %2, Force=%3)", {field, count, force});
    std::unique_ptr<TDBServer> server = NewBrowseServer(&session, database, std::string());
    server->SetQueryFlag(false);
    return Variant(NextKey(*server, field, count, force));
  });
}

Variant ChangeDatabaseToFn(TOvraCall& call) {
  SelectMainDatabase(SqlSession(call), TextArg(call.Arg(0)));
  return Variant();
}

Variant CompKeyFn(TOvraCall& call) {
  TQvConfiguration& session = SqlSession(call);
  const std::string name = TextArg(call.Arg(0));
  if (!session.Templates()) throw EQvComponentMissingException("Invalid component name " + name);
  return Variant(session.Templates()->GetComponentKeyByName(name));
}

constexpr const char* kSqlParams[] = {"SQLOrDatabase", "SQLIfDatabase"};
constexpr const char* kRecordParams[] = {"RecordOrDatabase", "RecordIfDatabase"};
constexpr const char* kNextNumberParams[] = {"aValue", "aIncrement", "aDatabaseName"};
constexpr const char* kAValue[] = {"aValue"};
constexpr const char* kAName[] = {"aName"};

constexpr TOvraMemberKind kM = TOvraMemberKind::kMethod;

constexpr TOvraBuiltin kSqlBuiltins[] = {
    {"CompKey", 0xEF, kM, kAName, 1, CompKeyFn},
    {"ChangeDatabaseTo", 0xF1, kM, kAValue, 1, ChangeDatabaseToFn},
    {"NextNumber", 0xF2, kM, kNextNumberParams, 1, NextNumberFn},
    {"RecordsExist", 0xF3, kM, kRecordParams, 1, RecordsExistFn},
    {"RecordExists", 0xF4, kM, kRecordParams, 1, RecordsExistFn},
    {"SQL", 0xF5, kM, kSqlParams, 1, SQLExecFn},
    {"SQLExec", 0xF6, kM, kSqlParams, 1, SQLExecFn},
    {"SQLValue", 0xF7, kM, kSqlParams, 1, SQLValueFn},
    {"SQLList", 0xF8, kM, kSqlParams, 1, SQLListFn},
    {"SQLResult", 0xF9, kM, kSqlParams, 1, SQLResultFn},
};

}  // namespace

std::span<const TOvraBuiltin> SqlBuiltins() { return kSqlBuiltins; }

}  // namespace qv::ovra

/*
 * Reads the rows of a report's data source through the current session and copies them into plain
 * report values. Fetch takes the database name out of the connect text, then either runs the
 * select text as a query or prepares and opens a stored procedure. Both ways fill parameters by
 * position and end in ReadRows, so the result does not depend on an open query.
 */
#include "reports/report_rows.h"

#include "database/connection/configuration_session.h"
#include "database/connection/qv_database.h"
#include "database/connection/qv_query.h"
#include "database/connection/qv_stored_proc.h"
#include "platform/com/variant.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

// Null and empty are sorted out before the type switch. Numeric types all become doubles, a date
// keeps its numeric form, and unlisted types fall back to text.
TReportValue ValueOf(const Variant& value) {
  if (value.IsNull() || value.IsEmpty()) return TReportValue::Null();
  switch (value.BaseType()) {
    case VT_BOOL: return TReportValue::Boolean(value.ToBool());
    case VT_DATE: return TReportValue::Date(value.ToDouble());
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DECIMAL: return TReportValue::Number(value.ToDouble());
    default: return TReportValue::Text(value.ToString());
  }
}

void SetParam(TParam& param, const std::string& value) {
  // Empty text clears the parameter instead of passing an empty string.
  if (value.empty()) {
    param.Clear();
  } else {
    param.SetAsString(value);
  }
}

TReportRows ReadRows(IQvQuery& query) {
  TReportRows rows;
  const int count = query.GetFieldCount();
  // Names are read before the rows, so a result without rows still has its columns. Values follow
  // the same order.
  for (int i = 0; i < count; ++i) rows.Fields.push_back(query.GetField(i).FieldName());
  query.First();
  while (!query.GetEOF()) {
    std::vector<TReportValue> row;
    row.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) row.push_back(ValueOf(query.GetField(i).Value()));
    rows.Rows.push_back(std::move(row));
    query.Next();
  }
  return rows;
}

ComPtr<IQvQuery> QueryOn(IConfigurationSession& session, const std::string& database) {
  if (!database.empty()) {
    try {
      return NewQuery(session, database);
    } catch (const EDatabaseError&) {
      // Not a database of the session: the report reads the main one.
    }
  }
  return NewQuery(session, "");
}

}  // namespace

std::string TSessionReportRows::ConnectDatabase(const std::string& connect) {
  // Text without "=" is taken as the database name itself.
  if (connect.find('=') == std::string::npos) return Trim(connect);
  std::size_t start = 0;
  while (start <= connect.size()) {
    std::size_t end = connect.find(';', start);
    if (end == std::string::npos) end = connect.size();
    const std::string entry = connect.substr(start, end - start);
    const std::size_t equals = entry.find('=');
    // "DSN=x;DSQ= Sales ;UID=u" gives "Sales". The entry splits at its first "=", so the value may
    // contain more of them.
    if (equals != std::string::npos && SameText(Trim(entry.substr(0, equals)), "DSQ"))
      return Trim(entry.substr(equals + 1));
    start = end + 1;
  }
  // An empty name makes QueryOn use the main database.
  return {};
}

TReportRows TSessionReportRows::Fetch(const std::string& connect, const TReportDataSpec& data,
                                      const std::vector<std::string>& params) {
  IConfigurationSession* session = session_ ? session_() : nullptr;
  if (!session) throw EDatabaseError("Reports have no session to read from.");
  const std::string database = ConnectDatabase(connect);
  if (!data.Select.empty()) {
    ComPtr<IQvQuery> query = QueryOn(*session, database);
    query->GetSQL().SetText(data.Select);
    TParams& found = query->GetParams();
    // Surplus values are ignored, and parameters without a value are left as they are.
    for (int i = 0; i < found.Count() && i < static_cast<int>(params.size()); ++i)
      SetParam(found[i], params[static_cast<std::size_t>(i)]);
    query->Open();
    return ReadRows(*query);
  }
  // The procedure runs on the database a query of that name would use.
  std::string database_name = QueryOn(*session, database)->GetDatabaseName();
  if (database_name.empty() && session->ActiveDatabase()) database_name = session->ActiveDatabase()->DatabaseName();
  auto* procedure = new TqvStoredProc(nullptr, session);
  // Declared before result, so the result is released first when Fetch returns.
  ComPtr<IQvQuery> held(static_cast<IQvQuery*>(procedure));
  procedure->SetDatabaseName(database_name);
  procedure->SetStoredProcName(data.Procedure);
  procedure->SetParamBindMode(pbByNumber);
  procedure->Prepare();
  TParams& declared = procedure->GetParams();
  std::size_t next = 0;
  for (int i = 0; i < declared.Count(); ++i) {
    TParam& param = declared[i];
    // Output and result parameters use up no value. For (output, A, B) and the single value "5", A
    // gets "5" and B is cleared.
    if (param.ParamType() == ptOutput || param.ParamType() == ptResult) continue;
    if (param.ParamType() == ptUnknown) param.SetParamType(ptInput);
    SetParam(param, next < params.size() ? params[next] : std::string());
    ++next;
  }
  ComPtr<IQvQuery> result = procedure->OpenSQL();
  // A procedure that opens no result set is an error, unlike one whose result set has no rows.
  if (!result) throw EDatabaseError("The procedure '" + data.Procedure + "' gave no rows.");
  return ReadRows(*result);
}

}  // namespace qv

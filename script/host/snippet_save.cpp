/*
 * Writes a snippet's text back to the database and then brings the session's caches in line.
 * SaveSnippetText settles the table and column names first, then makes sure the row exists and
 * stamps it, and last writes the text. The statements it builds go through Prepare, so their text
 * reaches the trace. NotifyChanged wraps the save and turns a raised exception into an HRESULT. A
 * transaction is begun here only when none is open, and only then is it committed or rolled back
 * here.
 */
#include "script/host/snippet_save.h"

#include <string_view>
#include <vector>

#include "config/component_template_list.h"
#include "config/components_config.h"
#include "config/qv_configuration.h"
#include "database/connection/qv_database.h"
#include "database/connection/qv_query.h"
#include "foundation/clock.h"
#include "foundation/trace_service.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "script/host/ovra_environment.h"
#include "script/host/ovra_snippet.h"
#include "script/host/script_debugger.h"

namespace qv {

namespace {

// Compared with SameText, so the case in which a snippet spells its table does not matter.
constexpr const char* kStoredScriptTable = "PropertyScript";

// Names ready to be joined into SQL text. An empty audit or sub_project name means that the
// statements leave that column out.
struct TSaveNames {
  std::string table, column, key_column, added_by, date_added, updated_by, date_updated, sub_project;
};

// Runs `sql` with the given parameters set by `bind`; the text goes to the trace.
template <class Bind>
ComPtr<IQvQuery> Prepare(TQvConfiguration& session, const std::string& database, const std::string& sql, Bind bind) {
  // The query comes back neither opened nor executed: the caller uses Open for a select and
  // ExecSQL for a change. The text is added before `bind` runs, because `bind` looks up parameters
  // that the text names. The trace gets the text with its ":key" and ":code" markers, not the
  // bound values.
  ComPtr<IQvQuery> query = NewQuery(session, database);
  query->GetSQL().Add(sql);
  bind(*query);
  if (ITraceService* trace = Debugging()) trace->AddTimerSQL({sql});
  return query;
}

// The column names of `table` as the database spells them (a query that returns no row).
std::vector<std::string> TableColumns(TQvConfiguration& session, const std::string& database,
                                      const std::string& table) {
  ComPtr<IQvQuery> probe = Prepare(session, database, "select * from " + table + " where 1 = 0", [](IQvQuery&) {});
  probe->Open();
  std::vector<std::string> columns;
  for (int i = 0; i < probe->GetFieldCount(); ++i) columns.push_back(probe->GetFields()[i].FieldName());
  probe->Close();
  return columns;
}

// The spelling of `name` among `columns`; empty when the table has no such column.
std::string Spelling(const std::vector<std::string>& columns, std::string_view name) {
  // The match ignores case but the result keeps the table's own case: asked for "vsssubproject", a
  // table with the column "VssSubProject" gives back "VssSubProject".
  for (const std::string& column : columns)
    if (SameText(column, name)) return column;
  return {};
}

}  // namespace

void SaveSnippetText(TOvraSnippet& snippet) {
  TOvraEnvironment* environment = snippet.Environment();
  TQvConfiguration* session = environment ? environment->Session() : nullptr;
  if (!session || !session->ConfigDatabase()) throw Exception("The script has no database to be saved to.");
  TQvDatabase& database = *session->ConfigDatabase();
  const std::string db_name = database.DatabaseName();
  const bool stored_script = SameText(snippet.GetTable(), kStoredScriptTable);
  const bool oracle = database.RemoteServerType() == dbsOracle;
  // On Oracle "PropertyScript" becomes "PROPERTYSCRIPT"; for other servers the name stays as it is
  // given.
  auto spelled = [oracle](std::string_view name) { return oracle ? UpperCase(name) : std::string(name); };

  TSaveNames n;
  n.table = spelled(snippet.GetTable());
  n.column = spelled(snippet.GetColumn());
  n.key_column = spelled(snippet.GetKeyColumn());
  // The audit columns are written where the table has them (a component property table may
  // have none).
  const std::vector<std::string> columns = TableColumns(*session, db_name, n.table);
  // Spelling serves only as an existence test here. A table with a column "Added_By" still yields
  // "ADDED_BY", and a table without it yields an empty name.
  auto audit = [&](const char* name) { return Spelling(columns, name).empty() ? std::string() : spelled(name); };
  n.added_by = audit("ADDED_BY");
  n.date_added = audit("DATE_ADDED");
  n.updated_by = audit("UPDATED_BY");
  n.date_updated = audit("DATE_UPDATED");
  if (stored_script && environment->HasSubProjectColumn())
    n.sub_project = oracle ? std::string("VSSSUBPROJECT") : Spelling(columns, "vsssubproject");

  const std::string key = snippet.GetKey();
  // A stored script's key is its name; a component property's is the row's number.
  auto bind_key = [&](IQvQuery& query) {
    // std::stoi throws on a key that does not start with a number. The first use is in row_exists,
    // inside the try block below, so such a key ends the save before any row is written.
    if (stored_script)
      query.ParamByName("key").SetAsString(key);
    else
      query.ParamByName("key").SetAsInteger(std::stoi(key));
  };
  const std::string where = " from " + n.table + " where " + n.key_column + " = :key";
  // Called to choose between insert and update, and again to confirm the insert. It reads the key
  // column alone, so the stored text is not fetched.
  auto row_exists = [&] {
    ComPtr<IQvQuery> select = Prepare(*session, db_name, "select " + n.key_column + where, bind_key);
    select->Open();
    const bool found = !select->GetEOF();
    select->Close();
    return found;
  };

  // A transaction that is already open is joined: its commit or rollback stays with whoever began
  // it.
  const bool own_transaction = !database.InTransaction();
  if (own_transaction) database.BeginTransaction(Variant(true));
  try {
    const TDateTime now = ClockNow();
    const int user = session->UserKey();
    // "<a> = :user_key, <b> = :now" for the audit columns the table has.
    auto audit_values = [](const std::string& user_column, const std::string& time_column) {
      // Both the statement text and bind_audit work from this list, so a parameter is bound only
      // when the text holds it. With both columns the list is {"ADDED_BY", ":user_key"},
      // {"DATE_ADDED", ":now"}; with neither it is empty.
      std::vector<std::pair<std::string, std::string>> pairs;
      if (!user_column.empty()) pairs.emplace_back(user_column, ":user_key");
      if (!time_column.empty()) pairs.emplace_back(time_column, ":now");
      return pairs;
    };
    auto bind_audit = [&](IQvQuery& query, const std::vector<std::pair<std::string, std::string>>& pairs) {
      for (const auto& [column, param] : pairs) {
        if (param == ":user_key")
          query.ParamByName("user_key").SetAsInteger(user);
        else
          query.ParamByName("now").SetAsDateTime(now);
      }
    };
    if (!row_exists()) {
      const auto pairs = audit_values(n.added_by, n.date_added);
      // Names and values grow in step, so that their positions match. With both audit columns,
      // `values` ends as ":code, :key, :user_key, :now".
      std::string names = n.column + ", " + n.key_column;
      std::string values = ":code, :key";
      for (const auto& [column, param] : pairs) {
        names += ", " + column;
        values += ", " + param;
      }
      Prepare(*session, db_name, "insert into " + n.table + " (" + names + ") values (" + values + ")",
              [&](IQvQuery& query) {
                // The new row starts with an empty text. The update further down writes the real
                // code for new and existing rows alike.
                query.ParamByName("code").SetAsMemo("");
                bind_key(query);
                bind_audit(query, pairs);
              })
          ->ExecSQL();
      // Thrown inside the try block, so an insert made in this call's own transaction is undone.
      if (!row_exists()) throw Exception("Unable to find script after insert");
    } else if (const auto pairs = audit_values(n.updated_by, n.date_updated); !pairs.empty()) {
      // Reached only for an existing row with at least one update column, so `set` cannot stay
      // empty. With both columns it becomes "UPDATED_BY = :user_key, DATE_UPDATED = :now".
      std::string set;
      for (const auto& [column, param] : pairs) set += (set.empty() ? "" : ", ") + column + " = " + param;
      Prepare(*session, db_name, "update " + n.table + " set " + set + " where " + n.key_column + " = :key",
              [&](IQvQuery& query) {
                bind_audit(query, pairs);
                bind_key(query);
              })
          ->ExecSQL();
    }
    // The row is known to exist by now, so an update is enough. The sub_project parameter is bound
    // under the same condition that puts it into the text; the two tests must stay alike.
    std::string set = n.column + " = :code";
    if (!n.sub_project.empty()) set += ", " + n.sub_project + " = :sub_project";
    Prepare(*session, db_name, "update " + n.table + " set " + set + " where " + n.key_column + " = :key",
            [&](IQvQuery& query) {
              query.ParamByName("code").SetAsMemo(snippet.GetCode());
              if (!n.sub_project.empty()) query.ParamByName("sub_project").SetAsString(snippet.GetSubProject());
              bind_key(query);
            })
        ->ExecSQL();
    if (own_transaction) database.CommitTransaction(Variant(true));
  } catch (...) {
    // The transaction may have ended by the time a failure arrives here, so its state is asked
    // again before the rollback. The original exception then goes on to the caller.
    if (own_transaction && database.InTransaction()) database.RollbackTransaction();
    throw;
  }

  // Saved: now the session's copies take the text.
  if (!stored_script) {
    // The key has already passed std::stoi in bind_key, so converting it again cannot fail here. A
    // session without a template list still gets its configuration marked as changed.
    if (TQvComponentTemplateList* templates = session->Templates())
      templates->UpdatePropertyValue(std::stoi(key), snippet.GetCode(), -1, -1);
    session->ComponentsConfig().MarkChanged();
  } else {
    session->ComponentsConfig().MarkScriptCacheChanged();
  }
}

// The caller sees a failed save only as E_FAIL; the message goes to the debugger output.
HRESULT TOvraSnippetEx::NotifyChanged() {
  try {
    SaveSnippetText(*this);
    return S_OK;
  } catch (const std::exception& e) {
    // The failure stays with the debugger that asked for the save.
    DebuggerOutput("Error " + std::string(e.what()));
    return E_FAIL;
  }
}

}  // namespace qv

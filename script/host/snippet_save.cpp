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

namespace qv {

namespace {

constexpr const char* kStoredScriptTable = "PropertyScript";

struct TSaveNames {
  std::string table, column, key_column, added_by, date_added, updated_by, date_updated, sub_project;
};

// Runs `sql` with the given parameters set by `bind`; the text goes to the trace.
template <class Bind>
ComPtr<IQvQuery> Prepare(TQvConfiguration& session, const std::string& database, const std::string& sql, Bind bind) {
  ComPtr<IQvQuery> query = NewQuery(session, database);
  query->GetSQL().Add(sql);
  bind(*query);
  if (ITraceService* trace = Debugging()) trace->AddTimerSQL({sql});
  return query;
}

// The spelling of the folder-path column as the table has it; empty when it has none.
std::string SubProjectColumn(TQvConfiguration& session, const std::string& database, const std::string& table) {
  ComPtr<IQvQuery> probe = Prepare(session, database, "select * from " + table + " where 1 = 0", [](IQvQuery&) {});
  probe->Open();
  std::string found;
  for (int i = 0; i < probe->GetFieldCount(); ++i) {
    const std::string name = probe->GetFields()[i].FieldName();
    if (SameText(name, "vsssubproject")) found = name;
  }
  probe->Close();
  return found;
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
  auto spelled = [oracle](std::string_view name) { return oracle ? UpperCase(name) : std::string(name); };

  TSaveNames n;
  n.table = spelled(snippet.GetTable());
  n.column = spelled(snippet.GetColumn());
  n.key_column = spelled(snippet.GetKeyColumn());
  n.added_by = "ADDED_BY";
  n.date_added = "DATE_ADDED";
  n.updated_by = "UPDATED_BY";
  n.date_updated = "DATE_UPDATED";
  if (stored_script && environment->HasSubProjectColumn())
    n.sub_project = oracle ? std::string("VSSSUBPROJECT") : SubProjectColumn(*session, db_name, n.table);

  const std::string key = snippet.GetKey();
  // A stored script's key is its name; a component property's is the row's number.
  auto bind_key = [&](IQvQuery& query) {
    if (stored_script)
      query.ParamByName("key").SetAsString(key);
    else
      query.ParamByName("key").SetAsInteger(std::stoi(key));
  };
  const std::string where = " from " + n.table + " where " + n.key_column + " = :key";
  auto row_exists = [&] {
    ComPtr<IQvQuery> select = Prepare(*session, db_name, "select " + n.key_column + where, bind_key);
    select->Open();
    const bool found = !select->GetEOF();
    select->Close();
    return found;
  };

  const bool own_transaction = !database.InTransaction();
  if (own_transaction) database.BeginTransaction(Variant(true));
  try {
    const TDateTime now = ClockNow();
    const int user = session->UserKey();
    if (!row_exists()) {
      Prepare(*session, db_name,
              "insert into " + n.table + " (" + n.column + ", " + n.key_column + ", " + n.added_by + ", " +
                  n.date_added + ") values (:code, :key, :user_key, :now)",
              [&](IQvQuery& query) {
                query.ParamByName("code").SetAsMemo("");
                bind_key(query);
                query.ParamByName("user_key").SetAsInteger(user);
                query.ParamByName("now").SetAsDateTime(now);
              })
          ->ExecSQL();
      if (!row_exists()) throw Exception("Unable to find script after insert");
    } else {
      Prepare(*session, db_name,
              "update " + n.table + " set " + n.updated_by + " = :user_key, " + n.date_updated + " = :now where " +
                  n.key_column + " = :key",
              [&](IQvQuery& query) {
                query.ParamByName("user_key").SetAsInteger(user);
                query.ParamByName("now").SetAsDateTime(now);
                bind_key(query);
              })
          ->ExecSQL();
    }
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
    if (own_transaction && database.InTransaction()) database.RollbackTransaction();
    throw;
  }

  // Saved: now the session's copies take the text.
  if (!stored_script) {
    if (TQvComponentTemplateList* templates = session->Templates())
      templates->UpdatePropertyValue(std::stoi(key), snippet.GetCode(), -1, -1);
    session->ComponentsConfig().MarkChanged();
  } else {
    session->ComponentsConfig().MarkScriptCacheChanged();
  }
}

HRESULT TOvraSnippetEx::NotifyChanged() {
  try {
    SaveSnippetText(*this);
    return S_OK;
  } catch (const std::exception& e) {
    TraceException("Error " + std::string(e.what()));
    TraceClearException();
    return E_FAIL;
  }
}

}  // namespace qv

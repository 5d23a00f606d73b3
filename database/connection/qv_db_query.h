#pragma once
// TQvDBQuery: the query of a direct connection, an engine query with the IQvQuery interface,
// an optional preview of the SQL before it runs, a timed trace section around every
// execution ("Executing SQL on %1"), the session's field-definition cache, and the error
// dialog for expert users.
//
// Lifetime: the query belongs to its database as a component and dies when its last
// interface reference goes; it must be released before its database is freed.

#include <functional>
#include <string>

#include "database/connection/query_support.h"
#include "database/connection/qv_query.h"
#include "database/connection/qv_query_face.h"
#include "platform/com/com_object.h"
#include "platform/dbengine/query.h"

namespace qv {

class TQvDatabase;

class TQvDBQuery : public TQvQueryFace<TQuery> {
public:
  // A query owned by `database` (as component), without a session yet.
  explicit TQvDBQuery(TQvDatabase* database);
  ~TQvDBQuery() override;

  // Shows the preview before every open and execution of this query.
  bool PreviewSQL() const { return preview_sql_; }
  void SetPreviewSQL(bool value) { preview_sql_ = value; }

  // IQvQuery
  // Remembers the session; HandleErrors := the system component's ExpertMode (true without
  // one); the database name becomes the session's main database's name.
  void SetConfiguration(IConfigurationSession* session) override;
  TStrings& GetSQL() override { return SQL(); }
  void SetSQL(const TStrings& sql) override { TQuery::SetSQL(sql); }
  std::string GetDatabaseName() override { return DatabaseName(); }
  void SetDatabaseName(const std::string& name) override { TDBDataSet::SetDatabaseName(name); }
  bool GetRequestLive() override { return RequestLive(); }
  void SetRequestLive(bool live) override { TQuery::SetRequestLive(live); }
  void SetParams(const TParams& params) override { TQuery::SetParams(params); }
  bool GetUniDirectional() override { return UniDirectional(); }
  void SetUniDirectional(bool value) override { TDataSet::SetUniDirectional(value); }
  bool GetParamCheck() override { return ParamCheck(); }
  void SetParamCheck(bool value) override { TQuery::SetParamCheck(value); }
  std::int64_t GetRowsAffected() override { return RowsAffected(); }
  bool GetCachedUpdates() override { return CachedUpdates(); }
  void SetCachedUpdates(bool value) override { TDataSet::SetCachedUpdates(value); }
  TUpdateMode GetUpdateMode() override { return UpdateMode(); }
  void SetUpdateMode(TUpdateMode mode) override { TDataSet::SetUpdateMode(mode); }
  TParam& ParamByName(const std::string& name) override { return TQuery::ParamByName(name); }
  // Preview check, then the statement in a timed section "Executing SQL on %1 ...".
  void ExecSQL() override;
  ComPtr<IQvQuery> OpenSQL() override;
  // With the session's field-definition cache for selects.
  void InitFieldDefs() override;
  void Prepare() override { TQuery::Prepare(); }
  bool CommitTransaction(const Variant& raise) override;
  bool RollbackTransaction(const Variant& raise) override;
  bool BeginTransaction(const Variant& raise) override;
  bool IsMiddleTier() override { return false; }
  int GetPacketRecords() override { return 0; }
  void SetPacketRecords(int) override {}

protected:
  // The preview dialog; its modal result (kPreviewAbort aborts).
  virtual int ShowPreviewDialog();
  void DoBeforeOpen() override;
  // Opens in a timed section "Executing SQL on %1"; errors are recorded in the trace's
  // exception trail with the SQL text.
  void OpenCursor(bool info_query) override;

private:
  void PreviewCheck();
  TTracedQuery AsTraced();

  bool preview_sql_ = false;
};

}  // namespace qv

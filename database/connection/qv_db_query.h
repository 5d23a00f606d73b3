#pragma once
// TQvDBQuery: the query of a direct connection, an engine query with the IQvQuery interface,
// an optional preview of the SQL before it runs, a timed trace section around every
// execution ("Executing SQL on %1"), the session's field-definition cache, and the error
// dialog for expert users.
//
// Lifetime: the query belongs to its database as a component and dies when its last
// interface reference goes; it must be released before its database is freed.

#include <atomic>
#include <functional>
#include <string>

#include "database/connection/query_support.h"
#include "database/connection/qv_query.h"
#include "platform/com/com_object.h"
#include "platform/dbengine/query.h"

namespace qv {

class TQvDatabase;

class TQvDBQuery : public TQuery, public IQvQuery {
public:
  // A query owned by `database` (as component), without a session yet.
  explicit TQvDBQuery(TQvDatabase* database);
  ~TQvDBQuery() override;

  // Shows the preview before every open and execution of this query.
  bool PreviewSQL() const { return preview_sql_; }
  void SetPreviewSQL(bool value) { preview_sql_ = value; }
  IConfigurationSession* Configuration() const { return configuration_; }

  // IUnknown: IQvQuery has no identity; only IUnknown is answered.
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IQvQuery
  // Remembers the session; HandleErrors := the system component's ExpertMode (true without
  // one); the database name becomes the session's main database's name.
  void SetConfiguration(IConfigurationSession* session) override;
  TStrings& GetSQL() override { return SQL(); }
  void SetSQL(const TStrings& sql) override { TQuery::SetSQL(sql); }
  TField& GetField(int index) override { return Fields()[index]; }
  TField& FieldByName(const std::string& name) override { return TDataSet::FieldByName(name); }
  TField* FindField(const std::string& name) override { return TDataSet::FindField(name); }
  std::string GetDatabaseName() override { return DatabaseName(); }
  void SetDatabaseName(const std::string& name) override { TDBDataSet::SetDatabaseName(name); }
  bool GetRequestLive() override { return RequestLive(); }
  void SetRequestLive(bool live) override { TQuery::SetRequestLive(live); }
  Variant GetFieldValue(const std::string& name) override { return FieldValues(name); }
  void SetFieldValue(const std::string& name, const Variant& value) override { SetFieldValues(name, value); }
  bool GetActive() override { return Active(); }
  void SetActive(bool active) override { TDataSet::SetActive(active); }
  TFieldDefs& GetFieldDefs() override { return FieldDefs(); }
  void SetFieldDefs(const TFieldDefs& defs) override { FieldDefs().Assign(defs); }
  TParams& GetParams() override { return Params(); }
  void SetParams(const TParams& params) override { TQuery::SetParams(params); }
  bool GetUniDirectional() override { return UniDirectional(); }
  void SetUniDirectional(bool value) override { TDataSet::SetUniDirectional(value); }
  bool GetParamCheck() override { return ParamCheck(); }
  void SetParamCheck(bool value) override { TQuery::SetParamCheck(value); }
  bool GetEOF() override { return Eof(); }
  bool GetBOF() override { return Bof(); }
  std::int64_t GetRowsAffected() override { return RowsAffected(); }
  int GetFieldCount() override { return FieldCount(); }
  TFields& GetFields() override { return Fields(); }
  bool GetCachedUpdates() override { return CachedUpdates(); }
  void SetCachedUpdates(bool value) override { TDataSet::SetCachedUpdates(value); }
  TUpdateMode GetUpdateMode() override { return UpdateMode(); }
  void SetUpdateMode(TUpdateMode mode) override { TDataSet::SetUpdateMode(mode); }
  void FreeBookmark(TBookmark bookmark) override { TDataSet::FreeBookmark(bookmark); }
  TBookmark GetBookmark() override { return TDataSet::GetBookmark(); }
  void GotoBookmark(TBookmark bookmark) override { TDataSet::GotoBookmark(bookmark); }
  bool GetHandleErrors() override { return handle_errors_; }
  void SetHandleErrors(bool value) override { handle_errors_ = value; }
  TParam& ParamByName(const std::string& name) override { return TQuery::ParamByName(name); }
  void InsertRecord(const std::vector<Variant>& values) override { TDataSet::InsertRecord(values); }
  // Preview check, then the statement in a timed section "Executing SQL on %1 ...".
  void ExecSQL() override;
  ComPtr<IQvQuery> OpenSQL() override;
  // With the session's field-definition cache for selects.
  void InitFieldDefs() override;
  void Open() override { TDataSet::Open(); }
  void Close() override { TDataSet::Close(); }
  void Edit() override { TDataSet::Edit(); }
  void Post() override { TDataSet::Post(); }
  void Delete() override { TDataSet::Delete(); }
  void Prior() override { TDataSet::Prior(); }
  void Next() override { TDataSet::Next(); }
  void First() override { TDataSet::First(); }
  void Last() override { TDataSet::Last(); }
  void Prepare() override { TQuery::Prepare(); }
  void ApplyUpdates() override { TDataSet::ApplyUpdates(); }
  void Cancel() override { TDataSet::Cancel(); }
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
  bool handle_errors_ = true;
  IConfigurationSession* configuration_ = nullptr;
  std::atomic<ULONG> refs_{0};
};

}  // namespace qv

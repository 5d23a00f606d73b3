#pragma once
// TQvMIDASQuery: the query of a middle-tier connection. A client data set bound to the
// provider "QueryProvider" (or a stored-procedure provider) of the connection's application
// server: the SQL text travels as the command text with its parameters, rows come back as
// data packets and posted changes go back at once as deltas. Every provider call carries the
// session array of its TQvDatabase; RowsAffected is what the middle tier leaves in its
// element 6.
//
// Dropped connections. A provider call that fails while the server still answers (its
// connection alive and a probe statement working) is a real error. Otherwise the connection
// is closed; a read (fetching rows) outside a transaction is tried once more on a new
// connection. A write (executing a statement, applying changes) is never sent twice: its
// first attempt may have been carried out with only the answer lost.
//
// Lifetime: the query belongs to its database as a component when it has one, and dies when
// its last interface reference goes.

#include <string>

#include "database/connection/query_support.h"
#include "database/connection/qv_query.h"
#include "database/connection/qv_query_face.h"
#include "platform/midas/client_data_set.h"
#include "platform/rtl/string_list.h"

namespace qv {

class TQvDatabase;

extern const char* const kDatabaseConnectionNotFound;  // "Database connection not found!"
extern const char* const kNoOpenSQL;                   // "Unable to call opensql directly on this object."

class TQvMIDASQuery : public TQvQueryFace<TClientDataSet> {
public:
  // A query owned by `database` as component, or by its references alone when null.
  explicit TQvMIDASQuery(TQvDatabase* database);
  ~TQvMIDASQuery() override;

  bool PreviewSQL() const { return preview_sql_; }
  void SetPreviewSQL(bool value) { preview_sql_ = value; }
  // The database found at the last open or execution; null before.
  TQvDatabase* RemoteDatabase() const { return database_; }

  // IQvQuery
  // Keeps the session; the database name becomes the session's main database's; HandleErrors
  // follows the system component's ExpertMode (true without one).
  void SetConfiguration(IConfigurationSession* session) override;
  TStrings& GetSQL() override { return sql_; }
  void SetSQL(const TStrings& sql) override { sql_.Assign(sql); }
  std::string GetDatabaseName() override { return database_name_; }
  void SetDatabaseName(const std::string& name) override { database_name_ = name; }
  bool GetRequestLive() override { return request_live_; }
  void SetRequestLive(bool live) override { request_live_ = live; }
  void SetParams(const TParams& params) override { Params().AssignValues(params); }
  bool GetUniDirectional() override { return false; }
  void SetUniDirectional(bool) override {}
  bool GetParamCheck() override { return param_check_; }
  void SetParamCheck(bool value) override { param_check_ = value; }
  std::int64_t GetRowsAffected() override { return rows_affected_; }
  bool GetCachedUpdates() override { return cached_updates_; }
  void SetCachedUpdates(bool value) override { cached_updates_ = value; }
  TUpdateMode GetUpdateMode() override { return update_mode_; }
  void SetUpdateMode(TUpdateMode mode) override { update_mode_ = mode; }
  TParam& ParamByName(const std::string& name) override { return Params().ParamByName(name); }
  void InsertRecord(const std::vector<Variant>& values) override;
  // Preview check, then the SQL text through the provider's execute.
  void ExecSQL() override;
  // Raises EDatabaseError kNoOpenSQL.
  ComPtr<IQvQuery> OpenSQL() override;
  // With the session's field-definition cache for selects.
  void InitFieldDefs() override;
  // Posts the row and sends every pending change to the middle tier before returning.
  void Post() override;
  void Delete() override;
  void Prepare() override {}
  void ApplyUpdates() override { TClientDataSet::ApplyUpdates(-1); }
  bool CommitTransaction(const Variant& raise) override;
  bool RollbackTransaction(const Variant& raise) override;
  bool BeginTransaction(const Variant& raise) override;
  bool IsMiddleTier() override { return true; }
  int GetPacketRecords() override { return PacketRecords(); }
  void SetPacketRecords(int records) override { TClientDataSet::SetPacketRecords(records); }

protected:
  // The preview dialog; its modal result.
  virtual int ShowPreviewDialog();
  void DoBeforeOpen() override;
  void OpenCursor(bool info_query) override;
  Variant DoGetRecords(int count, int& records_sent, int options) override;
  void DoExecute() override;
  Variant DoApplyUpdates(const Variant& delta, int max_errors, int& error_count) override;
  using TClientDataSet::DoApplyUpdates;

private:
  enum class TCallKind { Read, Write };
  template <class F>
  void ProviderCall(TCallKind kind, F&& call);
  bool Probe();
  void PreviewCheck();
  TTracedQuery AsTraced();
  void SQLChanged();
  TQvDatabase& FindDatabase();
  TQvDatabase& TransactionDatabase();

  TStringList sql_;
  bool preview_sql_ = false;
  bool param_check_ = true;
  bool cached_updates_ = false;
  bool request_live_ = false;
  TUpdateMode update_mode_ = upWhereAll;
  std::int32_t rows_affected_ = -1;
  TQvDatabase* database_ = nullptr;
  std::string database_name_;
};

}  // namespace qv

#pragma once
// TqvStoredProc: a stored procedure of the database behind the query interface. On a direct
// connection the procedure runs in this data set; on a middle-tier connection it only
// describes the call (name, parameters, binding mode) and the middle-tier client carries it
// out. The operations that make no sense for a procedure raise fixed texts.
//
// Lifetime: starts with no reference; a creator that never takes an interface reference frees
// the object itself, otherwise the last Release does.

#include <atomic>
#include <string>

#include "database/connection/qv_query.h"
#include "platform/dbengine/stored_proc.h"

namespace qv {

class TQvDatabase;

extern const char* const kStoredProcNoQuery;          // "A StoredProc does not have a query."
extern const char* const kStoredProcNotLive;          // "A StoredProc cannot be live."
extern const char* const kStoredProcNoRowsAffected;   // "A stored proc does not have the RowsAffected property."
extern const char* const kStoredProcNoCachedUpdates;  // "A stored proc does not have the CachedUpdates property."
extern const char* const kStoredProcNoUpdateMode;     // "A stored proc does not have the UpdateMode property."
extern const char* const kStoredProcNoOpen;           // "A StoredProc does not support Open and Close."

class TqvStoredProc : public TStoredProc, public IQvQuery {
public:
  // Keeps `session` and makes its engine session the current one of the process.
  TqvStoredProc(TComponent* owner, IConfigurationSession* session);
  ~TqvStoredProc() override;

  IConfigurationSession* Configuration() const { return configuration_; }
  int PacketRecords() const { return packet_records_; }

  // IUnknown: only IUnknown is answered.
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IQvQuery
  // Keeps the session only.
  void SetConfiguration(IConfigurationSession* session) override { configuration_ = session; }
  TStrings& GetSQL() override;
  void SetSQL(const TStrings& sql) override;
  TField& GetField(int index) override { return Fields()[index]; }
  TField& FieldByName(const std::string& name) override { return TDataSet::FieldByName(name); }
  TField* FindField(const std::string& name) override { return TDataSet::FindField(name); }
  std::string GetDatabaseName() override { return DatabaseName(); }
  void SetDatabaseName(const std::string& name) override { TDBDataSet::SetDatabaseName(name); }
  bool GetRequestLive() override;
  void SetRequestLive(bool live) override;
  Variant GetFieldValue(const std::string& name) override { return FieldValues(name); }
  void SetFieldValue(const std::string& name, const Variant& value) override { SetFieldValues(name, value); }
  bool GetActive() override { return Active(); }
  void SetActive(bool active) override { TDataSet::SetActive(active); }
  TFieldDefs& GetFieldDefs() override { return FieldDefs(); }
  void SetFieldDefs(const TFieldDefs& defs) override { FieldDefs().Assign(defs); }
  TParams& GetParams() override { return Params(); }
  void SetParams(const TParams& params) override { TStoredProc::SetParams(params); }
  bool GetUniDirectional() override { return false; }
  void SetUniDirectional(bool) override {}
  bool GetParamCheck() override { return false; }
  void SetParamCheck(bool) override {}
  bool GetEOF() override { return Eof(); }
  bool GetBOF() override { return Bof(); }
  std::int64_t GetRowsAffected() override;
  int GetFieldCount() override { return FieldCount(); }
  TFields& GetFields() override { return Fields(); }
  bool GetCachedUpdates() override;
  void SetCachedUpdates(bool value) override;
  TUpdateMode GetUpdateMode() override;
  void SetUpdateMode(TUpdateMode mode) override;
  void FreeBookmark(TBookmark bookmark) override { TDataSet::FreeBookmark(bookmark); }
  TBookmark GetBookmark() override { return TDataSet::GetBookmark(); }
  void GotoBookmark(TBookmark bookmark) override { TDataSet::GotoBookmark(bookmark); }
  bool GetHandleErrors() override { return handle_errors_; }
  void SetHandleErrors(bool value) override { handle_errors_ = value; }
  TParam& ParamByName(const std::string& name) override { return TStoredProc::ParamByName(name); }
  void InsertRecord(const std::vector<Variant>& values) override { TDataSet::InsertRecord(values); }
  // Runs the procedure without a result set.
  void ExecSQL() override;
  // Runs the procedure for its result set; the result holds the rows.
  ComPtr<IQvQuery> OpenSQL() override;
  void InitFieldDefs() override { TDataSet::InitFieldDefs(); }
  // Raises kStoredProcNoOpen: a procedure's rows come through OpenSQL.
  void Open() override;
  void Close() override { TDataSet::Close(); }
  void Edit() override { TDataSet::Edit(); }
  void Post() override { TDataSet::Post(); }
  void Delete() override { TDataSet::Delete(); }
  void Prior() override { TDataSet::Prior(); }
  void Next() override { TDataSet::Next(); }
  void First() override { TDataSet::First(); }
  void Last() override { TDataSet::Last(); }
  void Prepare() override { TStoredProc::Prepare(); }
  void ApplyUpdates() override { TDataSet::ApplyUpdates(); }
  void Cancel() override { TDataSet::Cancel(); }
  bool CommitTransaction(const Variant& raise) override;
  bool RollbackTransaction(const Variant& raise) override;
  bool BeginTransaction(const Variant& raise) override;
  // Whether the procedure's database is a middle-tier connection; kInvalidDatabaseName when
  // the session has no database of that name.
  bool IsMiddleTier() override;
  int GetPacketRecords() override { return packet_records_; }
  void SetPacketRecords(int records) override { packet_records_ = records; }

private:
  friend ComPtr<IQvQuery> ExecuteStoredProc(TQvDatabase& database, TqvStoredProc& procedure, int packet_size,
                                            bool open);
  TQvDatabase& ProcedureDatabase() const { return NamedDatabase(*this, configuration_); }

  bool handle_errors_ = false;
  int packet_records_ = 0;
  IConfigurationSession* configuration_ = nullptr;
  std::atomic<ULONG> refs_{0};
};

// Runs `procedure` on `database` (the procedure's own, found by name in its session): with
// `open` for its result set (the result holds the rows), else without one (null result).
// Direct connections run it in the procedure itself; middle-tier ones through the client.
ComPtr<IQvQuery> ExecuteStoredProc(TQvDatabase& database, TqvStoredProc& procedure, int packet_size, bool open);

}  // namespace qv

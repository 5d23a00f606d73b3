#pragma once
// TqvStoredProc: a stored procedure of the database behind the query interface. On a direct
// connection the procedure runs in this data set; on a middle-tier connection it only
// describes the call (name, parameters, binding mode) and the middle-tier client carries it
// out. The operations that make no sense for a procedure raise fixed texts.
//
// Lifetime: starts with no reference; a creator that never takes an interface reference frees
// the object itself, otherwise the last Release does.

#include <string>

#include "database/connection/qv_query.h"
#include "database/connection/qv_query_face.h"
#include "platform/dbengine/stored_proc.h"

namespace qv {

class TQvDatabase;

extern const char* const kStoredProcNoQuery;          // "A StoredProc does not have a query."
extern const char* const kStoredProcNotLive;          // "A StoredProc cannot be live."
extern const char* const kStoredProcNoRowsAffected;   // "A stored proc does not have the RowsAffected property."
extern const char* const kStoredProcNoCachedUpdates;  // "A stored proc does not have the CachedUpdates property."
extern const char* const kStoredProcNoUpdateMode;     // "A stored proc does not have the UpdateMode property."
extern const char* const kStoredProcNoOpen;           // "A StoredProc does not support Open and Close."

class TqvStoredProc : public TQvQueryFace<TStoredProc> {
public:
  // Keeps `session` and makes its engine session the current one of the process.
  TqvStoredProc(TComponent* owner, IConfigurationSession* session);
  ~TqvStoredProc() override;

  int PacketRecords() const { return packet_records_; }

  // IQvQuery
  // Keeps the session only.
  void SetConfiguration(IConfigurationSession* session) override { configuration_ = session; }
  TStrings& GetSQL() override;
  void SetSQL(const TStrings& sql) override;
  std::string GetDatabaseName() override { return DatabaseName(); }
  void SetDatabaseName(const std::string& name) override { TDBDataSet::SetDatabaseName(name); }
  bool GetRequestLive() override;
  void SetRequestLive(bool live) override;
  void SetParams(const TParams& params) override { TStoredProc::SetParams(params); }
  bool GetUniDirectional() override { return false; }
  void SetUniDirectional(bool) override {}
  bool GetParamCheck() override { return false; }
  void SetParamCheck(bool) override {}
  std::int64_t GetRowsAffected() override;
  bool GetCachedUpdates() override;
  void SetCachedUpdates(bool value) override;
  TUpdateMode GetUpdateMode() override;
  void SetUpdateMode(TUpdateMode mode) override;
  TParam& ParamByName(const std::string& name) override { return TStoredProc::ParamByName(name); }
  // Runs the procedure without a result set.
  void ExecSQL() override;
  // Runs the procedure for its result set; the result holds the rows.
  ComPtr<IQvQuery> OpenSQL() override;
  // Raises kStoredProcNoOpen: a procedure's rows come through OpenSQL.
  void Open() override;
  void Prepare() override { TStoredProc::Prepare(); }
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

  int packet_records_ = 0;
};

// Runs `procedure` on `database` (the procedure's own, found by name in its session): with
// `open` for its result set (the result holds the rows), else without one (null result).
// Direct connections run it in the procedure itself; middle-tier ones through the client.
ComPtr<IQvQuery> ExecuteStoredProc(TQvDatabase& database, TqvStoredProc& procedure, int packet_size, bool open);

}  // namespace qv

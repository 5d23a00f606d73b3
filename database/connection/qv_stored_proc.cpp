/*
 * Puts a stored procedure behind IQvQuery and decides at each run where it executes. ExecSQL and
 * OpenSQL both pass through ExecuteStoredProc, which hands a middle-tier call to the client and
 * runs a direct one in the procedure's own data set. The database is looked up by name for each
 * run and transaction call and is not kept, so the name must be set first. Operations without
 * meaning for a procedure throw EDatabaseError.
 */
#include "database/connection/qv_stored_proc.h"

#include "database/connection/configuration_session.h"
#include "database/connection/middle_tier_client.h"
#include "database/connection/qv_database.h"
#include "platform/dbengine/session.h"
#include "platform/rtl/exceptions.h"

namespace qv {

const char* const kStoredProcNoQuery = "A StoredProc does not have a query.";
const char* const kStoredProcNotLive = "A StoredProc cannot be live.";
const char* const kStoredProcNoRowsAffected = "A stored proc does not have the RowsAffected property.";
const char* const kStoredProcNoCachedUpdates = "A stored proc does not have the CachedUpdates property.";
const char* const kStoredProcNoUpdateMode = "A stored proc does not have the UpdateMode property.";
const char* const kStoredProcNoOpen = "A StoredProc does not support Open and Close.";

TqvStoredProc::TqvStoredProc(TComponent* owner, IConfigurationSession* session) : TQvQueryFace<TStoredProc>(owner) {
  configuration_ = session;
  handle_errors_ = false;
  // The current session is process-wide, so this outlasts the constructor; SetConfiguration later
  // swaps the kept session without this step.
  if (session) Sessions().SetCurrentSession(&session->BDESession());
}

TqvStoredProc::~TqvStoredProc() {
  // An exception leaving a destructor would end the process, so a failing close is swallowed.
  IgnoreFailure("a stored procedure being freed closes as far as it can", [&] { TDataSet::Close(); });
}

TStrings& TqvStoredProc::GetSQL() { throw EDatabaseError(kStoredProcNoQuery); }
void TqvStoredProc::SetSQL(const TStrings&) { throw EDatabaseError(kStoredProcNoQuery); }
bool TqvStoredProc::GetRequestLive() { throw EDatabaseError(kStoredProcNotLive); }
void TqvStoredProc::SetRequestLive(bool) { throw EDatabaseError(kStoredProcNotLive); }
std::int64_t TqvStoredProc::GetRowsAffected() { throw EDatabaseError(kStoredProcNoRowsAffected); }
bool TqvStoredProc::GetCachedUpdates() { throw EDatabaseError(kStoredProcNoCachedUpdates); }
void TqvStoredProc::SetCachedUpdates(bool) { throw EDatabaseError(kStoredProcNoCachedUpdates); }
TUpdateMode TqvStoredProc::GetUpdateMode() { throw EDatabaseError(kStoredProcNoUpdateMode); }
void TqvStoredProc::SetUpdateMode(TUpdateMode) { throw EDatabaseError(kStoredProcNoUpdateMode); }
// ExecuteStoredProc gets past this override by calling TDataSet::Open with its qualified name.
void TqvStoredProc::Open() { throw EDatabaseError(kStoredProcNoOpen); }

void TqvStoredProc::ExecSQL() { ExecuteStoredProc(ProcedureDatabase(), *this, 0, false); }

ComPtr<IQvQuery> TqvStoredProc::OpenSQL() {
  return ExecuteStoredProc(ProcedureDatabase(), *this, packet_records_, true);
}

bool TqvStoredProc::CommitTransaction(const Variant& raise) { return ProcedureDatabase().CommitTransaction(raise); }
bool TqvStoredProc::RollbackTransaction(const Variant& raise) { return ProcedureDatabase().RollbackTransaction(raise); }
bool TqvStoredProc::BeginTransaction(const Variant& raise) { return ProcedureDatabase().BeginTransaction(raise); }
bool TqvStoredProc::IsMiddleTier() { return ProcedureDatabase().MIDASType() != midasNone; }

ComPtr<IQvQuery> ExecuteStoredProc(TQvDatabase& database, TqvStoredProc& procedure, int packet_size, bool open) {
  if (database.MIDASType() != midasNone)
    return RequireMiddleTierClient().ExecuteStoredProc(database, procedure, packet_size, open);
  if (!open) {
    procedure.ExecProc();
    return nullptr;
  }
  // Closing first lets a repeated OpenSQL run the procedure again instead of meeting a data set
  // that is still open.
  procedure.TDataSet::Close();
  procedure.TDataSet::Open();
  // The result is the procedure itself, counted as one interface reference. If the creator holds
  // none, releasing the result deletes the procedure, so a raw pointer to it must not be used or
  // freed afterwards.
  return ComPtr<IQvQuery>(static_cast<IQvQuery*>(&procedure));
}

}  // namespace qv

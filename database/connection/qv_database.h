#pragma once
// TQvDatabase: the one connection class of the system. On the direct path it is an engine
// database whose parameters BuildAliasParams makes from the connection kind, server and
// database the user chose; on the middle-tier path the installed middle-tier client
// (middle_tier_client.h) connects it and keeps its server session. On both it offers the
// transaction and savepoint methods that scripts and the automation layer call.
//
// Transactions. BeginTransaction, CommitTransaction and RollbackTransaction make up to two
// attempts: after a first failure that may come from a dropped connection the connection is
// closed and the step tried once more. A failure that is given up on is raised only as the
// raise argument says (see BeginTransaction); otherwise the result is false. Every open
// transaction is one "Transaction" section of the trace.
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "database/connection/connection_kinds.h"
#include "foundation/integer_list.h"
#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "platform/dbengine/database.h"
#include "platform/rtl/object.h"
#include "platform/rtl/string_list.h"

namespace qv {

class IConfigurationSession;
class ITraceService;
class TSession;

// The texts of the connection's failures.
extern const char* const kAlreadyInTransaction;  // "Already in a transaction"
extern const char* const kNotInTransaction;
extern const char* const
    kNoSavepointRunner;  // "Savepoints need the SQL dialects of the data server."         // "Not in a transaction"
extern const char* const kCorbaNotImplemented;      // "Corba connection not currently implemented."
extern const char* const kCircularLocalAlias;       // "Circular refrence from on LocalAlias to another LocalAlias."
extern const char* const kPrimaryDatabaseNotFound;  // "Primary database was not found in ReopenDatabase."

// The class id of the middle tier's server object used when a connection names none.
const std::string& DefaultServerGUID();
// Replaces it (the login reads the "Server GUID" option at program start).
void SetDefaultServerGUID(const std::string& guid);

class TQvDatabase;

// Runs the statement that sets the savepoint `name` (set) or rolls back to it on a connection,
// in the connection's SQL dialect; false when the database refused it. The data server installs
// it (InstallDialectSavepoints); without one, Mark and RollbackToMark fail with
// kNoSavepointRunner.
using TSavepointRunner = std::function<bool(TQvDatabase& database, bool set, const std::string& name)>;
// Installs the runner (an empty one removes it); returns the one before.
TSavepointRunner SetSavepointRunner(TSavepointRunner runner);

// The transaction steps of a middle-tier connection whose server has no EndTransaction2: the
// data server installs a runner (InstallDialectMiddleTierTransactions) that sends its dialect's
// start, commit or rollback statement with the remote call. Without one such a connection makes
// the remote calls only.
enum class TMiddleTierStep { Begin, Commit, Rollback };
using TMiddleTierStepRunner = std::function<void(TQvDatabase& database, TMiddleTierStep step)>;
// Installs the runner (an empty one removes it); returns the one before.
TMiddleTierStepRunner SetMiddleTierStepRunner(TMiddleTierStepRunner runner);

class TQvDatabase : public TDatabase {
public:
  // A closed connection in `session` (the current engine session when null) of the
  // configuration session `configuration` (not owned; may be null), owned by `owner`.
  // KeepConnection on, LoginPrompt off, read-committed isolation; the login service, when one
  // is installed, preselects the registry's default connection.
  TQvDatabase(TComponent* owner, TSession* session, IConfigurationSession* configuration);
  // Closes the connection (rolling back an open transaction), then frees the caches.
  ~TQvDatabase() override;

  // A second connection to the open database `name` of `session`, with its parameters,
  // driver (or alias), credentials, kinds and session array, named QueryObjectName(name) and
  // connected. Raises EDatabaseError kPrimaryDatabaseNotFound when the session has no
  // database of that name.
  static std::unique_ptr<TQvDatabase> ReopenDatabase(TSession& session, const std::string& name,
                                                     IConfigurationSession* configuration);

  IConfigurationSession* Configuration() const { return configuration_; }
  void SetConfiguration(IConfigurationSession* configuration) { configuration_ = configuration; }

  // --- Published properties ---------------------------------------------------------------
  // Middle tier: whether a remote transaction is open; direct: the engine's answer.
  bool InTransaction() const override;
  // Whether the engine parameters for this database name hold a non-empty "ODBC DSN".
  bool ODBC() const;
  TMIDASType MIDASType() const { return midas_type_; }
  void SetMIDASType(TMIDASType type) { midas_type_ = type; }
  const std::string& Server() const { return server_; }
  void SetServer(const std::string& server) { server_ = server; }
  const std::string& Database() const { return database_; }
  void SetDatabase(const std::string& database) { database_ = database; }
  // The credential getters raise EOleSysError E_ACCESSDENIED while the configuration's
  // script environment runs a sandboxed script.
  const std::string& Username() const;
  void SetUsername(const std::string& value) { username_ = value; }
  const std::string& Password() const;
  void SetPassword(const std::string& value) { password_ = value; }
  const std::string& DatabaseUsername() const;
  void SetDatabaseUsername(const std::string& value) { database_username_ = value; }
  const std::string& DatabasePassword() const;
  void SetDatabasePassword(const std::string& value) { database_password_ = value; }
  // Read only for scripts; the login sets it.
  bool Authenticated() const { return authenticated_; }
  void SetAuthenticated(bool value) { authenticated_ = value; }
  TDBType DatabaseType() const { return database_type_; }
  void SetDatabaseType(TDBType kind) { database_type_ = kind; }
  TDBType SelectedDatabaseType() const { return selected_database_type_; }
  void SetSelectedDatabaseType(TDBType kind) { selected_database_type_ = kind; }
  const std::string& TSDSalt() const { return tsd_salt_; }
  void SetTSDSalt(const std::string& value) { tsd_salt_ = value; }
  bool AutoStarted() const { return auto_started_; }
  void SetAutoStarted(bool value) { auto_started_ = value; }
  // The middle-tier client connection object; owned.
  TObject* Connection() const { return connection_.get(); }
  void SetConnection(std::unique_ptr<TObject> connection) { connection_ = std::move(connection); }
  TDatabaseServerType RemoteServerType() const { return remote_server_type_; }
  void SetRemoteServerType(TDatabaseServerType type) { remote_server_type_ = type; }
  // Read only for scripts; BuildAliasParams and the middle-tier client set it.
  const std::string& MIDASAlias() const { return midas_alias_; }
  void SetMIDASAlias(const std::string& alias) { midas_alias_ = alias; }
  // The key-allocation cache: sorted, duplicates an error, objects owned. Emptied whenever a
  // transaction ends other than by a commit, since the keys it reserved return to the counters.
  TStringList& NextNumList() { return next_num_list_; }
  TAuthentication Authentication() const { return authentication_; }
  void SetAuthentication(TAuthentication mode) { authentication_ = mode; }
  const std::string& RegKey() const { return reg_key_; }
  void SetRegKey(const std::string& key) { reg_key_ = key; }
  const std::string& SRegKey() const { return sreg_key_; }
  void SetSRegKey(const std::string& key) { sreg_key_ = key; }
  bool UseLocalConfig() const { return use_local_config_; }
  void SetUseLocalConfig(bool value) { use_local_config_ = value; }
  const std::string& LocalConfigPath() const { return local_config_path_; }
  void SetLocalConfigPath(const std::string& path) { local_config_path_ = path; }
  const std::string& LocalOvraConfigPath() const { return local_ovra_config_path_; }
  void SetLocalOvraConfigPath(const std::string& path) { local_ovra_config_path_ = path; }
  bool RememberPassword() const { return remember_password_; }
  void SetRememberPassword(bool value) { remember_password_ = value; }
  bool TrustedConnection() const { return trusted_connection_; }
  void SetTrustedConnection(bool value) { trusted_connection_ = value; }
  // The middle tier's version text; empty on a direct connection or on error.
  std::string MiddleTierVersion();
  const std::string& AuthenticatorName() const { return authenticator_name_; }
  void SetAuthenticatorName(const std::string& name) { authenticator_name_ = name; }

  // --- Login fields (read and written by the login) ---------------------------------------
  // The local alias through which the connection was chosen (the engine alias for kind 2).
  const std::string& LocalAliasName() const { return local_alias_name_; }
  void SetLocalAliasName(const std::string& name) { local_alias_name_ = name; }
  const std::string& AliasURL() const { return alias_url_; }
  void SetAliasURL(const std::string& url) { alias_url_ = url; }
  bool AutoStartFailed() const { return auto_start_failed_; }
  void SetAutoStartFailed(bool value) { auto_start_failed_ = value; }
  const std::string& LastLoginError() const { return last_login_error_; }
  void SetLastLoginError(const std::string& text) { last_login_error_ = text; }
  const std::string& ServerGUID() const { return server_guid_; }
  void SetServerGUID(const std::string& guid) { server_guid_ = guid; }
  const std::string& Proxy() const { return proxy_; }
  void SetProxy(const std::string& value) { proxy_ = value; }
  const std::string& ProxyBypass() const { return proxy_bypass_; }
  void SetProxyBypass(const std::string& value) { proxy_bypass_ = value; }
  const std::string& ProxyUser() const { return proxy_user_; }
  void SetProxyUser(const std::string& value) { proxy_user_ = value; }
  const std::string& ProxyPassword() const { return proxy_password_; }
  void SetProxyPassword(const std::string& value) { proxy_password_ = value; }

  // --- Middle-tier state (kept here, worked by the middle-tier client) -------------------
  bool RemoteInTransaction() const { return remote_in_transaction_; }
  void SetRemoteInTransaction(bool value) { remote_in_transaction_ = value; }
  bool HasEndTransaction2() const { return has_end_transaction2_; }
  void SetHasEndTransaction2(bool value) { has_end_transaction2_ = value; }
  bool HasMiddleTierLoad2() const { return has_middle_tier_load2_; }
  void SetHasMiddleTierLoad2(bool value) { has_middle_tier_load2_ = value; }
  // Ids of the open middle-tier transactions, newest first.
  TIntegerList& RemoteTransactions() { return remote_transactions_; }
  // The session array (Variant array 0..7) sent with middle-tier calls.
  Variant& SessionArray() { return session_array_; }
  const Variant& SessionArray() const { return session_array_; }
  // A fresh session array: element 0 integer 0, element 6 integer 1, element 7 Null, the
  // others empty.
  void InitSessionArray();
  // The scripts' middle-tier object, made on first request by the middle-tier client.
  ComPtr<IUnknown>& MiddleTierObject() { return middle_tier_object_; }
  // Table name -> identity column, filled by the data server; sorted, objects owned.
  TStringList& IdentityCache() { return identity_cache_; }

  // --- Published methods ------------------------------------------------------------------
  // Starts a transaction; true on success. "Already in a transaction" when one is open. A
  // failure given up on is raised when `raise` is true, or, when `raise` is missing, when the
  // system component's BeginTransactionThrowsException is set; else the result is false.
  bool BeginTransaction(const Variant& raise = Variant::Missing());
  // Commits; "Not in a transaction" outside one. A failure given up on is raised only when
  // `raise` is present and true. After a retry that failed on a closed connection the first
  // attempt's failure is the one reported.
  bool CommitTransaction(const Variant& raise = Variant::Missing());
  // Rolls back; as CommitTransaction.
  bool RollbackTransaction(const Variant& raise = Variant::Missing());
  // Sets the savepoint `name` in the open transaction; true when it was set. A failure is
  // raised only when `raise` is present and true. A name that is no identifier is refused.
  bool Mark(const std::string& name, const Variant& raise = Variant::Missing());
  // Rolls back to the savepoint `name`; as Mark.
  bool RollbackToMark(const std::string& name, const Variant& raise = Variant::Missing());

  // The transaction steps by connection kind (no retries, no trace). On a middle-tier
  // connection the start sets RemoteInTransaction when it succeeds; commit and rollback clear
  // it in every case.
  virtual void DoStartTransaction();
  virtual void DoCommit();
  virtual void DoRollback();
  // Whether the transaction steps of this connection send the dialect's statements themselves
  // (a middle-tier connection without EndTransaction2, with a step runner installed).
  bool StepsSendDialectStatements() const;
  // Middle-tier transaction steps; nothing on a direct connection.
  void BeginRemote();
  void CommitRemote();
  void RollbackRemote();

  // The password change of `other`'s user reaching this connection (null: this one's own):
  // sets Password (DatabasePassword in authQuorviaNetwork) when the connections have the
  // same transport and middle-tier alias and the same user.
  void UpdatePassword(const TQvDatabase* other, const std::string& new_password);

  // Makes the engine name, driver and parameters for DatabaseType from Server, Database and
  // Username; runs while the connection is closed, after the login set the common
  // parameters. Raises kCircularLocalAlias for kind dbtLocalAlias.
  void BuildAliasParams();

  // Closes the connection, then tells every configuration session whose configuration or
  // main database this is (the latter not while the session is being freed) through its main
  // window's status message "Not Connected".
  void Disconnect();

protected:
  void DoConnect() override;
  void DoDisconnect() override;
  bool GetConnected() const override;

private:
  enum class TStep { Begin, Commit, Rollback };
  bool RunTransactionStep(TStep step, const Variant& raise);
  bool RunSavepoint(bool set, const std::string& name, const Variant& raise);
  void CloseForRetry();
  void DropKeyCache();
  void BeginTransactionTrace();
  void EndTransactionTrace(const char* text);
  void CheckCredentialAccess() const;

  IConfigurationSession* configuration_ = nullptr;
  // The open "Transaction" section of the trace: the service it was opened on (null when
  // none is open) and its id.
  ITraceService* transaction_service_ = nullptr;
  int transaction_trace_ = 0;
  bool remote_in_transaction_ = false;
  bool has_end_transaction2_ = false;
  bool has_middle_tier_load2_ = false;
  std::string username_, password_;
  bool use_local_config_ = false;
  std::string local_config_path_, local_ovra_config_path_;
  std::string database_username_, database_password_;
  std::string server_, database_;
  bool authenticated_ = false;
  TDBType database_type_ = dbtNone;
  TDBType selected_database_type_ = dbtNone;
  std::string local_alias_name_, alias_url_;
  std::string tsd_salt_;
  bool auto_started_ = false;
  bool auto_start_failed_ = false;
  TMIDASType midas_type_ = midasNone;
  std::string midas_alias_;
  TDatabaseServerType remote_server_type_ = dbsUnknown;
  std::unique_ptr<TObject> connection_;
  TStringList next_num_list_;
  TIntegerList remote_transactions_;
  TAuthentication authentication_ = authNetwork;
  bool trusted_connection_ = false;
  bool remember_password_ = false;
  std::string reg_key_, sreg_key_;
  std::string server_guid_, proxy_, proxy_bypass_, proxy_user_, proxy_password_;
  std::string last_login_error_;
  bool disconnecting_ = false;
  std::string authenticator_name_ = "StdAuthenticator";
  TStringList identity_cache_;
  Variant session_array_;
  ComPtr<IUnknown> middle_tier_object_;
};

// "OQ_" and the name when it is shorter than 29 characters, else its last 28 characters.
std::string QueryObjectName(std::string_view name);

// The engine database name for `text` in `session`: doubled "/" collapsed, "\" turned into
// "/", parts trimmed and those repeating an earlier part (any case) dropped, the last 31
// characters kept, and "D<n>" put in front while another database of the session (not
// `connection`) has the name.
std::string UniqueDatabaseName(const TSession& session, const TDatabase* connection, std::string_view text);

}  // namespace qv

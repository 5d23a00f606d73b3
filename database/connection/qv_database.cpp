/*
 * Runs a database connection that is either direct, through the TDatabase base, or routed to the
 * installed middle-tier client; midas_type_ picks the path. BuildAliasParams turns the server,
 * database and user fields into connection parameters and a name unique in the session. Begin,
 * commit and rollback share RunTransactionStep, which may close the link and try once more. The
 * client, the savepoint runner and the step runner sit in process-wide slots shared by the
 * connections. Closing first rolls back an open transaction and drops the cached keys.
 */
#include "database/connection/qv_database.h"

#include <cassert>
#include <exception>
#include <utility>
#include <vector>

#include "database/connection/configuration_session.h"
#include "database/connection/middle_tier_client.h"
#include "database/connection/open_database.h"
#include "database/connection/session_window.h"
#include "foundation/trace_service.h"
#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "platform/dbengine/engine_error.h"
#include "platform/dbengine/session.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {

const char* const kAlreadyInTransaction = "Already in a transaction";
const char* const kNoSavepointRunner = "Savepoints need the SQL dialects of the data server.";
const char* const kNotInTransaction = "Not in a transaction";
const char* const kCorbaNotImplemented = "Corba connection not currently implemented.";
const char* const kCircularLocalAlias = "Circular refrence from on LocalAlias to another LocalAlias.";
const char* const kPrimaryDatabaseNotFound = "Primary database was not found in ReopenDatabase.";
const char* const kNoMiddleTierClient =
    "No middle-tier client is available in this program: a middle-tier connection cannot be made.";

namespace {

// The longest name that UniqueDatabaseName returns, its "D<n>" prefix included; QueryObjectName is
// cut to the same length.
constexpr std::size_t kMaxDatabaseName = 31;

// The fallback that BuildAliasParams uses for a connection whose own server_guid_ is empty. It can
// be replaced at run time, which affects only parameters built afterwards.
std::string& DefaultGUID() {
  static std::string guid = "{52EE47E2-BF0D-11D3-A513-00A0CC3DDCD3}";
  return guid;
}

IMiddleTierClient*& InstalledClient() {
  static IMiddleTierClient* client = nullptr;
  return client;
}

// Empty until a runner is installed; until then savepoints on a direct connection fail with
// kNoSavepointRunner.
TSavepointRunner& InstalledSavepointRunner() {
  static TSavepointRunner runner;
  return runner;
}

TMiddleTierStepRunner& InstalledStepRunner() {
  static TMiddleTierStepRunner runner;
  return runner;
}

// Whether the raise argument asks for the failure: present and true after its default value.
bool RaiseRequested(const Variant& raise) {
  const Variant& value = raise.Deref();
  if (value.IsMissing()) return false;
  try {
    // A value that cannot be read as a boolean counts as false, so the failure is then reported by
    // the return value alone.
    return value.ToBool();
  } catch (const std::exception&) {
    return false;
  }
}

// Nothing while the session array has not been made (a database that never logged in).
void SetSessionElement(Variant& array, LONG index, const Variant& value) {
  const Variant& v = array.Deref();
  if (!v.IsArray()) return;
  if (SafeArray* a = v.parray()) a->Put({index}, value);
}

}  // namespace

IMiddleTierClient* MiddleTierClient() { return InstalledClient(); }

TSavepointRunner SetSavepointRunner(TSavepointRunner runner) {
  TSavepointRunner before = std::move(InstalledSavepointRunner());
  InstalledSavepointRunner() = std::move(runner);
  return before;
}

TMiddleTierStepRunner SetMiddleTierStepRunner(TMiddleTierStepRunner runner) {
  TMiddleTierStepRunner before = std::move(InstalledStepRunner());
  InstalledStepRunner() = std::move(runner);
  return before;
}

IMiddleTierClient* SetMiddleTierClient(IMiddleTierClient* client) {
  IMiddleTierClient* before = InstalledClient();
  InstalledClient() = client;
  return before;
}

IMiddleTierClient& RequireMiddleTierClient() {
  if (!InstalledClient()) throw EDatabaseError(kNoMiddleTierClient);
  return *InstalledClient();
}

const std::string& DefaultServerGUID() { return DefaultGUID(); }
void SetDefaultServerGUID(const std::string& guid) { DefaultGUID() = guid; }

TQvDatabase::TQvDatabase(TComponent* owner, TSession* session, IConfigurationSession* configuration)
    : TDatabase(owner, session), configuration_(configuration) {
  SetKeepConnection(true);
  SetLoginPrompt(false);
  SetTransIsolation(tiReadCommitted);
  // A TStringList checks for duplicates only while it is sorted, so dupError depends on this line.
  // Because the lists own their objects, clearing them also frees the cached entries.
  next_num_list_.SetSorted(true);
  next_num_list_.SetDuplicates(dupError);
  next_num_list_.SetOwnsObjects(true);
  identity_cache_.SetSorted(true);
  identity_cache_.SetDuplicates(dupError);
  identity_cache_.SetOwnsObjects(true);
  // Comes last so that the installed login finds the connection's own defaults already in place.
  if (IDatabaseLogin* login = DatabaseLogin()) login->SelectDefaultConnection(*this);
}

// Closing has to happen here and not be left to the base class: once this destructor has ended, a
// virtual call no longer reaches the DoDisconnect of this class. No exception may leave a
// destructor, hence IgnoreFailure.
TQvDatabase::~TQvDatabase() {
  IgnoreFailure("a connection being freed closes as far as it can", [&] { Close(); });
}

// Opens a second connection with the settings of the one already registered under `name`; the
// caller owns the result. An exception from Open frees the copy and leaves the primary as it was.
std::unique_ptr<TQvDatabase> TQvDatabase::ReopenDatabase(TSession& session, const std::string& name,
                                                         IConfigurationSession* configuration) {
  auto* primary = dynamic_cast<TQvDatabase*>(session.FindDatabase(name));
  if (!primary) throw EDatabaseError(kPrimaryDatabaseNotFound);
  auto copy = std::make_unique<TQvDatabase>(nullptr, &session, configuration);
  copy->Params().Assign(primary->Params());
  // A driver name takes precedence; the alias name is used only when the primary has no driver
  // name.
  if (!primary->DriverName().empty())
    copy->SetDriverName(primary->DriverName());
  else
    copy->SetAliasName(primary->AliasName());
  copy->username_ = primary->username_;
  copy->password_ = primary->password_;
  copy->authenticated_ = primary->authenticated_;
  copy->database_type_ = primary->database_type_;
  copy->midas_type_ = primary->midas_type_;
  copy->midas_alias_ = primary->midas_alias_;
  copy->remote_server_type_ = primary->remote_server_type_;
  copy->authentication_ = primary->authentication_;
  copy->session_array_ = primary->session_array_;
  // The copy needs a name of its own before it opens. For "Sales" this is "OQ_Sales", or
  // "D1OQ_Sales" when another connection already holds that.
  copy->SetDatabaseName(UniqueDatabaseName(session, copy.get(), QueryObjectName(name)));
  copy->SetLoginPrompt(false);
  copy->Open();
  return copy;
}

// The base class knows nothing of a transaction run by the middle tier, so that state is kept in
// remote_in_transaction_, which the Do... steps maintain.
bool TQvDatabase::InTransaction() const {
  if (midas_type_ != midasNone) return remote_in_transaction_;
  return TDatabase::InTransaction();
}

// Looks for a DSN in the parameters of the alias that has this database's name. A name the session
// cannot resolve as an alias raises, and that counts as not ODBC.
bool TQvDatabase::ODBC() const {
  if (!Session()) return false;
  TStringList params;
  try {
    Session()->GetAliasParams(DatabaseName(), params);
  } catch (const std::exception&) {
    return false;
  }
  return !params.Values("ODBC DSN").empty();
}

// The four credential getters call this before they return anything. Code inside the class reads
// the fields directly, so building parameters while a sandboxed script runs does not raise.
void TQvDatabase::CheckCredentialAccess() const {
  if (configuration_ && configuration_->RunningSandboxedScript())
    throw EOleSysError(HResultText(E_ACCESSDENIED), E_ACCESSDENIED);
}

const std::string& TQvDatabase::Username() const {
  CheckCredentialAccess();
  return username_;
}
const std::string& TQvDatabase::Password() const {
  CheckCredentialAccess();
  return password_;
}
const std::string& TQvDatabase::DatabaseUsername() const {
  CheckCredentialAccess();
  return database_username_;
}
const std::string& TQvDatabase::DatabasePassword() const {
  CheckCredentialAccess();
  return database_password_;
}

std::string TQvDatabase::MiddleTierVersion() {
  if (midas_type_ == midasNone || !MiddleTierClient()) return {};
  try {
    return MiddleTierClient()->Version(*this);
  } catch (const std::exception&) {
    return {};
  }
}

// The vector has lower bound 0 and eight elements, so the valid indexes are 0 to 7. The elements
// not set here stay empty; DoDisconnect later writes the alias into element 1.
void TQvDatabase::InitSessionArray() {
  auto array = SafeArray::CreateVector(VT_VARIANT, 0, 8);
  array->Put({0}, Variant(0));
  array->Put({6}, Variant(1));
  array->Put({7}, Variant::Null());
  session_array_ = Variant::FromArray(std::move(array));
}

// --- Connecting ------------------------------------------------------------------------------

void TQvDatabase::DoConnect() {
  // CORBA is refused only here: BuildAliasParams still prepares parameters for that kind, so the
  // error appears on connecting.
  switch (midas_type_) {
    case midasNone: TDatabase::DoConnect(); return;
    case midasCORBA: throw EDatabaseError(kCorbaNotImplemented);
    default: RequireMiddleTierClient().Connect(*this); return;
  }
}

bool TQvDatabase::GetConnected() const {
  if (midas_type_ == midasNone) return TDatabase::GetConnected();
  // All three must hold; with the client removed, a middle-tier connection reports itself as not
  // connected, even while connection_ is still set.
  return connection_ && MiddleTierClient() && MiddleTierClient()->Connected(*this);
}

void TQvDatabase::DoDisconnect() {
  // The rollback below can fail and lead back to closing, so a nested call returns at once. The
  // reset object lowers the flag on every way out, exceptions included; otherwise the connection
  // could never be closed again.
  if (disconnecting_) return;
  disconnecting_ = true;
  struct TReset {
    bool& flag;
    ~TReset() { flag = false; }
  } reset{disconnecting_};
  // Ends the trace before the rollback, so the section is recorded as aborted by the close. The
  // rollback's own call then finds no service and does nothing.
  if (transaction_service_) EndTransactionTrace("Transaction ABORTED BY CLOSE");
  // The rollback needs the live link and therefore comes before the base class disconnects.
  if (InTransaction()) {
    DropKeyCache();
    IgnoreFailure("the server drops the transaction with the connection that is closing",
                  [&] { RollbackTransaction(Variant(false)); });
  }
  TDatabase::DoDisconnect();
  // Cleared even when the rollback failed, so that a later connection does not start out appearing
  // to be in a transaction.
  remote_in_transaction_ = false;
  if (midas_type_ != midasNone) {
    SetSessionElement(session_array_, 1, Variant(midas_alias_));
    remote_transactions_.Clear();
    if (MiddleTierClient()) {
      IgnoreFailure("the connection is closing either way; the middle tier forgets a session it cannot be told about",
                    [&] { MiddleTierClient()->Disconnect(*this); });
    }
    // Released after the client's Disconnect, and also when that call failed.
    connection_.reset();
  }
}

// Closes the link, then shows "Not Connected" in the main window of each open session that uses
// this connection as its configuration or main database. ActiveDatabase is not asked of a session
// that is being destroyed.
void TQvDatabase::Disconnect() {
  Close();
  IConfigurationSessionList* list = ConfigurationSessionList();
  if (!list) return;
  for (IConfigurationSession* session : list->OpenSessions()) {
    if (!session) continue;
    const bool config = session->ConfigDatabase() == this;
    const bool main = !session->Destroying() && session->ActiveDatabase() == this;
    if (!config && !main) continue;
    if (ISessionWindow* window = session->MainWindow())
      window->SendStatusMessage(kMsgConnectionStatus, "Not Connected");
  }
}

// --- Transactions ----------------------------------------------------------------------------

void TQvDatabase::BeginTransactionTrace() {
  transaction_service_ = Debugging();
  transaction_trace_ = transaction_service_ ? transaction_service_->NewTimer("Transaction", {}) : 0;
}

// Both fields are emptied before anything else happens, so a second call does nothing.
// DoDisconnect and RunTransactionStep rely on this, since both may try to end the same section.
void TQvDatabase::EndTransactionTrace(const char* text) {
  ITraceService* service = std::exchange(transaction_service_, nullptr);
  const int id = std::exchange(transaction_trace_, 0);
  // The section ends on the service it began on, and only while that one is installed.
  if (service && service == Debugging()) service->StopTimer(id, text, {});
}

void TQvDatabase::DropKeyCache() { next_num_list_.Clear(); }

// Called between the two attempts of a transaction step. A middle-tier link is closed but its
// connection_ object kept; without one, the whole connection goes through Disconnect. The keys are
// dropped because a transaction that had reserved them ends with the link.
void TQvDatabase::CloseForRetry() {
  if (InTransaction()) DropKeyCache();
  if (disconnecting_) return;  // the connection is being closed already
  // A link that failed the step may fail its closing as well; that failure must not take the
  // place of the step's own, which the give-up rule reports (or not) after the retry.
  IgnoreFailure("the step's own failure is the one the give-up rule reports", [&] {
    if (connection_) {
      RequireMiddleTierClient().CloseConnection(*this);
      remote_in_transaction_ = false;
    } else {
      Disconnect();
    }
  });
}

// True only for a middle tier without EndTransaction2 when a step runner is installed; the step
// then goes to that runner. In the other middle-tier cases the client carries out the step itself.
bool TQvDatabase::StepsSendDialectStatements() const {
  return midas_type_ != midasNone && !has_end_transaction2_ && static_cast<bool>(InstalledStepRunner());
}

void TQvDatabase::DoStartTransaction() {
  if (midas_type_ == midasNone) {
    StartTransaction();
    return;
  }
  if (StepsSendDialectStatements())
    InstalledStepRunner()(*this, TMiddleTierStep::Begin);
  else
    RequireMiddleTierClient().StartTransaction(*this);
  // Set only after the step succeeded. If the step throws, InTransaction stays false and
  // RunTransactionStep may retry.
  remote_in_transaction_ = true;
}

void TQvDatabase::DoCommit() {
  if (midas_type_ == midasNone) {
    Commit();
    return;
  }
  // Clears the flag whether the commit succeeds or throws. After a failed middle-tier commit
  // InTransaction is therefore already false, and RunTransactionStep gives up without a second
  // attempt.
  struct TClear {
    bool& flag;
    ~TClear() { flag = false; }
  } clear{remote_in_transaction_};
  if (StepsSendDialectStatements())
    InstalledStepRunner()(*this, TMiddleTierStep::Commit);
  else
    RequireMiddleTierClient().Commit(*this);
}

void TQvDatabase::DoRollback() {
  // Keys reserved in the transaction go back to their counters: the cached ones must not be used.
  DropKeyCache();
  if (midas_type_ == midasNone) {
    Rollback();
    return;
  }
  struct TClear {
    bool& flag;
    ~TClear() { flag = false; }
  } clear{remote_in_transaction_};
  if (StepsSendDialectStatements())
    InstalledStepRunner()(*this, TMiddleTierStep::Rollback);
  else
    RequireMiddleTierClient().Rollback(*this);
}

// The remote calls concern the middle tier alone; on a direct connection the three methods do
// nothing.
void TQvDatabase::BeginRemote() {
  if (midas_type_ != midasNone) RequireMiddleTierClient().BeginRemote(*this);
}
void TQvDatabase::CommitRemote() {
  if (midas_type_ != midasNone) RequireMiddleTierClient().CommitRemote(*this);
}
void TQvDatabase::RollbackRemote() {
  if (midas_type_ != midasNone) RequireMiddleTierClient().RollbackRemote(*this);
}

// Runs one step with at most two attempts, closing the link between them. Success returns true; a
// failure returns false or is raised, depending on `raise`. The state check sits inside the try,
// so beginning twice or committing without a transaction takes the same failure path as an error
// from the server.
bool TQvDatabase::RunTransactionStep(TStep step, const Variant& raise) {
  std::exception_ptr first_failure, last_failure;
  for (int attempt = 1; attempt <= 2; ++attempt) {
    try {
      if (step == TStep::Begin) {
        if (InTransaction()) throw EDatabaseError(kAlreadyInTransaction);
        DoStartTransaction();
        // A trace still open here belongs to an earlier transaction that ended without passing
        // through these steps; it is ended before the new one starts.
        if (transaction_service_) EndTransactionTrace("Transaction (DANGLING)");
        BeginTransactionTrace();
      } else {
        if (!InTransaction()) throw EDatabaseError(kNotInTransaction);
        if (step == TStep::Commit)
          DoCommit();
        else
          DoRollback();
        EndTransactionTrace(step == TStep::Commit ? "Transaction (COMMIT)" : "Transaction (ROLLBACK)");
      }
      return true;
    } catch (const std::exception&) {
      last_failure = std::current_exception();
      if (!first_failure) first_failure = last_failure;
      // Retrying makes sense only if the state still allows the step. A begin that failed with
      // "Already in a transaction" finds InTransaction true and stops after one attempt; closing
      // the link there would destroy the running transaction. A commit without a transaction stops
      // for the opposite reason.
      const bool give_up = attempt == 2 || (step == TStep::Begin ? InTransaction() : !InTransaction());
      if (give_up) break;
      CloseForRetry();
    }
  }
  if (step != TStep::Begin)
    EndTransactionTrace(step == TStep::Commit ? "Transaction (COMMIT)" : "Transaction (ROLLBACK)");
  bool raise_it;
  // Only a begin without the argument asks the system component's option. An explicit false wins
  // over that option, and a commit or rollback without the argument returns false quietly.
  if (step == TStep::Begin && raise.Deref().IsMissing()) {
    IConnectionOptions* options = configuration_ ? configuration_->SystemComponent() : nullptr;
    raise_it = options && options->BeginTransactionThrowsException();
  } else {
    raise_it = RaiseRequested(raise);
  }
  if (!raise_it) return false;
  // A commit or rollback retried on a closed connection can only answer "Not in a
  // transaction"; the failure that matters is the one that made it retry.
  std::rethrow_exception(step == TStep::Begin ? last_failure : first_failure);
}

bool TQvDatabase::BeginTransaction(const Variant& raise) { return RunTransactionStep(TStep::Begin, raise); }
bool TQvDatabase::CommitTransaction(const Variant& raise) { return RunTransactionStep(TStep::Commit, raise); }
bool TQvDatabase::RollbackTransaction(const Variant& raise) { return RunTransactionStep(TStep::Rollback, raise); }

// Sets a savepoint or returns to one. The checks stand inside the try so that a bad name or a
// missing transaction is also recorded in the trace section. A runner that answers false leads to
// a false result without an exception, whatever `raise` says.
bool TQvDatabase::RunSavepoint(bool set, const std::string& name, const Variant& raise) {
  TTraceSection section(set ? "Mark %1" : "Rollback to mark %1", {TTraceArg(name)});
  try {
    // The name becomes part of a statement: only an identifier may reach it.
    if (!IsValidIdent(name))
      throw EDatabaseError(std::string(set ? "TQvDatabase.Mark: '" : "TQvDatabase.RollbackToMark: '") + name +
                           "' is not a valid savepoint name.");
    if (!InTransaction()) throw EDatabaseError(kNotInTransaction);
    if (midas_type_ != midasNone) return RequireMiddleTierClient().Savepoint(*this, set, name);
    const TSavepointRunner& runner = InstalledSavepointRunner();
    if (!runner) throw EDatabaseError(kNoSavepointRunner);
    if (!runner(*this, set, name)) {
      section.Fail(std::string(set ? "The savepoint " : "The rollback to savepoint ") + name + " failed.");
      return false;
    }
    // Keys reserved after the savepoint went back to their counters.
    if (!set) DropKeyCache();
    return true;
  } catch (const std::exception& e) {
    section.Fail(e.what());
    // RaiseRequested may catch an exception of its own, but that one is finished when it returns,
    // so this still raises the original failure.
    if (RaiseRequested(raise)) throw;
    return false;
  }
}

bool TQvDatabase::Mark(const std::string& name, const Variant& raise) { return RunSavepoint(true, name, raise); }
bool TQvDatabase::RollbackToMark(const std::string& name, const Variant& raise) {
  return RunSavepoint(false, name, raise);
}

// With no `other`, the password is set unconditionally. Otherwise it is taken over only if `other`
// has the same middle-tier kind, alias and user, compared without regard to case. Network
// authentication compares the database user and changes the database password; the other modes use
// the plain pair. Only the stored field changes, not the parameters already built.
void TQvDatabase::UpdatePassword(const TQvDatabase* other, const std::string& new_password) {
  bool set = other == nullptr;
  if (other && other->midas_type_ == midas_type_ && SameText(other->midas_alias_, midas_alias_)) {
    if (authentication_ == authQuorviaNetwork)
      set = SameText(other->database_username_, database_username_);
    else
      set = SameText(other->username_, username_);
  }
  if (!set) return;
  if (authentication_ == authQuorviaNetwork)
    database_password_ = new_password;
  else
    password_ = new_password;
}

// --- Parameters ------------------------------------------------------------------------------

void TQvDatabase::BuildAliasParams() {
  TStringList& params = Params();
  std::string basis;
  auto common_blobs = [&] {
    params.SetValues("BLOB SIZE", "512");
    params.SetValues("BLOBS TO CACHE", "3");
  };
  switch (database_type_) {
    case dbtLocalAlias: throw EDatabaseError(kCircularLocalAlias);
    case dbtBDEAlias:
      // The alias brings its own driver settings, so no parameters are added here.
      basis = server_;
      SetAliasName(server_);
      break;
    case dbtMsSqlServer: {
      basis = "MSSql/" + server_ + "/" + database_ + "/" + username_;
      SetDriverName("MSSQL");
      // The driver gets the server with backslashes, "host/inst" becoming "host\inst". `basis`
      // keeps the slashes, at which UniqueDatabaseName splits.
      std::string server = server_;
      for (char& c : server)
        if (c == '/') c = '\\';
      params.SetValues("SERVER NAME", server);
      params.SetValues("TDS PACKET SIZE", "4096");
      params.SetValues("DATABASE NAME", database_);
      common_blobs();
      break;
    }
    case dbtODBC:
    case dbtSqlAnywhere:
      basis =
          std::string(database_type_ == dbtODBC ? "ODBC/" : "SqlAny/") + server_ + "/" + database_ + "/" + username_;
      // The driver is looked up from the data source's alias in the session; without a session the
      // name stays empty.
      SetDriverName(Session() ? Session()->GetAliasDriverName(server_) : std::string());
      params.SetValues("ODBC DSN", server_);
      if (!database_.empty()) params.SetValues("DATABASE NAME", database_);
      common_blobs();
      break;
    case dbtOracle:
      basis = "Oracle/" + server_ + "/" + username_;
      SetDriverName("ORACLE");
      params.SetValues("NET PROTOCOL", "TNS");
      params.SetValues("SERVER NAME", server_);
      common_blobs();
      break;
    case dbtSybase:
      basis = "Sybase/" + server_ + "/" + database_ + "/" + username_;
      SetDriverName("SYBASE");
      params.SetValues("SERVER NAME", server_);
      params.SetValues("DATABASE NAME", database_);
      common_blobs();
      break;
    case dbtParadox:
    case dbtdBase:
      basis = database_type_ == dbtParadox ? "Paradox" : "dBase";
      SetDriverName("STANDARD");
      // For these file-based kinds server_ holds the directory of the tables.
      params.SetValues("PATH", server_);
      params.SetValues("DEFAULT DRIVER", database_type_ == dbtParadox ? "PARADOX" : "DBASE");
      common_blobs();
      break;
    case dbtMIDASHTTP:
    case dbtMIDASHTTPS: {
      if (database_.empty()) {
        // An empty database is filled from the alias part of the URL, else with "Default". It is
        // stored back in database_ so that the name, the ALIAS parameter and midas_alias_ agree.
        database_ = MiddleTierURL(database_type_, server_, TMiddleTierURLPart::Alias, false);
        if (database_.empty()) database_ = "Default";
      }
      basis = "MIDAS/" + server_ + "/" + database_;
      params.SetValues("URL", MiddleTierURL(database_type_, server_, TMiddleTierURLPart::URL, true));
      params.SetValues("ALIAS", database_);
      midas_alias_ = database_;
      params.SetValues("PROXY", proxy_);
      params.SetValues("PROXYBYPASS", proxy_bypass_);
      params.SetValues("PROXYUSERNAME", proxy_user_);
      params.SetValues("PROXYPASSWORD", proxy_password_);
      params.SetValues("GUID", server_guid_.empty() ? DefaultServerGUID() : server_guid_);
      break;
    }
    case dbtMIDASDCOM:
    case dbtMIDASCorba:
    case dbtMIDASSocket:
      // An empty server stands for the local machine. `basis` then becomes "MIDAS//Sales", which
      // UniqueDatabaseName reduces to "MIDAS/Sales".
      if (server_ == "<localhost>") server_.clear();
      basis = "MIDAS/" + server_ + "/" + database_;
      params.SetValues("SERVER", server_);
      params.SetValues("ALIAS", database_);
      midas_alias_ = database_;
      params.SetValues("GUID", server_guid_.empty() ? DefaultServerGUID() : server_guid_);
      break;
    // An unlisted kind leaves the database name as it was.
    default: return;
  }
  // A connection chosen through a local alias takes exactly that alias as its name, so that
  // OpenDatabase finds it again under it. Other connections get a unique name, or keep their
  // present one without a session.
  if (selected_database_type_ == dbtLocalAlias)
    SetDatabaseName(local_alias_name_);
  else if (Session())
    SetDatabaseName(UniqueDatabaseName(*Session(), this, basis));
}

// --- Names -----------------------------------------------------------------------------------

std::string QueryObjectName(std::string_view name) {
  if (name.size() < 29) return "OQ_" + std::string(name);
  return "OQ_" + std::string(name.substr(name.size() - 28));
}

// Makes a name of at most 31 characters that no other connection in the session holds. The
// connection's own present name counts as free, so rebuilding its parameters need not rename it.
std::string UniqueDatabaseName(const TSession& session, const TDatabase* connection, std::string_view text) {
  std::string s(text);
  // Runs from the end so that an erased slash does not shift characters still to be looked at.
  // Texts of fewer than two characters skip the loop.
  for (std::size_t i = s.size(); i-- > 1;)
    if (s[i] == '/' && s[i - 1] == '/') s.erase(i, 1);
  for (char& c : s)
    if (c == '\\') c = '/';
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t slash = s.find('/', start);
    if (slash == std::string::npos) slash = s.size();
    std::string part = Trim(std::string_view(s).substr(start, slash - start));
    // A part that already occurred is dropped, ignoring case: "MSSql/sales/Sales/sa" becomes
    // "MSSql/sales/sa".
    bool repeated = false;
    for (const std::string& earlier : parts) repeated = repeated || SameText(earlier, part);
    if (!repeated) parts.push_back(part);
    start = slash + 1;
  }
  std::string base;
  for (std::size_t i = 0; i < parts.size(); ++i) base += (i ? "/" : "") + parts[i];
  // Cuts from the front, because the database and user at the end tell connections apart better
  // than the kind does. A base of 40 characters loses its first nine.
  if (base.size() > kMaxDatabaseName) base = base.substr(base.size() - kMaxDatabaseName);
  std::string name = base;
  for (int n = 1;; ++n) {
    TDatabase* other = session.FindDatabase(name);
    if (!other || other == connection) return name;
    // Each try starts again from `base`, so prefixes do not pile up: after "D1" comes "D2", not
    // "D2D1". A base of 31 characters is cut to 29 behind "D1" and to 28 behind "D10".
    const std::string prefix = "D" + std::to_string(n);
    std::string cut = base;
    if (prefix.size() + cut.size() > kMaxDatabaseName)
      cut = cut.substr(cut.size() - (kMaxDatabaseName - prefix.size()));
    name = prefix + cut;
  }
}

}  // namespace qv

#pragma once
// Database, the object test scripts create ("qvidbutil.Database") to reach a test database
// directly: one connection opened from a named connection stored in the registry, SQL the
// script hands over, transactions, keys from the database's GetNextNNumbers, test runs and
// results logged in the tables TestLog and TestLogEntry, and a run token with which a second
// script process continues the same run on the same connection. It also keeps the testing
// dialog and the named counters (servers/qvidbutil/gui shows them).
//
// Stored connections live under "Software\Quorvia, Inc.\DBUtils\<name>" ("$%&*/:\^|" in the name
// become blanks): "Connection" (the connection string without credentials), "Username" and
// "Password" (enciphered, run_token.h). Connections an administrator set up are read from the
// machine hive; new ones are written only to the user's own hive, never the machine's.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/com/error_info.h"
#include "platform/com/typelib/dual_dispatch.h"
#include "servers/qvidbutil/counter_impl.h"
#include "servers/qvidbutil/database_ui.h"
#include "servers/qvidbutil/qvidbutil_tlb.h"

namespace qv {
class TDatabase;
}

namespace qv::qvidbutil {

// The registry key of the stored connections (below HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER).
inline constexpr const char* kConnectionsKey = "Software\\Quorvia, Inc.\\DBUtils";
// The subkey name of a stored connection's name.
std::string ConnectionKeyName(std::string_view name);

class TDatabase : public TDualDispatch<::qvidbutil_tlb::IDatabase, ISupportErrorInfo> {
public:
  // With the windows the windows library installed (database_ui.h).
  TDatabase();
  explicit TDatabase(std::unique_ptr<IDatabaseUi> ui);
  ~TDatabase() override;

  HRESULT Connect(const BStr& connection_name) override;
  HRESULT Disconnect() override;
  HRESULT SQLResult(const BStr& sql, Variant* value) override;
  HRESULT SQLList(const BStr& sql, Variant* value) override;
  HRESULT SQLValue(const BStr& sql, Variant* value) override;
  HRESULT SQLExec(const BStr& sql) override;
  HRESULT BeginTransaction(VARIANT_BOOL throw_exception, VARIANT_BOOL* value) override;
  HRESULT RollbackTransaction(VARIANT_BOOL throw_exception, VARIANT_BOOL* value) override;
  HRESULT CommitTransaction(VARIANT_BOOL throw_exception, VARIANT_BOOL* value) override;
  HRESULT DialogContinue(const BStr& message, const Variant& choices, IDispatch* ovra, const BStr& script,
                         const Variant& d, const Variant& e, const Variant& f, const Variant& g,
                         const Variant& h) override;
  HRESULT Load(const BStr& script, const Variant& a, const Variant& b, const Variant& c, const Variant& d,
               const Variant& e, const Variant& f, const Variant& g, const Variant& h, Variant* value) override;
  HRESULT LogStartRun(std::int32_t run_id, const BStr& run_comment, std::int32_t user_id) override;
  HRESULT LogTestResult(const BStr& message, const Variant& status) override;
  HRESULT NextNumber(const BStr& table, std::int32_t count, std::int32_t* value) override;
  HRESULT LogEndRun(const Variant& success) override;
  HRESULT get_RunToken(Variant* value) override;
  HRESULT put_RunToken(const Variant& value) override;
  HRESULT get_TestingKey(std::int32_t* value) override;
  HRESULT put_TestingKey(std::int32_t value) override;
  HRESULT ShowCounters() override;
  HRESULT IncCounter(const BStr& name, std::int32_t count) override;
  HRESULT DecCounter(const BStr& name, std::int32_t count) override;
  HRESULT get_Counter(const BStr& name, std::int32_t* value) override;
  HRESULT put_Counter(const BStr& name, std::int32_t value) override;
  HRESULT MergeCountersToken(const Variant& token) override;
  HRESULT GetCountersToken(Variant* value) override;
  HRESULT ClearAllCounters() override;
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

  // Whether a logged test run is open: the run token is an array whose element 0 is set.
  bool RunOpen() const;
  bool Connected() const;
  TCounterList& Counters() { return counters_; }
  IDatabaseUi& Ui() { return *ui_; }

private:
  void DoConnect(const std::string& connection_name);
  void DoDisconnect();
  // A new connection to `connection_string` with the credentials; raises what the engine raised.
  std::unique_ptr<qv::TDatabase> OpenConnection(const std::string& connection_string, const std::string& user,
                                                const std::string& password) const;
  qv::TDatabase& CheckConnected() const;
  qv::TDatabase& CheckTransactions() const;
  std::int32_t DoNextNumber(const std::string& table, std::int32_t count);
  // Runs `body` inside a new transaction, committed after it; on any failure rolled back and the
  // failure raised again.
  template <class F>
  void InNewTransaction(F&& body);
  HRESULT Transaction(void (qv::TDatabase::*step)(), VARIANT_BOOL throw_exception, VARIANT_BOOL* value);
  void ShowCountersUnlessRunOpen();

  std::unique_ptr<qv::TDatabase> connection_;
  Variant run_token_;
  std::string token_text_;
  std::int32_t testing_key_ = 0;
  TCounterList counters_;
  std::unique_ptr<IDatabaseUi> ui_;
};

// The call of a testing dialog's click: `Load` bound by name on the request's Ovra object with
// the script name, `owner`, the button's tag and caption and the five kept values (the script
// name and the values passed by reference). Raises the call's failure.
void CallDialogLoad(TDatabase& owner, TTestDialogRequest& request, std::int32_t tag, const std::string& caption);

// The text Load shows for its arguments (resolved to their default properties first), up to the
// first one that holds an error value: Load(script, 1, 'a', DateTime('...'));
std::string LoadCallText(const std::string& script, std::span<const Variant> arguments);

}  // namespace qv::qvidbutil

#pragma once
// A Database object on a database of the test's own (SQLite, and the Firebird test server where
// one runs), with TestLog and TestLogEntry made, a stored connection "Test DB" in the user's
// registry hive, and what the object showed in message boxes.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "foundation/modal_message.h"
#include "platform/com/com_object.h"
#include "platform/com/error_info.h"
#include "platform/registry/registry.h"
#include "servers/qvidbutil/database_impl.h"
#include "servers/qvidbutil/run_token.h"
#include "tests/platform/dbengine/engine_fixture.h"

namespace qv::qvidbutil::testing {

// The description of this thread's error info (what a script sees of a failed call).
inline std::string LastError() {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Put()) != S_OK || !info) return {};
  std::string text;
  info->GetDescription(&text);
  return text;
}

// The script's Ovra object: records each Load call's arguments (by reference followed); fails
// with `failure` when it is set.
class TFakeOvra final : public TComObject<IDispatch> {
public:
  std::vector<std::vector<Variant>> calls;
  std::string failure;

  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const std::string* names, UINT count, LCID, DISPID* ids) override {
    if (count != 1 || names[0] != "Load") return DISP_E_UNKNOWNNAME;
    ids[0] = 7;
    return S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, Variant*, EXCEPINFO* info, UINT*) override {
    if (id != 7 || !(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    std::vector<Variant> arguments;
    for (UINT i = params->cArgs; i-- > 0;) arguments.push_back(params->rgvarg[i].Deref());
    calls.push_back(std::move(arguments));
    if (failure.empty()) return S_OK;
    if (info) {
      info->bstrSource = BStr("Ovra");
      info->bstrDescription = BStr(failure);
      info->scode = E_FAIL;
    }
    return DISP_E_EXCEPTION;
  }
};

// Windows that answer from the test: the connection dialog gives the texts queued in `answers`
// (none left: cancel) and records what it was filled with; the other windows are recorded.
class TScriptedUi final : public IDatabaseUi {
public:
  struct TState {
    std::deque<std::string> answers;
    std::vector<std::string> shown_texts;
    std::vector<std::string> errors;
    std::vector<TTestDialogRequest> dialogs;
    int counters_shown = 0;
    bool counters_window = false;
  };
  explicit TScriptedUi(TState& state) : state_(state) {}

  bool EditConnection(std::string& text, const std::string& error,
                      const std::function<std::string(const std::string&)>&) override {
    state_.shown_texts.push_back(text);
    state_.errors.push_back(error);
    if (state_.answers.empty()) return false;
    text = state_.answers.front();
    state_.answers.pop_front();
    return true;
  }
  void ShowTestDialog(TDatabase&, TTestDialogRequest request) override { state_.dialogs.push_back(std::move(request)); }
  void ForgetTestDialog() override {}
  void ShowCounters(TDatabase&, TCounterList&) override {
    if (state_.counters_window) return;
    state_.counters_window = true;
    ++state_.counters_shown;
  }
  bool CountersShown() const override { return state_.counters_window; }
  bool CanShowWindows() const override { return true; }

private:
  TState& state_;
};

class IdbutilTest : public testing_support::EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!OnSqlite()) RunScript("next_numbers_firebird.sql");
    const std::string timestamp = OnSqlite() ? "timestamp" : "timestamp";
    Exec(
        "create table TestLog (test_log_key integer not null primary key, test_log_name varchar(255), "
        "success varchar(40), date_added " +
        timestamp + ", date_updated " + timestamp + ", added_by integer, test_run_key integer)");
    Exec(
        "create table TestLogEntry (test_log_entry_key integer not null primary key, testing_key integer, "
        "description varchar(255), template varchar(255), test_log_key integer, date_added " +
        timestamp + ", added_by integer)");
    previous_handlers_ =
        SetModalMessageHandlers({nullptr, [this](const std::string& text) { messages_.push_back(text); }});
    object_ = MakeComObject<TDatabase>(std::make_unique<TScriptedUi>(ui_));
  }

  void TearDown() override {
    object_ = nullptr;
    SetModalMessageHandlers(previous_handlers_);
    EngineTest::TearDown();
  }

  // The connection string of the test's database and the credentials it needs.
  std::string ConnectionString() const {
    if (OnSqlite()) return "Provider=SQLite;Data Source=" + DatabaseFile();
    TStringList params;
    params.SetText(backend_params_);
    return "Provider=Firebird;Data Source=" + params.Values("SERVER NAME");
  }
  std::string User() const {
    TStringList params;
    params.SetText(backend_params_);
    return params.Values("USER NAME");
  }
  std::string Password() const {
    TStringList params;
    params.SetText(backend_params_);
    return params.Values("PASSWORD");
  }

  // Stores connection `name` in the user hive as Connect writes it.
  void StoreConnection(const std::string& name, const std::string& connection) {
    TRegistry registry;
    registry.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey(std::string(kConnectionsKey) + "\\" + ConnectionKeyName(name), true));
    registry.WriteString("Connection", connection);
    registry.WriteString("Username", EncipherText(User(), kUserKeyName));
    registry.WriteString("Password", EncipherText(Password(), User() + kUserKeyName));
  }

  void ConnectStored() {
    StoreConnection("Test DB", ConnectionString());
    ASSERT_EQ(object_->Connect(BStr("Test DB")), S_OK) << LastError();
  }

  TScriptedUi::TState ui_;
  std::vector<std::string> messages_;
  ComPtr<TDatabase> object_;

private:
  TModalMessageHandlers previous_handlers_;
};

}  // namespace qv::qvidbutil::testing

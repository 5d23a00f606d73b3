#pragma once
// Doubles of the neighbours the connection layer calls: configuration session, system
// component, main window and trace service. Light enough for any suite above the connection
// layer; they need no test database.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "database/connection/configuration_session.h"
#include "database/connection/field_defs_cache.h"
#include "database/connection/session_window.h"
#include "foundation/trace_service.h"
#include "platform/dbengine/session.h"

namespace qv::testing_support {

// The message a call raises; nullopt when it raises nothing.
template <class F>
std::optional<std::string> Raised(F&& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

// Records the sections, trails and SQL outputs in the order they arrive.
class TRecordingTrace : public ITraceService {
public:
  std::vector<std::string> calls;  // "new <text>", "stop <text>", "exception <message>", "select", "dml"
  int depth = 0;

  static std::string Format(std::string_view format, TTraceArgs args) {
    std::string s(format);
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string mark = "%" + std::to_string(i + 1);
      if (std::size_t at = s.find(mark); at != std::string::npos) s.replace(at, mark.size(), args[i].Text());
    }
    return s;
  }
  // Answers 0 as the program's own service does (its sections are not timed).
  int NewTimer(std::string_view format, TTraceArgs args) override {
    calls.push_back("new " + Format(format, args));
    ++depth;
    return 0;
  }
  void StopTimer(int, std::string_view format, TTraceArgs args) override {
    calls.push_back("stop " + Format(format, args));
    --depth;
  }
  void AddException(const std::string& message) override { calls.push_back("exception " + message); }
  void ClearException() override {}
  bool ExceptionPending() const override { return false; }
  void AddSelect(const std::vector<std::string>&) override { calls.push_back("select"); }
  void AddDML(const std::vector<std::string>&) override { calls.push_back("dml"); }

  // How many calls are exactly `text`.
  int Count(const std::string& text) const {
    int n = 0;
    for (const std::string& c : calls) n += c == text;
    return n;
  }
  // How many calls begin with `prefix`.
  int CountPrefix(const std::string& prefix) const {
    int n = 0;
    for (const std::string& c : calls) n += c.rfind(prefix, 0) == 0;
    return n;
  }
};

// Installs a recording trace for the lifetime of the object.
class TTraceScope {
public:
  TTraceScope() : previous_(SetDebugging(&trace)) {}
  ~TTraceScope() { SetDebugging(previous_); }
  TRecordingTrace trace;

private:
  ITraceService* previous_;
};

struct TTestOptions : IConnectionOptions {
  bool preview_sql = false, show_dml = false, show_selects = false, expert_mode = false;
  bool begin_throws = false, transaction_less = false;
  bool PreviewSql() const override { return preview_sql; }
  bool ShowDML() const override { return show_dml; }
  bool ShowSelects() const override { return show_selects; }
  bool ExpertMode() const override { return expert_mode; }
  bool BeginTransactionThrowsException() const override { return begin_throws; }
  bool TransactionLessSQLExec() const override { return transaction_less; }
};

// A main window that records what it is told ("login complete", "status <text>", "session
// message <m> <p>", "detach", "close", "freed").
struct TTestWindow : ISessionWindow {
  std::string checked;
  std::vector<std::string> messages;
  IConfigurationSession* session = nullptr;
  bool show_splash = true, show_dialog = true, stop_requested = false;
  // What closing does besides recording (the shell releases the session there).
  std::function<void()> on_close;
  std::string GetCheckedDatabaseName() const override { return checked; }
  void SendStatusMessage(unsigned message, const std::string& text) override {
    messages.push_back(std::to_string(message) + " " + text);
  }
  IConfigurationSession* Session() const override { return session; }
  void SetSession(IConfigurationSession* value) override { session = value; }
  bool ShowSplash() const override { return show_splash; }
  bool ShowDialog() const override { return show_dialog; }
  void LoginComplete() override { messages.push_back("login complete"); }
  void SetStatusHint(const std::string& text) override { messages.push_back("status " + text); }
  bool StopRequested() const override { return stop_requested; }
  void DispatchSessionMessage(int message, int parameter) override {
    messages.push_back("session message " + std::to_string(message) + " " + std::to_string(parameter));
  }
  void DetachEvents() override { messages.push_back("detach"); }
  void CloseWindow() override {
    messages.push_back("close");
    if (on_close) on_close();
  }
  void SessionFreed() override {
    messages.push_back("freed");
    session = nullptr;
  }
  int timer_starts = 0;
  void StartInactivityTimers() override { ++timer_starts; }
  // Records "show text <text>", "command <group> <item>" and "rebuild menus".
  void PostShowText(const std::string& text) override { messages.push_back("show text " + text); }
  void DispatchCodedCommand(int group, int item) override {
    messages.push_back("command " + std::to_string(group) + " " + std::to_string(item));
  }
  void RebuildMenus() override { messages.push_back("rebuild menus"); }
  // A hosted window: records "navigate <url>" and answers what `navigation` says (empty: the
  // navigation starts); the failure callback is kept for the test to call.
  bool hosted = false;
  std::function<bool(const std::string& url)> navigation;
  std::function<void()> navigation_failed;
  bool HostedInControl() const override { return hosted; }
  bool NavigateHost(const std::string& url, std::function<void()> failed) override {
    if (!hosted) return false;
    messages.push_back("navigate " + url);
    navigation_failed = std::move(failed);
    return navigation ? navigation(url) : true;
  }
};

// A configuration session over an engine session of its own.
class TTestSession : public IConfigurationSession {
public:
  TQvDatabase* active = nullptr;
  TQvDatabase* config = nullptr;
  TQvDatabase* data = nullptr;
  TTestWindow* window = nullptr;
  TTestOptions* options = nullptr;
  bool destroying = false;
  bool sandboxed = false;
  TFieldDefsCache cache;
  TSession bde;

  TQvDatabase* ActiveDatabase() const override { return active; }
  void SetActiveDatabase(TQvDatabase* database) override { active = database; }
  TQvDatabase* ConfigDatabase() const override { return config; }
  TQvDatabase* DataDatabase() const override { return data; }
  ISessionWindow* MainWindow() const override { return window; }
  TSession& BDESession() const override { return const_cast<TSession&>(bde); }
  IConnectionOptions* SystemComponent() const override { return options; }
  TFieldDefsCache& FieldDefsCache() override { return cache; }
  bool Destroying() const override { return destroying; }
  bool RunningSandboxedScript() const override { return sandboxed; }
};

}  // namespace qv::testing_support

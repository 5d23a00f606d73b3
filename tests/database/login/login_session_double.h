/*
 * Lets a login run without a window, a registry list or a live configuration. TFakeLoginSession
 * joins TFakeLoginContext, which keeps the user and password state, with the ILoginSession
 * interface, and hands out its own alias list and confirmation by pointer. A test sets the fields
 * first, passes the session to a login function, then reads the counters and vectors the login
 * filled. The pointers lead into the session object, so it has to outlive the login that uses
 * them.
 */
#pragma once
// A configuration session, alias list and server confirmation for the login tests: they
// answer as the test sets them and record what the login told them.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "database/connection/qv_database.h"
#include "database/login/login_aliases.h"
#include "platform/rtl/text.h"
#include "tests/database/login/login_test_support.h"

namespace qv::testing_support {

class TFakeAliases : public ILoginAliases {
public:
  std::vector<TLoginAlias> aliases;
  int refreshed = 0;

  void Refresh() override { ++refreshed; }
  // The first match in list order is copied into alias; without a match alias keeps what it held.
  // SameText ignores case, so "DEMO" finds "demo".
  bool Find(const std::string& name, TLoginAlias& alias) override {
    for (const TLoginAlias& a : aliases)
      if (SameText(a.Name, name)) return alias = a, true;
    return false;
  }
  // Looks at Auto alone and not at FromOutside, so an alias from outside is offered as well and
  // the login itself has to refuse it.
  bool FirstAutoStart(TLoginAlias& alias) override {
    for (const TLoginAlias& a : aliases)
      if (a.Auto) return alias = a, true;
    return false;
  }
  void Rename(const std::string& name, const std::string& new_name) override {
    for (TLoginAlias& a : aliases)
      if (SameText(a.Name, name)) a.Name = new_name;
  }
  std::vector<std::string> VisibleNames() override {
    std::vector<std::string> names;
    for (const TLoginAlias& a : aliases) names.push_back(a.Name);
    return names;
  }
  std::vector<std::string> added;
  // The new entry has just its name and Local set and goes to the end of the list. A name already
  // present is not checked, and Find would go on returning the earlier entry.
  void AddLocalAlias(const std::string& name) override {
    added.push_back(name);
    TLoginAlias alias;
    alias.Name = name;
    alias.Local = true;
    aliases.push_back(alias);
  }
};

class TFakeConfirmation : public IServerConfirmation {
public:
  bool answer = false;
  std::vector<std::string> asked;
  bool ConfirmServer(const TLoginAlias& alias) override {
    // Recorded before the answer is given, so refused questions count too.
    asked.push_back(alias.Server);
    return answer;
  }
};

class TFakeLoginSession : public TFakeLoginContext, public ILoginSession {
public:
  TFakeLoginSession() { has_system = false; }

  TFakeAliases aliases;
  TFakeConfirmation confirmation;
  // When false, ServerConfirmation returns null, as for a session that has nobody to ask.
  bool with_confirmation = true;
  const TQvDatabase* configuration_database = nullptr;
  std::string registry_key, url, alias;
  std::vector<std::string> shown;
  // One inner vector for each call, so the outer size counts the messages and the inner size their
  // lines.
  std::vector<std::vector<std::string>> engine_errors;
  int initialized = 0;
  bool fail_initialization = false;
  bool terminated = false;
  std::function<TQvDatabase*()> attach;

  // ILoginContext, through the recording double.
  bool HasSystemComponent() const override { return TFakeLoginContext::HasSystemComponent(); }
  // The qualified name in these forwarders is needed: a plain call would be virtual and come back
  // to the same override without end.
  TPasswordPolicy PasswordPolicy() const override { return TFakeLoginContext::PasswordPolicy(); }
  std::string UserName() const override { return TFakeLoginContext::UserName(); }
  void SetUserName(const std::string& name) override { TFakeLoginContext::SetUserName(name); }
  std::string Password() const override { return TFakeLoginContext::Password(); }
  void SetPassword(const std::string& value) override { TFakeLoginContext::SetPassword(value); }
  int Authentication() const override { return TFakeLoginContext::Authentication(); }
  bool IsAdministrator() const override { return TFakeLoginContext::IsAdministrator(); }
  std::string LoginName() const override { return TFakeLoginContext::LoginName(); }
  void SetLoginName(const std::string& name) override { TFakeLoginContext::SetLoginName(name); }
  void ReportConfigurationError(const std::string& message) override {
    TFakeLoginContext::ReportConfigurationError(message);
  }

  bool IsConfigurationDatabase(const TQvDatabase& database) const override {
    // Compares addresses, so a second connection to the same database does not count, and with the
    // default null no connection does.
    return &database == configuration_database;
  }
  ILoginAliases* Aliases() override { return &aliases; }
  IServerConfirmation* ServerConfirmation() override { return with_confirmation ? &confirmation : nullptr; }
  void SetLocalConfiguration(const std::string&, const std::string&, bool) override {}
  // Leaves both output strings untouched.
  bool UsesLocalConfiguration(std::string&, std::string&) const override { return false; }
  void SetRegistryKey(const std::string& key) override { registry_key = key; }
  void SetURLAndAlias(const std::string& new_url, const std::string& new_alias) override {
    url = new_url;
    alias = new_alias;
  }
  // An unset attach gives null, which leaves the login with the connection it was called with.
  TQvDatabase* AttachEquivalentSession() override { return attach ? attach() : nullptr; }
  void InitializeConfigurationDB() override {
    // Counted before the throw, so failed initialisations are included.
    ++initialized;
    if (fail_initialization) throw Exception("The templates could not be loaded.");
  }
  // Just sets the flag and returns, so the code after the call still runs in a test.
  void TerminateApplication() override { terminated = true; }
  int local_cache_writes = 0;
  void WriteLocalCacheFiles() override { ++local_cache_writes; }
  ILoginDialog* pending_dialog = nullptr;
  std::vector<ILoginDialog*> pending_history;  // every value set, in order
  ILoginDialog* PendingLoginDialog() const override { return pending_dialog; }
  void SetPendingLoginDialog(ILoginDialog* dialog) override {
    pending_dialog = dialog;
    pending_history.push_back(dialog);
  }
  void ShowLoginError(const std::string& text) override { shown.push_back(text); }
  void ShowEngineErrors(const std::vector<std::string>& lines) override { engine_errors.push_back(lines); }
};

}  // namespace qv::testing_support

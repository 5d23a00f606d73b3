#include "config/session_list.h"

#include "config/qv_configuration.h"
#include "database/connection/qv_database.h"
#include "database/connection/session_window.h"
#include "database/login/login.h"
#include "foundation/login_name.h"
#include "platform/com/start_mode.h"
#include "platform/registry/registry.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

bool session_ever_created = false;
bool session_kept_open = false;
int session_keep_time = 0;
bool standalone_start = true;
bool standalone_computed = false;
bool application_terminating = false;

ILoginSession* LoginSessionOf(IConfigurationSession* session) { return dynamic_cast<TQvConfiguration*>(session); }

// The list and the database login are in place once the unit has initialised.
struct TInstall {
  TInstall() {
    SetConfigurationSessionList(&SessionList());
    static TDatabaseLogin login(&LoginSessionOf);
    SetDatabaseLogin(&login);
  }
} install;

}  // namespace

namespace session_list_detail {
void MarkSessionCreated() { session_ever_created = true; }
void SetSessionKeptOpen(bool kept_open) { session_kept_open = kept_open; }
}  // namespace session_list_detail

TConfigurationSessionList::~TConfigurationSessionList() {
  if (ConfigurationSessionList() == this) SetConfigurationSessionList(nullptr);
}

std::vector<IConfigurationSession*> TConfigurationSessionList::OpenSessions() const {
  std::vector<IConfigurationSession*> result;
  for (const auto& item : items_) result.push_back(item.second);
  return result;
}

int TConfigurationSessionList::IndexOf(const TQvConfiguration* session) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].second == session) return static_cast<int>(i);
  return -1;
}

int TConfigurationSessionList::IndexOfKey(const std::string& key) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (SameText(items_[i].first, key)) return static_cast<int>(i);
  return -1;
}

void TConfigurationSessionList::Changed() const {
  if (OnChange) OnChange();
}

void TConfigurationSessionList::Add(const std::string& key, TQvConfiguration* session) {
  items_.emplace_back(key, session);
}

void TConfigurationSessionList::Remove(const TQvConfiguration* session) {
  std::erase_if(items_, [session](const auto& item) { return item.second == session; });
}

TConfigurationSessionList& SessionList() {
  static TConfigurationSessionList list;
  return list;
}

bool SessionEverCreated() { return session_ever_created; }
void ClearSessionEverCreated() { session_ever_created = false; }
bool SessionKeptOpen() { return session_kept_open; }
int SessionKeepTime() { return session_keep_time; }
void SetSessionKeepTime(int ticks) { session_keep_time = ticks; }

int ConfigTimeoutTicks() {
  TRegistry registry;
  if (!registry.OpenKeyReadOnly("\\Software\\Quorvia, Inc.\\Quorvia 2000\\Options")) return 0;
  if (!registry.ValueExists("Config Timeout")) return 30;
  int ticks = 0;
  if (!IgnoreFailure("a value that is no number keeps the session till the end",
                     [&] { ticks = registry.ReadInteger("Config Timeout"); }))
    return -1;
  return ticks > 0 ? ticks : -1;
}

bool IsStandaloneStart() {
  if (!standalone_computed) {
    standalone_computed = true;
    standalone_start = true;
    for (const std::string& argument : ProgramArguments())
      if (IsCommandSwitch(argument, "automation")) standalone_start = false;
  }
  return standalone_start;
}

void SetStandaloneStart(bool standalone) {
  standalone_computed = true;
  standalone_start = standalone;
}

void ResetStandaloneStart() { standalone_computed = false; }

TSessionHooks& SessionHooks() {
  static TSessionHooks hooks;
  return hooks;
}

bool ApplicationTerminating() { return application_terminating; }
void SetApplicationTerminating(bool terminating) { application_terminating = terminating; }

TQvConfiguration* OpenSession(ILoginRequester* requester, const std::string& url, const std::string& alias,
                              ISessionWindow* main_window, const std::string& user_name, const std::string& password,
                              bool splash, bool dialog) {
  if (main_window && main_window->Session())
    if (auto* own = dynamic_cast<TQvConfiguration*>(main_window->Session())) return own;
  TConfigurationSessionList& list = SessionList();
  TQvConfiguration* found = nullptr;
  for (int i = 0; i < list.Count() && !found; ++i) {
    TQvConfiguration* session = list.Session(i);
    // A shared session whose last use ended has given its parts back; it waits to be swept.
    if (!session || session->Destroying() || !session->ConfigDatabase()) continue;
    const int mode = session->ConfigDatabase() ? static_cast<int>(session->ConfigDatabase()->Authentication())
                                               : static_cast<int>(authDatabase);
    if (SameText(url + ";" + alias + ";" + GetLoginName(mode, user_name), list.Key(i))) found = session;
  }
  TQvConfiguration* session = found ? found->Acquire() : TQvConfiguration::Create();
  return session->FinalizeConfig(requester, url, alias, main_window, user_name, password, splash, dialog);
}

TQvConfiguration* FindSessionByName(const std::string& name, ISessionWindow* main_window) {
  TConfigurationSessionList& list = SessionList();
  for (int i = 0; i < list.Count(); ++i) {
    TQvConfiguration* session = list.Session(i);
    if (!session || session->LoginDialogOpen() || session->Destroying() || !session->ConfigDatabase()) continue;
    if (session->GetRootName() != name) continue;
    TQvConfiguration* acquired = session->Acquire();
    const std::string url = acquired->URL();
    const std::string alias = acquired->Alias();
    return acquired->FinalizeConfig(nullptr, url, alias, main_window, {}, {}, true, true);
  }
  return nullptr;
}

void SweepSessions(bool at_exit) {
  TConfigurationSessionList& list = SessionList();
  if (SessionHooks().ReleaseAutomationObjects) SessionHooks().ReleaseAutomationObjects(at_exit);
  if (!at_exit) {
    for (int i = 0; i < list.Count();) {
      TQvConfiguration* session = list.Session(i);
      if (!session || session->use_count_ != 0 || session->destroying_ || session->idle_countdown_ < 0) {
        ++i;
        continue;
      }
      if (--session->idle_countdown_ <= 0) {
        delete session;
        i = 0;
      } else {
        list.Changed();
        ++i;
      }
    }
    return;
  }
  for (int i = list.Count() - 1; i >= 0; --i) {
    if (i >= list.Count()) continue;
    TQvConfiguration* session = list.Session(i);
    if (!session->main_window_) continue;
    session->main_window_->DetachEvents();
    session->main_window_->CloseWindow();
    if (session->IsOpen() && session->main_window_) throw Exception("Canceled by user");
  }
  // Shared sessions first (their parts belong to their parents), the last made first.
  std::vector<TQvConfiguration*> shared, roots;
  for (int i = list.Count() - 1; i >= 0; --i) (list.Session(i)->IsShared() ? shared : roots).push_back(list.Session(i));
  for (TQvConfiguration* session : shared) {
    session->DropSharedParts();
    delete session;
  }
  for (TQvConfiguration* session : roots)
    IgnoreFailure("the process is ending: a session that fails to close is left behind", [session] { delete session; });
}

}  // namespace qv

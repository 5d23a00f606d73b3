#include "platform/dbengine/session.h"

#include <algorithm>

#include "platform/dbengine/engine_error.h"
#include "platform/registry/registry.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {

const char* const kAliasRegistryKey = "\\Software\\Quorvia, Inc.\\Database Engine\\Aliases";

namespace {

constexpr const char* kDriverValue = "TYPE";

// The persistent aliases, the machine's first so that its definition of a name wins.
void ReadRegistryAliases(std::vector<std::string>& names, std::vector<std::string>& drivers,
                         std::vector<std::vector<std::string>>& params) {
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    TRegistry registry;
    registry.SetRootKey(root);
    if (!registry.OpenKeyReadOnly(kAliasRegistryKey)) continue;
    for (const std::string& name : registry.GetKeyNames()) {
      bool known = false;
      for (const std::string& n : names) known = known || SameText(n, name);
      if (known) continue;
      TRegistry alias;
      alias.SetRootKey(root);
      if (!alias.OpenKeyReadOnly(std::string(kAliasRegistryKey) + "\\" + name)) continue;
      std::string driver;
      std::vector<std::string> lines;
      for (const std::string& value : alias.GetValueNames()) {
        std::string text;
        switch (alias.GetDataType(value)) {
          case rdString:
          case rdExpandString: text = alias.ReadString(value); break;
          case rdInteger: text = IntToStr(alias.ReadInteger(value)); break;
          default: continue;
        }
        if (SameText(value, kDriverValue))
          driver = text;
        else
          lines.push_back(value + "=" + text);
      }
      names.push_back(name);
      drivers.push_back(driver);
      params.push_back(std::move(lines));
    }
  }
}

}  // namespace

TSession::TSession(TComponent* owner, const std::string& name) : TComponent(owner) {
  TSessionList& list = Sessions();
  if (!name.empty() && list.FindSession(name)) DatabaseError("Duplicate session name '" + name + "'");
  std::string session_name = name;
  while (session_name.empty() || list.FindSession(session_name))
    session_name = "Session" + std::to_string(list.next_number_++);
  session_name_ = session_name;
  list.sessions_.push_back(this);
}

TSession::~TSession() {
  std::vector<TDatabase*> databases = databases_;
  for (TDatabase* database : databases) {
    IgnoreFailure("a session being freed closes its databases as far as it can", [&] { database->Close(); });
  }
  temporaries_.clear();
  for (TDatabase* database : databases_) database->session_ = nullptr;
  databases_.clear();
  TSessionList& list = Sessions();
  list.sessions_.erase(std::remove(list.sessions_.begin(), list.sessions_.end(), this), list.sessions_.end());
  if (list.current_ == this) list.current_ = list.default_ == this ? nullptr : list.default_;
  if (list.default_ == this) list.default_ = nullptr;
}

void TSession::SetSessionName(const std::string& name) {
  TSession* other = Sessions().FindSession(name);
  if (name.empty() || (other && other != this)) DatabaseError("Duplicate session name '" + name + "'");
  session_name_ = name;
}

void TSession::AddDatabase(TDatabase* database) { databases_.push_back(database); }

void TSession::RemoveDatabase(TDatabase* database) {
  databases_.erase(std::remove(databases_.begin(), databases_.end(), database), databases_.end());
}

TDatabase* TSession::FindDatabase(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (TDatabase* database : databases_)
    if (SameText(database->DatabaseName(), name)) return database;
  return nullptr;
}

TDatabase& TSession::OpenDatabase(const std::string& name) {
  TDatabase* database = FindDatabase(name);
  if (!database) {
    if (!IsAlias(name)) RaiseEngineError(DBIERR_UNKNOWNDB, "No database or alias is named '" + name + "'.");
    auto temporary = std::make_unique<TDatabase>(nullptr, this);
    temporary->SetDatabaseName(name);
    temporary->SetAliasName(name);
    temporary->SetKeepConnection(keep_connections_);
    temporary->SetLoginPrompt(false);
    temporary->temporary_ = true;
    database = temporary.get();
    temporaries_.push_back(std::move(temporary));
  }
  try {
    database->Open();
  } catch (...) {
    if (database->temporary_ && database->uses_ == 0) {
      temporaries_.erase(std::remove_if(temporaries_.begin(), temporaries_.end(),
                                        [database](const auto& t) { return t.get() == database; }),
                         temporaries_.end());
    }
    throw;
  }
  ++database->uses_;
  return *database;
}

void TSession::CloseDatabase(TDatabase& database) {
  if (database.uses_ > 0) --database.uses_;
  if (database.uses_ > 0 || database.KeepConnection()) return;
  database.Close();
  if (database.temporary_) {
    TDatabase* target = &database;
    temporaries_.erase(
        std::remove_if(temporaries_.begin(), temporaries_.end(), [target](const auto& t) { return t.get() == target; }),
        temporaries_.end());
  }
}

void TSession::DropConnections() {
  for (auto it = temporaries_.begin(); it != temporaries_.end();) {
    if ((*it)->uses_ == 0) {
      (*it)->Close();
      it = temporaries_.erase(it);
    } else {
      ++it;
    }
  }
}

std::vector<TSession::TAlias> TSession::VisibleAliases() const {
  std::vector<TAlias> aliases;
  if (config_mode_ & cfmPersistent) {
    std::vector<std::string> names, drivers;
    std::vector<std::vector<std::string>> params;
    ReadRegistryAliases(names, drivers, params);
    for (std::size_t i = 0; i < names.size(); ++i) aliases.push_back({names[i], drivers[i], params[i], cfmPersistent});
  }
  if (config_mode_ & cfmSession) {
    for (const TAlias& alias : session_aliases_) {
      bool shadowed = false;
      for (const TAlias& a : aliases) shadowed = shadowed || SameText(a.name, alias.name);
      if (!shadowed) aliases.push_back(alias);
    }
  }
  return aliases;
}

bool TSession::FindAlias(std::string_view name, TAlias& alias) const {
  if (name.empty()) return false;
  for (TAlias& a : VisibleAliases()) {
    if (SameText(a.name, name)) {
      alias = std::move(a);
      return true;
    }
  }
  return false;
}

void TSession::GetAliasNames(TStrings& list) const {
  TStringList names;
  names.SetSorted(true);
  names.SetDuplicates(dupIgnore);
  for (const TAlias& alias : VisibleAliases()) names.Add(alias.name);
  list.Assign(names);
}

void TSession::GetAliasParams(const std::string& alias, TStrings& list) const {
  TAlias found;
  if (FindAlias(alias, found)) {
    TStringsUpdate update(list);
    list.Clear();
    for (const std::string& line : found.params) list.Add(line);
    return;
  }
  if (TDatabase* database = FindDatabase(alias)) {
    list.Assign(database->Params());
    return;
  }
  RaiseEngineError(DBIERR_UNKNOWNDB, "No alias is named '" + alias + "'.");
}

std::string TSession::GetAliasDriverName(const std::string& alias) const {
  TAlias found;
  if (FindAlias(alias, found)) return found.driver;
  if (TDatabase* database = FindDatabase(alias)) {
    if (!database->AliasName().empty()) {
      if (SameText(database->AliasName(), alias)) return {};
      return GetAliasDriverName(database->AliasName());
    }
    return database->DriverName();
  }
  return {};
}

bool TSession::IsAlias(const std::string& name) const {
  TAlias found;
  return FindAlias(name, found);
}

void TSession::GetDatabaseNames(TStrings& list) const {
  TStringList names;
  names.SetSorted(true);
  names.SetDuplicates(dupIgnore);
  for (const TAlias& alias : VisibleAliases()) names.Add(alias.name);
  for (TDatabase* database : databases_)
    if (!database->DatabaseName().empty()) names.Add(database->DatabaseName());
  list.Assign(names);
}

void TSession::GetDriverNames(TStrings& list) const {
  TStringsUpdate update(list);
  list.Clear();
  for (const std::string& name : DriverNames()) list.Add(name);
}

void TSession::GetDriverParams(const std::string& driver, TStrings& list) const {
  const TDriverFacts* facts = FindDriverFacts(driver);
  if (!facts) RaiseEngineError(DBIERR_UNKNOWNDRIVER, "Driver '" + driver + "' is not installed.");
  list.SetText(std::string(facts->default_params));
}

void TSession::AddAlias(const std::string& name, const std::string& driver, const TStrings& params) {
  if (Trim(name).empty()) DatabaseError("An alias needs a name");
  if (IsAlias(name)) DatabaseError("Duplicate alias name '" + name + "'");
  for (const TAlias& alias : session_aliases_)
    if (SameText(alias.name, name)) DatabaseError("Duplicate alias name '" + name + "'");
  if (!FindDBDriver(driver)) RaiseEngineError(DBIERR_UNKNOWNDRIVER, "Driver '" + driver + "' is not installed.");
  TAlias alias;
  alias.name = name;
  alias.driver = driver;
  for (int i = 0; i < params.Count(); ++i)
    if (!SameText(params.Names(i), kDriverValue)) alias.params.push_back(params.Strings(i));
  session_aliases_.push_back(std::move(alias));
}

void TSession::AddStandardAlias(const std::string& name, const std::string& path, const std::string& default_driver) {
  TStringList params;
  params.Add("PATH=" + path);
  if (!default_driver.empty()) params.Add("DEFAULT DRIVER=" + default_driver);
  AddAlias(name, "STANDARD", params);
}

void TSession::DeleteAlias(const std::string& name) {
  for (auto it = session_aliases_.begin(); it != session_aliases_.end(); ++it) {
    if (SameText(it->name, name)) {
      session_aliases_.erase(it);
      return;
    }
  }
  DatabaseError("Alias '" + name + "' is not a session alias");
}

TSessionList::TSessionList() = default;

TSessionList::~TSessionList() {
  owned_.clear();
  current_ = nullptr;
}

TSession& TSessionList::CurrentSession() { return current_ ? *current_ : DefaultSession(); }

TSession& TSessionList::DefaultSession() {
  if (!default_) default_ = FindSession("Default");
  if (!default_) {
    owned_.push_back(std::make_unique<TSession>(nullptr, "Default"));
    default_ = owned_.back().get();
  }
  return *default_;
}

void TSessionList::SetCurrentSession(TSession* session) { current_ = session; }

TSession* TSessionList::FindSession(std::string_view name) const {
  for (TSession* session : sessions_)
    if (SameText(session->SessionName(), name)) return session;
  return nullptr;
}

TSession& TSessionList::OpenSession(const std::string& name) {
  if (TSession* session = FindSession(name)) return *session;
  owned_.push_back(std::make_unique<TSession>(nullptr, name));
  return *owned_.back();
}

TSessionList& Sessions() {
  static TSessionList list;
  return list;
}

TSession& Session() { return Sessions().DefaultSession(); }

}  // namespace qv

#include "database/connection/open_database.h"

#include <memory>

#include "database/connection/configuration_session.h"
#include "database/connection/qv_database.h"
#include "database/connection/session_window.h"
#include "platform/dbengine/engine_error.h"
#include "platform/dbengine/session.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {
IDatabaseLogin*& InstalledLogin() {
  static IDatabaseLogin* login = nullptr;
  return login;
}

TQvDatabase* FindOpen(IConfigurationSession& session, const std::string& name) {
  return dynamic_cast<TQvDatabase*>(session.BDESession().FindDatabase(name));
}
}  // namespace

std::string AliasNotFoundText(const std::string& alias) { return "Alias " + alias + " was not found."; }

IDatabaseLogin* DatabaseLogin() { return InstalledLogin(); }

IDatabaseLogin* SetDatabaseLogin(IDatabaseLogin* login) {
  IDatabaseLogin* before = InstalledLogin();
  InstalledLogin() = login;
  return before;
}

TQvDatabase* OpenDatabase(IConfigurationSession& session, const std::string& name) {
  const bool force = name == "?";
  std::string lookup = name;
  if (!force) {
    if (name.empty()) return session.ActiveDatabase() ? session.ActiveDatabase() : nullptr;
    if (SameText(name, "<config>")) return session.ConfigDatabase();
    if (SameText(name, "<data>")) return session.DataDatabase();
    if (SameText(name, "<user>")) {
      ISessionWindow* window = session.MainWindow();
      if (!window) return session.DataDatabase();
      lookup = window->GetCheckedDatabaseName();
      if (lookup.empty()) return nullptr;
    }
    if (TQvDatabase* open = FindOpen(session, lookup)) return open;
  }
  // A login may attach the session to an equivalent open session and take over its engine
  // session, freeing its own: the engine session is read again after every login, and a
  // connection made for the one that went is not kept; the name is opened once more in the
  // engine session the session has now.
  for (int attempt = 0;; ++attempt) {
    TSession* engine = &session.BDESession();
    const auto engine_changed = [&] { return &session.BDESession() != engine; };
    // The engine session owns the connection; it is freed here only when no login took it.
    std::unique_ptr<TQvDatabase> database = std::make_unique<TQvDatabase>(nullptr, engine, &session);
    IDatabaseLogin* login = DatabaseLogin();
    bool logged_in = false;
    if (!force) {
      if (!login) throw EDatabaseError(AliasNotFoundText(lookup));
      login->LoginByAlias(session, *database, lookup);
      logged_in = !engine_changed() && database->Connected();
    }
    if (!logged_in && !engine_changed()) {
      try {
        logged_in = login && login->ShowLoginDialog(session, *database, force);
      } catch (const std::exception&) {
        logged_in = false;
      }
    }
    if (engine_changed()) {
      database.reset();
      if (!force)
        if (TQvDatabase* open = FindOpen(session, lookup)) return open;
      // The session is attached once: a second change is not followed.
      if (attempt > 0) return nullptr;
      continue;
    }
    if (!logged_in) return nullptr;
    engine->InsertComponent(database.get());
    return database.release();
  }
}

TQvDatabase* SelectMainDatabase(IConfigurationSession& session, const std::string& name) {
  TQvDatabase* previous = session.ActiveDatabase();
  if (!previous || previous->DatabaseName() != name) session.SetActiveDatabase(OpenDatabase(session, name));
  return previous;
}

}  // namespace qv

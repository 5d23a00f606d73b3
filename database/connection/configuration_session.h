#pragma once
// What the connection layer (connections, queries, stored procedures, opening databases) needs
// of a configuration session and of its system component. The configuration session of the
// component model implements IConfigurationSession, its system component IConnectionOptions,
// and its session list installs itself with SetConfigurationSessionList; code below the
// component model sees only these faces.

#include <string>
#include <vector>

namespace qv {

class TQvDatabase;
class TSession;
class TFieldDefsCache;
class ISessionWindow;

// The options of the system component that the connection layer reads.
class IConnectionOptions {
public:
  virtual ~IConnectionOptions() = default;
  virtual bool PreviewSql() const = 0;
  virtual bool ShowDML() const = 0;
  virtual bool ShowSelects() const = 0;
  virtual bool ExpertMode() const = 0;
  // A failed BeginTransaction without a raise argument raises.
  virtual bool BeginTransactionThrowsException() const = 0;
  // Middle-tier stored procedures run without a transaction of their own.
  virtual bool TransactionLessSQLExec() const = 0;
};

class IConfigurationSession {
public:
  virtual ~IConfigurationSession() = default;
  // The main database (the one an empty database name means); null when none is chosen.
  virtual TQvDatabase* ActiveDatabase() const = 0;
  // Makes `database` (possibly null) the main database.
  virtual void SetActiveDatabase(TQvDatabase* database) = 0;
  virtual TQvDatabase* ConfigDatabase() const = 0;
  virtual TQvDatabase* DataDatabase() const = 0;
  // The session's main window; null when it has none.
  virtual ISessionWindow* MainWindow() const = 0;
  // The engine session that holds the session's databases; never null.
  virtual TSession& BDESession() const = 0;
  // The system component's options; null while the session has no system component.
  virtual IConnectionOptions* SystemComponent() const = 0;
  // The field-definition cache of the session's data configuration.
  virtual TFieldDefsCache& FieldDefsCache() = 0;
  // Set while the session is being freed.
  virtual bool Destroying() const = 0;
  // True while the session's script environment runs a sandboxed script.
  virtual bool RunningSandboxedScript() const = 0;
};

// The open configuration sessions of the process.
class IConfigurationSessionList {
public:
  virtual ~IConfigurationSessionList() = default;
  virtual std::vector<IConfigurationSession*> OpenSessions() const = 0;
};

namespace configuration_detail {
inline IConfigurationSessionList* session_list = nullptr;
}

// The process's session list; null until the component model installs one.
inline IConfigurationSessionList* ConfigurationSessionList() { return configuration_detail::session_list; }
// Installs (or, with null, removes) the process's session list; returns the one before.
inline IConfigurationSessionList* SetConfigurationSessionList(IConfigurationSessionList* list) {
  IConfigurationSessionList* before = configuration_detail::session_list;
  configuration_detail::session_list = list;
  return before;
}

}  // namespace qv

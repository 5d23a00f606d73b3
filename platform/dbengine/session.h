#pragma once
// TSession: the databases of one session and the aliases it knows; TSessionList: the
// sessions of the process, one of them current (the one data sets and databases naming no
// session use). The default session "Default" always exists.
//
// Aliases. An alias names a driver and its parameters. Persistent aliases are defined in the
// registry, under HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, each as a key
//     \Software\Quorvia, Inc.\Database Engine\Aliases\<alias name>
// whose value "TYPE" is the driver name and whose other values are the parameters (a text
// or integer value "PATH" gives the parameter PATH=<value>). An alias defined in both hives
// is the machine's. Session aliases are added at run time with AddAlias and live as long as
// the session. Alias names compare without regard to case; ConfigMode says which kinds of
// alias the queries see.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbengine/database.h"
#include "platform/reflect/component.h"
#include "platform/rtl/string_list.h"

namespace qv {

// Kinds of alias, as bits of ConfigMode.
enum TConfigModeBits : std::uint8_t {
  cfmVirtual = 1,     // offered by a driver (data sources of a driver manager)
  cfmPersistent = 2,  // defined in the registry
  cfmSession = 4,     // added to this session
};
constexpr std::uint8_t cmAll = cfmVirtual | cfmPersistent | cfmSession;

// The registry key below which persistent aliases are defined.
extern const char* const kAliasRegistryKey;

class TSession : public TComponent {
public:
  // Joins the process's sessions; a session without a name is given "Session<n>".
  explicit TSession(TComponent* owner = nullptr, const std::string& name = {});
  // Closes its databases, frees the temporary ones and leaves the process's sessions.
  ~TSession() override;

  const std::string& SessionName() const { return session_name_; }
  // Raises EDatabaseError "Duplicate session name '<name>'" when another session has it.
  void SetSessionName(const std::string& name);

  int DatabaseCount() const { return static_cast<int>(databases_.size()); }
  TDatabase* Databases(int index) const { return databases_.at(static_cast<std::size_t>(index)); }
  // The database of that DatabaseName (any case); null when there is none.
  TDatabase* FindDatabase(std::string_view name) const;
  // The database of that name, else a temporary database for the alias of that name; opens
  // it and counts a use. Raises EDBEngineError DBIERR_UNKNOWNDB when the name is neither.
  TDatabase& OpenDatabase(const std::string& name);
  // Ends a use; with no use left a database without KeepConnection is closed, and a
  // temporary one freed.
  void CloseDatabase(TDatabase& database);
  // Closes and frees the temporary databases no data set uses.
  void DropConnections();
  // KeepConnection of the temporary databases made from now on.
  bool KeepConnections() const { return keep_connections_; }
  void SetKeepConnections(bool keep) { keep_connections_ = keep; }
  // The folder for the session's private files; kept for the callers that set it.
  const std::string& PrivateDir() const { return private_dir_; }
  void SetPrivateDir(const std::string& dir) { private_dir_ = dir; }
  std::uint8_t ConfigMode() const { return config_mode_; }
  void SetConfigMode(std::uint8_t mode) { config_mode_ = mode; }

  // Sorted alias names of the kinds ConfigMode includes.
  void GetAliasNames(TStrings& list) const;
  // The parameters of an alias; for a name that is no alias but the name of a database of
  // the session, that database's parameters. Raises EDBEngineError DBIERR_UNKNOWNDB otherwise.
  void GetAliasParams(const std::string& alias, TStrings& list) const;
  // The driver name of an alias; for a database of the session, the driver its connection
  // uses; "" when the name is neither.
  std::string GetAliasDriverName(const std::string& alias) const;
  bool IsAlias(const std::string& name) const;
  // The alias names and the names of the session's databases, sorted, each once.
  void GetDatabaseNames(TStrings& list) const;
  // The installed driver names.
  void GetDriverNames(TStrings& list) const;
  // The parameters a new alias of the driver starts with.
  void GetDriverParams(const std::string& driver, TStrings& list) const;
  // A session alias. Raises EDatabaseError "Duplicate alias name '<name>'" when the session
  // already sees an alias of that name, EDBEngineError DBIERR_UNKNOWNDRIVER for a driver that
  // is not installed.
  void AddAlias(const std::string& name, const std::string& driver, const TStrings& params);
  // A session alias of the "STANDARD" driver for a folder.
  void AddStandardAlias(const std::string& name, const std::string& path, const std::string& default_driver);
  // Removes a session alias; raises EDatabaseError for a persistent or unknown one.
  void DeleteAlias(const std::string& name);

private:
  friend class TDatabase;
  struct TAlias {
    std::string name;
    std::string driver;
    std::vector<std::string> params;
    std::uint8_t kind = cfmSession;
  };
  bool FindAlias(std::string_view name, TAlias& alias) const;
  std::vector<TAlias> VisibleAliases() const;
  void AddDatabase(TDatabase* database);
  void RemoveDatabase(TDatabase* database);

  std::string session_name_;
  std::vector<TDatabase*> databases_;
  std::vector<std::unique_ptr<TDatabase>> temporaries_;
  std::vector<TAlias> session_aliases_;
  std::string private_dir_;
  bool keep_connections_ = true;
  std::uint8_t config_mode_ = cmAll;
};

class TSessionList {
public:
  // The session data sets and databases naming no session use; the default session until
  // another one is made current.
  TSession& CurrentSession();
  // The session named "Default", made on first use.
  TSession& DefaultSession();
  // Makes `session` current; null makes the default session current again.
  void SetCurrentSession(TSession* session);
  // The session of that name (any case); null when there is none.
  TSession* FindSession(std::string_view name) const;
  // The session of that name, made (and owned by the list) when there is none.
  TSession& OpenSession(const std::string& name);
  int Count() const { return static_cast<int>(sessions_.size()); }
  TSession* Sessions(int index) const { return sessions_.at(static_cast<std::size_t>(index)); }

private:
  friend class TSession;
  friend TSessionList& Sessions();
  TSessionList();
  ~TSessionList();

  std::vector<TSession*> sessions_;
  std::vector<std::unique_ptr<TSession>> owned_;
  TSession* current_ = nullptr;
  TSession* default_ = nullptr;
  int next_number_ = 1;
};

// The process's sessions.
TSessionList& Sessions();
// The default session, named "Default".
TSession& Session();

}  // namespace qv

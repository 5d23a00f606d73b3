#pragma once
// What a data server needs of the configuration session it belongs to and of that session's
// system component: the logged-in identity and its permission mask, two options, the script
// escaping of names, the session's error report and message dispatch, and the connection side of
// the session for its queries. The configuration session implements this; the data server keeps
// the reference for its lifetime.

#include <string>

namespace qv {

class IConfigurationSession;
class TDataServerTables;

class IDataServerSession {
public:
  virtual ~IDataServerSession() = default;

  // The connection side of the session: queries and databases (NewQuery, OpenDatabase).
  virtual IConfigurationSession& Connection() = 0;

  // Whether the session has its system component yet; without one the identity answers below
  // are not used.
  virtual bool HasSystemComponent() const = 0;
  virtual int UserKey() const = 0;
  virtual int UserEntityKey() const = 0;
  virtual int GroupKey() const = 0;
  virtual std::string UserName() const = 0;
  // The nine permission bits of the user (owner bits 256/128/64, group 32/16/8, world 4/2/1).
  virtual int PermissionsMask() const = 0;
  virtual int AdminGroupKey() const = 0;
  // The login identity list: entry 0 is the user, the others are groups.
  virtual int AccessCount() const = 0;
  virtual int AccessKeys(int index) const = 0;
  virtual int AccessKinds(int index) const = 0;
  // Whether `group_key` is one of the user's groups (entries from 1 on).
  virtual bool MemberOf(int group_key) const = 0;
  // The system component's CaseInsensitive option.
  virtual bool CaseInsensitive() const = 0;
  // The system component's FindOnlyStartingCaps option.
  virtual bool FindOnlyStartingCaps() const = 0;
  // The system component's MaxRecords and MaxRecordsLimit: the soft and hard record limits of a
  // find (0: none).
  virtual int MaxRecords() const = 0;
  virtual int MaxRecordsLimit() const = 0;
  // Whether the user is an administrator, who sees every row.
  virtual bool IsAdministrator() const = 0;
  // The system component's KeyCount: keys reserved at a time when a caller names no count.
  virtual int KeyCount() const = 0;

  // Every piece of a dotted or blank-separated name escaped against the script's reserved words.
  virtual std::string EscapeScriptIdentifiers(const std::string& text) const = 0;
  // Reports a configuration problem of the session; never raises.
  virtual void ReportConfigurationError(const std::string& message) = 0;
  // Sends a numbered session message to the session's windows.
  virtual void DispatchSessionMessage(int message) = 0;
  // The session's shared-server table and unshared-server list; null when the session keeps none.
  virtual TDataServerTables* ServerTables() = 0;
};

}  // namespace qv

#pragma once
// The session of data servers made for a connection outside a logged-in configuration: at the
// login, before the system component exists. Their statements run in the connection's
// configuration session; they have no identity, options or server tables, and they report
// configuration problems to the program's error display.

#include <string>

#include "database/connection/connection_kinds.h"
#include "database/data_server/data_server_session.h"

namespace qv {

class TConnectionServerSession : public IDataServerSession {
public:
  explicit TConnectionServerSession(IConfigurationSession& connection) : connection_(connection) {}

  IConfigurationSession& Connection() override { return connection_; }
  bool HasSystemComponent() const override { return false; }
  int UserKey() const override { return 0; }
  int UserEntityKey() const override { return 0; }
  int GroupKey() const override { return 0; }
  std::string UserName() const override { return {}; }
  int PermissionsMask() const override { return 0; }
  int AdminGroupKey() const override { return 0; }
  int AccessCount() const override { return 0; }
  int AccessKeys(int) const override { return 0; }
  int AccessKinds(int) const override { return 0; }
  bool MemberOf(int) const override { return false; }
  bool CaseInsensitive() const override { return false; }
  bool FindOnlyStartingCaps() const override { return false; }
  int KeyCount() const override { return 0; }
  int MaxRecords() const override { return 0; }
  int MaxRecordsLimit() const override { return 0; }
  bool IsAdministrator() const override { return false; }
  std::string EscapeScriptIdentifiers(const std::string& text) const override { return text; }
  void ReportConfigurationError(const std::string& message) override;
  void DispatchSessionMessage(int) override {}
  TDataServerTables* ServerTables() override { return nullptr; }

private:
  IConfigurationSession& connection_;
};

// The statement that reads the database clock of a dialect; empty for a dialect that has none.
std::string ServerTimeStatement(TDatabaseServerType type);

}  // namespace qv

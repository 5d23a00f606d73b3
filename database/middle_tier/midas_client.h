#pragma once
// The middle-tier client of the connection layer: connects a TQvDatabase of a middle-tier
// kind through platform/midas (web, socket; DCOM fails with its own error), authenticates
// the connection when it has connected, ends the server session before it disconnects, and
// runs the remote transactions with the session array.
//
// Authentication scripts. The middle tier may send a script that rewrites the credentials
// before they are sent. Such a script is code from the network: it runs only when the user
// chose the server (an alias of their own, or one they confirmed after a link) and the
// server's identity is checked (HTTPS with a verified certificate, or a socket to this
// machine), and only through the installed script host, which runs it sandboxed.

#include <string>

#include "database/connection/middle_tier_client.h"
#include "database/login/login_errors.h"
#include "platform/com/variant.h"
#include "platform/dbengine/engine_error.h"

namespace qv {

class TQvDatabase;
class TCustomRemoteServer;

extern const char* const kMiddleTierLoginRefused;   // "Invalid login credentials. Unable to log in. (18)"
extern const char* const kNotUsingMiddleTier;       // "You are not using a middle tier connection."
extern const char* const kScriptServerNotChosen;    // the script refused: a server the user did not choose
extern const char* const kScriptServerNotVerified;  // the script refused: the server's identity is not checked
extern const char* const kScriptHostMissing;        // the script refused: no script host

// Runs the middle tier's authentication script; the script host of the program implements it.
class IAuthenticationScriptHost {
public:
  virtual ~IAuthenticationScriptHost() = default;
  // Whether the user chose the server of `database` themselves: an alias of their own, or an
  // alias from a link that they confirmed.
  virtual bool ServerChosenByUser(const TQvDatabase& database) = 0;
  // Runs `script` sandboxed in the session's script environment under the name
  // "Authentication Script", with the user name and password as arguments and `database` as
  // its object; returns its result. Exceptions of the script propagate.
  virtual Variant RunAuthenticationScript(TQvDatabase& database, const std::string& script, const std::string& user,
                                          const std::string& password) = 0;
};

// The installed host; null when the program has none.
IAuthenticationScriptHost* AuthenticationScriptHost();
// Installs (or, with null, removes) the host; returns the one before.
IAuthenticationScriptHost* SetAuthenticationScriptHost(IAuthenticationScriptHost* host);

// The connection object of a middle-tier database; raises EDatabaseError kNotUsingMiddleTier
// for a direct connection and "Database not open" when it has none.
TCustomRemoteServer& RemoteServerOf(TQvDatabase& database);
// Element `index` (0..7) of the session array (Empty when it has none).
Variant SessionElement(const TQvDatabase& database, int index);
void SetSessionElement(TQvDatabase& database, int index, const Variant& value);

// The connect handler: the authentication script (see above), then "Authenticate" with the
// alias and the credentials (DatabaseUsername / DatabasePassword in authQuorviaNetwork);
// stores the cookie as element 0. Probes EndTransaction2 and MiddleTierLoad2 and reads
// RemoteServerType. Raises EQvAuthenticationProblem kMiddleTierLoginRefused for an empty cookie.
void AuthenticateMiddleTier(TQvDatabase& database, TCustomRemoteServer& server);
// The disconnect handler: rolls back an open remote transaction, clears the transaction ids
// and flag, and ends the server session ("Disconnect" with the cookie; element 0 becomes
// empty text). Never raises.
void EndMiddleTierSession(TQvDatabase& database, TCustomRemoteServer& server);

class TMidasClient : public IMiddleTierClient {
public:
  // Makes the connection object of the database's MIDASType from its parameters ("URL",
  // "SERVER" as host or host:port, "ALIAS", "GUID", "PROXY", "PROXYBYPASS", "PROXYUSERNAME",
  // "PROXYPASSWORD"; "USER NAME" and "PASSWORD" are removed: credentials go only through
  // Authenticate) and opens it. AllowBadCert follows the option "AllowBadCert" of the machine
  // hive (an administrator's opt-out; the user's hive cannot turn certificate checks off).
  void Connect(TQvDatabase& database) override;
  void Disconnect(TQvDatabase& database) override;
  bool Connected(const TQvDatabase& database) const override;
  // Closes the connection object (ending the server session) and keeps it: the next call
  // connects and authenticates again.
  void CloseConnection(TQvDatabase& database) override;
  void StartTransaction(TQvDatabase& database) override;
  void Commit(TQvDatabase& database) override;
  void Rollback(TQvDatabase& database) override;
  void BeginRemote(TQvDatabase& database) override;
  void CommitRemote(TQvDatabase& database) override;
  void RollbackRemote(TQvDatabase& database) override;
  bool Savepoint(TQvDatabase& database, bool set, const std::string& name) override;
  std::string Version(TQvDatabase& database) override;
  ComPtr<IQvQuery> NewQuery(IConfigurationSession* session, TQvDatabase& database) override;
  // Through "StoredProcProvider" (pbByNumber) or "StoredProcBindByNameProvider", inside a
  // transaction of its own unless one is open or TransactionLessSQLExec is on. A failed call
  // or a failed commit of that transaction raises, and the output parameters are then not
  // handed back.
  ComPtr<IQvQuery> ExecuteStoredProc(TQvDatabase& database, TqvStoredProc& procedure, int packet_size,
                                     bool open) override;

private:
  void EndRemote(TQvDatabase& database, bool commit);
};

// Installs the process's middle-tier client (a TMidasClient living as long as the process).
void InstallMidasClient();

}  // namespace qv

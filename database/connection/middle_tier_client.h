#pragma once
// The seam between the connection layer and the middle-tier client. A connection whose
// MIDASType is not midasNone is connected, disconnected and run through the client that the
// middle-tier module installs with SetMiddleTierClient. A program without one refuses the
// middle-tier kinds with kNoMiddleTierClient.

#include <string>

#include "database/connection/qv_query.h"
#include "platform/com/com_ptr.h"

namespace qv {

class TQvDatabase;
class TqvStoredProc;
class IConfigurationSession;

// "No middle-tier client is available in this program: a middle-tier connection cannot be made."
extern const char* const kNoMiddleTierClient;

class IMiddleTierClient {
public:
  virtual ~IMiddleTierClient() = default;
  // Connects by the database's MIDASType (HTTP, HTTPS, DCOM or socket; never CORBA) with the
  // parameters BuildAliasParams made; sets Connection and MIDASAlias.
  virtual void Connect(TQvDatabase& database) = 0;
  // The middle-tier half of disconnecting: ends the server session, frees Connection.
  virtual void Disconnect(TQvDatabase& database) = 0;
  virtual bool Connected(const TQvDatabase& database) const = 0;
  // Closes the client connection (ending its server session) and keeps it, so that the next
  // call connects again; used before the one retry of a failed transaction step.
  virtual void CloseConnection(TQvDatabase& database) = 0;
  // The transaction steps of a middle-tier connection (with or without EndTransaction2); the
  // connection keeps RemoteInTransaction itself.
  virtual void StartTransaction(TQvDatabase& database) = 0;
  virtual void Commit(TQvDatabase& database) = 0;
  virtual void Rollback(TQvDatabase& database) = 0;
  // The remote transaction calls with the session array.
  virtual void BeginRemote(TQvDatabase& database) = 0;
  virtual void CommitRemote(TQvDatabase& database) = 0;
  virtual void RollbackRemote(TQvDatabase& database) = 0;
  // Sets or rolls back to a savepoint; false when the statement failed.
  virtual bool Savepoint(TQvDatabase& database, bool set, const std::string& name) = 0;
  // The middle tier's version text; empty on error.
  virtual std::string Version(TQvDatabase& database) = 0;
  // A middle-tier query bound to `session` and `database`.
  virtual ComPtr<IQvQuery> NewQuery(IConfigurationSession* session, TQvDatabase& database) = 0;
  // Runs `procedure` through a stored-procedure provider; the result holds its rows when
  // `open` is set.
  virtual ComPtr<IQvQuery> ExecuteStoredProc(TQvDatabase& database, TqvStoredProc& procedure, int packet_size,
                                             bool open) = 0;
};

// The installed client; null when the program has none.
IMiddleTierClient* MiddleTierClient();
// Installs (or, with null, removes) the client; returns the one before.
IMiddleTierClient* SetMiddleTierClient(IMiddleTierClient* client);
// The installed client; raises EDatabaseError kNoMiddleTierClient when there is none.
IMiddleTierClient& RequireMiddleTierClient();

}  // namespace qv

#pragma once
// A reference middle tier for the tests: an application server on loopback that answers the
// middle-tier calls over the socket transport, HTTP and (once given a certificate) HTTPS, on
// free ports of its own. Behind it is a SQLite database per alias in the test's folder, run
// through the engine layer.
//
// It implements what the client relies on: "Authenticate" hands out a cookie for a known user
// (an empty cookie otherwise), every other call with a cookie refuses an unknown one ("Invalid
// cookie"), "AuthenticationScript", "GetConfigData", the three access-key members,
// "VersionString", "GetDatabaseType", "StartTransaction" / "EndTransaction2" / "EndTransaction"
// with nested transaction ids, "MiddleTierLoad(2)", "Disconnect", and the providers
// "QueryProvider", "StoredProcProvider" and "StoredProcBindByNameProvider" through
// AS_GetRecords, AS_Execute and AS_ApplyUpdates with the session array as owner data
// (element 6 receives the rows changed; element 7 names the statement whose table a delta
// changes).
//
// Faults can be injected: members removed (an older server), the answer of a call dropped
// after the call ran (a connection lost in flight), a commit refused.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/variant.h"

namespace qv::testing_support {

class TReferenceMiddleTier {
public:
  // Starts the socket and HTTP listeners on 127.0.0.1; databases live in `folder`.
  explicit TReferenceMiddleTier(const std::string& folder);
  ~TReferenceMiddleTier();
  TReferenceMiddleTier(const TReferenceMiddleTier&) = delete;
  TReferenceMiddleTier& operator=(const TReferenceMiddleTier&) = delete;

  int SocketPort() const { return socket_port_; }
  // "http://127.0.0.1:<port>/httpsrvr.dll".
  std::string HttpURL() const;
  // Starts the HTTPS listener with a PEM certificate and key; returns its URL on `host`.
  std::string StartHttps(const std::string& cert_file, const std::string& key_file,
                         const std::string& host = "127.0.0.1");

  // Accounts that Authenticate accepts.
  void AddUser(const std::string& user, const std::string& password);
  void SetAuthenticationScript(const std::string& script);
  void SetConfigData(const std::string& bytes);
  void SetDatabaseType(int type);
  // What the access-key members answer: rows of (key, kind), the permissions mask, the
  // entity key and the authenticator name GetAccessKeys3 reports.
  void SetAccessKeys(std::vector<std::pair<int, int>> keys, int mask, int entity_key, std::string authenticator);
  // The server answers "Unknown name." for this member from now on.
  void RemoveMember(const std::string& member);
  // The next `times` calls of `member` run, but their answers are never sent: the connection
  // closes instead.
  void DropAnswers(const std::string& member, int times = 1);
  // The next commit that ends the outermost transaction fails (and rolls back).
  void FailNextCommit();

  // Member names of the calls received, in order (never their arguments).
  std::vector<std::string> CallLog() const;
  void ClearCallLog();
  // Command texts of the provider calls (AS_GetRecords, AS_Execute), in order.
  std::vector<std::string> CommandLog() const;
  // Transactions open for all sessions.
  int OpenTransactions() const;
  // Cookies of the sessions now open.
  int OpenSessions() const;
  // Runs SQL on an alias's database directly (setting up and checking a test).
  void Exec(const std::string& sql, const std::string& alias = "Default");
  // The first column of the first row of a query; Null when there is no row.
  Variant Value(const std::string& sql, const std::string& alias = "Default");

  // The state of the application server; public for the implementation file only.
  struct TState;

private:
  void AcceptLoop();
  void Serve(int fd, int kind);
  void Track(int fd, bool add);

  std::unique_ptr<TState> state_;
  int socket_fd_ = -1;
  int http_fd_ = -1;
  int https_fd_ = -1;
  int socket_port_ = 0;
  int http_port_ = 0;
  int wake_[2] = {-1, -1};
  void* ssl_ctx_ = nullptr;
  std::thread acceptor_;
  mutable std::mutex threads_mutex_;
  std::vector<std::thread> threads_;
  std::set<int> open_fds_;
  bool stopping_ = false;
};

// Writes a self-signed certificate for "localhost" and 127.0.0.1 and its key into `folder`
// (cert.pem, key.pem) with the openssl tool; false when the tool failed.
bool MakeSelfSignedCertificate(const std::string& folder);

}  // namespace qv::testing_support

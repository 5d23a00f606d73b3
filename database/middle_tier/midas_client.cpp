#include "database/middle_tier/midas_client.h"

#include "database/connection/configuration_session.h"
#include "database/connection/option_value.h"
#include "database/connection/qv_database.h"
#include "database/connection/qv_stored_proc.h"
#include "database/data_server/dialects.h"
#include "database/middle_tier/qv_midas_query.h"
#include "platform/com/safearray.h"
#include "platform/midas/data_packet.h"
#include "platform/midas/dcom_connection.h"
#include "platform/midas/socket_connection.h"
#include "platform/midas/web_connection.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {

const char* const kMiddleTierLoginRefused = "Invalid login credentials. Unable to log in. (18)";
const char* const kNotUsingMiddleTier = "You are not using a middle tier connection.";
const char* const kScriptServerNotChosen =
    "The middle tier's authentication script was refused: the server of this connection was not chosen by the user.";
const char* const kScriptServerNotVerified =
    "The middle tier's authentication script was refused: the server's identity is not verified (HTTPS with a "
    "valid certificate, or a socket connection on this computer, is required).";
const char* const kScriptHostMissing =
    "The middle tier's authentication script was refused: this program has no script host to run it.";

namespace {

IAuthenticationScriptHost*& InstalledHost() {
  static IAuthenticationScriptHost* host = nullptr;
  return host;
}

std::string TransactionElement(TQvDatabase& db) {
  TIntegerList& ids = db.RemoteTransactions();
  if (ids.GetCount() == 0) return db.MIDASAlias();
  return std::to_string(ids.Get(0)) + "|" + db.MIDASAlias();
}

// "host" or "host:port" of the socket kind; an empty host is this computer.
void SplitHostPort(const std::string& server, std::string& host, int& port) {
  host = server;
  port = 211;
  std::size_t colon = server.rfind(':');
  if (colon != std::string::npos && server.find(':') == colon && colon + 1 < server.size()) {
    const std::string digits = server.substr(colon + 1);
    if (digits.find_first_not_of("0123456789") == std::string::npos && digits.size() <= 5) {
      host = server.substr(0, colon);
      port = std::stoi(digits);
    }
  }
  if (host.empty()) host = "localhost";
}

// Ends the server's transaction `id`: through EndTransaction2 with the session array naming
// the outcome where the server has it, else through the older EndTransaction.
void EndServerTransaction(TQvDatabase& db, TCustomRemoteServer& server, int id, bool commit) {
  if (db.HasEndTransaction2()) {
    SetSessionElement(db, 5, Variant(db.MIDASAlias()));
    SetSessionElement(db, 4, Variant(commit ? "COMMIT" : "ROLLBACK"));
    server.AppServerCall("EndTransaction2", {TCallArg::Ref(db.SessionArray()), TCallArg(id)});
  } else {
    Variant transaction(id);
    server.AppServerCall("EndTransaction", {TCallArg::Ref(transaction)});
  }
}

}  // namespace

IAuthenticationScriptHost* AuthenticationScriptHost() { return InstalledHost(); }

IAuthenticationScriptHost* SetAuthenticationScriptHost(IAuthenticationScriptHost* host) {
  IAuthenticationScriptHost* before = InstalledHost();
  InstalledHost() = host;
  return before;
}

TCustomRemoteServer& RemoteServerOf(TQvDatabase& database) {
  if (database.MIDASType() == midasNone) throw EDatabaseError(kNotUsingMiddleTier);
  auto* server = dynamic_cast<TCustomRemoteServer*>(database.Connection());
  if (!server) throw EDatabaseError(kDatabaseNotOpen);
  return *server;
}

Variant SessionElement(const TQvDatabase& database, int index) {
  const Variant& array = database.SessionArray().Deref();
  if (array.vt() != (VT_ARRAY | VT_VARIANT) || !array.parray()) return Variant();
  Variant result;
  const LONG at[] = {index};
  if (FAILED(array.parray()->GetElement(at, result))) return Variant();
  return result;
}

void SetSessionElement(TQvDatabase& database, int index, const Variant& value) {
  Variant& array = database.SessionArray();
  if (array.vt() != (VT_ARRAY | VT_VARIANT) || !array.parray()) database.InitSessionArray();
  database.SessionArray().parray()->Put({index}, value);
}

void AuthenticateMiddleTier(TQvDatabase& database, TCustomRemoteServer& server) {
  std::string user = database.Username(), password = database.Password();
  std::string kept_user = user, kept_password = password;
  Variant alias(database.MIDASAlias());
  std::string script;
  try {
    script = server.AppServerCall("AuthenticationScript", {TCallArg::Ref(alias)}).ToString();
  } catch (const std::exception&) {
    script.clear();
  }
  if (!script.empty()) {
    // Code from the network runs only where the user picked the server and its identity is checked.
    IAuthenticationScriptHost* host = AuthenticationScriptHost();
    if (!host) throw EQvAuthenticationProblem(kScriptHostMissing);
    if (!host->ServerChosenByUser(database)) throw EQvAuthenticationProblem(kScriptServerNotChosen);
    if (!server.ServerVerified()) throw EQvAuthenticationProblem(kScriptServerNotVerified);
    Variant result = host->RunAuthenticationScript(database, script, user, password);
    std::vector<Variant> items;
    const Variant& value = result.Deref();
    if (value.IsArray() && value.parray() && value.parray()->Dims() == 1) {
      const SafeArray& array = *value.parray();
      const LONG low = array.LBound(1);
      for (std::size_t i = 0; i < array.ElementCount(); ++i) items.push_back(array.Get({low + static_cast<LONG>(i)}));
    }
    if (items.size() >= 2) {
      kept_user = user = items[0].ToString();
      kept_password = password = items[1].ToString();
      if (items.size() > 3) {
        kept_user = items[2].ToString();
        kept_password = items[3].ToString();
      }
    }
  }
  const bool network = database.Authentication() == authQuorviaNetwork;
  Variant call_alias(database.MIDASAlias());
  Variant call_user(network ? database.DatabaseUsername() : user);
  Variant call_password(network ? database.DatabasePassword() : password);
  Variant cookie = server.AppServerCall("Authenticate", {TCallArg::Ref(call_alias), TCallArg::Ref(call_user),
                                                         TCallArg::Ref(call_password), TCallArg(false)});
  const std::string cookie_text = cookie.Deref().IsString() ? cookie.ToString() : std::string();
  if (cookie_text.empty()) throw EQvAuthenticationProblem(kMiddleTierLoginRefused);
  SetSessionElement(database, 0, Variant(cookie_text));
  database.SetUsername(kept_user);
  database.SetPassword(kept_password);
  try {
    server.AppServerCall("EndTransaction2", {TCallArg(Variant::Null()), TCallArg(0)});
    database.SetHasEndTransaction2(true);
  } catch (const std::exception&) {
    database.SetHasEndTransaction2(false);
  }
  try {
    server.AppServerCall("MiddleTierLoad2", {TCallArg(Variant::Null()), TCallArg(std::string())});
    database.SetHasMiddleTierLoad2(true);
  } catch (const std::exception&) {
    database.SetHasMiddleTierLoad2(false);
  }
  Variant type_alias(database.MIDASAlias());
  database.SetRemoteServerType(
      static_cast<TDatabaseServerType>(server.AppServerCall("GetDatabaseType", {TCallArg::Ref(type_alias)}).ToInt()));
}

void EndMiddleTierSession(TQvDatabase& database, TCustomRemoteServer& server) {
  IgnoreFailure("the session is ending; the server drops its transactions with it", [&] {
    if (database.RemoteInTransaction()) {
      // Oldest last: rolling back the outermost transaction ends all of them on the server.
      TIntegerList& ids = database.RemoteTransactions();
      while (ids.GetCount() > 0) {
        const int id = ids.Get(0);
        ids.Delete(0);
        EndServerTransaction(database, server, id, false);
      }
    }
  });
  SetSessionElement(database, 1, Variant(database.MIDASAlias()));
  database.RemoteTransactions().Clear();
  database.SetRemoteInTransaction(false);
  IgnoreFailure("the session is ending; a server that cannot be told forgets it by itself",
                [&] { server.AppServerCall("Disconnect", {TCallArg(SessionElement(database, 0))}); });
  SetSessionElement(database, 0, Variant(std::string()));
}

void TMidasClient::Connect(TQvDatabase& database) {
  TStrings& params = database.Params();
  for (const char* name : {"USER NAME", "PASSWORD"}) {
    int index = params.IndexOfName(name);
    if (index >= 0) params.Delete(index);
  }
  std::unique_ptr<TCustomRemoteServer> server;
  switch (database.MIDASType()) {
    case midasHTTP:
    case midasHTTPS: {
      auto web = std::make_unique<TWebConnection>();
      web->SetAllowBadCert(ReadMachineOptionValue("AllowBadCert", Variant(0)).ToInt() != 0);
      web->SetURL(params.Values("URL"));
      web->SetProxy(params.Values("PROXY"));
      web->SetProxyByPass(params.Values("PROXYBYPASS"));
      web->SetProxyUserName(params.Values("PROXYUSERNAME"));
      web->SetProxyPassword(params.Values("PROXYPASSWORD"));
      server = std::move(web);
      break;
    }
    case midasDCOM: {
      auto dcom = std::make_unique<TDCOMConnection>();
      dcom->SetComputerName(params.Values("SERVER"));
      server = std::move(dcom);
      break;
    }
    case midasSocket: {
      auto socket = std::make_unique<TSocketConnection>();
      std::string host;
      int port;
      SplitHostPort(params.Values("SERVER"), host, port);
      socket->SetHost(host);
      socket->SetPort(port);
      server = std::move(socket);
      break;
    }
    default: throw EDatabaseError(kNotUsingMiddleTier);
  }
  server->SetServerGUID(params.Values("GUID"));
  database.SetMIDASAlias(params.Values("ALIAS"));
  database.InitSessionArray();
  SetSessionElement(database, 1, Variant(database.MIDASAlias()));
  database.RemoteTransactions().Clear();
  database.SetRemoteInTransaction(false);
  TQvDatabase* db = &database;
  server->AfterConnect = [db](TCustomRemoteServer& s) { AuthenticateMiddleTier(*db, s); };
  server->BeforeDisconnect = [db](TCustomRemoteServer& s) { EndMiddleTierSession(*db, s); };
  TCustomRemoteServer* raw = server.get();
  database.SetConnection(std::move(server));
  try {
    raw->Open();
  } catch (...) {
    database.SetConnection(nullptr);
    throw;
  }
}

void TMidasClient::Disconnect(TQvDatabase& database) {
  if (auto* server = dynamic_cast<TCustomRemoteServer*>(database.Connection())) server->Close();
}

bool TMidasClient::Connected(const TQvDatabase& database) const {
  auto* server = dynamic_cast<const TCustomRemoteServer*>(database.Connection());
  return server && server->Connected();
}

void TMidasClient::CloseConnection(TQvDatabase& database) {
  if (auto* server = dynamic_cast<TCustomRemoteServer*>(database.Connection())) server->Close();
}

// The connection keeps its in-transaction flag itself; without EndTransaction2 the data
// server's statements of the dialect go with these steps where it runs them.
void TMidasClient::StartTransaction(TQvDatabase& database) { BeginRemote(database); }
void TMidasClient::Commit(TQvDatabase& database) { CommitRemote(database); }
void TMidasClient::Rollback(TQvDatabase& database) { RollbackRemote(database); }

void TMidasClient::BeginRemote(TQvDatabase& database) {
  if (database.MIDASType() == midasNone) return;
  TCustomRemoteServer& server = RemoteServerOf(database);
  SetSessionElement(database, 5, Variant(database.MIDASAlias()));
  SetSessionElement(database, 4, Variant("ROLLBACK"));
  const int id = server.AppServerCall("StartTransaction", {TCallArg::Ref(database.SessionArray())}).ToInt();
  database.RemoteTransactions().Insert(0, id);
  SetSessionElement(database, 1, Variant(TransactionElement(database)));
}

void TMidasClient::EndRemote(TQvDatabase& database, bool commit) {
  if (database.MIDASType() == midasNone) return;
  TIntegerList& ids = database.RemoteTransactions();
  if (ids.GetCount() == 0) return;
  const int id = ids.Get(0);
  std::exception_ptr failure;
  try {
    EndServerTransaction(database, RemoteServerOf(database), id, commit);
  } catch (...) {
    failure = std::current_exception();
  }
  ids.Delete(0);
  SetSessionElement(database, 1, Variant(TransactionElement(database)));
  if (failure) std::rethrow_exception(failure);
}

void TMidasClient::CommitRemote(TQvDatabase& database) { EndRemote(database, true); }
void TMidasClient::RollbackRemote(TQvDatabase& database) { EndRemote(database, false); }

bool TMidasClient::Savepoint(TQvDatabase& database, bool set, const std::string& name) {
  // The statements of the dialect behind the middle tier; Transact-SQL's while it is not known.
  std::string statement = set ? SavepointStatement(database.RemoteServerType(), name)
                              : RollbackToSavepointStatement(database.RemoteServerType(), name);
  if (statement.empty()) statement = (set ? "Save Transaction " : "Rollback Transaction ") + name;
  ComPtr<IQvQuery> query = NewQuery(database.Configuration(), database);
  query->GetSQL().SetText(statement);
  try {
    query->ExecSQL();
  } catch (const EDatabaseError&) {
    return false;
  }
  return true;
}

std::string TMidasClient::Version(TQvDatabase& database) {
  return RemoteServerOf(database).AppServerCall("VersionString", {}).ToString();
}

ComPtr<IQvQuery> TMidasClient::NewQuery(IConfigurationSession* session, TQvDatabase& database) {
  ComPtr<IQvQuery> query(static_cast<IQvQuery*>(new TQvMIDASQuery(&database)));
  if (session) query->SetConfiguration(session);
  query->SetDatabaseName(database.DatabaseName());
  return query;
}

ComPtr<IQvQuery> TMidasClient::ExecuteStoredProc(TQvDatabase& database, TqvStoredProc& procedure, int packet_size,
                                                 bool open) {
  auto* raw = new TQvMIDASQuery(nullptr);
  ComPtr<IQvQuery> hold(static_cast<IQvQuery*>(raw));
  if (packet_size != 0) raw->SetPacketRecords(packet_size);
  raw->SetConfiguration(procedure.Configuration());
  raw->SetDatabaseName(database.DatabaseName());
  raw->SetProviderName(procedure.ParamBindMode() == pbByNumber ? "StoredProcProvider" : "StoredProcBindByNameProvider");
  raw->SetParamCheck(false);
  raw->GetSQL().SetText(procedure.StoredProcName());
  raw->SetCommandText(procedure.StoredProcName());
  raw->Params().Assign(procedure.Params());
  auto run = [&] {
    if (open)
      raw->Open();
    else
      raw->ExecSQL();
  };
  IConfigurationSession* session = procedure.Configuration();
  IConnectionOptions* options = session ? session->SystemComponent() : nullptr;
  if (database.InTransaction() || (options && options->TransactionLessSQLExec())) {
    run();
  } else {
    raw->BeginTransaction(Variant(true));
    try {
      run();
      // A commit that fails rolled the keys back on the server: its outputs must not be used.
      raw->CommitTransaction(Variant(true));
    } catch (...) {
      IgnoreFailure("the procedure's own failure is the one to report",
                    [&] { raw->RollbackTransaction(Variant(false)); });
      throw;
    }
  }
  for (int i = 0; i < raw->Params().Count(); ++i) {
    const TParam& param = raw->Params()[i];
    procedure.Params().ParamByName(param.Name()).SetValue(param.Value());
  }
  if (!open) return nullptr;
  return hold;
}

void InstallMidasClient() {
  static TMidasClient client;
  SetMiddleTierClient(&client);
}

}  // namespace qv

#include "tests/platform/midas/reference_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <regex>

#include "platform/com/safearray.h"
#include "platform/dbengine/database.h"
#include "platform/dbengine/engine_error.h"
#include "platform/dbengine/field_values.h"
#include "platform/dbengine/query.h"
#include "platform/dbengine/session.h"
#include "platform/dbengine/stored_proc.h"
#include "platform/midas/client_data_set.h"
#include "platform/midas/data_packet.h"
#include "platform/midas/frame_socket.h"
#include "platform/midas/midas_wire.h"
#include "platform/rtl/text.h"

namespace qv::testing_support {

namespace {

enum { kSocket = 0, kHttp = 1, kHttps = 2 };

// A failure the server reports to the caller as a fault.
struct TFail {
  HRESULT code;
  std::string message;
};
[[noreturn]] void Fail(const std::string& message, HRESULT code = E_FAIL) { throw TFail{code, message}; }

int Listen(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return -1;
  }
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

std::string NewCookie() {
  static std::mutex mutex;
  static std::mt19937_64 random{std::random_device{}()};
  std::lock_guard lock(mutex);
  char text[40];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(random()),
                static_cast<unsigned long long>(random()));
  return text;
}

// The alias a session array's element 1 names: "id|alias" or the bare alias.
std::string AliasOf(const Variant& element) {
  std::string text = element.IsString() ? element.ToString() : std::string();
  std::size_t bar = text.rfind('|');
  if (bar != std::string::npos) text = text.substr(bar + 1);
  return text.empty() ? "Default" : text;
}

std::vector<Variant> SessionArray(const Variant& value) {
  std::vector<Variant> items;
  if (!VariantArrayItems(value, items) || items.size() != 8) Fail("Invalid session data");
  return items;
}

std::string QuoteName(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

}  // namespace

struct TSessionState {
  std::string user;
  std::vector<int> transactions;                                       // newest last
  std::map<std::string, std::unique_ptr<TDataSet>, TextLess> cursors;  // by provider
};

struct TReferenceMiddleTier::TState {
  std::mutex mutex;
  std::string folder;
  std::unique_ptr<TSession> session;
  std::map<std::string, std::unique_ptr<TDatabase>, TextLess> databases;
  std::map<std::string, std::string, TextLess> users;
  std::map<std::string, TSessionState> sessions;
  std::string script;
  std::string config;
  int database_type = 0;
  std::vector<std::pair<int, int>> keys{{1, 1}};
  int mask = 511;
  int entity_key = 0;
  std::string authenticator = "StdAuthenticator";
  std::set<std::string, TextLess> removed;
  std::map<std::string, int, TextLess> drops;
  bool fail_commit = false;
  std::vector<std::string> log;
  std::vector<std::string> commands;
  int next_transaction = 100;

  TDatabase& Database(const std::string& alias) {
    auto found = databases.find(alias);
    if (found != databases.end()) return *found->second;
    for (char c : alias)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') Fail("Unknown alias " + alias);
    auto database = std::make_unique<TDatabase>(nullptr, session.get());
    database->SetDatabaseName("mt_" + alias);
    database->SetDriverName("STANDARD");
    database->Params().Add("PATH=" + folder + "/" + alias + ".db");
    database->Params().Add("CREATE DATABASE=TRUE");
    database->SetLoginPrompt(false);
    database->Open();
    TDatabase& result = *database;
    databases.emplace(alias, std::move(database));
    return result;
  }

  TSessionState& SessionOf(const Variant& cookie) {
    auto found = sessions.find(cookie.IsString() ? cookie.ToString() : std::string());
    if (found == sessions.end()) Fail("Invalid cookie");
    return found->second;
  }

  std::string Answer(const std::string& frame, bool& drop);
  Variant Dispatch(const std::string& member, std::vector<Variant>& args, std::vector<bool>& changed);
  Variant AccessKeyRows() const;
  int StartTransaction(TSessionState& s, const std::string& alias);
  void EndTransaction(TSessionState& s, const std::string& alias, int id, bool commit);
  void EndAll(TSessionState& s);
  Variant GetRecords(TSessionState& s, const std::string& alias, const std::string& provider, int count, int& sent,
                     int options, const std::string& command, Variant& params);
  void Execute(TSessionState& s, const std::string& alias, const std::string& provider, const std::string& command,
               Variant& params, Variant& owner);
  Variant ApplyUpdates(TSessionState& s, const std::string& alias, const Variant& delta, Variant& owner, int& errors);
};

std::string TReferenceMiddleTier::TState::Answer(const std::string& frame, bool& drop) {
  midas_wire::TCall call;
  try {
    call = midas_wire::DecodeCall(frame);
  } catch (const Exception& e) {
    return midas_wire::EncodeFault({E_INVALIDARG, e.Message(), "ReferenceMiddleTier"});
  }
  std::lock_guard lock(mutex);
  log.push_back(call.member);
  auto dropping = drops.find(call.member);
  if (dropping != drops.end() && dropping->second > 0) {
    drop = true;
    --dropping->second;
  }
  std::vector<bool> changed(call.args.size(), false);
  midas_wire::TReply reply;
  try {
    if (removed.count(call.member)) Fail("Unknown name.", DISP_E_MEMBERNOTFOUND);
    reply.result = Dispatch(call.member, call.args, changed);
  } catch (const TFail& f) {
    return midas_wire::EncodeFault({f.code, f.message, "ReferenceMiddleTier"});
  } catch (const Exception& e) {
    return midas_wire::EncodeFault({E_FAIL, e.Message(), "ReferenceMiddleTier"});
  }
  for (std::size_t i = 0; i < call.args.size(); ++i)
    if (call.by_ref[i] && changed[i]) reply.by_ref.emplace_back(static_cast<std::uint32_t>(i), call.args[i]);
  return midas_wire::EncodeReply(reply);
}

Variant TReferenceMiddleTier::TState::AccessKeyRows() const {
  auto array = SafeArray::Create(VT_VARIANT, {{static_cast<ULONG>(keys.size()), 0}, {2, 0}});
  for (std::size_t i = 0; i < keys.size(); ++i) {
    array->Put({static_cast<LONG>(i), 0}, Variant(keys[i].first));
    array->Put({static_cast<LONG>(i), 1}, Variant(keys[i].second));
  }
  return Variant::FromArray(std::move(array));
}

int TReferenceMiddleTier::TState::StartTransaction(TSessionState& s, const std::string& alias) {
  TDatabase& db = Database(alias);
  int id = next_transaction++;
  if (s.transactions.empty())
    db.StartTransaction();
  else
    db.Connection().Savepoint("mt" + std::to_string(id));
  s.transactions.push_back(id);
  return id;
}

void TReferenceMiddleTier::TState::EndTransaction(TSessionState& s, const std::string& alias, int id, bool commit) {
  if (s.transactions.empty() || s.transactions.back() != id) Fail("Unknown transaction " + std::to_string(id));
  TDatabase& db = Database(alias);
  s.transactions.pop_back();
  if (!s.transactions.empty()) {
    const std::string name = "mt" + std::to_string(id);
    if (!commit) db.Connection().RollbackToSavepoint(name);
    db.Connection().ReleaseSavepoint(name);
    return;
  }
  if (commit && fail_commit) {
    fail_commit = false;
    db.Rollback();
    Fail("The commit failed: the transaction was rolled back.");
  }
  if (commit)
    db.Commit();
  else
    db.Rollback();
}

void TReferenceMiddleTier::TState::EndAll(TSessionState& s) {
  if (s.transactions.empty()) return;
  s.transactions.clear();
  for (auto& [alias, db] : databases)
    if (db->InTransaction()) db->Rollback();
}

Variant TReferenceMiddleTier::TState::GetRecords(TSessionState& s, const std::string& alias,
                                                 const std::string& provider, int count, int& sent, int options,
                                                 const std::string& command, Variant& params) {
  TDatabase& db = Database(alias);
  if (options & grReset) {
    s.cursors.erase(provider);
    sent = 0;
    return Variant();
  }
  TDataSet* cursor = nullptr;
  // A request without field definitions continues the provider's cursor; with none open (a
  // probe) it runs the command afresh.
  if ((options & grMetaData) || !s.cursors.count(provider)) {
    s.cursors.erase(provider);
    TParams given;
    UnpackParams(params, given);
    std::unique_ptr<TDataSet> data;
    if (SameText(provider, "QueryProvider")) {
      auto query = std::make_unique<TQuery>();
      query->SetSessionName(session->SessionName());
      query->SetDatabaseName(db.DatabaseName());
      query->SQL().SetText(command);
      query->Params().AssignValues(given);
      query->Open();
      data = std::move(query);
    } else {
      auto proc = std::make_unique<TStoredProc>();
      proc->SetSessionName(session->SessionName());
      proc->SetDatabaseName(db.DatabaseName());
      proc->SetStoredProcName(command);
      proc->SetParamBindMode(SameText(provider, "StoredProcProvider") ? pbByNumber : pbByName);
      proc->SetParams(given);
      proc->Open();
      params = PackageParams(proc->Params());
      data = std::move(proc);
    }
    cursor = data.get();
    s.cursors[provider] = std::move(data);
  } else {
    auto found = s.cursors.find(provider);
    if (found == s.cursors.end()) Fail("No open cursor for provider " + provider);
    cursor = found->second.get();
  }
  TDataPacket packet;
  packet.field_defs.Assign(cursor->FieldDefs());
  int fields = cursor->FieldCount();
  for (; !cursor->Eof() && (count < 0 || static_cast<int>(packet.rows.size()) < count); cursor->Next()) {
    std::vector<Variant> row;
    for (int i = 0; i < fields; ++i) row.push_back(cursor->Fields()[i].Value());
    packet.rows.push_back(std::move(row));
  }
  sent = static_cast<int>(packet.rows.size());
  if (cursor->Eof()) s.cursors.erase(provider);
  return EncodeDataPacket(packet);
}

void TReferenceMiddleTier::TState::Execute(TSessionState&, const std::string& alias, const std::string& provider,
                                           const std::string& command, Variant& params, Variant& owner) {
  TDatabase& db = Database(alias);
  TParams given;
  UnpackParams(params, given);
  std::vector<Variant> items = SessionArray(owner);
  if (SameText(provider, "QueryProvider")) {
    TQuery query;
    query.SetSessionName(session->SessionName());
    query.SetDatabaseName(db.DatabaseName());
    query.SQL().SetText(command);
    query.Params().AssignValues(given);
    query.ExecSQL();
    items[6] = Variant(static_cast<int>(query.RowsAffected()));
  } else if (SameText(provider, "StoredProcProvider") || SameText(provider, "StoredProcBindByNameProvider")) {
    TStoredProc proc;
    proc.SetSessionName(session->SessionName());
    proc.SetDatabaseName(db.DatabaseName());
    proc.SetStoredProcName(command);
    proc.SetParamBindMode(SameText(provider, "StoredProcProvider") ? pbByNumber : pbByName);
    proc.SetParams(given);
    proc.ExecProc();
    params = PackageParams(proc.Params());
  } else {
    Fail("Unknown provider " + provider);
  }
  owner = VariantArrayOf(items);
}

Variant TReferenceMiddleTier::TState::ApplyUpdates(TSessionState& s, const std::string& alias,
                                                   const Variant& delta_value, Variant& owner, int& errors) {
  TDatabase& db = Database(alias);
  std::vector<Variant> items = SessionArray(owner);
  std::string sql = items[7].IsString() ? items[7].ToString() : std::string();
  std::smatch match;
  static const std::regex from(R"(\bfrom\s+([A-Za-z_][A-Za-z0-9_]*))", std::regex::icase);
  if (!std::regex_search(sql, match, from)) Fail("The statement of the changes names no table");
  const std::string table = QuoteName(match[1].str());
  TDelta delta = DecodeDelta(delta_value);
  const TFieldDefs& defs = delta.field_defs;
  bool own = s.transactions.empty();
  if (own)
    db.StartTransaction();
  else
    db.Connection().Savepoint("mt_apply");
  int total = 0;
  try {
    for (const TDeltaChange& change : delta.changes) {
      TParams params;
      int n = 0;
      auto bind = [&](const Variant& value) {
        std::string name = "p" + std::to_string(n++);
        params.CreateParam(ftUnknown, name, ptInput).SetValue(value.IsEmpty() ? Variant::Null() : value);
        return ":" + name;
      };
      auto where = [&]() {
        std::string text;
        for (int i = 0; i < defs.Count(); ++i) {
          if (IsBlobType(defs[i].DataType)) continue;
          const Variant& old = change.old_values[static_cast<std::size_t>(i)];
          text += text.empty() ? " where " : " and ";
          text += QuoteName(defs[i].Name) + ((old.IsNull() || old.IsEmpty()) ? " is null" : " = " + bind(old));
        }
        return text;
      };
      std::string statement;
      if (change.kind == usInserted) {
        std::string names, values;
        for (int i = 0; i < defs.Count(); ++i) {
          names += (i ? ", " : "") + QuoteName(defs[i].Name);
          values += (i ? ", " : "") + bind(change.values[static_cast<std::size_t>(i)]);
        }
        statement = "insert into " + table + " (" + names + ") values (" + values + ")";
      } else if (change.kind == usModified) {
        std::string set;
        for (int i = 0; i < defs.Count(); ++i) {
          const Variant& value = change.values[static_cast<std::size_t>(i)];
          if (SameFieldValue(value, change.old_values[static_cast<std::size_t>(i)])) continue;
          set += (set.empty() ? "" : ", ") + QuoteName(defs[i].Name) + " = " + bind(value);
        }
        if (set.empty()) continue;
        statement = "update " + table + " set " + set + where();
      } else {
        statement = "delete from " + table + where();
      }
      std::int64_t rows = db.Execute(statement, &params);
      if (rows == 0) Fail("Record not found or changed by another user");
      total += static_cast<int>(rows);
    }
  } catch (const TFail& f) {
    if (own)
      db.Rollback();
    else
      db.Connection().RollbackToSavepoint("mt_apply");
    errors = 1;
    return VariantArrayOf({Variant(f.message)});
  } catch (const Exception& e) {
    if (own)
      db.Rollback();
    else
      db.Connection().RollbackToSavepoint("mt_apply");
    errors = 1;
    return VariantArrayOf({Variant(e.Message())});
  }
  if (own)
    db.Commit();
  else
    db.Connection().ReleaseSavepoint("mt_apply");
  errors = 0;
  items[6] = Variant(total);
  owner = VariantArrayOf(items);
  return Variant();
}

Variant TReferenceMiddleTier::TState::Dispatch(const std::string& member, std::vector<Variant>& a,
                                               std::vector<bool>& changed) {
  auto need = [&](std::size_t count) {
    if (a.size() != count) Fail(member + ": " + std::to_string(count) + " arguments expected", DISP_E_BADPARAMCOUNT);
  };
  auto text = [&](std::size_t i) { return a[i].IsString() ? a[i].ToString() : std::string(); };
  auto set = [&](std::size_t i, Variant value) {
    a[i] = std::move(value);
    changed[i] = true;
  };
  if (SameText(member, "Authenticate")) {
    need(4);
    auto found = users.find(text(1));
    if (found == users.end() || found->second != text(2)) return Variant(std::string());
    Database(text(0));
    std::string cookie = NewCookie();
    sessions[cookie].user = found->first;
    return Variant(cookie);
  }
  if (SameText(member, "AuthenticationScript")) {
    need(1);
    return Variant(script);
  }
  if (SameText(member, "VersionString")) return Variant("Reference middle tier 1.0");
  if (SameText(member, "GetDatabaseType")) {
    need(1);
    return Variant(database_type);
  }
  if (SameText(member, "GetConfigData")) {
    need(1);
    SessionOf(a[0]);
    return BytesToVariant(config);
  }
  if (SameText(member, "GetAccessKeys3")) {
    need(3);
    SessionOf(a[0]);
    set(1, Variant(mask));
    set(2, VariantArrayOf({Variant(entity_key), Variant(SessionOf(a[0]).user), Variant(authenticator)}));
    return AccessKeyRows();
  }
  if (SameText(member, "GetAccessKeys2")) {
    need(2);
    SessionOf(a[0]);
    set(1, Variant(mask));
    return AccessKeyRows();
  }
  if (SameText(member, "GetAccessKeys")) {
    need(1);
    SessionOf(a[0]);
    return AccessKeyRows();
  }
  if (SameText(member, "Disconnect")) {
    need(1);
    auto found = sessions.find(text(0));
    if (found != sessions.end()) {
      EndAll(found->second);
      sessions.erase(found);
    }
    return Variant();
  }
  if (SameText(member, "StartTransaction")) {
    need(1);
    std::vector<Variant> items = SessionArray(a[0]);
    return Variant(StartTransaction(SessionOf(items[0]), AliasOf(items[5])));
  }
  if (SameText(member, "EndTransaction2")) {
    need(2);
    if (a[0].IsNull()) return Variant();  // the probe
    std::vector<Variant> items = SessionArray(a[0]);
    bool commit = SameText(items[4].IsString() ? items[4].ToString() : std::string(), "COMMIT");
    EndTransaction(SessionOf(items[0]), AliasOf(items[5]), a[1].ToInt(), commit);
    return Variant();
  }
  if (SameText(member, "EndTransaction")) {
    need(1);
    int id = a[0].ToInt();
    for (auto& [cookie, s] : sessions)
      if (!s.transactions.empty() && s.transactions.back() == id) {
        // The old form ends the newest transaction; what its statements left is kept.
        for (auto& [alias, db] : databases)
          if (db->InTransaction()) {
            EndTransaction(s, alias, id, true);
            return Variant();
          }
        s.transactions.pop_back();
        return Variant();
      }
    Fail("Unknown transaction " + std::to_string(id));
  }
  if (SameText(member, "MiddleTierLoad2") || SameText(member, "MiddleTierLoad")) {
    bool second = SameText(member, "MiddleTierLoad2");
    if (second && a.size() == 2 && a[0].IsNull()) return Variant();  // the probe
    need(10);
    if (second)
      SessionOf(SessionArray(a[0])[0]);
    else
      SessionOf(a[0]);
    // Echoes the script name and its arguments, so that callers can see what arrived.
    std::vector<Variant> echo{Variant(text(1))};
    for (std::size_t i = 2; i < 10; ++i) echo.push_back(a[i]);
    return VariantArrayOf(echo);
  }
  if (SameText(member, "AS_GetRecords")) {
    need(7);
    commands.push_back(text(4));
    std::vector<Variant> items = SessionArray(a[6]);
    int sent = 0;
    Variant result =
        GetRecords(SessionOf(items[0]), AliasOf(items[1]), text(0), a[1].ToInt(), sent, a[3].ToInt(), text(4), a[5]);
    set(2, Variant(sent));
    changed[5] = true;
    return result;
  }
  if (SameText(member, "AS_Execute")) {
    need(4);
    commands.push_back(text(1));
    std::vector<Variant> items = SessionArray(a[3]);
    Execute(SessionOf(items[0]), AliasOf(items[1]), text(0), text(1), a[2], a[3]);
    changed[2] = changed[3] = true;
    return Variant();
  }
  if (SameText(member, "AS_ApplyUpdates")) {
    need(5);
    if (!SameText(text(0), "QueryProvider")) Fail("Provider " + text(0) + " does not apply changes");
    std::vector<Variant> items = SessionArray(a[4]);
    int errors = 0;
    Variant result = ApplyUpdates(SessionOf(items[0]), AliasOf(items[1]), a[1], a[4], errors);
    set(3, Variant(errors));
    changed[4] = true;
    return result;
  }
  Fail("Unknown name.", DISP_E_MEMBERNOTFOUND);
}

TReferenceMiddleTier::TReferenceMiddleTier(const std::string& folder) : state_(std::make_unique<TState>()) {
  static int instance = 0;
  // TLS writes to a client that already went (a close_notify after the answer) must fail
  // with EPIPE rather than end the test process.
  ::signal(SIGPIPE, SIG_IGN);
  state_->folder = folder;
  state_->session = std::make_unique<TSession>(nullptr, "MiddleTier" + std::to_string(++instance));
  socket_fd_ = Listen(socket_port_);
  http_fd_ = Listen(http_port_);
  if (::pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

TReferenceMiddleTier::~TReferenceMiddleTier() {
  {
    std::lock_guard lock(threads_mutex_);
    stopping_ = true;
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  if (wake_[1] >= 0) (void)!::write(wake_[1], "x", 1);
  acceptor_.join();
  for (std::thread& t : threads_) t.join();
  for (int fd : {socket_fd_, http_fd_, https_fd_, wake_[0], wake_[1]})
    if (fd >= 0) ::close(fd);
  if (ssl_ctx_) SSL_CTX_free(static_cast<SSL_CTX*>(ssl_ctx_));
  std::lock_guard lock(state_->mutex);
  for (auto& [cookie, s] : state_->sessions) s.cursors.clear();
  state_->sessions.clear();
  state_->databases.clear();
}

std::string TReferenceMiddleTier::HttpURL() const {
  return "http://127.0.0.1:" + std::to_string(http_port_) + "/httpsrvr.dll";
}

std::string TReferenceMiddleTier::StartHttps(const std::string& cert_file, const std::string& key_file,
                                             const std::string& host) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, cert_file.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
    if (ctx) SSL_CTX_free(ctx);
    return {};
  }
  int port = 0;
  int fd = Listen(port);
  {
    std::lock_guard lock(threads_mutex_);
    ssl_ctx_ = ctx;
    https_fd_ = fd;
  }
  (void)!::write(wake_[1], "h", 1);
  return "https://" + host + ":" + std::to_string(port) + "/httpsrvr.dll";
}

void TReferenceMiddleTier::Track(int fd, bool add) {
  std::lock_guard lock(threads_mutex_);
  if (add)
    open_fds_.insert(fd);
  else
    open_fds_.erase(fd);
}

void TReferenceMiddleTier::AcceptLoop() {
  for (;;) {
    int https;
    {
      std::lock_guard lock(threads_mutex_);
      if (stopping_) return;
      https = https_fd_;
    }
    pollfd fds[4] = {{socket_fd_, POLLIN, 0}, {http_fd_, POLLIN, 0}, {https, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 4, -1) < 0) continue;
    if (fds[3].revents) {
      char c;
      (void)!::read(wake_[0], &c, 1);
    }
    for (int kind = 0; kind < 3; ++kind) {
      if (!(fds[kind].revents & POLLIN)) continue;
      int fd = ::accept4(fds[kind].fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard lock(threads_mutex_);
      if (stopping_) {
        ::close(fd);
        return;
      }
      open_fds_.insert(fd);
      threads_.emplace_back([this, fd, kind] { Serve(fd, kind); });
    }
  }
}

namespace {

// A byte stream over a plain socket or a TLS session.
struct TStream {
  int fd;
  SSL* ssl = nullptr;
  int Read(char* buffer, int count) {
    if (ssl) return SSL_read(ssl, buffer, count);
    return static_cast<int>(::recv(fd, buffer, static_cast<std::size_t>(count), 0));
  }
  bool Write(const std::string& data) {
    if (ssl) return SSL_write(ssl, data.data(), static_cast<int>(data.size())) == static_cast<int>(data.size());
    return midas_socket::WriteAll(fd, data);
  }
};

// One HTTP request's body; false when the stream ended or the request is not a POST with a length.
bool ReadHttpRequest(TStream& stream, std::string& body) {
  std::string head;
  char c;
  while (head.size() < 16384 && head.find("\r\n\r\n") == std::string::npos) {
    if (stream.Read(&c, 1) != 1) return false;
    head += c;
  }
  if (head.compare(0, 5, "POST ") != 0) return false;
  std::size_t at = head.find("\r\nContent-Length:");
  if (at == std::string::npos) at = head.find("\r\ncontent-length:");
  if (at == std::string::npos) return false;
  std::size_t length = std::strtoull(head.c_str() + at + 17, nullptr, 10);
  if (length > midas_wire::kMaxBody) return false;
  body.resize(length);
  std::size_t got = 0;
  while (got < length) {
    int n = stream.Read(body.data() + got, static_cast<int>(std::min<std::size_t>(length - got, 65536)));
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

void TReferenceMiddleTier::Serve(int fd, int kind) {
  if (kind == kSocket) {
    std::string frame;
    try {
      while (midas_socket::ReadFrame(fd, frame)) {
        bool drop = false;
        std::string answer = state_->Answer(frame, drop);
        if (drop || !midas_socket::WriteAll(fd, answer)) break;
      }
    } catch (const Exception&) {}
  } else {
    TStream stream{fd};
    SSL* ssl = nullptr;
    bool ready = true;
    if (kind == kHttps) {
      {
        std::lock_guard lock(threads_mutex_);
        ssl = SSL_new(static_cast<SSL_CTX*>(ssl_ctx_));
      }
      SSL_set_fd(ssl, fd);
      ready = SSL_accept(ssl) == 1;
      stream.ssl = ssl;
    }
    std::string body;
    if (ready && ReadHttpRequest(stream, body)) {
      bool drop = false;
      std::string answer = state_->Answer(body, drop);
      if (!drop)
        stream.Write("HTTP/1.1 200 OK\r\nContent-Type: application/x-quorvia-midas\r\nContent-Length: " +
                     std::to_string(answer.size()) + "\r\nConnection: close\r\n\r\n" + answer);
    }
    if (ssl) {
      if (ready) SSL_shutdown(ssl);
      SSL_free(ssl);
    }
  }
  Track(fd, false);
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

void TReferenceMiddleTier::AddUser(const std::string& user, const std::string& password) {
  std::lock_guard lock(state_->mutex);
  state_->users[user] = password;
}
void TReferenceMiddleTier::SetAuthenticationScript(const std::string& script) {
  std::lock_guard lock(state_->mutex);
  state_->script = script;
}
void TReferenceMiddleTier::SetConfigData(const std::string& bytes) {
  std::lock_guard lock(state_->mutex);
  state_->config = bytes;
}
void TReferenceMiddleTier::SetDatabaseType(int type) {
  std::lock_guard lock(state_->mutex);
  state_->database_type = type;
}
void TReferenceMiddleTier::SetAccessKeys(std::vector<std::pair<int, int>> keys, int mask, int entity_key,
                                         std::string authenticator) {
  std::lock_guard lock(state_->mutex);
  state_->keys = std::move(keys);
  state_->mask = mask;
  state_->entity_key = entity_key;
  state_->authenticator = std::move(authenticator);
}
void TReferenceMiddleTier::RemoveMember(const std::string& member) {
  std::lock_guard lock(state_->mutex);
  state_->removed.insert(member);
}
void TReferenceMiddleTier::DropAnswers(const std::string& member, int times) {
  std::lock_guard lock(state_->mutex);
  state_->drops[member] = times;
}
void TReferenceMiddleTier::FailNextCommit() {
  std::lock_guard lock(state_->mutex);
  state_->fail_commit = true;
}
std::vector<std::string> TReferenceMiddleTier::CallLog() const {
  std::lock_guard lock(state_->mutex);
  return state_->log;
}
void TReferenceMiddleTier::ClearCallLog() {
  std::lock_guard lock(state_->mutex);
  state_->log.clear();
  state_->commands.clear();
}
std::vector<std::string> TReferenceMiddleTier::CommandLog() const {
  std::lock_guard lock(state_->mutex);
  return state_->commands;
}
int TReferenceMiddleTier::OpenTransactions() const {
  std::lock_guard lock(state_->mutex);
  int count = 0;
  for (const auto& [cookie, s] : state_->sessions) count += static_cast<int>(s.transactions.size());
  return count;
}
int TReferenceMiddleTier::OpenSessions() const {
  std::lock_guard lock(state_->mutex);
  return static_cast<int>(state_->sessions.size());
}
void TReferenceMiddleTier::Exec(const std::string& sql, const std::string& alias) {
  std::lock_guard lock(state_->mutex);
  state_->Database(alias).Execute(sql);
}
Variant TReferenceMiddleTier::Value(const std::string& sql, const std::string& alias) {
  std::lock_guard lock(state_->mutex);
  TQuery query;
  query.SetSessionName(state_->session->SessionName());
  query.SetDatabaseName(state_->Database(alias).DatabaseName());
  query.SQL().SetText(sql);
  query.Open();
  return query.Eof() ? Variant::Null() : query.Fields()[0].Value();
}

bool MakeSelfSignedCertificate(const std::string& folder) {
  const std::string command =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost"
      " -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout '" +
      folder + "/key.pem' -out '" + folder + "/cert.pem' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

}  // namespace qv::testing_support

#include "servers/qvidbutil/database_impl.h"

#include <atomic>
#include <vector>

#include "foundation/modal_message.h"
#include "platform/com/safearray.h"
#include "platform/dbengine/database.h"
#include "platform/dbengine/params.h"
#include "platform/dbengine/query.h"
#include "platform/dbengine/stored_proc.h"
#include "platform/registry/registry.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "script/engine/late_binding.h"
#include "servers/qvidbutil/connection_string.h"
#include "servers/qvidbutil/run_token.h"

namespace qv::qvidbutil {

namespace {

constexpr const char* kSource = "qvidbutil.Database";
constexpr const char* kNotConnected = "You must first connect before firing SQL";
constexpr const char* kNoTransactions = "You must first connect before handling transactions";

HRESULT Fail() { return HandleSafeCallException(kSource, ::qvidbutil_tlb::IDatabase::kIID); }

// The windows of objects made where no windows library is installed.
class TNoWindows final : public IDatabaseUi {
public:
  bool EditConnection(std::string&, const std::string&,
                      const std::function<std::string(const std::string&)>&) override {
    throw Exception(kNoWindows);
  }
  void ShowTestDialog(TDatabase&, TTestDialogRequest) override { throw Exception(kNoWindows); }
  void ForgetTestDialog() override {}
  void ShowCounters(TDatabase&, TCounterList&) override { throw Exception(kNoWindows); }
  bool CountersShown() const override { return false; }
  bool CanShowWindows() const override { return false; }

private:
  static constexpr const char* kNoWindows = "The database test utility has no windows in this process.";
};

TDatabaseUiFactory& UiFactory() {
  static TDatabaseUiFactory factory;
  return factory;
}

// A value's text; Empty and Null give an empty text.
std::string TextOf(const Variant& value) {
  const Variant& v = value.Deref();
  if (v.IsEmpty() || v.IsNull()) return {};
  return v.ToString();
}

// A status as the log stores it: the object's default property, then its text unless Empty or Null.
Variant ResolvedStatus(const Variant& status) {
  Variant value = status.Deref();
  ResolveDefaultProperty(value, false);
  if (!value.IsEmpty() && !value.IsNull()) value = Variant(value.ToString());
  return value;
}

Variant FiveElements(const Variant& e0, const Variant& e1, const Variant& e2, const Variant& e3, const Variant& e4) {
  auto array = SafeArray::CreateVector(VT_VARIANT, 0, 5);
  const Variant* elements[] = {&e0, &e1, &e2, &e3, &e4};
  for (LONG i = 0; i < 5; ++i) array->Put({i}, *elements[i]);
  return Variant::FromArray(std::move(array));
}

// Element `index` of a one-dimensional token array; Empty past its end.
Variant TokenElement(const Variant& token, LONG index) {
  const Variant& value = token.Deref();
  if (!value.IsArray() || !value.parray() || value.parray()->Dims() != 1) return {};
  const SafeArray& array = *value.parray();
  const LONG at = array.LBound(1) + index;
  if (at > array.UBound(1)) return {};
  return array.Get({at});
}

std::string EngineDatabaseName() {
  static std::atomic<int> next{0};
  return "qvidbutil." + std::to_string(++next);
}

struct TStoredConnection {
  std::string connection;
  std::string user;
  std::string password;
};

std::string ReadText(TRegistry& registry, const char* name) {
  try {
    return registry.ValueExists(name) ? registry.ReadString(name) : std::string();
  } catch (const Exception&) {
    return {};
  }
}

// The stored connection of `key`, from the machine hive when an administrator set it up there,
// else from the user's; empty values when neither has one. An empty machine entry does not hide
// the user's own (which Connect writes in its place).
TStoredConnection ReadStoredConnection(const std::string& key) {
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    TRegistry registry;
    registry.SetRootKey(root);
    if (!registry.OpenKeyReadOnly(key)) continue;
    TStoredConnection stored;
    stored.connection = ReadText(registry, "Connection");
    if (stored.connection.empty()) continue;
    stored.user = DecipherText(ReadText(registry, "Username"), kUserKeyName);
    stored.password = DecipherText(ReadText(registry, "Password"), stored.user + kUserKeyName);
    return stored;
  }
  return {};
}

}  // namespace

void SetDatabaseUiFactory(TDatabaseUiFactory factory) { UiFactory() = std::move(factory); }

std::unique_ptr<IDatabaseUi> MakeDatabaseUi() {
  if (UiFactory()) return UiFactory()();
  return std::make_unique<TNoWindows>();
}

std::string ConnectionKeyName(std::string_view name) {
  std::string key(name);
  for (char& c : key)
    if (std::string_view("$%&*/:\\^|").find(c) != std::string_view::npos) c = ' ';
  return key;
}

TDatabase::TDatabase() : TDatabase(MakeDatabaseUi()) {}

TDatabase::TDatabase(std::unique_ptr<IDatabaseUi> ui) : ui_(ui ? std::move(ui) : std::make_unique<TNoWindows>()) {}

TDatabase::~TDatabase() {
  DoDisconnect();
  ui_.reset();
  counters_.SetView(nullptr);
  counters_.Clear();
}

bool TDatabase::Connected() const { return connection_ && connection_->Connected(); }

bool TDatabase::RunOpen() const {
  if (!run_token_.Deref().IsArray()) return false;
  const Variant key = TokenElement(run_token_, 0);
  return !key.IsEmpty() && !key.IsNull();
}

qv::TDatabase& TDatabase::CheckConnected() const {
  if (!Connected()) throw Exception(kNotConnected);
  return *connection_;
}

qv::TDatabase& TDatabase::CheckTransactions() const {
  if (!Connected()) throw Exception(kNoTransactions);
  return *connection_;
}

std::unique_ptr<qv::TDatabase> TDatabase::OpenConnection(const std::string& connection_string, const std::string& user,
                                                         const std::string& password) const {
  const TEngineTarget target = EngineTargetOf(connection_string, user, password);
  auto database = std::make_unique<qv::TDatabase>();
  database->SetDatabaseName(EngineDatabaseName());
  database->SetDriverName(target.driver);
  database->SetLoginPrompt(false);
  for (const auto& [name, value] : target.params) database->Params().SetValues(name, value);
  database->Open();
  return database;
}

void TDatabase::DoDisconnect() { connection_.reset(); }

void TDatabase::DoConnect(const std::string& connection_name) {
  DoDisconnect();
  const std::string key = std::string(kConnectionsKey) + "\\" + ConnectionKeyName(connection_name);
  TStoredConnection stored = ReadStoredConnection(key);

  if (!stored.connection.empty()) {
    connection_ = OpenConnection(stored.connection, stored.user, stored.password);
  } else {
    // New stored connections go to the user's own hive only (it is private to the user).
    {
      TRegistry root;
      root.SetRootKey(HKEY_CURRENT_USER);
      if (!root.OpenKey(kConnectionsKey, true))
        throw Exception(
            "Unable to registry key for writing (neither HKLM\\Software\\Quorvia, Inc.\\DBUtils or "
            "HKCU\\Software\\Quorvia, Inc.\\DBUtils)");
    }
    TRegistry registry;
    registry.SetRootKey(HKEY_CURRENT_USER);
    if (!registry.OpenKey(key, true)) throw Exception("Unable to registry key for writing");

    // Splits what the dialog built into the credentials and the rest.
    auto split = [](const std::string& text, std::string& user, std::string& password) {
      std::vector<TConnectionEntry> entries = ParseConnectionString(text);
      user.clear();
      password.clear();
      TakeCredentials(entries, user, password);
      return JoinConnectionString(entries);
    };
    auto test = [this, &split](const std::string& text) -> std::string {
      try {
        std::string user, password;
        const std::string rest = split(text, user, password);
        OpenConnection(rest, user, password);
        return {};
      } catch (const std::exception& e) {
        return e.what();
      }
    };
    std::string text;
    std::string error;
    for (;;) {
      if (!ui_->EditConnection(text, error, test)) throw Exception("The connection was cancelled.");
      std::string user, password;
      const std::string rest = split(text, user, password);
      try {
        connection_ = OpenConnection(rest, user, password);
        registry.WriteString("Username", EncipherText(user, kUserKeyName));
        registry.WriteString("Password", EncipherText(password, user + kUserKeyName));
        registry.WriteString("Connection", rest);
        stored = {rest, user, password};
        break;
      } catch (const std::exception& e) {
        connection_.reset();
        error = e.what();
        // The dialog comes back with the attempt's entries, its credentials left out.
        text = rest;
      }
    }
  }
  token_text_ = EncipherText(JoinTokenText(stored.user, stored.password, stored.connection), kTokenKeyName);
  run_token_ = FiveElements(Variant::Null(), Variant::Null(), Variant::Null(), Variant(token_text_), Variant::Null());
}

HRESULT TDatabase::Connect(const BStr& connection_name) {
  try {
    DoConnect(std::string(connection_name.view()));
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TDatabase::Disconnect() {
  try {
    DoDisconnect();
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

namespace {

// A query of the script's SQL on `database`: the text goes as it is (its ":" are no parameters).
std::unique_ptr<TQuery> ScriptQuery(qv::TDatabase& database, const BStr& sql) {
  auto query = std::make_unique<TQuery>();
  query->SetDatabaseName(database.DatabaseName());
  query->SetParamCheck(false);
  query->SQL().SetText(std::string(sql.view()));
  return query;
}

// The rows of `sql` as SQLResult ([field, row]) or, with `first_field_only`, SQLList ([row]) gives
// them; Null without rows. The array is made once, for all rows read.
Variant RowsArray(qv::TDatabase& database, const BStr& sql, bool first_field_only) {
  std::unique_ptr<TQuery> query = ScriptQuery(database, sql);
  query->Open();
  const int fields = first_field_only ? std::min(query->FieldCount(), 1) : query->FieldCount();
  std::vector<Variant> values;
  std::size_t rows = 0;
  for (query->First(); !query->Eof(); query->Next(), ++rows)
    for (int f = 0; f < fields; ++f) values.push_back(query->Fields()[f].Value());
  query->Close();
  if (rows == 0 || fields == 0) return Variant::Null();
  std::unique_ptr<SafeArray> array = first_field_only
                                         ? SafeArray::CreateVector(VT_VARIANT, 0, static_cast<ULONG>(rows))
                                         : SafeArray::Create(VT_VARIANT, {SAFEARRAYBOUND{static_cast<ULONG>(fields), 0},
                                                                          SAFEARRAYBOUND{static_cast<ULONG>(rows), 0}});
  // Both layouts keep the first index fastest, as the values were read.
  const LONG origin[] = {0, 0};
  void* first = nullptr;
  if (array->ElementCount() != values.size() ||
      FAILED(array->PtrOfIndex(std::span<const LONG>(origin, array->Dims()), first)))
    throw Exception("The result array cannot be made.");
  Variant* elements = static_cast<Variant*>(first);
  for (std::size_t i = 0; i < values.size(); ++i) elements[i] = std::move(values[i]);
  return Variant::FromArray(std::move(array));
}

}  // namespace

HRESULT TDatabase::SQLResult(const BStr& sql, Variant* value) {
  try {
    *value = RowsArray(CheckConnected(), sql, false);
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TDatabase::SQLList(const BStr& sql, Variant* value) {
  try {
    *value = RowsArray(CheckConnected(), sql, true);
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TDatabase::SQLValue(const BStr& sql, Variant* value) {
  try {
    std::unique_ptr<TQuery> query = ScriptQuery(CheckConnected(), sql);
    query->Open();
    *value = query->IsEmpty() || query->FieldCount() == 0 ? Variant::Null() : query->Fields()[0].Value();
    query->Close();
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TDatabase::SQLExec(const BStr& sql) {
  try {
    ScriptQuery(CheckConnected(), sql)->ExecSQL();
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TDatabase::Transaction(void (qv::TDatabase::*step)(), VARIANT_BOOL throw_exception, VARIANT_BOOL* value) {
  try {
    qv::TDatabase& database = CheckTransactions();
    *value = VARIANT_FALSE;
    try {
      (database.*step)();
    } catch (...) {
      if (throw_exception != VARIANT_FALSE) throw;
      return S_OK;
    }
    *value = VARIANT_TRUE;
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TDatabase::BeginTransaction(VARIANT_BOOL throw_exception, VARIANT_BOOL* value) {
  return Transaction(&qv::TDatabase::StartTransaction, throw_exception, value);
}

HRESULT TDatabase::RollbackTransaction(VARIANT_BOOL throw_exception, VARIANT_BOOL* value) {
  return Transaction(&qv::TDatabase::Rollback, throw_exception, value);
}

HRESULT TDatabase::CommitTransaction(VARIANT_BOOL throw_exception, VARIANT_BOOL* value) {
  return Transaction(&qv::TDatabase::Commit, throw_exception, value);
}

template <class F>
void TDatabase::InNewTransaction(F&& body) {
  qv::TDatabase& database = CheckConnected();
  // A transaction the script opened is not ours to roll back: starting fails then, and nothing
  // of the script's is undone.
  database.StartTransaction();
  try {
    body(database);
    database.Commit();
  } catch (...) {
    try {
      if (database.InTransaction()) database.Rollback();
    } catch (...) {
      // The failure that made us roll back is the one the script sees.
    }
    throw;
  }
}

std::int32_t TDatabase::DoNextNumber(const std::string& table, std::int32_t count) {
  qv::TDatabase& database = CheckConnected();
  TStoredProc proc;
  proc.SetDatabaseName(database.DatabaseName());
  proc.SetStoredProcName("GetNextNNumbers");
  proc.SetParamBindMode(pbByNumber);
  TParams params;
  params.CreateParam(ftString, "FieldName", ptInput).SetAsString(table);
  params.CreateParam(ftInteger, "KeyCount", ptInputOutput).SetAsInteger(count);
  params.CreateParam(ftInteger, "NextNum", ptInputOutput);
  proc.SetParams(params);
  proc.ExecProc();
  return proc.Params()[2].Value().ToInt();
}

HRESULT TDatabase::NextNumber(const BStr& table, std::int32_t count, std::int32_t* value) {
  try {
    *value = DoNextNumber(std::string(table.view()), count);
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TDatabase::LogStartRun(std::int32_t run_id, const BStr& run_comment, std::int32_t user_id) {
  try {
    const std::int32_t key = DoNextNumber("TestLog", 1);
    InNewTransaction([&](qv::TDatabase& database) {
      TParams params;
      params.CreateParam(ftInteger, "k", ptInput).SetAsInteger(key);
      params.CreateParam(ftString, "name", ptInput).SetAsString(run_comment.view());
      params.CreateParam(ftString, "success", ptInput).SetAsString("pending");
      params.CreateParam(ftDateTime, "added", ptInput).SetValue(Variant::FromDate(Now()));
      params.CreateParam(ftInteger, "by", ptInput).SetAsInteger(user_id);
      params.CreateParam(ftInteger, "run", ptInput).SetAsInteger(run_id);
      database.Execute(
          "insert into TestLog (test_log_key, test_log_name, success, date_added, added_by, test_run_key) "
          "values (:k, :name, :success, :added, :by, :run)",
          &params);
    });
    run_token_ =
        FiveElements(Variant(key), Variant(user_id), Variant(run_id), Variant(token_text_), Variant(testing_key_));
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TDatabase::LogTestResult(const BStr& message, const Variant& status) {
  try {
    const Variant resolved = ResolvedStatus(status);
    if (!RunOpen()) {
      ModalShowMessage(std::string(message.view()) + "\r\n" + TextOf(resolved));
      return S_OK;
    }
    CheckConnected();
    const std::int32_t key = DoNextNumber("TestLogEntry", 1);
    InNewTransaction([&](qv::TDatabase& database) {
      TParams params;
      params.CreateParam(ftInteger, "testing", ptInput).SetValue(TokenElement(run_token_, 4));
      params.CreateParam(ftInteger, "k", ptInput).SetAsInteger(key);
      params.CreateParam(ftString, "description", ptInput).SetAsString(message.view());
      params.CreateParam(ftString, "status", ptInput).SetValue(resolved.IsEmpty() ? Variant::Null() : resolved);
      params.CreateParam(ftInteger, "log", ptInput).SetValue(TokenElement(run_token_, 0));
      params.CreateParam(ftDateTime, "added", ptInput).SetValue(Variant::FromDate(Now()));
      params.CreateParam(ftInteger, "by", ptInput).SetValue(TokenElement(run_token_, 1));
      database.Execute(
          "insert into TestLogEntry (testing_key, test_log_entry_key, description, template, test_log_key, "
          "date_added, added_by) values (:testing, :k, :description, :status, :log, :added, :by)",
          &params);
    });
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TDatabase::LogEndRun(const Variant& success) {
  try {
    if (!RunOpen()) return S_OK;
    const Variant resolved = ResolvedStatus(success);
    InNewTransaction([&](qv::TDatabase& database) {
      TParams params;
      params.CreateParam(ftString, "success", ptInput).SetValue(resolved.IsEmpty() ? Variant::Null() : resolved);
      params.CreateParam(ftInteger, "k", ptInput).SetValue(TokenElement(run_token_, 0));
      database.Execute("update TestLog set success = :success where test_log_key = :k", &params);
    });
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TDatabase::get_RunToken(Variant* value) {
  try {
    *value = run_token_;
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TDatabase::put_RunToken(const Variant& value) {
  try {
    run_token_ = value.Deref();
    token_text_ = TextOf(TokenElement(run_token_, 3));
    const std::optional<TTokenFields> fields = SplitTokenText(DecipherText(token_text_, kTokenKeyName));
    if (!fields)
      throw Exception("The run token cannot be read: it does not hold a user, a password and a connection string.");
    DoDisconnect();
    connection_ = OpenConnection(fields->connection, fields->user, fields->password);
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TDatabase::get_TestingKey(std::int32_t* value) {
  try {
    const Variant& token = run_token_.Deref();
    if (!token.IsEmpty() && !token.IsNull()) {
      const Variant element = TokenElement(run_token_, 4);
      if (element.IsNull() || element.IsEmpty()) throw Exception("The run token holds no testing key yet.");
      testing_key_ = element.ToInt();
    }
    *value = testing_key_;
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TDatabase::put_TestingKey(std::int32_t value) {
  try {
    testing_key_ = value;
    Variant& token = run_token_.Deref();
    if (!token.IsEmpty() && !token.IsNull()) {
      if (!token.IsArray() || !token.parray() || token.parray()->Dims() != 1 ||
          token.parray()->UBound(1) - token.parray()->LBound(1) < 4)
        throw Exception("The run token is not an array of five elements.");
      token.parray()->Put({token.parray()->LBound(1) + 4}, Variant(value));
    }
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

std::string LoadCallText(const std::string& script, std::span<const Variant> arguments) {
  std::string text = "Load(" + script;
  for (const Variant& argument : arguments) {
    Variant value = argument.Deref();
    ResolveDefaultProperty(value, false);
    if (value.vt() == VT_ERROR) break;
    text += ", ";
    if (value.vt() == VT_DATE)
      text += "DateTime('" + value.ToString() + "')";
    else if (value.IsString())
      text += "'" + std::string(value.StrView()) + "'";
    else
      text += TextOf(value);
  }
  return text + ");";
}

HRESULT TDatabase::Load(const BStr& script, const Variant& a, const Variant& b, const Variant& c, const Variant& d,
                        const Variant& e, const Variant& f, const Variant& g, const Variant& h, Variant* value) {
  try {
    const Variant arguments[] = {a, b, c, d, e, f, g, h};
    ModalShowMessage(LoadCallText(std::string(script.view()), arguments));
    *value = Variant();
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TDatabase::DialogContinue(const BStr& message, const Variant& choices, IDispatch* ovra, const BStr& script,
                                  const Variant& d, const Variant& e, const Variant& f, const Variant& g,
                                  const Variant& h) {
  try {
    const Variant& list = choices.Deref();
    if (!list.IsArray() || !list.parray()) throw Exception("DialogContinue: the choices are not an array.");
    const SafeArray& array = *list.parray();
    TTestDialogRequest request;
    request.message = std::string(message.view());
    for (LONG i = array.LBound(1); i <= array.UBound(1) && request.choices.size() < 4; ++i) {
      std::vector<LONG> indices(array.Dims());
      indices[0] = i;
      for (unsigned dim = 2; dim <= array.Dims(); ++dim) indices[dim - 1] = array.LBound(dim);
      Variant element;
      const HRESULT hr = array.GetElement(indices, element);
      if (FAILED(hr)) throw Exception("DialogContinue: the choices cannot be read.");
      request.choices.push_back(TextOf(element));
    }
    request.ovra = ComPtr<IDispatch>(ovra);
    request.script = std::string(script.view());
    request.values = {d.Deref(), e.Deref(), f.Deref(), g.Deref(), h.Deref()};
    ui_->ShowTestDialog(*this, std::move(request));
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

void CallDialogLoad(TDatabase& owner, TTestDialogRequest& request, std::int32_t tag, const std::string& caption) {
  if (!request.ovra) throw Exception("The testing dialog has no script object to call.");
  Variant script(request.script);
  std::vector<Variant> arguments;
  arguments.push_back(Variant::ByRef(&script));
  arguments.push_back(Variant(static_cast<IDispatch*>(&owner)));
  arguments.push_back(Variant(tag));
  arguments.push_back(Variant(caption));
  for (Variant& value : request.values) arguments.push_back(Variant::ByRef(&value));
  DISPID id = 0;
  if (!GetDispIdOfName(request.ovra.Get(), "Load", id)) throw Exception("The script object has no method Load.");
  InvokeByDispId(request.ovra.Get(), id, DISPATCH_METHOD, arguments, nullptr);
}

void TDatabase::ShowCountersUnlessRunOpen() {
  // Without a display the counters count all the same; only ShowCounters itself insists.
  if (!RunOpen() && ui_->CanShowWindows()) ui_->ShowCounters(*this, counters_);
}

HRESULT TDatabase::ShowCounters() {
  try {
    ui_->ShowCounters(*this, counters_);
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TDatabase::IncCounter(const BStr& name, std::int32_t count) {
  try {
    ShowCountersUnlessRunOpen();
    counters_.Add(std::string(name.view()), count);
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TDatabase::DecCounter(const BStr& name, std::int32_t count) {
  try {
    ShowCountersUnlessRunOpen();
    counters_.Add(std::string(name.view()), static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(count)));
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TDatabase::get_Counter(const BStr& name, std::int32_t* value) {
  try {
    ShowCountersUnlessRunOpen();
    *value = counters_.Get(std::string(name.view()));
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TDatabase::put_Counter(const BStr& name, std::int32_t value) {
  try {
    ShowCountersUnlessRunOpen();
    counters_.Set(std::string(name.view()), value);
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TDatabase::MergeCountersToken(const Variant& token) {
  try {
    ShowCountersUnlessRunOpen();
    counters_.Merge(token);
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TDatabase::GetCountersToken(Variant* value) {
  try {
    *value = counters_.Token();
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TDatabase::ClearAllCounters() {
  try {
    counters_.Clear();
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TDatabase::InterfaceSupportsErrorInfo(REFIID iid) {
  return iid == ::qvidbutil_tlb::IDatabase::kIID ? S_OK : S_FALSE;
}

}  // namespace qv::qvidbutil

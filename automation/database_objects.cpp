/*
 * Gives scripts the databases of a configuration session: a single database with its connection
 * parameters and transactions, the collection of the engine's databases, and the session object
 * that leads to both. A wrapper is given its session right after construction, and members that
 * need it go through Session, which raises when there is none. A call enters a wrapper's face,
 * which turns exceptions into failures naming the class, and the wrapper works on the engine
 * object. DatabaseDispatch and ConfigSessionDispatch reuse a wrapper already known for the object;
 * their New counterparts make another each time.
 */
#include "automation/database_objects.h"

#include "automation/component_object.h"
#include "automation/member_values.h"
#include "automation/object_model_classes.h"
#include "automation/wrapper_cache.h"
#include "database/connection/configuration_session.h"
#include "database/connection/qv_database.h"
#include "database/connection/qv_query.h"
#include "database/connection/session_window.h"
#include "foundation/sql_text.h"
#include "platform/com/error_info.h"
#include "platform/dbengine/session.h"
#include "platform/rtl/exceptions.h"

namespace qv {

namespace {

// The session is set before the object is handed to anyone, because the constructor takes the
// factory alone and Session would raise until then. AfterCreate is not run here; callers that need
// it run it once they hold the dispatch pointer.
template <class T>
ComPtr<T> MakeSessionObject(const char* row, IConfigurationSession* session, TReflected* object) {
  ComPtr<T> made = MakeObjectModelWrapper<T>(row, object);
  made->SetSession(session);
  return made;
}

// The cast goes by way of IAutoObject to name the base that supplies the IDispatch.
ComPtr<IDispatch> AsDispatch(TQvAutoObject* object) {
  return ComPtr<IDispatch>(static_cast<IDispatch*>(static_cast<qv98::IAutoObject*>(object)));
}

}  // namespace

IConfigurationSession& TQvSessionObject::Session() const {
  // Both tests are needed: an object from the plain makers at the end has no session, and the
  // pointer alone does not tell whether the object is still attached.
  if (!session_ || !Attached()) throw Exception("The object is not attached to a session.");
  return *session_;
}

// ---------------------------------------------------------------- Database

class TQvIDatabase::TFace final : public TAutoObjectView<qv98::IDatabase> {
public:
  explicit TFace(TQvIDatabase& owner) : TAutoObjectView(owner), o_(owner) {}

  HRESULT get_DatabaseName(BStr* value) override {
    return Safe([&] { *value = BStr(o_.Database().DatabaseName()); });
  }
  HRESULT get_userName(BStr* value) override {
    return Safe([&] {
      // The check runs before the parameter is read, and inside Safe so that its exception becomes
      // the failure of this call.
      o_.CheckCredentialAccess();
      *value = BStr(o_.Parameter("USER NAME"));
    });
  }
  HRESULT get_password(BStr* value) override {
    return Safe([&] {
      o_.CheckCredentialAccess();
      *value = BStr(o_.Parameter("PASSWORD"));
    });
  }
  HRESULT get_ODBC(VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(!o_.Parameter("ODBC DSN").empty()); });
  }
  HRESULT get_Server(BStr* value) override {
    return Safe([&] {
      // The DSN wins over the server name: with DSN "Sales" and server "db1" the answer is
      // "Sales", with an empty DSN it is "db1".
      const std::string dsn = o_.Parameter("ODBC DSN");
      *value = BStr(dsn.empty() ? o_.Parameter("SERVER NAME") : dsn);
    });
  }
  HRESULT get_CountRecords(const BStr& table, std::int32_t* value) override {
    return Safe([&] { *value = o_.CountRecords(table.str()); });
  }
  HRESULT get_HostName(BStr* value) override {
    return Safe([&] { *value = BStr(o_.Parameter("HOST NAME")); });
  }
  HRESULT RollbackTransaction(const Variant& raise, VARIANT_BOOL* value) override {
    // Transactions need a TQvDatabase, so on a plain TDatabase this member and the four below
    // raise the cast failure. Deref follows an argument that was passed by reference.
    return Safe([&] { *value = AsBool(o_.QvDatabase().RollbackTransaction(raise.Deref())); });
  }
  HRESULT CommitTransaction(const Variant& raise, VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(o_.QvDatabase().CommitTransaction(raise.Deref())); });
  }
  HRESULT BeginTransaction(const Variant& raise, VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(o_.QvDatabase().BeginTransaction(raise.Deref())); });
  }
  HRESULT Mark(const BStr& tag, const Variant& raise, VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(o_.QvDatabase().Mark(tag.str(), raise.Deref())); });
  }
  HRESULT RollbackToMark(const BStr& tag, const Variant& raise, VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(o_.QvDatabase().RollbackToMark(tag.str(), raise.Deref())); });
  }

private:
  // Takes the place of the view's own Safe, so that failures carry the source name "Database" and
  // this interface's id.
  template <class F>
  HRESULT Safe(F&& member) {
    return SafeCall("Database", qv98::IDatabase::kIID, std::forward<F>(member));
  }
  TQvIDatabase& o_;
};

TQvIDatabase::TQvIDatabase(TAutoObjectFactory* factory)
    : TQvSessionObject(factory), face_(std::make_unique<TFace>(*this)) {}

TQvIDatabase::~TQvIDatabase() = default;

HRESULT TQvIDatabase::ObjQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == qv98::IDatabase::kIID || iid == qv98::DIDatabase::kIID) {
    *object = static_cast<qv98::IDatabase*>(face_.get());
    AddRef();
    return S_OK;
  }
  return TQvSessionObject::ObjQueryInterface(iid, object);
}

TDatabase& TQvIDatabase::Database() const {
  // A direct cast of the wrapped object, without the related-object table: the wrapper serves just
  // the object it holds. A wrapper around nothing fails here too, with the nil text.
  auto* database = dynamic_cast<TDatabase*>(Object());
  if (!database) RaiseCastError(Object(), "TDatabase");
  return *database;
}

TQvDatabase& TQvIDatabase::QvDatabase() const {
  auto* database = dynamic_cast<TQvDatabase*>(Object());
  if (!database) RaiseCastError(Object(), "TQvDatabase");
  return *database;
}

std::string TQvIDatabase::Parameter(const char* name) const { return Database().Params().Values(name); }

bool TQvIDatabase::SandboxedRun() const {
  IConfigurationSession* session = nullptr;
  // The database's own configuration session is preferred, and the one given to the wrapper is the
  // fallback. Attached is tested before Session is called because Session raises on a detached
  // object.
  if (auto* database = dynamic_cast<TQvDatabase*>(Object())) session = database->Configuration();
  if (!session && Attached()) session = &Session();
  return session && session->RunningSandboxedScript();
}

void TQvIDatabase::CheckCredentialAccess() const {
  // The exception is given the code as well as the text, so whatever catches it can report
  // E_ACCESSDENIED itself.
  if (SandboxedRun()) throw EOleSysError(HResultText(E_ACCESSDENIED), E_ACCESSDENIED);
}

int TQvIDatabase::CountRecords(const std::string& table) const {
  // A table name cannot be bound as a query parameter and is joined into the SQL text below, so
  // this test has to come before the name is used.
  if (!IsSafeIdentifier(table)) throw Exception("Invalid identifier '" + table + "'.");
  IConfigurationSession* session = nullptr;
  if (auto* database = dynamic_cast<TQvDatabase*>(Object())) session = database->Configuration();
  // Unlike SandboxedRun, this does not test Attached first: the query cannot be made without a
  // session, so having none raises here.
  if (!session) session = &Session();
  ComPtr<IQvQuery> query = NewQuery(*session, Database().DatabaseName());
  query->GetSQL().SetText("select count(*) from " + table);
  query->Open();
  // Stays 0 if the query yields no row.
  int count = 0;
  if (!query->GetEOF()) count = query->GetField(0).AsInteger();
  query->Close();
  return count;
}

HRESULT TQvIDatabase::Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                             EXCEPINFO* excep_info, UINT* arg_err) {
  // Reads of members 1 and 2 are refused before the call is dispatched; get_userName and
  // get_password make their own check, which also holds for callers that use the interface without
  // Invoke. The flag is tested as a bit because callers may combine it: DISPATCH_METHOD with
  // DISPATCH_PROPERTYGET is 3, and 3 & 2 still counts as a read.
  if ((id == 1 || id == 2) && (flags & DISPATCH_PROPERTYGET) && SandboxedRun())
    return SetComError(E_ACCESSDENIED, GetClassName(), HResultText(E_ACCESSDENIED));
  return TQvSessionObject::Invoke(id, iid, lcid, flags, params, result, excep_info, arg_err);
}

ComPtr<IDispatch> DatabaseDispatch(IConfigurationSession* session, TDatabase* database) {
  if (!database) return {};
  // The cast keeps a wrapper of another class from being taken for a database; a new one is made
  // then. A wrapper that is found keeps the session it already had, since the session argument is
  // used just for a new one.
  if (auto* found = dynamic_cast<TQvIDatabase*>(FindWrapper(database))) {
    // The counted pointer is taken before AfterCreate runs, so the object is held while that call
    // works on it.
    ComPtr<IDispatch> dispatch = AsDispatch(found);
    found->AfterCreate();
    return dispatch;
  }
  ComPtr<TQvIDatabase> made = MakeSessionObject<TQvIDatabase>("Database", session, database);
  ComPtr<IDispatch> dispatch = AsDispatch(made.Get());
  made->AfterCreate();
  return dispatch;
}

// Skips the FindWrapper lookup, so two calls for one database give two separate objects.
ComPtr<IDispatch> NewDatabaseDispatch(IConfigurationSession* session, TDatabase* database) {
  if (!database) return {};
  ComPtr<TQvIDatabase> made = MakeSessionObject<TQvIDatabase>("Database", session, database);
  ComPtr<IDispatch> dispatch = AsDispatch(made.Get());
  made->AfterCreate();
  return dispatch;
}

// ---------------------------------------------------------------- Databases

class TQvDatabases::TFace final : public TAutoObjectView<qv98::IDatabases> {
public:
  explicit TFace(TQvDatabases& owner) : TAutoObjectView(owner), o_(owner) {}

  HRESULT get_Database(const Variant& index, IDispatch** value) override {
    return OutCall("Databases", qv98::IDatabases::kIID, value, [&] { return o_.DatabaseAt(index); });
  }
  HRESULT get__NewEnum(IUnknown** value) override {
    // The out pointer is tested and cleared ahead of the guarded part, so a failure inside it
    // leaves the caller with null.
    if (!value) return E_POINTER;
    *value = nullptr;
    return SafeCall("Databases", qv98::IDatabases::kIID, [&] {
      // The walk gets a counted pointer to the collection and so can outlive the caller's own
      // reference to it. Detach then passes the walk's reference to the caller, who must release
      // it.
      ComPtr<qv98::IDatabases> self(static_cast<qv98::IDatabases*>(this));
      ComPtr<IEnumVARIANT> walk(MakeComObject<TEnumDatabases>(TDatabasesSource(std::move(self))));
      *value = static_cast<IUnknown*>(walk.Detach());
    });
  }
  HRESULT get_Count(std::int32_t* value) override {
    return SafeCall("Databases", qv98::IDatabases::kIID, [&] { *value = o_.Count(); });
  }

private:
  TQvDatabases& o_;
};

TQvDatabases::TQvDatabases(TAutoObjectFactory* factory)
    : TQvSessionObject(factory), face_(std::make_unique<TFace>(*this)) {}

TQvDatabases::~TQvDatabases() = default;

HRESULT TQvDatabases::ObjQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == qv98::IDatabases::kIID || iid == qv98::DIDatabases::kIID) {
    *object = static_cast<qv98::IDatabases*>(face_.get());
    AddRef();
    return S_OK;
  }
  return TQvSessionObject::ObjQueryInterface(iid, object);
}

ComPtr<IDispatch> TQvDatabases::DatabaseAt(const Variant& index) const {
  // Fetched first, so an object without a session fails before the index is looked at.
  IConfigurationSession& session = Session();
  const Variant& value = index.Deref();
  // A call without an index means the active database, and gives an empty pointer when there is
  // none.
  if (value.IsMissing()) return DatabaseDispatch(&session, session.ActiveDatabase());
  const int at = value.ToInt();
  TSession& engine = session.BDESession();
  // The index counts from 0: with two databases, 0 and 1 are valid and 2 raises "List index out of
  // bounds (2)".
  if (at < 0 || at >= engine.DatabaseCount()) throw EListError("List index out of bounds (" + std::to_string(at) + ")");
  return DatabaseDispatch(&session, engine.Databases(at));
}

int TQvDatabases::Count() const { return Session().BDESession().DatabaseCount(); }

ULONG TDatabasesSource::Count() const {
  std::int32_t count = 0;
  OleCheck(databases_->get_Count(&count));
  // A negative count becomes 0 before the cast, because -1 as a ULONG would be 4294967295.
  return count > 0 ? static_cast<ULONG>(count) : 0;
}

Variant TDatabasesSource::Item(ULONG index) const {
  ComPtr<IDispatch> database;
  // Items come through the collection's own member, so the walk gets the same range test and the
  // same reuse of wrappers as an indexed access. If the collection shrinks during a walk, an index
  // past its new end raises.
  OleCheck(databases_->get_Database(Variant(static_cast<std::int32_t>(index)), database.Put()));
  return Variant(database.Get());
}

ComPtr<IDispatch> DatabasesDispatch(IConfigurationSession& session) {
  ComPtr<TQvDatabases> made = MakeSessionObject<TQvDatabases>("Databases", &session, nullptr);
  // The collection wraps no object itself, so the engine session is entered as a related one. No
  // lookup is made, and each call builds a new collection.
  made->AddRelated(&session.BDESession());
  return AsDispatch(made.Get());
}

// ---------------------------------------------------------------- ConfigSession

class TQvConfigSession::TFace final : public TAutoObjectView<qv98::IConfigSession> {
public:
  explicit TFace(TQvConfigSession& owner) : TAutoObjectView(owner), o_(owner) {}

  HRESULT get_Databases(IDispatch** value) override {
    return Out(value, [&] { return DatabasesDispatch(o_.Session()); });
  }
  HRESULT get_ActiveDatabase(IDispatch** value) override {
    // The four single-database members go through DatabaseDispatch, so they share wrappers with
    // the collection, and a null database gives an empty pointer.
    return Out(value, [&] { return DatabaseDispatch(&o_.Session(), o_.Session().ActiveDatabase()); });
  }
  HRESULT get_UserDatabase(IDispatch** value) override {
    return Out(value, [&] { return DatabaseDispatch(&o_.Session(), o_.UserDatabase()); });
  }
  HRESULT get_ConfigDatabase(IDispatch** value) override {
    return Out(value, [&] { return DatabaseDispatch(&o_.Session(), o_.Session().ConfigDatabase()); });
  }
  HRESULT get_DataDatabase(IDispatch** value) override {
    return Out(value, [&] { return DatabaseDispatch(&o_.Session(), o_.Session().DataDatabase()); });
  }
  HRESULT get_WebConnection(VARIANT_BOOL* value) override {
    // A constant answer that does not ask for the session, unlike the members around it.
    return Safe([&] { *value = VARIANT_FALSE; });
  }
  HRESULT get_HasMiddleTier(VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(o_.HasMiddleTier()); });
  }
  HRESULT get_IsActiveX(VARIANT_BOOL* value) override {
    return Safe([&] { *value = AsBool(o_.IsActiveX()); });
  }

private:
  template <class F>
  HRESULT Safe(F&& member) {
    return SafeCall("ConfigSession", qv98::IConfigSession::kIID, std::forward<F>(member));
  }
  template <class F>
  HRESULT Out(IDispatch** value, F&& member) {
    return OutCall("ConfigSession", qv98::IConfigSession::kIID, value, std::forward<F>(member));
  }
  TQvConfigSession& o_;
};

TQvConfigSession::TQvConfigSession(TAutoObjectFactory* factory)
    : TQvSessionObject(factory), face_(std::make_unique<TFace>(*this)) {}

TQvConfigSession::~TQvConfigSession() = default;

HRESULT TQvConfigSession::ObjQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == qv98::IConfigSession::kIID || iid == qv98::DIConfigSession::kIID) {
    *object = static_cast<qv98::IConfigSession*>(face_.get());
    AddRef();
    return S_OK;
  }
  return TQvSessionObject::ObjQueryInterface(iid, object);
}

TDatabase* TQvConfigSession::UserDatabase() const {
  IConfigurationSession& session = Session();
  // The database checked in the main window is preferred. With no window, an empty name or a name
  // the engine does not find, the active database is the answer, and that may be null.
  if (ISessionWindow* window = session.MainWindow()) {
    const std::string name = window->GetCheckedDatabaseName();
    if (!name.empty())
      if (TDatabase* found = session.BDESession().FindDatabase(name)) return found;
  }
  return session.ActiveDatabase();
}

bool TQvConfigSession::HasMiddleTier() const {
  TQvDatabase* config = Session().ConfigDatabase();
  // Without a configuration database the answer is false, the same as for the type midasNone.
  return config && config->MIDASType() != midasNone;
}

bool TQvConfigSession::IsActiveX() const {
  ISessionWindow* window = Session().MainWindow();
  return window && window->HostedInControl();
}

ComPtr<IDispatch> ConfigSessionDispatch(IConfigurationSession& session) {
  TSession& engine = session.BDESession();
  // The lookup key is the engine session, because that is the object this wrapper stands for, and
  // not the configuration session. The cast turns away a wrapper of another class filed under the
  // same key.
  if (auto* found = dynamic_cast<TQvConfigSession*>(FindWrapper(&engine))) {
    ComPtr<IDispatch> dispatch = AsDispatch(found);
    found->AfterCreate();
    return dispatch;
  }
  ComPtr<TQvConfigSession> made = MakeSessionObject<TQvConfigSession>("ConfigSession", &session, &engine);
  ComPtr<IDispatch> dispatch = AsDispatch(made.Get());
  made->AfterCreate();
  return dispatch;
}

// Makes a separate object on each call, whether or not FindWrapper would give one.
ComPtr<IDispatch> NewConfigSessionDispatch(IConfigurationSession& session) {
  ComPtr<TQvConfigSession> made = MakeSessionObject<TQvConfigSession>("ConfigSession", &session, &session.BDESession());
  ComPtr<IDispatch> dispatch = AsDispatch(made.Get());
  made->AfterCreate();
  return dispatch;
}

// ---------------------------------------------------------------- makers

ComPtr<IUnknown> MakeConfigSessionObject(TAutoObjectFactory& factory) {
  // Made from its factory alone, the object has neither a wrapped object nor a session, so members
  // that go through Session raise until it is given them.
  ComPtr<TQvConfigSession> object = TQvAutoObject::Make<TQvConfigSession>(&factory, nullptr);
  return ComPtr<IUnknown>(static_cast<qv98::IAutoObject*>(object.Get()));
}

ComPtr<IUnknown> MakeDatabasesObject(TAutoObjectFactory& factory) {
  // Count on such an object raises and does not answer 0, because it asks Session first.
  ComPtr<TQvDatabases> object = TQvAutoObject::Make<TQvDatabases>(&factory, nullptr);
  return ComPtr<IUnknown>(static_cast<qv98::IAutoObject*>(object.Get()));
}

ComPtr<IUnknown> MakeDatabaseObject(TAutoObjectFactory& factory) {
  // Members that go through Database or QvDatabase raise the cast failure while nothing is
  // wrapped.
  ComPtr<TQvIDatabase> object = TQvAutoObject::Make<TQvIDatabase>(&factory, nullptr);
  return ComPtr<IUnknown>(static_cast<qv98::IAutoObject*>(object.Get()));
}

}  // namespace qv

#pragma once
// The ConfigSession, Databases and Database objects: the database connections of one
// configuration session as scripts see them. ConfigSession stands for the session (it wraps
// the session's engine session), Databases lists its open connections (walked with for-each
// through TEnumDatabases), a Database object stands for one connection: its parameters, its
// transactions and savepoints, and a row count.
//
// Credentials: userName and password answer E_ACCESSDENIED while the session runs a
// sandboxed script, and their values are never written to the trace.

#include <memory>

#include "automation/auto_object_view.h"
#include "platform/com/enum_variant.h"

namespace qv {

class IConfigurationSession;
class TDatabase;
class TQvDatabase;

// The session of an object, held without a count (the session outlives the objects it hands
// out while its engine session, which they are tied to, lives).
class TQvSessionObject : public TQvAutoObject {
public:
  using TQvAutoObject::TQvAutoObject;
  void SetSession(IConfigurationSession* session) { session_ = session; }
  // The session; raises "The object is not attached to a session." without one or when the
  // object was cut loose from what it wraps.
  IConfigurationSession& Session() const;

protected:
  // Whether the object still refers to its session's objects (set by the subclass).
  virtual bool Attached() const { return Object() != nullptr; }

private:
  IConfigurationSession* session_ = nullptr;
};

class TQvIDatabase : public TQvSessionObject {
public:
  explicit TQvIDatabase(TAutoObjectFactory* factory);
  ~TQvIDatabase() override;

  // The connection; raises "Object of an unknown type (nil object) ..." without one.
  TDatabase& Database() const;
  TQvDatabase& QvDatabase() const;
  // A parameter of the connection ("USER NAME", "ODBC DSN" ...).
  std::string Parameter(const char* name) const;
  // Whether the session runs a sandboxed script now; CheckCredentialAccess raises E_ACCESSDENIED
  // then.
  bool SandboxedRun() const;
  void CheckCredentialAccess() const;
  // "select count(*) from <table>" on a query of this connection's name; the table name must
  // be an identifier ("Invalid identifier '<name>'." before anything runs).
  int CountRecords(const std::string& table) const;

  // The credential members answer E_ACCESSDENIED as that code in a sandboxed run.
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep_info, UINT* arg_err) override;

protected:
  HRESULT ObjQueryInterface(REFIID iid, void** object) override;

private:
  class TFace;
  std::unique_ptr<TFace> face_;
};

class TQvDatabases : public TQvSessionObject {
public:
  explicit TQvDatabases(TAutoObjectFactory* factory);
  ~TQvDatabases() override;

  // The database at `index` of the engine session's list (the main database when `index` is
  // missing); "List index out of bounds (<n>)" outside the list.
  ComPtr<IDispatch> DatabaseAt(const Variant& index) const;
  int Count() const;

protected:
  HRESULT ObjQueryInterface(REFIID iid, void** object) override;
  bool Attached() const override { return !RelatedObjects().empty(); }

private:
  class TFace;
  std::unique_ptr<TFace> face_;
};

class TQvConfigSession : public TQvSessionObject {
public:
  explicit TQvConfigSession(TAutoObjectFactory* factory);
  ~TQvConfigSession() override;

  // The database of the checked item of the main window's "Databases" menu category, else the
  // main database.
  TDatabase* UserDatabase() const;
  bool HasMiddleTier() const;
  bool IsActiveX() const;

protected:
  HRESULT ObjQueryInterface(REFIID iid, void** object) override;

private:
  class TFace;
  std::unique_ptr<TFace> face_;
};

// The objects over `session` and its connections (null for no database).
ComPtr<IDispatch> ConfigSessionDispatch(IConfigurationSession& session);
ComPtr<IDispatch> DatabasesDispatch(IConfigurationSession& session);
ComPtr<IDispatch> DatabaseDispatch(IConfigurationSession* session, TDatabase* database);
// A new Database (ConfigSession) object at every call, never one handed out before (null for
// no database).
ComPtr<IDispatch> NewDatabaseDispatch(IConfigurationSession* session, TDatabase* database);
ComPtr<IDispatch> NewConfigSessionDispatch(IConfigurationSession& session);

// The for-each walk of a Databases object: Next serves up to the count asked (S_FALSE with
// fewer), Clone continues from the same position; the count is read anew at each call.
class TDatabasesSource {
public:
  explicit TDatabasesSource(ComPtr<qv98::IDatabases> databases) : databases_(std::move(databases)) {}
  ULONG Count() const;
  Variant Item(ULONG index) const;

private:
  ComPtr<qv98::IDatabases> databases_;
};
using TEnumDatabases = TVariantEnumerator<TDatabasesSource>;

// The makers of the object model's rows (objects without session).
ComPtr<IUnknown> MakeConfigSessionObject(TAutoObjectFactory& factory);
ComPtr<IUnknown> MakeDatabasesObject(TAutoObjectFactory& factory);
ComPtr<IUnknown> MakeDatabaseObject(TAutoObjectFactory& factory);

}  // namespace qv

#pragma once
// Automation objects: objects dispatched through their class's type library, and the class
// factories that make them and write their registration.
//
// A TAutoObjectFactory ties a class ID to a coclass of a type library: the coclass's type
// information (class type info), its default interface (the dispatch type info, through which
// names are resolved), and how outside clients may make its objects (instancing). A program
// registers its factories with ComServer(); UpdateServerRegistry writes or removes their
// entries as the start mode asks, and RegisterAutomationClassObjects offers the classes that
// are not internal to the other processes of the user.
//
// TAutoObject<Dual, More...> answers IDispatch through the factory's dispatch type info (names)
// and through the type information of its dual interface (calls). Its reference counting goes
// through ObjAddRef / ObjRelease and its QueryInterface through ObjQueryInterface, so that
// subclasses can keep an object alive past its last outside reference or answer identities of
// their own.

#include <functional>
#include <optional>
#include <string>

#include "platform/com/com_server.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "platform/com/start_mode.h"
#include "platform/com/typelib/type_info.h"

namespace qv {

// Whether and how outside clients may make a class's objects.
enum TClassInstancing {
  ciInternal = 0,        // made only by the program itself; registers nothing
  ciSingleInstance = 1,  // one server process per client
  ciMultiInstance = 2,   // one class object serving many clients
};

class TAutoObjectFactory : public TComObjectFactory {
public:
  // Makes one object of the class; the factory passes itself.
  using Maker = std::function<ComPtr<IUnknown>(TAutoObjectFactory& factory)>;

  // `class_info` is the coclass of `clsid` in its type library (may be null: the objects then
  // answer no type-library member). A null maker gives a class whose CreateInstance fails
  // with CLASS_E_CLASSNOTAVAILABLE.
  TAutoObjectFactory(REFCLSID clsid, std::string prog_id, std::string description, Maker maker,
                     TClassInstancing instancing, ComPtr<ITypeInfo> class_info,
                     TThreadingModel threading_model = tmSingle);

  // The coclass, its default interface and the instancing.
  ITypeInfo* ClassTypeInfo() const { return class_info_.Get(); }
  ITypeInfo* DispTypeInfo() const { return disp_info_.Get(); }
  TClassInstancing Instancing() const { return instancing_; }

  // Gives the class its maker (classes built in a layer above their factory's).
  void SetMaker(Maker maker) { maker_ = std::move(maker); }

  virtual std::string GetProgID() const { return ProgID(); }
  // Whether the running program offers the class to other processes (here: unless internal).
  virtual bool OfferedToClients() const { return instancing_ != ciInternal; }
  // A new object of the class; raises what the maker raises.
  virtual ComPtr<IUnknown> CreateComObject(IUnknown* controller);
  // The interface through which a call of the dispatch type info's members is carried out
  // (here the same interface); nothing when the class has none.
  virtual std::optional<IID> GetIntfEntry(REFIID iid) const;
  // Writes (true) or removes (false) the class's entries under HKEY_CLASSES_ROOT: the class ID
  // key with its LocalServer32 (the program's path), ProgID and TypeLib, and the ProgID key.
  // Internal classes write nothing. Raises ERegistryException when the registry refuses.
  virtual void UpdateRegistry(bool do_register);

  // The absolute path of the running program, which local-server entries name.
  static std::string ServerPath();

private:
  ComPtr<ITypeInfo> class_info_;
  ComPtr<ITypeInfo> disp_info_;
  Maker maker_;
  TClassInstancing instancing_;
};

// The automation factory of `clsid` among this module's factories, or null.
TAutoObjectFactory* FindAutoObjectFactory(REFCLSID clsid);

// In register mode registers every automation factory of this module (and the type libraries
// it carries, with the program as their file), in unregister mode removes them; in any other
// mode does nothing. S_OK, or the failure with error info.
HRESULT UpdateServerRegistry(TStartMode mode);

// Offers the classes that are not internal to the other processes of the user
// (CLSCTX_LOCAL_SERVER; single-instance classes for one client each). Revoked by
// RevokeAutomationClassObjects.
HRESULT RegisterAutomationClassObjects();
void RevokeAutomationClassObjects();

// The type information of the first implemented interface of `coclass` that is flagged dual;
// null when it has none.
ComPtr<ITypeInfo> DualInterfaceOf(ITypeInfo* coclass);
// The type information of the default (non-source) interface of `coclass`; null when none.
ComPtr<ITypeInfo> DefaultInterfaceOf(ITypeInfo* coclass);

// The state TAutoObject keeps apart from its interfaces, so that calls through the type
// library need no template code.
class TAutoObjectCore {
public:
  explicit TAutoObjectCore(TAutoObjectFactory* factory) : factory_(factory) {}
  TAutoObjectFactory* Factory() const { return factory_; }

protected:
  // Type-library members: names through the dispatch type info, calls through `dual` (the
  // type information whose interface `instance` is).
  HRESULT TypeInfoGetIDsOfNames(const std::string* names, UINT count, DISPID* ids) const;
  static HRESULT TypeInfoInvoke(ITypeInfo* dual, void* instance, DISPID id, WORD flags, DISPPARAMS* params,
                                Variant* result, EXCEPINFO* excep_info, UINT* arg_err);

private:
  TAutoObjectFactory* factory_;
};

template <class Dual, class... More>
class TAutoObject : public TComObject<Dual, ISupportErrorInfo, More...>, public TAutoObjectCore {
  using Base = TComObject<Dual, ISupportErrorInfo, More...>;

public:
  explicit TAutoObject(TAutoObjectFactory* factory) : TAutoObjectCore(factory) {}

  HRESULT QueryInterface(REFIID iid, void** object) final { return ObjQueryInterface(iid, object); }
  ULONG AddRef() final { return ObjAddRef(); }
  ULONG Release() final { return ObjRelease(); }

  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = Factory() && Factory()->DispTypeInfo() ? 1 : 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    if (!Factory() || !Factory()->DispTypeInfo()) return E_NOTIMPL;
    return ComPtr<ITypeInfo>(Factory()->DispTypeInfo()).CopyTo(info);
  }
  HRESULT GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID, DISPID* ids) override {
    if (!(iid == GUID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    return TypeInfoGetIDsOfNames(names, count, ids);
  }
  // Members of the type library, called through the dual interface of the class.
  HRESULT Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, Variant* result, EXCEPINFO* excep_info,
                 UINT* arg_err) override {
    if (!(iid == GUID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    return InvokeDual(id, flags, params, result, excep_info, arg_err);
  }
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override {
    return iid == Dual::kIID || iid == IDispatch::kIID ? S_OK : S_FALSE;
  }

protected:
  // The platform's answers, for subclasses that change them.
  virtual HRESULT ObjQueryInterface(REFIID iid, void** object) { return Base::QueryInterface(iid, object); }
  virtual ULONG ObjAddRef() { return Base::AddRef(); }
  virtual ULONG ObjRelease() { return Base::Release(); }
  using Base::RefCount;

  // Calls a type-library member through the class's dual interface (the factory's entry for
  // its dispatch type info); DISP_E_MEMBERNOTFOUND when the class has none.
  HRESULT InvokeDual(DISPID id, WORD flags, DISPPARAMS* params, Variant* result, EXCEPINFO* excep_info, UINT* arg_err) {
    TAutoObjectFactory* factory = Factory();
    ITypeInfo* disp = factory ? factory->DispTypeInfo() : nullptr;
    if (!disp) return DISP_E_MEMBERNOTFOUND;
    const TYPEATTR* attr = nullptr;
    if (FAILED(disp->GetTypeAttr(&attr))) return DISP_E_MEMBERNOTFOUND;
    const GUID disp_iid = attr->guid;
    disp->ReleaseTypeAttr(attr);
    const std::optional<IID> entry = factory->GetIntfEntry(disp_iid);
    if (!entry) return DISP_E_MEMBERNOTFOUND;
    ComPtr<ITypeInfo> dual;
    ComPtr<ITypeLib> library;
    UINT index = 0;
    if (FAILED(disp->GetContainingTypeLib(library.Put(), &index)) ||
        FAILED(library->GetTypeInfoOfGuid(*entry, dual.Put())))
      return DISP_E_MEMBERNOTFOUND;
    void* instance = nullptr;
    if (FAILED(ObjQueryInterface(*entry, &instance))) return DISP_E_MEMBERNOTFOUND;
    const HRESULT hr = TypeInfoInvoke(dual.Get(), instance, id, flags, params, result, excep_info, arg_err);
    static_cast<IUnknown*>(instance)->Release();
    return hr;
  }
};

}  // namespace qv

#pragma once
// Class factories and the server side of a module: the creatable classes a program or server
// library offers, the four exports of an in-process server, and their registration.
//
// A server library lists its classes with TComFactoryRegistration objects and expands
// QV_COM_SERVER_EXPORTS() once:
//
//   static qv::TComFactoryRegistration calculator(qv::TComObjectFactory::For<TCalculator>(
//       kCalculatorClsid, "QvTest.Calculator.1", "Test calculator", qv::tmApartment, "QvTest.Calculator"));
//   QV_COM_SERVER_EXPORTS()
//
// Link server libraries with -Wl,--exclude-libs,ALL so that the object layer they carry stays
// their own (their object count is what DllCanUnloadNow answers).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_registration.h"
#include "platform/com/com_object.h"

namespace qv {

// A class factory that makes its instances with a creation function. Factories do not keep
// their module loaded by themselves; LockServer does.
class TComObjectFactory : public TComObjectImpl<false, IClassFactory> {
public:
  // Makes one instance; may raise (the failure becomes CreateInstance's HRESULT and error info).
  using Creator = std::function<ComPtr<IUnknown>()>;

  TComObjectFactory(REFCLSID clsid, std::string prog_id, std::string description, Creator creator,
                    TThreadingModel threading_model = tmApartment, std::string version_independent_prog_id = {});

  // A factory for implementation class T (default-constructible, derived from TComObject).
  template <class T>
  static ComPtr<TComObjectFactory> For(REFCLSID clsid, std::string prog_id, std::string description,
                                       TThreadingModel threading_model = tmApartment,
                                       std::string version_independent_prog_id = {}) {
    return MakeComObject<TComObjectFactory>(
        clsid, std::move(prog_id), std::move(description),
        [] {
          ComPtr<T> object = MakeComObject<T>();
          ComPtr<IUnknown> unknown;
          object->QueryInterface(IUnknown::kIID, unknown.PutVoid());
          return unknown;
        },
        threading_model, std::move(version_independent_prog_id));
  }

  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
  HRESULT LockServer(bool lock) override;

  const CLSID& ClassID() const { return clsid_; }
  const std::string& ProgID() const { return prog_id_; }
  const std::string& VersionIndependentProgID() const { return version_independent_prog_id_; }
  const std::string& Description() const { return description_; }
  TThreadingModel ThreadingModel() const { return threading_model_; }

private:
  CLSID clsid_;
  std::string prog_id_;
  std::string version_independent_prog_id_;
  std::string description_;
  Creator creator_;
  TThreadingModel threading_model_;
};

// The creatable classes of this module.
class TComServer {
public:
  void AddFactory(ComPtr<TComObjectFactory> factory);
  // The factory of `clsid`, or null.
  TComObjectFactory* FindFactory(REFCLSID clsid) const;
  const std::vector<ComPtr<TComObjectFactory>>& Factories() const { return factories_; }

  // The bodies of the four exports.
  HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object) const;
  // S_OK when no object of this module lives and no lock is held, else S_FALSE.
  HRESULT CanUnloadNow() const;
  // Registers every class with `library_path` as its server, and the type libraries the module
  // carries with it as their file.
  HRESULT RegisterServer(const std::string& library_path) const;
  HRESULT UnregisterServer() const;

  // Registers every class's factory in-process (CoRegisterClassObject, multiple use), ahead of
  // the registry: the way a program offers its own classes. Revoked by RevokeClassObjects.
  HRESULT RegisterClassObjects();
  void RevokeClassObjects();

private:
  std::vector<ComPtr<TComObjectFactory>> factories_;
  std::vector<DWORD> cookies_;
};

// This module's server.
TComServer& ComServer();

// Adds a factory to this module's server when the module is loaded.
struct TComFactoryRegistration {
  explicit TComFactoryRegistration(ComPtr<TComObjectFactory> factory) { ComServer().AddFactory(std::move(factory)); }
};

// The bytes of library `index` this module carries (the body of DllGetTypeLibImage).
HRESULT ModuleTypeLibImage(std::uint32_t index, const std::uint8_t** data, std::size_t* size);

// The absolute path of the module (executable or shared library) that holds `address`; empty
// when it cannot be found.
std::string ModulePathOf(const void* address);

}  // namespace qv

#define QV_COM_EXPORT extern "C" __attribute__((visibility("default")))

// The four exports of an in-process server, answered by this module's ComServer().
#define QV_COM_SERVER_EXPORTS()                                                                                     \
  QV_COM_EXPORT qv::HRESULT DllGetClassObject(qv::REFCLSID clsid, qv::REFIID iid, void** object) {                  \
    return qv::ComServer().GetClassObject(clsid, iid, object);                                                      \
  }                                                                                                                 \
  QV_COM_EXPORT qv::HRESULT DllCanUnloadNow() { return qv::ComServer().CanUnloadNow(); }                            \
  QV_COM_EXPORT qv::HRESULT DllRegisterServer() {                                                                   \
    return qv::ComServer().RegisterServer(qv::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer)));     \
  }                                                                                                                 \
  QV_COM_EXPORT qv::HRESULT DllUnregisterServer() { return qv::ComServer().UnregisterServer(); }                    \
  QV_COM_EXPORT qv::HRESULT DllGetTypeLibImage(std::uint32_t index, const std::uint8_t** data, std::size_t* size) { \
    return qv::ModuleTypeLibImage(index, data, size);                                                               \
  }

/*
 * Builds the class factories of the script engine and makes them known, either in the registry for
 * a library or with COM inside the running process. MakeOvraEngineFactories pairs each CLSID with
 * a creator and an internal flag; the server functions walk that list, pass over internal
 * factories and leave the keys of the rest to UpdateRegistry. Registry helpers report failure by
 * throwing, and UpdateRegistry turns that into an HRESULT with error info. The in-process path
 * keeps factories and cookies in one static guarded by a mutex, so registering twice or revoking
 * from another thread finds consistent lists.
 */
#include "script/engine/ovra_engine_classes.h"

#include <mutex>
#include <utility>

#include "platform/com/activation.h"
#include "platform/com/cat_register.h"
#include "platform/com/error_info.h"
#include "platform/com/typelib/type_lib.h"
#include "platform/registry/registry.h"
#include "platform/rtl/exceptions.h"
#include "script/engine/ovra_author.h"
#include "script/engine/ovra_engine_object.h"
#include "script/engine/ovra_engine_tlb.h"

namespace qv {
namespace {

constexpr const char* kTypeLibVersion = "1.0";
constexpr LCID kTypeLibLcid = 0x409;

// The returned creator makes a new T at each call. The IUnknown reference taken by QueryInterface
// keeps the object alive once the local engine pointer goes.
template <class T>
TComObjectFactory::Creator EngineOf() {
  return [] {
    ComPtr<T> engine = MakeComObject<T>();
    ComPtr<IUnknown> unknown;
    engine->QueryInterface(IUnknown::kIID, unknown.PutVoid());
    return unknown;
  };
}

// Writes value `name` of HKCR\<path>, creating the key; raises when the hive refuses.
void Write(const std::string& path, const std::string& name, const std::string& value) {
  TRegistry registry;
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  if (!registry.OpenKey(path, true)) throw Exception("The key '" + path + "' cannot be created");
  registry.WriteString(name, value);
}

void CreateKey(const std::string& path) {
  TRegistry registry;
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  if (!registry.OpenKey(path, true)) throw Exception("The key '" + path + "' cannot be created");
}

void Delete(const std::string& path) {
  TRegistry registry;
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  registry.DeleteKey(path);
}

// Gives null when the category manager cannot be created. UpdateRegistry then skips the categories
// and still handles the keys.
ComPtr<ICatRegister> CategoriesManager() {
  ComPtr<ICatRegister> manager;
  if (FAILED(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, ICatRegister::kIID,
                              manager.PutVoid())))
    return nullptr;
  return manager;
}

}  // namespace

// The base gets a creator that yields an empty pointer when none was given, so it holds something
// callable either way. The creator is copied, not moved, into the base because available_ is
// worked out from it afterwards.
TEngineTypedComObjectFactory::TEngineTypedComObjectFactory(REFCLSID clsid, std::string description, Creator creator,
                                                           bool internal)
    : TComObjectFactory(clsid, {}, std::move(description),
                        creator ? creator : Creator([] { return ComPtr<IUnknown>(); }), tmBoth),
      available_(static_cast<bool>(creator)),
      internal_(internal) {}

HRESULT TEngineTypedComObjectFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!available_)
    return SetComError(CLASS_E_CLASSNOTAVAILABLE, GetProgID(), "The class " + GetProgID() + " is not available",
                       IClassFactory::kIID);
  return TComObjectFactory::CreateInstance(outer, iid, object);
}

// The result is more than a label: UpdateRegistry uses it as a key name under HKEY_CLASSES_ROOT
// and as the source of its errors, so changing a string orphans the entries written under the
// former one.
std::string TEngineTypedComObjectFactory::GetProgID() const {
  const CLSID& clsid = ClassID();
  if (clsid == CLSID_OvraObj2) return "OvraScript Encode";
  if (clsid == CLSID_OvraObj3) return "OvraScript Author";
  if (clsid == CLSID_OvraObj4) return "OvraScriptOpt";
  if (clsid == CLSID_OvraObj5) return "OvraScriptOpt Author";
  return "OvraScript";
}

// CLSID_OvraObj3 gets one category, CLSID_OvraObj2 three and the other classes two. Registering
// and unregistering both take the list from here, so what one adds the other removes.
std::vector<GUID> TEngineTypedComObjectFactory::Categories() const {
  if (ClassID() == CLSID_OvraObj3) return {CATID_ActiveScriptAuthor};
  std::vector<GUID> categories{CATID_ActiveScript, CATID_ActiveScriptParse};
  if (ClassID() == CLSID_OvraObj2) categories.push_back(CATID_ActiveScriptEncode);
  return categories;
}

HRESULT TEngineTypedComObjectFactory::UpdateRegistry(bool register_class, const std::string& library_path) const {
  const std::string clsid = GuidToString(ClassID());
  const std::string class_key = "CLSID\\" + clsid;
  const std::string prog_id = GetProgID();
  const std::vector<GUID> categories = Categories();
  try {
    if (register_class) {
      if (ComPtr<ICatRegister> manager = CategoriesManager()) {
        const HRESULT hr =
            manager->RegisterClassImplCategories(ClassID(), static_cast<ULONG>(categories.size()), categories.data());
        // The categories come first, so a refusal here returns before a single key of the class is
        // written.
        if (FAILED(hr)) return hr;
      }
      CreateKey(class_key + "\\OLEScript");
      CreateKey(prog_id + "\\OLEScript");
      Write(class_key, "", Description());
      Write(class_key + "\\InprocServer32", "", library_path);
      Write(class_key + "\\InprocServer32", "ThreadingModel", ThreadingModelText(ThreadingModel()));
      Write(prog_id, "", Description());
      Write(prog_id + "\\Clsid", "", clsid);
      Write(class_key + "\\ProgID", "", prog_id);
      Write(class_key + "\\Version", "", kTypeLibVersion);
      Write(class_key + "\\TypeLib", "", GuidToString(ovra_typelib::LIBID_OvraEngine));
      return S_OK;
    }
    // The result is not looked at: a category that cannot be removed does not keep the keys below
    // from being deleted.
    if (ComPtr<ICatRegister> manager = CategoriesManager())
      manager->UnRegisterClassImplCategories(ClassID(), static_cast<ULONG>(categories.size()), categories.data());
    // Subkeys stand before their parents: the ProgID key follows its OLEScript and Clsid subkeys,
    // and the class key comes last, after all five of its own.
    for (const std::string& key :
         {class_key + "\\OLEScript", prog_id + "\\OLEScript", class_key + "\\TypeLib", class_key + "\\Version",
          class_key + "\\ProgID", prog_id + "\\Clsid", prog_id, class_key + "\\InprocServer32", class_key})
      Delete(key);
    return S_OK;
  } catch (const Exception& e) {
    return SetComError(SELFREG_E_CLASS, prog_id, e.Message());
  }
}

std::vector<ComPtr<TEngineTypedComObjectFactory>> MakeOvraEngineFactories(bool all_internal) {
  struct TClass {
    CLSID Clsid;
    const char* Description;
    TComObjectFactory::Creator Creator;
    bool Internal;
  };
  // Two classes may share a creator: CLSID_OvraObj and CLSID_OvraObj2 both make a
  // TOvraEngineObject and differ in description, ProgID and categories.
  const TClass classes[] = {
      {CLSID_OvraObj, "OvraScript Language", EngineOf<TOvraEngineObject>(), false},
      {CLSID_OvraObj2, "OvraScript Language Encoding", EngineOf<TOvraEngineObject>(), false},
      {CLSID_OvraObj3, "OvraScript Language Authoring", EngineOf<TOvraAuthor>(), false},
      {CLSID_OvraObj4, "OvraScript Language Optimized", EngineOf<TOvraEngineOptObject>(), true},
      {CLSID_OvraObj5, "OvraScript Language Optimized Authoring", EngineOf<TOvraOptAuthor>(), false},
  };
  std::vector<ComPtr<TEngineTypedComObjectFactory>> factories;
  for (const TClass& c : classes) {
    factories.push_back(
        MakeComObject<TEngineTypedComObjectFactory>(c.Clsid, c.Description, c.Creator, all_internal || c.Internal));
  }
  return factories;
}

HRESULT RegisterOvraEngineServer(const std::vector<ComPtr<TEngineTypedComObjectFactory>>& factories,
                                 const std::string& library_path) {
  // Absolute means a leading slash: "lib/engine.so" is refused with E_INVALIDARG before anything
  // is registered. The empty test must stay first, since front() of an empty string is undefined.
  if (library_path.empty() || library_path.front() != '/')
    return SetComError(E_INVALIDARG, "DllRegisterServer", "The library path '" + library_path + "' is not absolute");
  ComPtr<ITypeLib> library;
  HRESULT hr = ovra_typelib::LoadOvraEngineTypeLib(library.Put());
  if (SUCCEEDED(hr)) hr = RegisterTypeLib(library.Get(), library_path);
  if (FAILED(hr)) return hr;
  for (const auto& factory : factories) {
    if (factory->Internal()) continue;
    hr = factory->UpdateRegistry(true, library_path);
    // The first failure ends the walk; classes handled before it stay registered.
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Unlike registering, this goes on after a failure so that as much as possible is removed. When
// several classes fail, the result is that of the last one.
HRESULT UnregisterOvraEngineServer(const std::vector<ComPtr<TEngineTypedComObjectFactory>>& factories) {
  HRESULT result = S_OK;
  for (const auto& factory : factories) {
    if (factory->Internal()) continue;
    const HRESULT hr = factory->UpdateRegistry(false, {});
    if (FAILED(hr)) result = hr;
  }
  // A library that was not registered is no failure of unregistering.
  if (FAILED(UnRegisterTypeLib(ovra_typelib::LIBID_OvraEngine, 1, 0, kTypeLibLcid))) {
    // GetErrorInfo takes the pending error object off the thread, so a later caller does not read
    // this ignored failure as its own.
    ComPtr<IErrorInfo> ignored;
    GetErrorInfo(0, ignored.Put());
  }
  return result;
}

namespace {

// Cookies are pushed in the order of Factories, and a non-empty list means that the classes are
// registered. Factories survive a revoke and serve the next registration.
struct TProgramClasses {
  std::mutex Lock;
  std::vector<ComPtr<TEngineTypedComObjectFactory>> Factories;
  std::vector<DWORD> Cookies;
};

TProgramClasses& ProgramClasses() {
  static TProgramClasses classes;
  return classes;
}

}  // namespace

HRESULT RegisterOvraEngineClassObjects() {
  TProgramClasses& classes = ProgramClasses();
  const std::lock_guard<std::mutex> lock(classes.Lock);
  if (!classes.Cookies.empty()) return S_OK;
  if (classes.Factories.empty()) classes.Factories = MakeOvraEngineFactories(true);
  for (const auto& factory : classes.Factories) {
    DWORD cookie = 0;
    const HRESULT hr = CoRegisterClassObject(factory->ClassID(), static_cast<IClassFactory*>(factory.Get()),
                                             CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    // All or nothing: if the third class fails, the two cookies already held are revoked. Emptying
    // the list lets a later call try again instead of stopping at the check for existing cookies.
    if (FAILED(hr)) {
      for (DWORD done : classes.Cookies) CoRevokeClassObject(done);
      classes.Cookies.clear();
      return hr;
    }
    classes.Cookies.push_back(cookie);
  }
  return S_OK;
}

void RevokeOvraEngineClassObjects() {
  TProgramClasses& classes = ProgramClasses();
  const std::lock_guard<std::mutex> lock(classes.Lock);
  for (DWORD cookie : classes.Cookies) CoRevokeClassObject(cookie);
  // Without this the next RegisterOvraEngineClassObjects would take the revoked classes for
  // registered and do nothing.
  classes.Cookies.clear();
}

}  // namespace qv

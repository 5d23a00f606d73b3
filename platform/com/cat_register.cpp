#include "platform/com/cat_register.h"

#include <charconv>

#include "platform/com/class_factory.h"
#include "platform/com/class_registry_access.h"
#include "platform/com/com_object.h"
#include "platform/com/error_info.h"
#include "platform/registry/registry.h"

namespace qv {

namespace {

constexpr std::size_t kMaxDescription = 127;

std::string Hex(unsigned value) {
  char buf[16];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, 16);
  return std::string(buf, end);
}

bool HasSubKeys(const std::string& path) {
  TRegistry registry;
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  return registry.OpenKeyReadOnly(path) && registry.HasSubKeys();
}

class TCategoriesManager final : public TComObject<ICatRegister> {
public:
  HRESULT RegisterCategories(ULONG count, const CATEGORYINFO* categories) override {
    if (count && !categories) return E_POINTER;
    return Guarded([&] {
      for (ULONG i = 0; i < count; ++i)
        class_registry::WriteValue("Component Categories\\" + GuidToString(categories[i].catid),
                                   Hex(categories[i].lcid), categories[i].szDescription.substr(0, kMaxDescription));
    });
  }
  HRESULT UnRegisterCategories(ULONG count, const CATID* categories) override {
    if (count && !categories) return E_POINTER;
    return Guarded([&] {
      for (ULONG i = 0; i < count; ++i)
        class_registry::DeleteKey("Component Categories\\" + GuidToString(categories[i]));
    });
  }
  HRESULT RegisterClassImplCategories(REFCLSID clsid, ULONG count, const CATID* categories) override {
    return Register(clsid, "Implemented Categories", count, categories);
  }
  HRESULT UnRegisterClassImplCategories(REFCLSID clsid, ULONG count, const CATID* categories) override {
    return Unregister(clsid, "Implemented Categories", count, categories);
  }
  HRESULT RegisterClassReqCategories(REFCLSID clsid, ULONG count, const CATID* categories) override {
    return Register(clsid, "Required Categories", count, categories);
  }
  HRESULT UnRegisterClassReqCategories(REFCLSID clsid, ULONG count, const CATID* categories) override {
    return Unregister(clsid, "Required Categories", count, categories);
  }

private:
  template <class F>
  static HRESULT Guarded(F work) {
    try {
      work();
      return S_OK;
    } catch (const Exception& e) {
      return SetComError(REGDB_E_WRITEREGDB, "ICatRegister", e.Message());
    }
  }
  static HRESULT Register(REFCLSID clsid, const char* tree, ULONG count, const CATID* categories) {
    if (count && !categories) return E_POINTER;
    return Guarded([&] {
      const std::string base = "CLSID\\" + GuidToString(clsid) + "\\" + tree + "\\";
      for (ULONG i = 0; i < count; ++i) {
        TRegistry registry;
        registry.SetRootKey(HKEY_CLASSES_ROOT);
        if (!registry.OpenKey(base + GuidToString(categories[i]), true))
          throw ERegistryException("Failed to create key '" + base + GuidToString(categories[i]) + "'");
      }
    });
  }
  static HRESULT Unregister(REFCLSID clsid, const char* tree, ULONG count, const CATID* categories) {
    if (count && !categories) return E_POINTER;
    return Guarded([&] {
      const std::string base = "CLSID\\" + GuidToString(clsid) + "\\" + tree;
      for (ULONG i = 0; i < count; ++i) class_registry::DeleteKey(base + "\\" + GuidToString(categories[i]));
      if (!HasSubKeys(base)) class_registry::DeleteKey(base);
    });
  }
};

class TCategoriesManagerFactory final : public TComObjectImpl<false, IClassFactory> {
public:
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return MakeComObject<TCategoriesManager>()->QueryInterface(iid, object);
  }
  HRESULT LockServer(bool lock) override {
    lock ? com_module::Lock() : com_module::Unlock();
    return S_OK;
  }
};

}  // namespace

HRESULT GetBuiltInClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!(clsid == CLSID_StdComponentCategoriesMgr)) return REGDB_E_CLASSNOTREG;
  return MakeComObject<TCategoriesManagerFactory>()->QueryInterface(iid, object);
}

}  // namespace qv

#pragma once
// The engine's five classes with their class factories, and what registering them writes:
// the entries by which Active Scripting hosts find the engine by its ProgID.
//
// The engine library (libOvraEngine.so) offers every class through DllGetClassObject and
// registers those that are not internal; the program links the same engine with all five
// internal and registers their factories in-process only (RegisterOvraEngineClassObjects).

#include <string>
#include <vector>

#include "platform/com/com_server.h"
#include "platform/com/guid.h"

namespace qv {

inline constexpr CLSID CLSID_OvraObj = MakeGuid("{075FE259-9E9C-11D3-8974-00C04F68D1E8}");
inline constexpr CLSID CLSID_OvraObj2 = MakeGuid("{E27F5DEF-AC1B-11D3-8974-00C04F68D1E8}");
inline constexpr CLSID CLSID_OvraObj3 = MakeGuid("{F9E65416-ACF1-11D3-8974-00C04F68D1E8}");
inline constexpr CLSID CLSID_OvraObj4 = MakeGuid("{B878086A-9E15-4C1B-A07B-DA1637115A49}");
inline constexpr CLSID CLSID_OvraObj5 = MakeGuid("{71C4A264-E8E5-4BAD-918A-0EB9E02BC575}");

inline constexpr GUID CATID_ActiveScript = MakeGuid("{F0B7A1A1-9847-11CF-8F20-00805F2CD064}");
inline constexpr GUID CATID_ActiveScriptParse = MakeGuid("{F0B7A1A2-9847-11CF-8F20-00805F2CD064}");
inline constexpr GUID CATID_ActiveScriptEncode = MakeGuid("{F0B7A1A3-9847-11CF-8F20-00805F2CD064}");
inline constexpr GUID CATID_ActiveScriptAuthor = MakeGuid("{0AEE2A92-BCBB-11D0-8C72-00C04FC2B085}");

// The class factory of every engine class. Internal classes are offered by DllGetClassObject
// but never registered. A class made without a creator answers CreateInstance with
// CLASS_E_CLASSNOTAVAILABLE.
class TEngineTypedComObjectFactory : public TComObjectFactory {
public:
  TEngineTypedComObjectFactory(REFCLSID clsid, std::string description, Creator creator, bool internal);

  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override;

  // The class's ProgID: "OvraScript" unless the class is one of the other four.
  std::string GetProgID() const;
  bool Internal() const noexcept { return internal_; }
  // The categories the class is registered under.
  std::vector<GUID> Categories() const;
  // Writes (register) or removes the class's entries; `library_path` is the server's path.
  HRESULT UpdateRegistry(bool register_class, const std::string& library_path) const;

private:
  bool available_;
  bool internal_;
};

// The five factories in class order. In the library OvraScriptOpt is internal; in the
// program (`all_internal`) every class is.
std::vector<ComPtr<TEngineTypedComObjectFactory>> MakeOvraEngineFactories(bool all_internal);

// The bodies of the library's registration exports: the type library first (registered with
// `library_path` as its file), then every class that is not internal; unregistering removes
// both.
HRESULT RegisterOvraEngineServer(const std::vector<ComPtr<TEngineTypedComObjectFactory>>& factories,
                                 const std::string& library_path);
HRESULT UnregisterOvraEngineServer(const std::vector<ComPtr<TEngineTypedComObjectFactory>>& factories);

// The program's copy: every class registered in-process (multiple use), ahead of the
// registry, until RevokeOvraEngineClassObjects.
HRESULT RegisterOvraEngineClassObjects();
void RevokeOvraEngineClassObjects();

}  // namespace qv

#pragma once
// The type libraries a script environment or engine knows: the program's own library, libraries
// a script loads and those of objects it creates. Scripts look up dispinterfaces ("~Name"
// declarations) and enumeration constants ("enum.Name", "enum.Lib.Name") in them. Every script
// environment registers itself to hear of each library added to any list.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/guid.h"
#include "platform/com/typelib/type_info.h"
#include "platform/com/variant.h"

namespace qv {

// What a script environment answers to hear of libraries added to any list.
struct IOvraEnvironment : IUnknown {
  static constexpr GUID kIID = MakeGuid("{055EA190-38D9-4967-ACF0-43B1789BCF2E}");
  using Inherited = IUnknown;

  virtual HRESULT TypeLibAdded(ITypeLib* library) = 0;

protected:
  ~IOvraEnvironment() = default;
};

// The process-wide registry of script environments (main thread only). An environment
// registers itself for its lifetime; registering takes a reference, unregistering drops it.
void RegisterScriptEnvironment(IUnknown* environment);
void UnregisterScriptEnvironment(IUnknown* environment);
// The number of registered environments.
int ScriptEnvironmentCount();

// The program's own type library, searched before every list: installed at start-up by the
// layer that owns it (none is searched while nothing is installed).
using TOwnTypeLibSource = std::function<ComPtr<ITypeLib>()>;
// Installs `source` (empty: none) and returns the one before.
TOwnTypeLibSource InstallOwnTypeLib(TOwnTypeLibSource source);

// One listed library: slot 0 holds the library, with its GUID.
class TInterfaceObj {
public:
  TInterfaceObj(IUnknown* item, const GUID& guid);

  // The interface in `index`; raises "Out of bounds." past the count.
  IUnknown* GetItem(int index) const;
  int Count() const { return count_; }
  const GUID& Guid() const { return guid_; }
  // Slot 0 as a type library.
  ComPtr<ITypeLib> TypeLib() const;

private:
  std::array<ComPtr<IUnknown>, 10> items_;
  int count_ = 1;
  GUID guid_;
};

class TTypeLibList {
public:
  // Called after each addition.
  std::function<void()> OnChange;

  int Count() const { return static_cast<int>(items_.size()); }
  const TInterfaceObj& Items(int index) const;
  // Appends `item`, then calls OnChange.
  void Add(std::unique_ptr<TInterfaceObj> item);
  // True when a listed library has `guid`.
  bool Contains(const GUID& guid) const;

  // Adds `library` unless one with its GUID is listed, and tells every registered environment.
  // An environment that does not answer IOvraEnvironment raises after the library was added.
  void AddTypeLib(ITypeLib* library);
  // Adds the library of the object's type information; nothing when it has none.
  void AddFromDispatch(IDispatch* object);
  // Adds the registered library `guid_text`; raises "TypeLib with GUID <text> was not found."
  // when it is not registered. A failing load is ignored.
  void LoadRegistered(const std::string& guid_text);

  // True with the interface id and VT_DISPATCH when a listed library defines a dispinterface
  // (or a dual interface) called `name`.
  bool FindDispInterface(std::string_view name, GUID& iid, VARTYPE& vt) const;
  // True when an enumeration member `name` is found: in the program's own library first, then
  // in the listed ones. A qualifier "qv", "qvdesk" or "qvConfig" (any case) accepts every
  // library, any other only the library of that name; without a qualifier only the program's
  // own library is searched unless `search_all`. Never raises for an unknown name.
  bool FindConstant(std::string_view name, Variant& value, std::string_view qualifier, bool search_all) const;
  // The same without a list: only the program's own library.
  static bool FindOwnConstant(std::string_view name, Variant& value, std::string_view qualifier);
  // Resolves "enum.Name" or "enum.Lib.Name" (any case of "enum"); raises
  // "Expression <text> is invalid for an enum." for anything else.
  bool ResolveEnumExpression(std::string_view expression, Variant& value) const;

private:
  std::vector<std::unique_ptr<TInterfaceObj>> items_;
};

// The newest registered version of library `guid_text` under "TypeLib\{guid}\<major.minor>"
// (major and minor hexadecimal, compared as numbers) and its locale: 0, else 409, else 9,
// whichever has a "win32" key. False when the library, a usable version or locale is missing
// or the GUID text is malformed.
bool FindRegisteredTypeLib(const std::string& guid_text, GUID& guid, WORD& major, WORD& minor, LCID& lcid,
                           std::string& version);

}  // namespace qv

#pragma once
// The class factories of the object model. Every coclass of the program's type library (qv98)
// takes four GUIDs whose first fields count up: I<name> (dual), DI<name>, D<name> (the
// dispinterface through which names resolve) and the coclass itself.
//
// TQvAutoObjectFactory: a coclass of the object model with its class name (ProgID "qvdesk." +
// name) and the program classes whose published members its objects expose (wrapped classes).
// TQvAppAutoObjectFactory: the connection-application coclass, one object per process.
// TNamedAutoObjectFactory: a class whose ProgID is "qvdesk.HashTable" whatever it makes.

#include <functional>
#include <string>
#include <vector>

#include "platform/com/auto_object.h"
#include "platform/reflect/published.h"

namespace qv {

// The ProgID prefix of the program's classes.
inline constexpr const char* kQvProgIDPrefix = "qvdesk.";
// The AppID of the program: also the class ID of the coclass Application.
inline constexpr GUID kQvAppID = MakeGuid("{B6D2200B-F0A2-11D1-BC8D-00104B226CE4}");
inline constexpr const char* kQvRunAs = "Interactive User";

// `guid` with its first 32-bit field moved by `delta` (the neighbours of a coclass's quartet).
GUID ShiftGuid(const GUID& guid, int delta);

// The program's own type library, loaded once; null when it cannot be loaded.
ComPtr<ITypeLib> QvTypeLib();
// The coclass of `clsid` in the program's type library, null when it has none.
ComPtr<ITypeInfo> QvClassTypeInfo(REFCLSID clsid);

class TQvAutoObjectFactory : public TAutoObjectFactory {
public:
  // A factory of the program's server for the coclass `clsid` (its type information from the
  // program's type library); `wrapped` keeps its non-null entries in order. Threading single.
  TQvAutoObjectFactory(REFCLSID clsid, Maker maker, TClassInstancing instancing, std::string class_name,
                       std::vector<const TClassInfo*> wrapped);
  // The same, also writing the program's AppID entries when registering.
  static ComPtr<TQvAutoObjectFactory> CreateWithAppID(REFCLSID clsid, Maker maker, TClassInstancing instancing,
                                                      std::string class_name, std::vector<const TClassInfo*> wrapped);

  const std::string& ClassName() const { return class_name_; }
  bool RegistersAppID() const { return register_app_id_; }
  const std::vector<const TClassInfo*>& WrappedClasses() const { return wrapped_; }
  // The dual interface of the coclass (null when it has none).
  ITypeInfo* DualTypeInfo() const { return dual_info_.Get(); }

  std::string GetProgID() const override;
  // A class registered for outside clients that the program offers only when it was started
  // for automation (not in a stand-alone start).
  void SetOfferedOnlyForAutomation(bool only) { offered_only_for_automation_ = only; }
  bool OfferedToClients() const override;
  // The entry of the interface whose first field is two below `iid`'s: the dispinterface
  // D<name> is carried out through the dual interface I<name>.
  std::optional<IID> GetIntfEntry(REFIID iid) const override;
  // Raises Exception "Invalid Name" for a class name that contains the ProgID prefix; writes
  // the class's entries, then the AppID keys (with RegistersAppID) or, for a class that is not
  // internal, the class's AppID value.
  void UpdateRegistry(bool do_register) override;

protected:
  bool register_app_id_ = false;

private:
  bool offered_only_for_automation_ = false;
  std::string class_name_;
  std::vector<const TClassInfo*> wrapped_;
  ComPtr<ITypeInfo> dual_info_;
};

// The connection-application class: CreateComObject hands out the one object of the process.
class TQvAppAutoObjectFactory : public TQvAutoObjectFactory {
public:
  // `connection_app` gives the process's connection-application object (the start-up's).
  using TConnectionApp = std::function<ComPtr<IUnknown>()>;
  TQvAppAutoObjectFactory(REFCLSID clsid, TConnectionApp connection_app, TClassInstancing instancing,
                          std::string class_name);
  ComPtr<IUnknown> CreateComObject(IUnknown* controller) override;

private:
  TConnectionApp connection_app_;
};

// A class offered as "qvdesk.HashTable".
class TNamedAutoObjectFactory : public TAutoObjectFactory {
public:
  TNamedAutoObjectFactory(REFCLSID clsid, Maker maker, TClassInstancing instancing, ComPtr<ITypeInfo> class_info);
  std::string GetProgID() const override;
};

}  // namespace qv

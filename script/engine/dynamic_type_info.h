#pragma once
// Type information for automation objects that gain members while the program runs: each such
// object gets a dispinterface "D<type name>" and, when asked, a coclass "C<type name>" in one
// process-wide temporary library ("Quorvia Dynamic"). The library lives in memory; its name,
// "qvsuiteTLB.tlb" (else "qvsuiteTLB_<8 hex digits>.tlb") in the user's temporary folder, is held
// by a file of its own while the process runs and removed when the process ends normally.
// Type names are <base>_<serial>.

#include <functional>
#include <string>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/typelib/create_type_lib.h"
#include "platform/com/typelib/type_info.h"

namespace qv {

// False drops a member (by name) from what is copied.
using TMemberFilter = std::function<bool(const std::string& name)>;
// The member id to give a copied member (name, id in the source, the object); -1 skips it.
using TDispIdMapping = std::function<DISPID(const std::string& name, DISPID id, IDispatch* object)>;

class TQvDynamicTypeInfo {
public:
  // A new dispinterface in the temporary library (made on first use); with `base` its members
  // are copied. Library failures raise their OLE error.
  TQvDynamicTypeInfo(const std::string& base_name, TMemberFilter filter, ITypeInfo* base);
  TQvDynamicTypeInfo(const TQvDynamicTypeInfo&) = delete;
  TQvDynamicTypeInfo& operator=(const TQvDynamicTypeInfo&) = delete;

  // Adds a property get (and, when writable, a put under the same name and id) returning `vt`.
  // Raises "Duplicate property name" when the dispinterface has the name already.
  bool AddProperty(const std::string& name, DISPID id, bool writable, VARTYPE vt);
  // Adds a method of any arguments returning a VARIANT. Raises "Duplicate method name" when the
  // dispinterface has the name already.
  void AddMethod(const std::string& name, DISPID id);
  // Copies the functions of `source` not known yet and accepted by the filter, re-binding the
  // user-defined types they use; `mapping` (may be empty) chooses their ids.
  void CopyMembers(ITypeInfo* source, IDispatch* object, const TDispIdMapping& mapping);
  // Lays the dispinterface out; raises its failure.
  void LayOut();
  // The dispinterface as it is now (for GetIDsOfNames).
  ComPtr<ITypeInfo> DispTypeInfo();
  // The coclass (the dispinterface as default, the base as the second interface), made on the
  // first call.
  ComPtr<ITypeInfo> GetTypeInfo();

  const std::string& TypeName() const { return type_name_; }
  const GUID& ClassGuid() const { return class_guid_; }
  const GUID& InterfaceGuid() const { return interface_guid_; }
  // The number of function slots added.
  UINT MemberCount() const { return member_count_; }

private:
  bool Resolves(const std::string& name);

  GUID class_guid_;
  GUID interface_guid_;
  ComPtr<ICreateTypeInfo> dispinterface_;
  ComPtr<ICreateTypeInfo> coclass_;
  UINT member_count_ = 0;
  ComPtr<ITypeInfo> base_;
  std::string type_name_;
  TMemberFilter filter_;
};

// The path of the temporary library's file (empty before the first TQvDynamicTypeInfo).
std::string DynamicTypeLibPath();

// Removes the library files earlier processes left in the user's temporary folder (a process
// that was killed): those older than this process that no live process holds. Runs when the
// library is first made. Answers how many were removed.
int RemoveStaleTypeLibTemporaries();

}  // namespace qv

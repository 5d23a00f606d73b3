#pragma once
// A type library described for Java: its dispatchable interfaces with their members (a
// property's getter and setter as one member), the JNI type of every parameter and result, and
// its enumerations with their constants. COMIUnknown.createPrototypes loads one from an object's
// library and publishes it as com.qvi.jni.PrivatePrototype objects (java_prototypes.h).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/typelib/type_info.h"
#include "platform/com/variant.h"

namespace qv {

// One parameter or result.
struct TFuncArg {
  std::string name;
  VARTYPE vt = VT_EMPTY;  // without VT_BYREF and VT_ARRAY
  // The JNI type letter ("I") or class signature ("Ljava/lang/String;"); empty for no value.
  std::string jni;
  std::string iid;  // registry text of an interface parameter's IID; empty when none
  bool by_ref = false;
  bool out = false;
};

// One member; a property's getter and setter merged.
struct TFuncItem {
  std::vector<TFuncArg> args;
  std::optional<TFuncArg> result;
  DISPID dispid = DISPID_UNKNOWN;
  bool read = false;   // a getter exists
  bool write = false;  // a setter exists
  bool property = false;
  std::string name;
  std::string doc;
  WORD invoke_kinds = 0;  // INVOKE_ kinds ORed together
};

// One dispatch or dual interface, with the members of its bases.
struct TFuncList {
  std::vector<TFuncItem> functions;
  GUID guid{};
  std::string root_name;  // the interface its bases end at
  GUID root_guid{};
  std::string name;  // a class's name when it is the class's default interface
  std::string doc;
  std::string library_name;
  bool dual = false;
  bool dispatchable = false;

  const TFuncItem* Find(std::string_view member) const;
};

struct TEnumEntry {
  std::string name;
  Variant value;  // VT_NULL for a constant without value
};

struct TEnumList {
  std::string name;
  std::vector<TEnumEntry> entries;
};

// One type library.
class TClassList {
public:
  // Builds the model of `library`. A type-information call that fails ends the walk over the
  // library's types there: the types walked before it stay in the model, the one it failed in
  // is left out. A parameter of a type without JNI form raises COMException "Unsupported type.".
  void Load(ITypeLib* library);

  std::string name;
  std::string doc;
  GUID guid{};
  std::vector<TFuncList> interfaces;
  // Enumerations by name; a name without model (null) only keeps its name taken.
  std::vector<std::pair<std::string, std::unique_ptr<TEnumList>>> enumerations;

  const TFuncList* FindInterface(std::string_view interface_name) const;
  // Whether the enumeration list holds `enum_name` (with or without model); its model or null.
  bool HasEnumeration(std::string_view enum_name, const TEnumList** model = nullptr) const;
};

// The JNI form of a type description as a parameter of a member of `owner`: sets `arg`'s vt,
// jni, iid and by_ref. Raises COMException "Unsupported type." for a type without one.
void DescribeJniType(ITypeInfo* owner, const TYPEDESC& desc, TFuncArg& arg);

}  // namespace qv

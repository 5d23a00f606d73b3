#pragma once
// How an automation object reaches its wrapped objects by name: the published properties of
// its wrapped classes (dispatch id 0x300000 + ordinal) and the members of their automation
// tables (0x500000 + ordinal), the names hidden from scripts, and the conversions between a
// published property's value and an automation Variant.
//
// Ordinals. Properties: the wrapped classes in order, each class's property list in order,
// every property counted (also hidden ones). Members: the wrapped classes in order, for each
// its method list (the root class's table first, each table in stored order, a get/set pair
// once). The program's type library declares the same numbers for the members it lists.

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "platform/com/variant.h"
#include "platform/reflect/published.h"

namespace qv {

class TTypeLibList;

constexpr DISPID kAutoPublishedBase = 0x300000;
constexpr DISPID kAutoCustomBase = 0x400000;
constexpr DISPID kAutoMemberBase = 0x500000;
constexpr DISPID kAutoRangeSize = 0x100000;

// The private message a target receives after each put of a published property.
constexpr int PM_UPDATECONTROLSTATE = 0x16;  // $4400 + 0x16

// Texts of failed calls.
inline constexpr char kReadOnlyProperty[] = "This is a read only property.";
inline constexpr char kBooleanToEnumeration[] = "Invalid boolean type assignment to non-boolean enumeration";
inline constexpr char kHookOnNonComponent[] = "Cannot attach Ovra property to non-components.";
inline constexpr char kObjectPropertyPut[] =
    "Setting of object properties of type object is not currently supported by Ovra.";
inline constexpr char kObjectValueSuffix[] = " Method get value of object.";
inline constexpr char kNoCustomPropertySupport[] = "This object has no support for custom properties.";
inline constexpr char kInvalidCustomDispId[] = "Invalid Custom property dispID.";
inline constexpr char kPropertyKindNotSettable[] = "A property of this type cannot be set from a script.";
inline constexpr char kSandboxedHookPut[] = "A script running in the sandbox cannot change event scripts.";

// Whether scripts see member `name` on wrapped class `klass`: "Name" is hidden on every
// component; on metadata components the windowed-control names are hidden except "Hint",
// "HelpContext" and "Enabled" on the very classes that show them.
bool IsMemberNameVisible(std::string_view name, const TClassInfo& klass);

// The names of one kind of automation object (a dispatch type information and a list of
// wrapped classes), each resolved once: its id in the type library and its id among the
// wrapped classes' members (DISPID_UNKNOWN when none). Entries live as long as the process;
// wrapped-class lists only grow, so a wrapper whose list grows moves to another entry.
class TDispatchNames {
public:
  struct TIds {
    DISPID type_lib = DISPID_UNKNOWN;
    DISPID wrapped = DISPID_UNKNOWN;
  };
  // The entry of this kind of object (made on first use).
  static TDispatchNames& For(ITypeInfo* disp, const std::vector<const TClassInfo*>& classes);
  const std::vector<const TClassInfo*>& Classes() const { return classes_; }
  // The ids of `name` (any case), resolved on first use.
  TIds Find(const std::string& name);

private:
  TDispatchNames(ITypeInfo* disp, std::vector<const TClassInfo*> classes) : disp_(disp), classes_(std::move(classes)) {}
  struct TNoCaseHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept;
  };
  struct TNoCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept;
  };
  ITypeInfo* disp_;
  std::vector<const TClassInfo*> classes_;
  std::mutex mutex_;
  std::unordered_map<std::string, TIds, TNoCaseHash, TNoCaseEqual> ids_;
};

// A published property found by the ordinal walk, with the wrapped class that lists it.
struct TPublishedHit {
  const TPropInfo* property = nullptr;
  const TClassInfo* wrapped = nullptr;
};
// The ordinal of the visible property `name` (any case), or -1.
int PublishedPropertyOrdinal(std::span<const TClassInfo* const> classes, std::string_view name);
TPublishedHit PublishedPropertyAt(std::span<const TClassInfo* const> classes, int ordinal);

// An automation-table member found by the ordinal walk.
struct TMemberHit {
  const TMethodInfo* member = nullptr;
  const TClassInfo* wrapped = nullptr;
};
int AutomationMemberOrdinal(std::span<const TClassInfo* const> classes, std::string_view name);
TMemberHit AutomationMemberAt(std::span<const TClassInfo* const> classes, int ordinal);

// The property's value as scripts see it: integers and sets as integers, a character as a
// one-character text, Booleans as Booleans and other enumerations as ordinals, floats, texts,
// Variants; an empty string-list property gets a new list (stored) and answers its wrapper,
// an event hook answers its script text ("" without one), another object its wrapper (Null
// without one); other kinds Null.
Variant GetPublishedPropertyValue(TReflected& object, const TPropInfo& property);
// Writes `value` (already resolved to its default value) with the conversions of scripts;
// raises the texts above. Sends PM_UPDATECONTROLSTATE to a target that takes messages after
// every put that is not an event hook's. A property of a kind scripts cannot store (a set, a
// 64-bit integer, a procedure) raises EPropertyKindNotSettable and nothing changes.
class EPropertyKindNotSettable : public EOleSysError {
public:
  EPropertyKindNotSettable() : EOleSysError(kPropertyKindNotSettable, DISP_E_TYPEMISMATCH) {}
};
void SetPublishedPropertyValue(TReflected& object, const TPropInfo& property, const Variant& value);

// Calls automation member `member` on `target` with a call's flags and arguments; DISP_E codes
// for misuse (the argument at fault in `arg_err`, counted as DISPPARAMS keeps them), an
// exception of the member as DISP_E_EXCEPTION with the target's class name as source.
HRESULT InvokeAutomationMember(TReflected& target, const TMethodInfo& member, WORD flags, const DISPPARAMS& params,
                               Variant* result, EXCEPINFO* excep_info, UINT* arg_err);

// The type libraries whose enumeration constants a put to an integer property may name (all
// searched, no qualifier); null: the program's own library only. Returns the one before.
const TTypeLibList* SetDispatchTypeLibs(const TTypeLibList* libraries);

}  // namespace qv

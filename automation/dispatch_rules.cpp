/*
 * Resolves script names to dispatch ids over a list of wrapped classes, and carries out the reads,
 * writes and calls behind those ids. A name goes through TDispatchNames, which remembers the id
 * built from the ordinal of the first visible match; the At functions turn such an ordinal back
 * into a property or member. Name lookup and reverse walk must count the same entries in the same
 * order, hidden ones included. Property values are then converted between Variants and published
 * kinds, while automation members are called with COM arguments put into declaration order. The
 * cached names are guarded by mutexes, but the type library list is a plain global pointer without
 * a lock.
 */
#include "automation/dispatch_rules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "automation/ovra_strings.h"
#include "automation/wrapper_cache.h"
#include "config/ovra_proc.h"
#include "config/qv_component.h"
#include "config/qv_configuration.h"
#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "platform/messages/messages.h"
#include "platform/reflect/component.h"
#include "platform/reflect/reflected_strings.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text.h"
#include "script/engine/late_binding.h"
#include "script/engine/type_lib_list.h"

namespace qv {

namespace {

// Borrowed, not owned: whoever sets the list must keep it alive until another one, or null, takes
// its place. Null makes IntegerValue look constants up through FindOwnConstant.
const TTypeLibList* g_type_libs = nullptr;

bool SameName(std::string_view a, std::string_view b) { return SameText(a, b); }

// The published properties of the windowed-control class, hidden on metadata components
// (Enabled among them: the column class is the one that shows it).
constexpr std::array<std::string_view, 12> kWinControlNames = {"Name",     "Tag",         "Left",        "Top",
                                                               "Width",    "Height",      "Cursor",      "Hint",
                                                               "HelpType", "HelpKeyword", "HelpContext", "Enabled"};

// Compares the class's own name, case included, and ignores inheritance: a class derived from a
// listed one does not match.
bool IsExactly(const TClassInfo& klass, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (klass.Name() == n) return true;
  return false;
}

const TClassInfo& QvComponentClass() { return TQvComponent::StaticClassInfo(); }

bool IsStringListProperty(const TPropInfo& p) {
  return p.PropClass() && p.PropClass()->InheritsFrom(TReflectedStringList::StaticClassInfo());
}
bool IsEventHookProperty(const TPropInfo& p) {
  return p.PropClass() && p.PropClass()->InheritsFrom(TOvraProc::StaticClassInfo());
}

// A target that does not implement IMessageTarget is passed over silently; the put itself has
// already succeeded by then.
void SendUpdateControlState(TReflected& target) {
  if (auto* control = dynamic_cast<IMessageTarget*>(&target)) DispatchControlMessage(*control, PM_UPDATECONTROLSTATE);
}

// Fills a string-list property from an array of texts, from a text of lines, or empties it for
// Empty or Null (an empty array literal is Empty), as one change of the list. The property's
// own list is filled in place, so a holder watching its list sees the change; a writable
// property without a list gets a new one. False for other values and for a read-only property
// without a list.
bool FillStringListProperty(TReflected& object, const TPropInfo& p, const Variant& v) {
  if (!v.IsEmpty() && !v.IsNull() && !v.IsString() && !v.IsArray()) return false;
  // Only a one-dimensional array can become lines. On false the caller goes on to its read-only
  // and object-put errors.
  if (v.IsArray() && (!v.parray() || v.parray()->Dims() != 1)) return false;
  auto* list = dynamic_cast<TReflectedStringList*>(p.GetObject(object));
  if (!list) {
    if (!p.IsWritable()) return false;
    p.SetObject(object, new TReflectedStringList());
    // The list is read back through the property, so the one filled is the one the object really
    // holds, and a setter that stored nothing is noticed.
    list = dynamic_cast<TReflectedStringList*>(p.GetObject(object));
    if (!list) return false;
  }
  // All texts are converted before the list is touched, so an element whose conversion throws
  // leaves the old lines in place.
  std::vector<std::string> texts;
  if (v.IsString()) {
    TStringList lines;
    lines.SetText(v.ToString());
    for (int i = 0; i < lines.Count(); ++i) texts.push_back(lines.Strings(i));
  } else if (v.IsArray()) {
    const SafeArray& array = *v.parray();
    // Both bounds are inclusive and the lower one need not be 0: an array from 1 to 3 gives three
    // lines.
    for (LONG i = array.LBound(1); i <= array.UBound(1); ++i) texts.push_back(array.Get({i}).Deref().ToString());
  }
  const TStringsUpdate update(*list);
  list->Clear();
  for (const std::string& text : texts) list->Add(text);
  return true;
}

// A sign, a blank or a decimal point makes this false, and so does an empty text.
bool OnlyDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// An integer property's value from a script's value: numbers as they are, a text of digits as
// its number, any other text as an enumeration constant's name.
Variant IntegerValue(const Variant& value) {
  const Variant& v = value.Deref();
  if (IsIntegerVarType(v.vt())) return Variant(v.ToInt64());
  if (v.IsString()) {
    // Digits skip the constant lookup: "12" becomes 12 at once. "-5" is not all digits, so it is
    // first looked up as a constant name and, when none is found, reaches the plain text
    // conversion below.
    if (OnlyDigits(v.StrView())) return Variant(v.ToInt64());
    Variant constant;
    const bool found = g_type_libs ? g_type_libs->FindConstant(v.StrView(), constant, "", true)
                                   : TTypeLibList::FindOwnConstant(v.StrView(), constant, "");
    // A name that resolves to nothing fails in the conversion of the text itself.
    if (!found) return Variant(v.ToInt64());
    return Variant(constant.ToInt64());
  }
  return Variant(v.ToInt64());
}

// Accepts integers and floating-point numbers for any enumeration, but a Boolean only for a
// Boolean one. Texts and other types are refused with the same message, even for a Boolean
// enumeration.
Variant EnumerationValue(const TPropInfo& p, const Variant& value) {
  const bool boolean = p.EnumInfo() && p.EnumInfo()->IsBoolean();
  const Variant& v = value.Deref();
  if (IsIntegerVarType(v.vt())) {
    const std::int64_t n = v.ToInt64();
    return boolean ? Variant(n != 0) : Variant(n);
  }
  switch (v.vt()) {
    case VT_R4:
    case VT_R8: {
      const double d = v.ToDouble();
      // For a Boolean anything but zero is true, so 0.4 gives true. Otherwise llround takes halves
      // away from zero: 2.5 becomes ordinal 3.
      return boolean ? Variant(d != 0.0) : Variant(static_cast<std::int64_t>(std::llround(d)));
    }
    case VT_BOOL:
      if (boolean) return Variant(v.boolVal() != 0);
      [[fallthrough]];
    default: throw Exception(kBooleanToEnumeration);
  }
}

void PutEventHook(TReflected& target, const TPropInfo& p, const Variant& value) {
  auto* component = dynamic_cast<TQvComponent*>(&target);
  // New script text would run later, outside the sandbox of the script that set it.
  if (component && component->Session() && component->Session()->RunningSandboxedScript())
    throw EOleSysError(kSandboxedHookPut, E_ACCESSDENIED);
  const std::string text = value.Deref().ToString();
  // An existing hook keeps its identity and takes the new text, so its holders need no update. Its
  // snippet is cleared with the source, so that none set for the earlier text stays behind. The
  // static cast relies on the caller having checked IsEventHookProperty.
  if (auto* held = static_cast<TOvraProc*>(p.GetObject(target))) {
    held->SetSource(text);
    held->SetSnippet(nullptr);
    return;
  }
  // A new hook needs a component as its owner and for its name: property OnClick of component
  // Grid1 gives "Grid1.OnClick".
  if (!component) throw Exception(kHookOnNonComponent);
  p.SetObject(target, new TOvraProc(component->ComponentName() + "." + p.Name(), text, component));
}

}  // namespace

// FNV-1a over the text with A to Z folded to lower case. Names that differ only in the case of
// these letters must hash alike, or the map would miss entries that TNoCaseEqual calls equal.
std::size_t TDispatchNames::TNoCaseHash::operator()(std::string_view text) const noexcept {
  std::size_t h = 14695981039346656037ull;
  for (char c : text) h = (h ^ static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c)) * 1099511628211ull;
  return h;
}

bool TDispatchNames::TNoCaseEqual::operator()(std::string_view a, std::string_view b) const noexcept {
  return a.size() == b.size() && SameText(a, b);
}

// The key is the type information pointer plus the exact class list, order included, because the
// order decides the ordinals. Entries sit behind unique_ptr, so a returned reference stays valid
// when the vector grows. The type information pointer is kept without a reference count, so it
// must stay alive as long as the entries do.
TDispatchNames& TDispatchNames::For(ITypeInfo* disp, const std::vector<const TClassInfo*>& classes) {
  static std::mutex mutex;
  static std::vector<std::unique_ptr<TDispatchNames>> entries;
  std::lock_guard lock(mutex);
  for (const auto& entry : entries)
    if (entry->disp_ == disp && entry->classes_ == classes) return *entry;
  entries.push_back(std::unique_ptr<TDispatchNames>(new TDispatchNames(disp, classes)));
  return *entries.back();
}

TDispatchNames::TIds TDispatchNames::Find(const std::string& name) {
  std::lock_guard lock(mutex_);
  if (auto at = ids_.find(std::string_view(name)); at != ids_.end()) return at->second;
  TIds ids;
  // The id is set back on failure, since the failed call may have written to it.
  if (disp_ && FAILED(disp_->GetIDsOfNames(&name, 1, &ids.type_lib))) ids.type_lib = DISPID_UNKNOWN;
  // Properties are tried first, so a published property wins over an automation member of the same
  // name. A name found nowhere is remembered as well, with DISPID_UNKNOWN for both ids.
  if (const int p = PublishedPropertyOrdinal(classes_, name); p >= 0)
    ids.wrapped = kAutoPublishedBase + p;
  else if (const int m = AutomationMemberOrdinal(classes_, name); m >= 0)
    ids.wrapped = kAutoMemberBase + m;
  // Names come from scripts; a script that makes up names without end must not grow the
  // table without end.
  if (ids_.size() < 4096) ids_.emplace(name, ids);
  return ids;
}

// The former list is returned so that a caller can put it back afterwards.
const TTypeLibList* SetDispatchTypeLibs(const TTypeLibList* libraries) {
  const TTypeLibList* before = g_type_libs;
  g_type_libs = libraries;
  return before;
}

// The order of the tests matters: the exceptions for single classes must come before the general
// list that hides the same names. For a TQvComponent class named TCustomGridComponent,
// "HelpContext" is let through by its exception, while "Hint" has none there and is hidden by the
// final loop.
bool IsMemberNameVisible(std::string_view name, const TClassInfo& klass) {
  if (klass.InheritsFrom(TComponent::StaticClassInfo()) && SameName(name, "Name")) return false;
  if (!klass.InheritsFrom(QvComponentClass())) return true;
  if (SameName(name, "Hint") && IsExactly(klass, {"TCustomTabComponent", "TCustomColumnComponent",
                                                  "TCustomMenuItemComponent", "TCustomMenuComponent"}))
    return true;
  if (SameName(name, "HelpContext") &&
      IsExactly(klass, {"TCustomTabComponent", "TCustomColumnComponent", "TCustomMenuItemComponent",
                        "TCustomMenuComponent", "TCustomGridComponent", "TCustomReportFormComponent",
                        "TCustomReportScriptComponent", "TCustomWorksheetComponent"}))
    return true;
  if (SameName(name, "Enabled") && klass.Name() == "TCustomColumnComponent") return true;
  for (std::string_view hidden : kWinControlNames)
    if (SameName(name, hidden)) return false;
  return true;
}

int PublishedPropertyOrdinal(std::span<const TClassInfo* const> classes, std::string_view name) {
  int passed = 0;
  for (const TClassInfo* klass : classes) {
    for (const TPropInfo* p : klass->Properties()) {
      // A hidden match does not end the search; it is counted like any other property and the walk
      // goes on to later classes.
      if (SameName(p->Name(), name) && IsMemberNameVisible(name, *klass)) return passed;
      ++passed;
    }
  }
  return -1;
}

// Undoes the count of PublishedPropertyOrdinal by taking off whole classes. With classes of 4 and
// 6 properties, ordinal 5 passes the first class, becomes 1 and picks index 1 of the second. An
// ordinal past the end, or a negative one, gives a hit with null pointers.
TPublishedHit PublishedPropertyAt(std::span<const TClassInfo* const> classes, int ordinal) {
  if (ordinal < 0) return {};
  for (const TClassInfo* klass : classes) {
    if (ordinal < klass->PropertyCount()) return {&klass->Property(ordinal), klass};
    ordinal -= klass->PropertyCount();
  }
  return {};
}

int AutomationMemberOrdinal(std::span<const TClassInfo* const> classes, std::string_view name) {
  int passed = 0;
  for (const TClassInfo* klass : classes) {
    for (int i = 0; i < klass->MethodCount(); ++i) {
      const TMethodInfo& m = klass->Method(i);
      // Visibility is judged by the class that declares the member, not by the wrapped class being
      // walked as for properties, because a class's method list also holds inherited members.
      if (SameName(m.Name(), name) && IsMemberNameVisible(name, m.Declarer())) return passed;
      ++passed;
    }
  }
  return -1;
}

TMemberHit AutomationMemberAt(std::span<const TClassInfo* const> classes, int ordinal) {
  if (ordinal < 0) return {};
  for (const TClassInfo* klass : classes) {
    if (ordinal < klass->MethodCount()) return {&klass->Method(ordinal), klass};
    ordinal -= klass->MethodCount();
  }
  return {};
}

Variant GetPublishedPropertyValue(TReflected& object, const TPropInfo& p) {
  switch (p.Kind()) {
    case tkInteger:
    case tkSet: return Variant(static_cast<std::int32_t>(p.GetValue(object).ToInt64()));
    case tkChar: {
      const Variant v = p.GetValue(object);
      // The stored value may be a text or a character code. An empty text still gives a text of
      // length one, holding a zero character.
      const char c = v.IsString() ? (v.StrView().empty() ? '\0' : v.StrView().front()) : static_cast<char>(v.ToInt());
      return Variant(std::string(1, c));
    }
    case tkEnumeration: {
      const Variant v = p.GetValue(object);
      if (p.EnumInfo() && p.EnumInfo()->IsBoolean()) return Variant(v.ToInt64() != 0 || v.ToBool());
      return Variant(static_cast<std::int32_t>(v.ToInt64()));
    }
    case tkFloat: return p.GetValue(object);
    case tkString: return p.GetValue(object);
    case tkVariant: return p.GetValue(object);
    case tkClass: {
      TReflected* held = p.GetObject(object);
      if (!held) {
        if (IsStringListProperty(p)) {
          // Reading creates the missing list and stores it in the object, so lines a script adds
          // through the returned wrapper end up in the property.
          p.SetObject(object, new TReflectedStringList());
          auto* list = dynamic_cast<TReflectedStringList*>(p.GetObject(object));
          if (!list) return Variant::Null();
          ComPtr<IDispatch> dispatch = StringsToDispatch(list);
          return dispatch ? Variant(dispatch.Get()) : Variant::Null();
        }
        if (IsEventHookProperty(p)) return Variant(std::string());
        return Variant::Null();
      }
      if (IsEventHookProperty(p)) return Variant(static_cast<TOvraProc*>(held)->Source());
      ComPtr<IDispatch> dispatch = ObjectToDispatch(held);
      return dispatch ? Variant(dispatch.Get()) : Variant::Null();
    }
    default: return Variant::Null();
  }
}

void SetPublishedPropertyValue(TReflected& object, const TPropInfo& p, const Variant& value) {
  const Variant& v = value.Deref();
  // String lists come before the read-only check because an existing list is filled in place,
  // which needs no setter. A value that cannot fill the list falls through to the errors below.
  if (p.Kind() == tkClass && IsStringListProperty(p) && FillStringListProperty(object, p, v)) {
    SendUpdateControlState(object);
    return;
  }
  if (!p.IsWritable()) throw Exception(kReadOnlyProperty);
  switch (p.Kind()) {
    case tkInteger: p.SetValue(object, IntegerValue(v)); break;
    case tkChar: {
      const std::string text = v.IsEmpty() ? std::string() : v.ToString();
      // Only the first byte counts, and Empty or an empty text stores 0. The unsigned cast keeps a
      // byte such as 0xE9 at 233 instead of a negative number.
      p.SetValue(object, Variant(static_cast<std::int32_t>(text.empty() ? 0 : static_cast<unsigned char>(text[0]))));
      break;
    }
    case tkEnumeration: p.SetValue(object, EnumerationValue(p, v)); break;
    case tkFloat: p.SetValue(object, Variant(v.ToDouble())); break;
    case tkString: p.SetValue(object, Variant(v.ToString())); break;
    case tkVariant: p.SetValue(object, v); break;
    case tkClass:
      if (IsEventHookProperty(p)) {
        PutEventHook(object, p, v);
        // Returns early so that a new event script does not send the control state message.
        return;
      }
      throw Exception(kObjectPropertyPut);
    default: throw EPropertyKindNotSettable();
  }
  SendUpdateControlState(object);
}

HRESULT InvokeAutomationMember(TReflected& target, const TMethodInfo& member, WORD flags, const DISPPARAMS& params,
                               Variant* result, EXCEPINFO* excep_info, UINT* arg_err) {
  const std::string& source = target.ClassType().Name();
  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  // These flags are compared directly with Kinds(), so the mk bits for method and get must equal
  // the DISPATCH_ values. A call flagged as both method and get passes if the member supports
  // either; both put flags count as mkSet.
  std::uint8_t call_kinds = static_cast<std::uint8_t>(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET));
  if (put) call_kinds |= mkSet;
  if (!(call_kinds & member.Kinds())) return SetComError(DISP_E_MEMBERNOTFOUND, source, "Member not found");
  // By COM convention a put names exactly one argument, the new value, with DISPID_PROPERTYPUT.
  // Methods and gets may name none.
  if (put ? params.cNamedArgs != 1 || params.rgdispidNamedArgs[0] != DISPID_PROPERTYPUT : params.cNamedArgs != 0)
    return SetComError(DISP_E_NONAMEDARGS, source, "No named arguments");
  const UINT count = params.cArgs;
  // Only too many arguments are refused here; a shorter list is handed on to the member. A put may
  // bring one more than the declared parameters: with one parameter, up to two arguments.
  if (count > static_cast<UINT>(member.ParamCount() + (put ? 1 : 0)) || member.ParamCount() > 32)
    return SetComError(DISP_E_BADPARAMCOUNT, source, "Invalid argument count.");
  // The caller passes the arguments last first; the member takes them first to last.
  std::vector<Variant> args(params.rgvarg, params.rgvarg + count);
  std::reverse(args.begin(), args.end());
  const int parameters = member.ParamCount() + (put ? 1 : 0);
  try {
    if (put) {
      // The new value comes first in rgvarg, so after the reversal it is the last element and is
      // taken off before the remaining arguments are passed.
      const Variant value = args.back();
      args.pop_back();
      member.InvokeSet(target, args, value);
    } else {
      Variant value = member.Invoke(target, args);
      // The caller may pass a null result; the member still runs and its value is dropped.
      if (result) *result = std::move(value);
    }
    return S_OK;
  } catch (const EInvokeError& e) {
    if (arg_err && e.Argument() >= 0) *arg_err = static_cast<UINT>(parameters - e.Argument() - 1);
    // A failed invocation keeps its own error code, unlike other exceptions, which are reported
    // through excep_info.
    return SetComError(e.ErrorCode(), source, e.Message());
  } catch (...) {
    // No C++ exception may cross into the COM caller. The helper is not handed the exception, so
    // it has to be called inside this handler, while the exception is still current.
    const HRESULT hr = ExceptionToExcepInfo(source, excep_info);
    if (excep_info) excep_info->scode = E_FAIL;
    return hr;
  }
}

}  // namespace qv

/*
 * Finds published members by name and moves values between Variants and objects through the
 * closures stored in each table entry. By-name access goes from the object's class to the
 * flattened member list, then to the entry, then to its getter or setter. Those lists exist once
 * Link has run, so a class must be linked before it is searched. The conversions at the end serve
 * both properties and method arguments; they report failures by throwing, and the method-call
 * templates rewrap those exceptions with the argument's index.
 */
#include "platform/reflect/published.h"

#include "platform/com/error_info.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/text.h"

namespace qv {

// The range test runs on the full 64-bit value before the narrowing cast, so a huge ordinal cannot
// wrap into a valid index. With three names, 2 gives the last one while 3 and -1 give an empty
// view.
std::string_view TEnumInfo::ValueName(std::int64_t ordinal) const {
  return ordinal >= 0 && ordinal < Count() ? names_[static_cast<std::size_t>(ordinal)] : std::string_view();
}

// A linear search in which the first match wins, so the index returned is the ordinal itself.
int TEnumInfo::ValueOf(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(names_[static_cast<std::size_t>(i)], name)) return i;
  return -1;
}

// The name "Boolean" is what IsBoolean() compares with, so it steers EnumFromVariant and
// SetEnumName. False comes first so that ordinals equal the integer values of bool. The names are
// static because TEnumInfo keeps views of them, not copies.
const TEnumInfo& BooleanEnumInfo() {
  static constexpr std::string_view kNames[] = {"False", "True"};
  static const TEnumInfo info("Boolean", kNames);
  return info;
}

// --- properties -----------------------------------------------------------------------------

bool TPropInfo::IsStored(const TReflected& object) const { return stored_if_ ? stored_if_(object) : stored_; }

// The entry passes itself to the closure, which reads the name, enumeration and date flag at call
// time. The closure casts `object` to the declaring class unchecked, so the object must be of that
// class or a descendant.
Variant TPropInfo::GetValue(const TReflected& object) const { return get_(*this, object); }

void TPropInfo::ReadOnlyError() const { throw EPropertyError("This is a read only property."); }

void TPropInfo::SetValue(TReflected& object, const Variant& value) const {
  // An empty setter means read only. Writable class references and event hooks do have a setter,
  // one that throws a different message.
  if (!set_) ReadOnlyError();
  set_(*this, object, value);
}

std::string TPropInfo::GetEnumName(const TReflected& object) const {
  if (kind_ != tkEnumeration) throw EPropertyError("Property '" + name_ + "' is no enumeration");
  const Variant value = GetValue(object);
  // A Boolean arrives as VT_BOOL, whose true is -1 in COM, so it is mapped to ordinal 1 before the
  // name is looked up.
  return std::string(enum_info_->ValueName(value.vt() == VT_BOOL ? (value.ToBool() ? 1 : 0) : value.ToInt64()));
}

void TPropInfo::SetEnumName(TReflected& object, std::string_view name) const {
  if (kind_ != tkEnumeration) throw EPropertyError("Property '" + name_ + "' is no enumeration");
  if (!set_) ReadOnlyError();
  const int ordinal = enum_info_->ValueOf(name);
  if (ordinal < 0)
    throw EPropertyError("'" + std::string(name) + "' is not a value of " + std::string(enum_info_->Name()));
  // The Variant must match the kind: a Boolean gets a real bool, other enumerations an integer,
  // because EnumFromVariant refuses VT_BOOL for them.
  set_(*this, object, enum_info_->IsBoolean() ? Variant(ordinal != 0) : Variant(ordinal));
}

TReflected* TPropInfo::GetObject(const TReflected& object) const {
  if (kind_ != tkClass) throw EPropertyError("Property '" + name_ + "' holds no object");
  return get_object_(object);
}

void TPropInfo::SetObject(TReflected& object, TReflected* value) const {
  if (kind_ != tkClass) throw EPropertyError("Property '" + name_ + "' holds no object");
  if (!set_object_) ReadOnlyError();
  // The stored setter downcasts the pointer without a test of its own, so the class has to be
  // checked here. Null passes and clears the reference if the setter accepts it.
  if (value && !value->ClassType().InheritsFrom(*PropClass()))
    throw EPropertyError("Property '" + name_ + "' takes a " + PropClass()->Name() + ", not a " +
                         value->ClassType().Name());
  set_object_(object, value);
}

// --- methods --------------------------------------------------------------------------------

Variant TMethodInfo::Invoke(TReflected& object, std::span<const Variant> args) const {
  if (!call_) throw EInvokeError("'" + name_ + "' cannot be read", DISP_E_MEMBERNOTFOUND, -1);
  return call_(object, args);
}

void TMethodInfo::InvokeSet(TReflected& object, std::span<const Variant> indexes, const Variant& value) const {
  if (!set_call_) throw EInvokeError("'" + name_ + "' cannot be written", DISP_E_MEMBERNOTFOUND, -1);
  // Surplus indexes must be refused before the resize below, which would otherwise drop them
  // silently.
  if (indexes.size() > param_types_.size())
    throw EInvokeError(
        name_ + " takes " + std::to_string(param_types_.size()) + " indexes, not " + std::to_string(indexes.size()),
        DISP_E_BADPARAMCOUNT, -1);
  std::vector<Variant> args(indexes.begin(), indexes.end());
  // Padding keeps the value in the last place, where the setter expects it. With two indexes
  // declared and one given, the list becomes index, Missing, value; the call then refuses the gap
  // unless that index is itself a Variant.
  args.resize(param_types_.size(), Variant::Missing());
  args.push_back(value);
  set_call_(object, args);
}

// --- classes --------------------------------------------------------------------------------

bool TClassInfo::InheritsFrom(const TClassInfo& other) const {
  // Compares addresses, not names, which works because a class has one static TClassInfo.
  for (const TClassInfo* c = this; c; c = c->parent_)
    if (c == &other) return true;
  return false;
}

// Builds the flattened lists. The parent's entries are copied first, so an inherited member keeps
// the ordinal it has in the parent: with three inherited properties, the first own one gets 3. The
// parent must be linked already, and the own tables complete. The lists hold plain pointers; the
// own_ vectors of each class keep the entries alive.
void TClassInfo::Link() {
  if (parent_) {
    properties_ = parent_->properties_;
    methods_ = parent_->methods_;
  }
  for (auto& p : own_properties_) {
    // Runs before the entry is appended, so it also catches a name published twice within the
    // class itself.
    assert(!FindProperty(p->name_) && "a class publishes a property name its ancestors publish");
    p->ordinal_ = static_cast<int>(properties_.size());
    properties_.push_back(p.get());
  }
  for (auto& m : own_methods_) {
    assert(!FindMethod(m->name_) && "a class publishes a method name its ancestors publish");
    m->ordinal_ = static_cast<int>(methods_.size());
    methods_.push_back(m.get());
  }
}

const TPropInfo* TClassInfo::FindProperty(std::string_view name) const {
  const int ordinal = PropertyOrdinal(name);
  return ordinal < 0 ? nullptr : properties_[static_cast<std::size_t>(ordinal)];
}

// Searches ancestors' entries first, since they stand at the front of the list.
int TClassInfo::PropertyOrdinal(std::string_view name) const {
  for (std::size_t i = 0; i < properties_.size(); ++i)
    if (SameText(properties_[i]->Name(), name)) return static_cast<int>(i);
  return -1;
}

const TMethodInfo* TClassInfo::FindMethod(std::string_view name) const {
  const int ordinal = MethodOrdinal(name);
  return ordinal < 0 ? nullptr : methods_[static_cast<std::size_t>(ordinal)];
}

int TClassInfo::MethodOrdinal(std::string_view name) const {
  for (std::size_t i = 0; i < methods_.size(); ++i)
    if (SameText(methods_[i]->Name(), name)) return static_cast<int>(i);
  return -1;
}

// For class references the name is fetched from the referenced class on demand, because type_name_
// is left empty for them.
const std::string& TPropInfo::TypeName() const { return prop_class_ ? prop_class_().Name() : type_name_; }

// The root of the parent chain. It publishes nothing, so it is not linked and its lists stay
// empty.
const TClassInfo& TReflected::StaticClassInfo() {
  static const TClassInfo info("TReflected", nullptr);
  return info;
}

// Looks in the object's run-time class, so members published by descendants are found through a
// base reference.
const TPropInfo& GetPropInfo(const TReflected& object, std::string_view name) {
  const TPropInfo* info = object.ClassType().FindProperty(name);
  if (!info)
    throw EPropertyError("Property '" + std::string(name) + "' of object type '" + object.ClassType().Name() +
                         "' does not exist.");
  return *info;
}

Variant GetPropValue(const TReflected& object, std::string_view name) {
  return GetPropInfo(object, name).GetValue(object);
}

void SetPropValue(TReflected& object, std::string_view name, const Variant& value) {
  GetPropInfo(object, name).SetValue(object, value);
}

// --- conversions ----------------------------------------------------------------------------

namespace reflect_detail {

// `min` is signed and `max` unsigned so that one function serves all widths routed here. For the
// limits 0 and 255, -1 fails the first test and 256 the second.
std::int64_t IntegerFromVariant(const TValueContext& context, const Variant& value, std::int64_t min,
                                std::uint64_t max) {
  const std::int64_t v = ChangeType(value, VT_I8).llVal();
  // The test for v > 0 must come before the cast: a permitted negative such as -5 in a signed
  // 8-bit property would turn into a huge unsigned number and be refused.
  if (v < min || (v > 0 && static_cast<std::uint64_t>(v) > max))
    throw EVariantError(DISP_E_OVERFLOW,
                        "The value " + std::to_string(v) + " is out of range for '" + std::string(context.name) + "'");
  return v;
}

// Has its own path because the upper half of the unsigned 64-bit range does not fit the VT_I8 that
// IntegerFromVariant goes through.
std::uint64_t UInt64FromVariant(const TValueContext&, const Variant& value) {
  return ChangeType(value, VT_UI8).ullVal();
}

std::int64_t EnumFromVariant(const TValueContext& context, const Variant& value) {
  const Variant& v = value.Deref();
  const TEnumInfo& info = *context.enum_info;
  if (info.IsBoolean()) return ChangeType(v, VT_BOOL).boolVal() != 0 ? 1 : 0;
  // Refused explicitly, since a VT_BOOL true would otherwise convert to the number -1 and be
  // reported as a bad ordinal.
  if (v.vt() == VT_BOOL) throw EPropertyError("Invalid boolean type assignment to non-boolean enumeration");
  if (v.IsString()) {
    // Names are tried before numbers. Text such as "2" that matches no name but parses as an
    // integer falls through to the ordinal conversion below; other text is reported as an unknown
    // value.
    const int ordinal = info.ValueOf(Trim(v.StrView()));
    if (ordinal >= 0) return ordinal;
    std::int64_t number;
    if (!TryStrToInt64(v.StrView(), number))
      throw EPropertyError("'" + std::string(v.StrView()) + "' is not a value of " + std::string(info.Name()));
  }
  const std::int64_t ordinal = ChangeType(v, VT_I8).llVal();
  if (ordinal < 0 || ordinal >= info.Count())
    throw EVariantError(DISP_E_OVERFLOW,
                        "The ordinal " + std::to_string(ordinal) + " is out of range for " + std::string(info.Name()));
  return ordinal;
}

std::uint64_t SetFromVariant(const TValueContext& context, const Variant& value) {
  const Variant& v = value.Deref();
  const TEnumInfo& info = *context.enum_info;
  // The mask of valid bits: three names give (1 << 3) - 1 = 7. Shifting a 64-bit value by 64 is
  // undefined, so a full enumeration takes the other branch.
  const std::uint64_t all = info.Count() >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << info.Count()) - 1;
  if (v.IsString()) {
    const std::string trimmed = Trim(v.StrView());
    // A view into `trimmed`, which must therefore outlive the loop.
    std::string_view text = trimmed;
    if (!text.empty() && text.front() == '[') {
      // Also rejects a lone "[", whose last character is the bracket itself, so the substr below
      // has at least two characters.
      if (text.back() != ']') throw EPropertyError("'" + trimmed + "' is no set of " + std::string(info.Name()));
      text = text.substr(1, text.size() - 2);
      std::uint64_t bits = 0;
      // For names a, b, c the text "[a, c]" sets bit 0, then bit 2, and gives 5. "[]" gives 0, and
      // a trailing comma is accepted because the blank rest ends the loop; an empty item before a
      // comma is an unknown name.
      while (!Trim(text).empty()) {
        const std::size_t comma = text.find(',');
        const std::string name = Trim(text.substr(0, comma));
        const int ordinal = info.ValueOf(name);
        if (ordinal < 0) throw EPropertyError("'" + name + "' is not a value of " + std::string(info.Name()));
        bits |= std::uint64_t{1} << ordinal;
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
      }
      return bits;
    }
  }
  // Reached by numbers and by text without brackets. A negative number has its high bits set, so
  // the mask test refuses it unless the enumeration fills all 64 bits.
  const std::uint64_t bits = static_cast<std::uint64_t>(ChangeType(v, VT_I8).llVal());
  if (bits & ~all)
    throw EVariantError(DISP_E_OVERFLOW, "The set " + std::to_string(bits) + " has values " + std::string(info.Name()) +
                                             " does not have");
  return bits;
}

char CharFromVariant(const TValueContext& context, const Variant& value) {
  const Variant& v = value.Deref();
  // Takes the first character and ignores the rest, so the text "7" means the digit while the
  // number 7 means character code 7. Empty text gives '\0', matching what ValueTraits<char> writes
  // for it.
  if (v.IsString()) return v.StrView().empty() ? '\0' : v.StrView().front();
  return static_cast<char>(IntegerFromVariant(context, v, 0, 255));
}

void RaiseNotAssignable(const TValueContext& context) {
  throw EPropertyError("Property '" + std::string(context.name) +
                       "' holds an object or procedure and cannot be set from a value");
}

Variant ArgumentOrMissing(std::span<const Variant> args, std::size_t index) {
  // An index past the end and an explicitly missing argument look the same to the caller.
  return index < args.size() ? args[index].Deref() : Variant::Missing();
}

// `index` counts from 0 and is stored that way in the exception; the message counts from 1, so
// index 0 reads "argument 1".
void RaiseArgumentError(const TMethodInfo& method, std::size_t index, const Exception& error, HRESULT code) {
  throw EInvokeError(method.Name() + ": argument " + std::to_string(index + 1) + ": " + error.Message(), code,
                     static_cast<int>(index));
}

void RaiseMissingArgument(const TMethodInfo& method, std::size_t index) {
  throw EInvokeError(method.Name() + ": argument " + std::to_string(index + 1) + " is not optional",
                     DISP_E_PARAMNOTOPTIONAL, static_cast<int>(index));
}

// The argument at fault is -1 because the count is wrong, not one particular value.
void RaiseTooManyArguments(const TMethodInfo& method, std::size_t given) {
  throw EInvokeError(
      method.Name() + " takes " + std::to_string(method.ParamCount()) + " arguments, not " + std::to_string(given),
      DISP_E_BADPARAMCOUNT, -1);
}

void RaiseReferenceMismatch(const TMethodInfo& method, std::size_t index) {
  throw EInvokeError(method.Name() + ": argument " + std::to_string(index + 1) +
                         " must be a reference to a value of the parameter's type",
                     DISP_E_TYPEMISMATCH, static_cast<int>(index));
}

// `argument` can be const because the write goes to the storage it points at, not to the Variant
// itself.
void StoreThroughReference(const Variant& argument, const Variant& value) {
  OleCheck(VariantStoreByRef(argument, value, FormatSettings()));
}

}  // namespace reflect_detail
}  // namespace qv

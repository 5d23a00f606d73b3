#pragma once
// Published properties and methods: the run-time type information that lets configuration,
// scripts and automation reach an object's properties by name and by ordinal.
//
// A class takes part by deriving (directly or not) from TReflected, naming itself and its
// parent in its body, and giving one table next to it:
//
//   class TShape : public TReflected {
//     QV_PUBLISHED(TShape, TReflected)
//   public:
//     int Width() const { return width_; }
//     void SetWidth(int value) { width_ = value; }
//     std::string caption_;
//     TAlign align_ = alLeft;          // an enumeration declared with QV_ENUM_INFO
//     int Grow(int by) { return width_ += by; }
//   private:
//     int width_ = 10;
//   };
//
//   QV_PUBLISH(TShape) {
//     p.Property("Width", &TShape::Width, &TShape::SetWidth).Default(10);
//     p.Property("Caption", &TShape::caption_);          // a field: read and write
//     p.Property("Align", &TShape::align_);
//     p.ReadOnly("Area", [](const TShape& s) { return s.Width() * 2; });
//     p.Method("Grow", &TShape::Grow);
//     p.MemberProperty("Tabs", &TShape::Tab, &TShape::SetTab);  // Tabs[i]: Tab(int), SetTab(int, v)
//   }
//
// Value kinds come from the C++ types of the members (a type that has no kind does not
// compile). Properties are listed root class first, each class's in declared order; that index
// is the property's ordinal. Methods and member properties are listed the same way, in one
// list of their own. Names compare without regard to case; a class must not publish a name
// its ancestors publish.

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/com/variant.h"
#include "platform/reflect/reflected.h"
#include "platform/rtl/exceptions.h"

namespace qv {

// A failure of a published-property access: unknown name, read-only property, a value of a
// kind the property cannot take.
QV_DECLARE_EXCEPTION(EPropertyError, Exception);

// The kind of a published property's value.
enum TTypeKind {
  tkInteger,      // 8- to 32-bit integers
  tkInt64,        // 64-bit integers
  tkChar,         // one character
  tkEnumeration,  // an enumeration with value names; Boolean is one ("False", "True")
  tkSet,          // a set of an enumeration's values, as a bit mask of ordinals
  tkFloat,        // floating point; a TDateTime property has the type name "TDateTime"
  tkString,       // text
  tkClass,        // a reference to an object of a reflected class
  tkMethod,       // an event hook: a procedure the object calls
  tkVariant,      // any Variant
};

// The value names of an enumeration, ordinals from 0.
class TEnumInfo {
public:
  TEnumInfo(std::string_view name, std::span<const std::string_view> names) : name_(name), names_(names) {}
  std::string_view Name() const { return name_; }
  int Count() const { return static_cast<int>(names_.size()); }
  // The name of an ordinal; "" outside the range.
  std::string_view ValueName(std::int64_t ordinal) const;
  // The ordinal of a name without regard to case; -1 when no value has it.
  int ValueOf(std::string_view name) const;
  bool IsBoolean() const { return name_ == "Boolean"; }

private:
  std::string_view name_;
  std::span<const std::string_view> names_;
};

// The enumeration information of bool.
const TEnumInfo& BooleanEnumInfo();

// A set of values of enumeration E (at most 64 values).
template <class E>
class TSet {
public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> values) {
    for (E v : values) Include(v);
  }
  static constexpr TSet FromBits(std::uint64_t bits) {
    TSet s;
    s.bits_ = bits;
    return s;
  }
  constexpr std::uint64_t Bits() const { return bits_; }
  constexpr bool Contains(E v) const { return (bits_ >> static_cast<int>(v)) & 1; }
  constexpr TSet& Include(E v) {
    bits_ |= std::uint64_t{1} << static_cast<int>(v);
    return *this;
  }
  constexpr TSet& Exclude(E v) {
    bits_ &= ~(std::uint64_t{1} << static_cast<int>(v));
    return *this;
  }
  friend constexpr bool operator==(TSet, TSet) = default;

private:
  std::uint64_t bits_ = 0;
};

class TClassInfo;
class TReflected;

// One published property.
class TPropInfo {
public:
  const std::string& Name() const { return name_; }
  TTypeKind Kind() const { return kind_; }
  // "Integer", "Boolean", the enumeration's name, "TDateTime", the class's name, ...
  const std::string& TypeName() const;
  // Enumerations and sets: the value names.
  const TEnumInfo* EnumInfo() const { return enum_info_; }
  // Class references: the class the property holds.
  const TClassInfo* PropClass() const { return prop_class_ ? &prop_class_() : nullptr; }
  // The class that publishes the property.
  const TClassInfo& Declarer() const { return *declarer_; }
  // The index among all properties of the declaring class (root class first).
  int Ordinal() const { return ordinal_; }
  bool IsWritable() const { return static_cast<bool>(set_); }
  bool HasDefault() const { return has_default_; }
  const Variant& Default() const { return default_; }
  // Whether the value is saved with the object (the stored flag or predicate).
  bool IsStored(const TReflected& object) const;

  // The value as a Variant: integers, Booleans (VT_BOOL), enumerations as their ordinal, sets as
  // their bit mask, floats (VT_DATE for TDateTime), text (VT_BSTR), Variants as they are;
  // class references and event hooks give Null (their objects are reached with GetObject).
  Variant GetValue(const TReflected& object) const;
  // Assigns a Variant converted to the property's kind: enumerations take a value name (any
  // case) or an ordinal, sets a bit mask or "[name,name]". Raises EPropertyError for a
  // read-only property ("This is a read only property.") or a value the kind cannot take,
  // EVariantError for failed conversions and values out of range.
  void SetValue(TReflected& object, const Variant& value) const;
  // Enumerations: the value's name; SetEnumName raises EPropertyError for an unknown name.
  std::string GetEnumName(const TReflected& object) const;
  void SetEnumName(TReflected& object, std::string_view name) const;
  // Class references: the object held (may be null); SetObject checks the object's class.
  TReflected* GetObject(const TReflected& object) const;
  void SetObject(TReflected& object, TReflected* value) const;

private:
  template <class T>
  friend class TPropertyBuilder;
  template <class T>
  friend class TPublisher;
  friend class TClassInfo;

  using Getter = std::function<Variant(const TPropInfo&, const TReflected&)>;
  using Setter = std::function<void(const TPropInfo&, TReflected&, const Variant&)>;
  using ObjectGetter = std::function<TReflected*(const TReflected&)>;
  using ObjectSetter = std::function<void(TReflected&, TReflected*)>;

  [[noreturn]] void ReadOnlyError() const;

  std::string name_;
  TTypeKind kind_ = tkInteger;
  std::string type_name_;
  const TEnumInfo* enum_info_ = nullptr;
  // Looked up at first use, not while the table is built: a class may publish a property
  // that refers to its own class (a parent link), whose table is then still being built.
  const TClassInfo& (*prop_class_)() = nullptr;
  const TClassInfo* declarer_ = nullptr;
  int ordinal_ = 0;
  bool is_date_ = false;
  bool has_default_ = false;
  Variant default_;
  bool stored_ = true;
  std::function<bool(const TReflected&)> stored_if_;
  Getter get_;
  Setter set_;
  ObjectGetter get_object_;
  ObjectSetter set_object_;
};

// How a published member is called (the kind flags of an automation-table entry).
enum TMethodKind : std::uint8_t {
  mkMethod = 1,   // a method: called with its arguments
  mkGet = 2,      // a member property read: the parameters are its indexes
  mkSet = 4,      // a member property write: its indexes, then the value
  mkVirtual = 8,  // a method called through the object's virtual table
};

// One published method, or one member property (an indexed property such as Cells[row, col],
// or one without indexes) whose read and write share the member's ordinal.
class TMethodInfo {
public:
  const std::string& Name() const { return name_; }
  const TClassInfo& Declarer() const { return *declarer_; }
  int Ordinal() const { return ordinal_; }
  // mkMethod, or mkGet with mkSet when the property can be written.
  std::uint8_t Kinds() const { return kinds_; }
  // The parameters (of a member property: its indexes).
  int ParamCount() const { return static_cast<int>(param_types_.size()); }
  // The Variant kind each parameter is converted to (VT_VARIANT takes any value); with
  // VT_BYREF for a parameter the member writes to, which takes only a reference to exactly
  // that kind and gives the new value back through it.
  const std::vector<VARTYPE>& ParamTypes() const { return param_types_; }
  // The kind of the result (of a member property: of its value); VT_EMPTY for a procedure.
  VARTYPE ResultType() const { return result_type_; }
  // Calls the method, or reads the member property, with `args` given first to last.
  // Raises EInvokeError.
  Variant Invoke(TReflected& object, std::span<const Variant> args) const;
  // Writes the member property: `indexes` first to last (missing ones are the missing-argument
  // value), then `value`. Raises EInvokeError (DISP_E_MEMBERNOTFOUND when it cannot be
  // written; the argument at fault is ParamCount() for the value).
  void InvokeSet(TReflected& object, std::span<const Variant> indexes, const Variant& value) const;

private:
  template <class T>
  friend class TPublisher;
  friend class TClassInfo;
  using Call = std::function<Variant(TReflected&, std::span<const Variant>)>;

  std::string name_;
  const TClassInfo* declarer_ = nullptr;
  int ordinal_ = 0;
  std::uint8_t kinds_ = mkMethod;
  std::vector<VARTYPE> param_types_;
  VARTYPE result_type_ = VT_EMPTY;
  Call call_;
  Call set_call_;  // the indexes and the value
};

// A failed call of a published method: the HRESULT a dispatcher answers (DISP_E_BADPARAMCOUNT,
// DISP_E_PARAMNOTOPTIONAL, DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW) and the argument at fault
// (first to last; -1 when none).
class EInvokeError : public EPropertyError {
public:
  EInvokeError(std::string message, HRESULT code, int argument)
      : EPropertyError(std::move(message)), code_(code), argument_(argument) {}
  HRESULT ErrorCode() const noexcept { return code_; }
  int Argument() const noexcept { return argument_; }

private:
  HRESULT code_;
  int argument_;
};

// The published members of one class and its ancestors.
class TClassInfo {
public:
  const std::string& Name() const { return name_; }
  const TClassInfo* Parent() const { return parent_; }
  // True for this class and its descendants.
  bool InheritsFrom(const TClassInfo& other) const;

  // Every property, root class first; the index is the ordinal.
  int PropertyCount() const { return static_cast<int>(properties_.size()); }
  const TPropInfo& Property(int ordinal) const { return *properties_.at(static_cast<std::size_t>(ordinal)); }
  std::span<const TPropInfo* const> Properties() const { return properties_; }
  // The property of that name in any letter case, or null.
  const TPropInfo* FindProperty(std::string_view name) const;
  // Its ordinal, or -1.
  int PropertyOrdinal(std::string_view name) const;

  int MethodCount() const { return static_cast<int>(methods_.size()); }
  const TMethodInfo& Method(int ordinal) const { return *methods_.at(static_cast<std::size_t>(ordinal)); }
  const TMethodInfo* FindMethod(std::string_view name) const;
  int MethodOrdinal(std::string_view name) const;

private:
  template <class T>
  friend class TPublisher;
  friend class TReflected;
  TClassInfo(std::string name, const TClassInfo* parent) : name_(std::move(name)), parent_(parent) {}
  void Link();

  std::string name_;
  const TClassInfo* parent_;
  std::vector<std::unique_ptr<TPropInfo>> own_properties_;
  std::vector<std::unique_ptr<TMethodInfo>> own_methods_;
  std::vector<const TPropInfo*> properties_;
  std::vector<const TMethodInfo*> methods_;
};

// By-name access; EPropertyError "Property 'X' of object type 'T' does not exist." for a name
// the object's class does not publish.
Variant GetPropValue(const TReflected& object, std::string_view name);
void SetPropValue(TReflected& object, std::string_view name, const Variant& value);
const TPropInfo& GetPropInfo(const TReflected& object, std::string_view name);

}  // namespace qv

#include "platform/reflect/published_impl.h"

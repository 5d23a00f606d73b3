/*
 * Turns the C++ members named in a class's table into closures over Variants, choosing kinds and
 * conversions at compile time through ValueTraits. The first call of a class's StaticClassInfo
 * obtains the parent's information, lets the table body fill the own lists, and then links them,
 * in that order. Property closures hold the getter and setter; method closures also hold a pointer
 * to their own entry for error messages. Entries therefore live on the heap and keep their address
 * while the owning vectors grow. All closures downcast the object without a check, so callers must
 * pass an object of the publishing class.
 */
#pragma once
// The machinery behind published.h: value kinds of C++ types, the table builder and the
// declaration macros. Included by published.h only.

#include <cassert>
#include <concepts>
#include <functional>
#include <tuple>
#include <utility>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant_convert.h"

namespace qv {

namespace reflect_detail {

// What a conversion needs to know of the property or argument it serves.
struct TValueContext {
  // A view of the entry's name; contexts are temporaries built for one conversion and must not be
  // kept.
  std::string_view name;
  // Set for enumerations and sets, whose conversions dereference it without a test.
  const TEnumInfo* enum_info = nullptr;
  // Makes the floating-point conversions use VT_DATE. Method calls leave it false, so a double
  // argument or result is treated as a plain number.
  bool is_date = false;
};

// Splits the text of a macro argument list into N names: "alLeft, alRight" gives "alLeft" and
// "alRight". The results are views into `list`, so it must have static storage, as the stringized
// literal in QV_ENUM_INFO does.
template <std::size_t N>
constexpr std::array<std::string_view, N> SplitNames(std::string_view list) {
  std::array<std::string_view, N> names{};
  std::size_t n = 0;
  while (n < N) {
    const std::size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    // Needed because stringizing keeps a space after a comma, and a name with that space would not
    // match in lookups.
    while (!item.empty() && (item.front() == ' ' || item.front() == '\n' || item.front() == '\t'))
      item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\n' || item.back() == '\t')) item.remove_suffix(1);
    names[n++] = item;
    // Without a further comma the list is used up; places not reached stay empty views.
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return names;
}

// Names are found by using the ordinal as an index, so value i must stand at place i. The values
// 0, 1, 2 pass; 0, 2 fail at place 1.
template <class A>
constexpr bool ListsOrdinals(const A& values) {
  for (std::size_t i = 0; i < values.size(); ++i)
    if (static_cast<std::size_t>(values[i]) != i) return false;
  return true;
}

// Holds for an enumeration with a QvEnumInfo overload, which argument-dependent lookup finds in
// the enumeration's own namespace. That is why QV_ENUM_INFO belongs beside the enumeration.
template <class E>
concept PublishedEnum = std::is_enum_v<E> && requires(E e) {
  { QvEnumInfo(e) } -> std::same_as<const TEnumInfo&>;
};

template <class T>
struct IsSet : std::false_type {};
// Also hands out the element type, which the set conversions need to find the value names.
template <class E>
struct IsSet<TSet<E>> : std::true_type {
  using Enum = E;
};

template <class T>
struct IsFunction : std::false_type {};
template <class S>
struct IsFunction<std::function<S>> : std::true_type {};

// The base-class test needs the complete class, so a forward declaration is not enough where the
// pointer is published.
template <class P>
concept ReflectedPointer = std::is_pointer_v<P> && std::is_base_of_v<TReflected, std::remove_pointer_t<P>>;

// Helpers of the conversions (published.cpp).
std::int64_t IntegerFromVariant(const TValueContext& context, const Variant& value, std::int64_t min,
                                std::uint64_t max);
std::uint64_t UInt64FromVariant(const TValueContext& context, const Variant& value);
std::int64_t EnumFromVariant(const TValueContext& context, const Variant& value);
std::uint64_t SetFromVariant(const TValueContext& context, const Variant& value);
char CharFromVariant(const TValueContext& context, const Variant& value);
[[noreturn]] void RaiseNotAssignable(const TValueContext& context);

// The kind, name and conversions of a published value type; only the types listed have them.
template <class V>
struct ValueTraits;

template <>
struct ValueTraits<bool> {
  static constexpr TTypeKind kKind = tkEnumeration;
  static constexpr VARTYPE kVarType = VT_BOOL;
  static std::string TypeName() { return "Boolean"; }
  static const TEnumInfo* Enum() { return &BooleanEnumInfo(); }
  static Variant ToVariant(const TValueContext&, bool v) { return Variant(v); }
  // Compares with 0 rather than 1, since a VT_BOOL true is -1.
  static bool FromVariant(const TValueContext&, const Variant& v) { return ChangeType(v, VT_BOOL).boolVal() != 0; }
};

template <>
struct ValueTraits<char> {
  static constexpr TTypeKind kKind = tkChar;
  static constexpr VARTYPE kVarType = VT_BSTR;
  static std::string TypeName() { return "Char"; }
  static const TEnumInfo* Enum() { return nullptr; }
  // '\0' becomes empty text instead of a string holding a null character; CharFromVariant turns
  // empty text back into '\0'.
  static Variant ToVariant(const TValueContext&, char v) { return v ? Variant(std::string(1, v)) : Variant(""); }
  static char FromVariant(const TValueContext& c, const Variant& v) { return CharFromVariant(c, v); }
};

// Covers the remaining integral types, including signed char and unsigned char, which are numbers
// here, while plain char is a character.
template <std::integral V>
requires(!std::is_same_v<V, bool> && !std::is_same_v<V, char>) struct ValueTraits<V> {
  static constexpr bool kWide = sizeof(V) == 8;
  static constexpr TTypeKind kKind = kWide ? tkInt64 : tkInteger;
  // Types below 64 bits are described by the 32-bit kinds, so an unsigned 16-bit parameter is
  // listed as VT_UI4.
  static constexpr VARTYPE kVarType =
      kWide ? (std::is_signed_v<V> ? VT_I8 : VT_UI8) : (std::is_signed_v<V> ? VT_I4 : VT_UI4);
  // Named by width and signedness, so different C++ types of the same shape share one name.
  static std::string TypeName() {
    if constexpr (std::is_signed_v<V>) {
      switch (sizeof(V)) {
        case 1: return "ShortInt";
        case 2: return "SmallInt";
        case 4: return "Integer";
        default: return "Int64";
      }
    } else {
      switch (sizeof(V)) {
        case 1: return "Byte";
        case 2: return "Word";
        case 4: return "Cardinal";
        default: return "UInt64";
      }
    }
  }
  static const TEnumInfo* Enum() { return nullptr; }
  static Variant ToVariant(const TValueContext&, V v) {
    // long and long long are distinct types even at equal width; the cast settles on one Variant
    // constructor for both.
    if constexpr (kWide)
      return Variant(static_cast<std::conditional_t<std::is_signed_v<V>, long long, unsigned long long>>(v));
    else if constexpr (std::is_signed_v<V> || sizeof(V) < 4)
      return Variant(static_cast<int>(v));
    else
      return Variant(static_cast<unsigned>(v));
  }
  static V FromVariant(const TValueContext& c, const Variant& v) {
    // Unsigned 64-bit values avoid the signed conversion, which could not represent anything above
    // 2^63 - 1. The other types pass their own limits, for example 0 and 255 for an unsigned 8-bit
    // type.
    if constexpr (std::is_same_v<V, std::uint64_t> || (kWide && !std::is_signed_v<V>))
      return static_cast<V>(UInt64FromVariant(c, v));
    else
      return static_cast<V>(IntegerFromVariant(c, v, std::numeric_limits<V>::min(),
                                               static_cast<std::uint64_t>(std::numeric_limits<V>::max())));
  }
};

template <std::floating_point V>
struct ValueTraits<V> {
  static constexpr TTypeKind kKind = tkFloat;
  static constexpr VARTYPE kVarType = sizeof(V) == 4 ? VT_R4 : VT_R8;
  static std::string TypeName() { return sizeof(V) == 4 ? "Single" : "Double"; }
  static const TEnumInfo* Enum() { return nullptr; }
  static Variant ToVariant(const TValueContext& c, V v) {
    // A float is widened to double here, although kVarType describes the type as VT_R4.
    return c.is_date ? Variant::FromDate(static_cast<double>(v)) : Variant(static_cast<double>(v));
  }
  static V FromVariant(const TValueContext& c, const Variant& v) {
    return static_cast<V>(c.is_date ? ChangeType(v, VT_DATE).date() : ChangeType(v, VT_R8).dblVal());
  }
};

template <>
struct ValueTraits<std::string> {
  static constexpr TTypeKind kKind = tkString;
  static constexpr VARTYPE kVarType = VT_BSTR;
  static std::string TypeName() { return "string"; }
  static const TEnumInfo* Enum() { return nullptr; }
  static Variant ToVariant(const TValueContext&, const std::string& v) { return Variant(v); }
  static std::string FromVariant(const TValueContext&, const Variant& v) {
    return ChangeType(v, VT_BSTR).bstrVal().str();
  }
};

template <>
struct ValueTraits<Variant> {
  static constexpr TTypeKind kKind = tkVariant;
  static constexpr VARTYPE kVarType = VT_VARIANT;
  static std::string TypeName() { return "Variant"; }
  static const TEnumInfo* Enum() { return nullptr; }
  static Variant ToVariant(const TValueContext&, const Variant& v) { return v.Deref(); }
  // Resolves a by-reference Variant, so what is handed on is the value and not a pointer into the
  // caller's storage.
  static Variant FromVariant(const TValueContext&, const Variant& v) { return v.Deref(); }
};

// An automation object: typed as a dispatch in method signatures; as a property value it is a
// Variant that holds the object.
template <>
struct ValueTraits<ComPtr<IDispatch>> {
  static constexpr TTypeKind kKind = tkVariant;
  static constexpr VARTYPE kVarType = VT_DISPATCH;
  static std::string TypeName() { return "IDispatch"; }
  static const TEnumInfo* Enum() { return nullptr; }
  static Variant ToVariant(const TValueContext&, const ComPtr<IDispatch>& v) { return Variant(v.Get()); }
  static ComPtr<IDispatch> FromVariant(const TValueContext&, const Variant& v) {
    return ComPtr<IDispatch>(ChangeType(v, VT_DISPATCH).pdispVal());
  }
};

template <PublishedEnum E>
struct ValueTraits<E> {
  static constexpr TTypeKind kKind = tkEnumeration;
  static constexpr VARTYPE kVarType = VT_I4;
  static std::string TypeName() { return std::string(QvEnumInfo(E{}).Name()); }
  // E{} serves just to pick the overload by type; QvEnumInfo ignores the value.
  static const TEnumInfo* Enum() { return &QvEnumInfo(E{}); }
  static Variant ToVariant(const TValueContext&, E v) { return Variant(static_cast<int>(v)); }
  // The cast is sound because EnumFromVariant returns an ordinal between 0 and Count() - 1 or
  // throws.
  static E FromVariant(const TValueContext& c, const Variant& v) { return static_cast<E>(EnumFromVariant(c, v)); }
};

template <class S>
requires IsSet<S>::value struct ValueTraits<S> {
  using Enum_ = typename IsSet<S>::Enum;
  static constexpr TTypeKind kKind = tkSet;
  static constexpr VARTYPE kVarType = VT_I8;
  static std::string TypeName() { return "set of " + std::string(QvEnumInfo(Enum_{}).Name()); }
  static const TEnumInfo* Enum() { return &QvEnumInfo(Enum_{}); }
  static Variant ToVariant(const TValueContext&, S v) {
    // Small masks travel as int: ordinals 0 and 2 give 5. A set with ordinal 31 is 0x80000000,
    // beyond int, and goes out as long long. Ordinal 63 makes that number negative, but
    // SetFromVariant casts it back to the same bits.
    return v.Bits() <= 0x7FFFFFFF ? Variant(static_cast<int>(v.Bits())) : Variant(static_cast<long long>(v.Bits()));
  }
  static S FromVariant(const TValueContext& c, const Variant& v) { return S::FromBits(SetFromVariant(c, v)); }
};

template <ReflectedPointer P>
struct ValueTraits<P> {
  static constexpr TTypeKind kKind = tkClass;
  // VT_EMPTY marks the type as unusable for a parameter; CheckParam turns that into a compile
  // error.
  static constexpr VARTYPE kVarType = VT_EMPTY;
  static std::string TypeName() { return std::remove_pointer_t<P>::StaticClassInfo().Name(); }
  static const TEnumInfo* Enum() { return nullptr; }
  // The object itself does not travel in a Variant; it is reached through the entry's get_object_
  // closure.
  static Variant ToVariant(const TValueContext&, P) { return Variant::Null(); }
  static P FromVariant(const TValueContext& c, const Variant&) { RaiseNotAssignable(c); }
};

template <class F>
requires IsFunction<F>::value struct ValueTraits<F> {
  static constexpr TTypeKind kKind = tkMethod;
  static constexpr VARTYPE kVarType = VT_EMPTY;
  static std::string TypeName() { return "procedure"; }
  static const TEnumInfo* Enum() { return nullptr; }
  // Null is returned whether or not a procedure is assigned, so this value does not tell if the
  // hook is set.
  static Variant ToVariant(const TValueContext&, const F&) { return Variant::Null(); }
  static F FromVariant(const TValueContext& c, const Variant&) { RaiseNotAssignable(c); }
};

// ValueTraits is declared but not defined for unlisted types, so this is false for them instead of
// an error, and the static_asserts below can give a readable message.
template <class V>
concept Publishable = requires {
  ValueTraits<V>::kKind;
};

// Member function pointers of published methods.
template <class F>
struct MethodTraits;
// Args strips const and references so that converted arguments can be stored by value; RawArgs
// keeps them so that kByReference can see them. For (const std::string&, int&), Args is
// (std::string, int), and just the second raw type counts as by reference.
template <class R, class C, class... A>
struct MethodTraits<R (C::*)(A...)> {
  using Result = R;
  using Args = std::tuple<std::remove_cvref_t<A>...>;
  using RawArgs = std::tuple<A...>;
  static constexpr bool kConst = false;
};
// Inherits the type lists and hides the base's kConst.
template <class R, class C, class... A>
struct MethodTraits<R (C::*)(A...) const> : MethodTraits<R (C::*)(A...)> {
  static constexpr bool kConst = true;
};

Variant ArgumentOrMissing(std::span<const Variant> args, std::size_t index);
[[noreturn]] void RaiseArgumentError(const TMethodInfo& method, std::size_t index, const Exception& error,
                                     HRESULT code);
[[noreturn]] void RaiseMissingArgument(const TMethodInfo& method, std::size_t index);
[[noreturn]] void RaiseTooManyArguments(const TMethodInfo& method, std::size_t given);
[[noreturn]] void RaiseReferenceMismatch(const TMethodInfo& method, std::size_t index);
// Writes a by-reference parameter's new value back to where the caller's argument points.
void StoreThroughReference(const Variant& argument, const Variant& value);

// A parameter the member writes to: a non-const lvalue reference.
template <class A>
inline constexpr bool kByReference = std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>;

}  // namespace reflect_detail

// Sets the optional parts of one property declaration.
template <class T>
class TPropertyBuilder {
public:
  explicit TPropertyBuilder(TPropInfo& info) : info_(info) {}
  // The value a new object has; kept for saving and for the property inspector.
  TPropertyBuilder& Default(const Variant& value) {
    // A flag of its own, so that an empty Variant can also be a declared default. The value is
    // stored as given, without conversion to the property's kind.
    info_.has_default_ = true;
    info_.default_ = value;
    return *this;
  }
  // Whether the property is saved with the object; true when not said.
  TPropertyBuilder& Stored(bool stored) {
    // Has no effect once a predicate is set, because IsStored asks the predicate first.
    info_.stored_ = stored;
    return *this;
  }
  template <class F>
  requires std::is_invocable_r_v<bool, F, const T&> TPropertyBuilder& Stored(F predicate) {
    // std::invoke lets the predicate be a member function, a data member or a free callable. It is
    // copied into the closure and lives as long as the entry.
    info_.stored_if_ = [predicate](const TReflected& o) { return std::invoke(predicate, static_cast<const T&>(o)); };
    return *this;
  }
  // A floating-point property that holds a TDateTime: its Variant kind is VT_DATE.
  TPropertyBuilder& DateTime() {
    assert(info_.kind_ == tkFloat && "DateTime() on a property that is no floating-point value");
    // Takes effect although the getter and setter closures already exist, because they read the
    // flag from the entry on each call.
    info_.is_date_ = true;
    info_.type_name_ = "TDateTime";
    return *this;
  }

private:
  // Refers to the heap entry itself, which stays put when own_properties_ grows and its pointers
  // are moved.
  TPropInfo& info_;
};

// Fills the table of class T (the `p` of QV_PUBLISH).
template <class T>
class TPublisher {
public:
  // A property over a data member: read and write (read only for a const member).
  template <class M>
  requires std::is_member_object_pointer_v<M> TPropertyBuilder<T> Property(std::string name, M field) {
    using V = std::remove_cvref_t<decltype(std::declval<const T&>().*field)>;
    // Looks at the member through a non-const T, so const here comes from the member's own
    // declaration. Such a field gets nullptr as its setter, which Add treats as read only.
    if constexpr (std::is_const_v<std::remove_reference_t<decltype(std::declval<T&>().*field)>>)
      return Add<V>(
          std::move(name), [field](const T& o) -> const V& { return o.*field; }, nullptr);
    else
      return Add<V>(
          std::move(name), [field](const T& o) -> const V& { return o.*field; },
          [field](T& o, V v) { o.*field = std::move(v); });
  }
  // A property with a getter and a setter (member functions or callables over T).
  template <class G, class S>
  requires(!std::is_member_object_pointer_v<G>) TPropertyBuilder<T> Property(std::string name, G getter, S setter) {
    using V = std::remove_cvref_t<std::invoke_result_t<G, const T&>>;
    // V is the getter's result without const and reference. A getter returning const std::string&
    // therefore pairs with a setter taking std::string by value or by const reference.
    static_assert(std::is_invocable_v<S, T&, V>, "the setter does not take the getter's value type");
    return Add<V>(
        std::move(name), [getter](const T& o) -> V { return std::invoke(getter, o); },
        [setter](T& o, V v) { std::invoke(setter, o, std::move(v)); });
  }
  // A property that can only be read: a getter or a data member.
  template <class G>
  TPropertyBuilder<T> ReadOnly(std::string name, G getter) {
    // Data members get their own branch so that they are read by reference; the callable branch
    // returns its value by copy.
    if constexpr (std::is_member_object_pointer_v<G>) {
      using V = std::remove_cvref_t<decltype(std::declval<const T&>().*getter)>;
      return Add<V>(
          std::move(name), [getter](const T& o) -> const V& { return o.*getter; }, nullptr);
    } else {
      using V = std::remove_cvref_t<std::invoke_result_t<G, const T&>>;
      return Add<V>(
          std::move(name), [getter](const T& o) -> V { return std::invoke(getter, o); }, nullptr);
    }
  }
  // A published method: a member function whose parameters and result are published kinds.
  template <class F>
  requires std::is_member_function_pointer_v<F>
  void Method(std::string name, F method) {
    auto info = NewMember<F>(std::move(name), mkMethod);
    // The closure keeps the raw entry pointer. It stays valid after the move below, which
    // transfers ownership but does not relocate the entry.
    info->call_ = MakeCall(method, info.get());
    info_->own_methods_.push_back(std::move(info));
  }
  // A published method declared virtual in its class: called the same way (through the
  // class's virtual table), marked mkVirtual in its kinds.
  template <class F>
  requires std::is_member_function_pointer_v<F>
  void VirtualMethod(std::string name, F method) {
    // mkVirtual is added to mkMethod, so code that tests for a method by its bit still recognizes
    // the entry.
    auto info = NewMember<F>(std::move(name), mkMethod | mkVirtual);
    info->call_ = MakeCall(method, info.get());
    info_->own_methods_.push_back(std::move(info));
  }
  // A member property (Cells[row, col], or AccessCount without indexes): `getter` is a member
  // function taking the indexes and answering the value; `setter`, when given, takes the same
  // indexes and then the value. Read and write are one member with one ordinal.
  template <class G>
  requires std::is_member_function_pointer_v<G>
  void MemberProperty(std::string name, G getter) {
    // Without mkSet and set_call_ the member is read only, and InvokeSet answers
    // DISP_E_MEMBERNOTFOUND.
    auto info = NewMember<G>(std::move(name), mkGet);
    info->call_ = MakeCall(getter, info.get());
    info_->own_methods_.push_back(std::move(info));
  }
  template <class G, class S>
  requires std::is_member_function_pointer_v<G> && std::is_member_function_pointer_v<S>
  void MemberProperty(std::string name, G getter, S setter) {
    using Indexes = typename reflect_detail::MethodTraits<G>::Args;
    using V = std::remove_cvref_t<typename reflect_detail::MethodTraits<G>::Result>;
    // The types must be identical after const and references are stripped; convertible ones are
    // not enough. A getter double(int, int) needs a setter taking (int, int, double).
    static_assert(std::is_same_v<typename reflect_detail::MethodTraits<S>::Args,
                                 decltype(std::tuple_cat(std::declval<Indexes>(), std::declval<std::tuple<V>>()))>,
                  "the setter does not take the getter's indexes and then its value");
    // The entry is described by the getter, so ParamTypes() lists the indexes alone. The setter's
    // closure takes one argument more, which is why a bad value is reported at index ParamCount().
    auto info = NewMember<G>(std::move(name), mkGet | mkSet);
    info->call_ = MakeCall(getter, info.get());
    info->set_call_ = MakeCall(setter, info.get());
    info_->own_methods_.push_back(std::move(info));
  }

  // Builds the class information of T below `parent` with the table `fill`.
  static std::unique_ptr<TClassInfo> Build(const char* name, const TClassInfo& parent, void (*fill)(TPublisher&)) {
    // Uses new directly because the TClassInfo constructor is private: this class is a friend,
    // std::make_unique is not.
    std::unique_ptr<TClassInfo> info(new TClassInfo(name, &parent));
    TPublisher publisher(info.get());
    fill(publisher);
    // Has to follow the table body, since it assigns ordinals from the own lists and copies the
    // entries into the lists that lookups use.
    info->Link();
    return info;
  }

private:
  explicit TPublisher(TClassInfo* info) : info_(info) {}

  // A method or member property entry with the parameter and result kinds of member function F.
  template <class F>
  std::unique_ptr<TMethodInfo> NewMember(std::string name, std::uint8_t kinds) {
    using Traits = reflect_detail::MethodTraits<F>;
    using Args = typename Traits::Args;
    using RawArgs = typename Traits::RawArgs;
    using R = std::remove_cvref_t<typename Traits::Result>;
    auto info = std::make_unique<TMethodInfo>();
    info->name_ = std::move(name);
    info->declarer_ = info_;
    info->kinds_ = kinds;
    // Expands over the parameter positions at compile time. CheckParam comes first, so an
    // unsupported type is reported by its message.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (CheckParam<std::tuple_element_t<I, Args>>(), ...);
      // Adds VT_BYREF for parameters the method writes to: (int, int&) gives VT_I4 and VT_I4 |
      // VT_BYREF. Tests the raw type because Args has lost the reference.
      info->param_types_ = {
          static_cast<VARTYPE>(reflect_detail::ValueTraits<std::tuple_element_t<I, Args>>::kVarType |
                               (reflect_detail::kByReference<std::tuple_element_t<I, RawArgs>> ? VT_BYREF : 0))...};
    }
    (std::make_index_sequence<std::tuple_size_v<Args>>());
    // A void result leaves result_type_ at VT_EMPTY, which is how a procedure is recognized.
    if constexpr (!std::is_void_v<R>) {
      static_assert(reflect_detail::Publishable<R>, "the method's result type has no published kind");
      info->result_type_ = reflect_detail::ValueTraits<R>::kVarType;
    } else {
      // A run-time assert, because `kinds` is an ordinary argument and not known to the compiler
      // here.
      assert(!(kinds & mkGet) && "a member property's getter answers no value");
    }
    return info;
  }

  // Calls member function F with Variant arguments given first to last, converted to its
  // parameter kinds.
  template <class F>
  static TMethodInfo::Call MakeCall(F method, const TMethodInfo* self) {
    using Traits = reflect_detail::MethodTraits<F>;
    using Args = typename Traits::Args;
    using RawArgs = typename Traits::RawArgs;
    using R = std::remove_cvref_t<typename Traits::Result>;
    // The steps run in a fixed order: count, reference checks, conversions, the call, then
    // write-back. Since the method runs after all checks, a bad argument leaves the object
    // untouched.
    return [method, self](TReflected& o, std::span<const Variant> args) -> Variant {
      constexpr std::size_t kCount = std::tuple_size_v<Args>;
      // Refuses just a surplus. Too few arguments are dealt with per parameter, because a Variant
      // parameter accepts a missing one.
      if (args.size() > kCount) reflect_detail::RaiseTooManyArguments(*self, args.size());
      auto converted = [&]<std::size_t... I>(std::index_sequence<I...>) {
        (CheckReference<std::tuple_element_t<I, RawArgs>, std::tuple_element_t<I, Args>>(*self, args, I), ...);
        // Braces guarantee left-to-right evaluation, so when several arguments fail to convert,
        // the first one is reported.
        return Args{Convert<std::tuple_element_t<I, Args>>(*self, args, I)...};
      }
      (std::make_index_sequence<kCount>());
      // Passes the tuple elements as lvalues, so non-const reference parameters bind to them and
      // leave their new values there. decltype(auto) keeps a returned reference from being copied
      // before it is converted.
      auto call = [&](auto&... a) -> decltype(auto) { return std::invoke(method, static_cast<T&>(o), a...); };
      // By-reference parameters give their new values back to the caller's arguments.
      auto write_back = [&]<std::size_t... I>(std::index_sequence<I...>) {
        (StoreBack<std::tuple_element_t<I, RawArgs>>(*self, args, I, std::get<I>(converted)), ...);
      };
      if constexpr (std::is_void_v<R>) {
        // If the method throws, the write-back below is skipped and the caller's variables keep
        // their old values.
        std::apply(call, converted);
        write_back(std::make_index_sequence<kCount>());
        return Variant();
      } else {
        // The result is converted before anything is written back, so storing into the caller's
        // variables cannot alter it.
        Variant result = reflect_detail::ValueTraits<R>::ToVariant({self->Name()}, std::apply(call, converted));
        // A store that throws here does so after the method has run: the result is lost, but the
        // method's effect on the object remains.
        write_back(std::make_index_sequence<kCount>());
        return result;
      }
    };
  }

  template <class A>
  static void CheckParam() {
    static_assert(reflect_detail::Publishable<A>, "a parameter type of the method has no published kind");
    // Object pointers and std::function types have VT_EMPTY as their kind, so they stop here at
    // compile time.
    static_assert(reflect_detail::ValueTraits<A>::kVarType != VT_EMPTY, "objects and procedures cannot be parameters");
  }

  // A by-reference parameter takes only a reference to exactly its kind.
  template <class Raw, class A>
  static void CheckReference(const TMethodInfo& method, std::span<const Variant> args, std::size_t index) {
    if constexpr (reflect_detail::kByReference<Raw>) {
      // Tested before the kind, so that an omitted argument is reported as not optional and not as
      // a type mismatch.
      if (index >= args.size() || args[index].Deref().IsMissing()) reflect_detail::RaiseMissingArgument(method, index);
      // No conversion is attempted, because the new value is later written into the caller's
      // variable as exactly this type. An int& parameter takes VT_BYREF | VT_I4 and refuses
      // VT_BYREF | VT_I2.
      if (args[index].vt() != (VT_BYREF | reflect_detail::ValueTraits<A>::kVarType))
        reflect_detail::RaiseReferenceMismatch(method, index);
    }
  }
  template <class Raw, class A>
  static void StoreBack(const TMethodInfo& method, std::span<const Variant> args, std::size_t index, const A& value) {
    // Compiles to nothing for parameters taken by value or by const reference. For the others,
    // CheckReference has already made sure that args[index] exists and is a reference.
    if constexpr (reflect_detail::kByReference<Raw>)
      reflect_detail::StoreThroughReference(
          args[index],
          reflect_detail::ValueTraits<A>::ToVariant({method.Name(), reflect_detail::ValueTraits<A>::Enum()}, value));
  }

  template <class A>
  static A Convert(const TMethodInfo& method, std::span<const Variant> args, std::size_t index) {
    const Variant value = reflect_detail::ArgumentOrMissing(args, index);
    if constexpr (std::is_same_v<A, Variant>) {
      // A missing argument is passed through as the Missing value, so a method can offer an
      // optional parameter by declaring it as Variant.
      return value;
    } else {
      if (value.IsMissing()) reflect_detail::RaiseMissingArgument(method, index);
      try {
        return reflect_detail::ValueTraits<A>::FromVariant({method.Name(), reflect_detail::ValueTraits<A>::Enum()},
                                                           value);
      } catch (const EVariantError& e) {
        // This handler must stand before the general one, which would replace the error code. The
        // number 300 for an unsigned 8-bit parameter thus keeps DISP_E_OVERFLOW.
        reflect_detail::RaiseArgumentError(method, index, e, e.ErrorCode());
      } catch (const Exception& e) {
        // Covers failures that carry no code of their own, such as an unknown enumeration name.
        reflect_detail::RaiseArgumentError(method, index, e, DISP_E_TYPEMISMATCH);
      }
    }
  }

  template <class V, class Get, class Set>
  TPropertyBuilder<T> Add(std::string name, Get get, Set set) {
    static_assert(reflect_detail::Publishable<V>, "the property's value type has no published kind");
    using Traits = reflect_detail::ValueTraits<V>;
    auto info = std::make_unique<TPropInfo>();
    info->name_ = std::move(name);
    info->kind_ = Traits::kKind;
    // Skipped for class references, since their type name would call StaticClassInfo of a class
    // that may be this very one, whose static is still being initialized. TPropInfo::TypeName asks
    // for it later.
    if constexpr (!reflect_detail::ReflectedPointer<V>) info->type_name_ = Traits::TypeName();
    info->enum_info_ = Traits::Enum();
    info->declarer_ = info_;
    if constexpr (reflect_detail::ReflectedPointer<V>) {
      // Stores the function's address and does not call it, which is what allows a class to
      // publish a reference to its own type.
      info->prop_class_ = &std::remove_pointer_t<V>::StaticClassInfo;
      info->get_object_ = [get](const TReflected& o) -> TReflected* { return get(static_cast<const T&>(o)); };
      // The closure downcasts the value to V unchecked and relies on TPropInfo::SetObject having
      // tested its class. With no setter, set_object_ stays empty and SetObject reports a
      // read-only property.
      if constexpr (!std::is_same_v<Set, std::nullptr_t>)
        info->set_object_ = [set](TReflected& o, TReflected* value) { set(static_cast<T&>(o), static_cast<V>(value)); };
    }
    info->get_ = [get](const TPropInfo& p, const TReflected& o) {
      // The context is taken from the entry at call time, not captured, because DateTime() changes
      // is_date_ after this closure is made.
      return Traits::ToVariant({p.Name(), p.EnumInfo(), p.is_date_}, get(static_cast<const T&>(o)));
    };
    // A nullptr setter leaves set_ empty, which is what IsWritable() and the read-only error test.
    if constexpr (!std::is_same_v<Set, std::nullptr_t>) {
      if constexpr (reflect_detail::ReflectedPointer<V> || reflect_detail::IsFunction<V>::value) {
        // Set even though it just throws, so IsWritable() is true for a reference or hook that has
        // a setter. The object of a reference is assigned through set_object_.
        info->set_ = [](const TPropInfo& p, TReflected&, const Variant&) {
          reflect_detail::RaiseNotAssignable({p.Name()});
        };
      } else {
        // The value is converted before the setter is entered, so a failed conversion leaves the
        // object unchanged.
        info->set_ = [set](const TPropInfo& p, TReflected& o, const Variant& v) {
          set(static_cast<T&>(o), Traits::FromVariant({p.Name(), p.EnumInfo(), p.is_date_}, v));
        };
      }
    }
    // Taken before the move, after which `info` is null.
    TPropInfo& added = *info;
    info_->own_properties_.push_back(std::move(info));
    return TPropertyBuilder<T>(added);
  }

  // Not owned: Build holds the class information, and the publisher lives no longer than that
  // call.
  TClassInfo* info_;
};

}  // namespace qv

// The published table of Class, in one source file, followed by its body in braces; the body
// declares members through `p` (a TPublisher<Class>).
#define QV_PUBLISH(Class)                                                                                             \
  static void QvPublish##Class(::qv::TPublisher<Class>& p);                                                           \
  const ::qv::TClassInfo& Class::StaticClassInfo() {                                                                  \
    static_assert(std::is_same_v<Class::QvReflectSelf, Class>, #Class " lacks QV_PUBLISHED(" #Class ", ...)");        \
    static_assert(std::is_base_of_v<Class::QvReflectParent, Class> && !std::is_same_v<Class::QvReflectParent, Class>, \
                  "the parent named by QV_PUBLISHED is no base class of " #Class);                                    \
    static const std::unique_ptr<::qv::TClassInfo> info =                                                             \
        ::qv::TPublisher<Class>::Build(#Class, Class::QvReflectParent::StaticClassInfo(), &QvPublish##Class);         \
    return *info;                                                                                                     \
  }                                                                                                                   \
  static void QvPublish##Class([[maybe_unused]] ::qv::TPublisher<Class>& p)

// The value names of an enumeration whose values run from 0 in the order listed, after the
// enumeration at namespace scope: QV_ENUM_INFO(TAlign, alLeft, alRight, alClient). A list out
// of order does not compile.
#define QV_ENUM_INFO(Enum, ...)                                                                    \
  inline const ::qv::TEnumInfo& QvEnumInfo(Enum) {                                                 \
    static constexpr auto kValues = [] {                                                           \
      using enum Enum;                                                                             \
      return std::array{__VA_ARGS__};                                                              \
    }();                                                                                           \
    static_assert(::qv::reflect_detail::ListsOrdinals(kValues),                                    \
                  "the values of " #Enum " must be listed in order from 0");                       \
    static constexpr auto kNames = ::qv::reflect_detail::SplitNames<kValues.size()>(#__VA_ARGS__); \
    static const ::qv::TEnumInfo info(#Enum, kNames);                                              \
    return info;                                                                                   \
  }

/*
 * Implements the value functions that scripts call: arguments are converted with helpers such as
 * `DoubleArg` and `TextArg`, the result goes back as a Variant, and nothing is kept between calls.
 * Trunc, Frac and Round share `Truncated` and therefore its range limit. SameObject looks through
 * script symbols and then compares COM identities. CastInterface lets `InterfaceIsDispatchable`
 * choose the kind of Variant it returns, by type information from the object's library or, failing
 * that, the registered one.
 */
#include "script/ovra/number_builtins.h"

#include <cmath>
#include <optional>

#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/com/guid.h"
#include "platform/com/typelib/type_lib.h"
#include "platform/com/variant_convert.h"
#include "platform/com/variant_ops.h"
#include "platform/registry/registry.h"
#include "platform/rtl/text.h"
#include "script/engine/late_binding.h"
#include "script/engine/symbol_interfaces.h"
#include "script/host/host_utilities.h"
#include "script/ovra/builtin_values.h"

namespace qv::ovra {
namespace {

// The integer part toward zero, through a 64-bit integer.
double Truncated(double value) {
  // The limit is 2^63. The comparison is negated so that NaN, which fails every ordered
  // comparison, is refused too; converting such values to a 64-bit integer would be undefined
  // behaviour.
  if (!(std::fabs(value) < 9.2233720368547758e18)) throw EVariantError(DISP_E_OVERFLOW);
  return static_cast<double>(static_cast<std::int64_t>(value));
}

Variant TruncFn(TOvraCall& call) { return Variant(Truncated(DoubleArg(call.Arg(0)))); }

Variant FracFn(TOvraCall& call) {
  const double value = DoubleArg(call.Arg(0));
  // The fraction keeps the sign of the value: -2.75 gives -2.75 - (-2) = -0.75.
  return Variant(value - Truncated(value));
}

Variant RoundFn(TOvraCall& call) {
  const double value = DoubleArg(call.Arg(0));
  // Halves go away from zero, not to the even neighbour: 2.5 becomes 3.0 and gives 3, and -2.5
  // becomes -3.0 and gives -3. The result is still a double.
  return Variant(Truncated(value >= 0 ? value + 0.5 : value - 0.5));
}

Variant AbsFn(TOvraCall& call) {
  Variant value = Resolved(call.Arg(0));
  // Only a value that compares below 0 is negated. Null compares as VARCMP_NULL and so comes back
  // unchanged, as zero and positive values do.
  if (VarCmp(value, Variant(0)) != VARCMP_LT) return value;
  return -value;
}

Variant FloatCompareFn(TOvraCall& call) {
  const double a = DoubleArg(call.Arg(0));
  const double b = DoubleArg(call.Arg(1));
  const double epsilon = DoubleArg(call.Arg(2));
  // The tolerance is exclusive: 1.0 and 1.5 with epsilon 0.5 count as different and give -1.
  if (std::fabs(a - b) < epsilon) return Variant(0);
  return Variant(a > b ? 1 : -1);
}

// An object Variant with a null pointer, which is a different type from both Null and Empty.
Variant NilFn(TOvraCall&) { return Variant(static_cast<IDispatch*>(nullptr)); }
Variant NullFn(TOvraCall&) { return Variant::Null(); }
Variant EmptyFn(TOvraCall&) { return Variant(); }
// The same value that marks an omitted argument.
Variant ErrorFn(TOvraCall&) { return Variant::Missing(); }

// Looks at the characters only, not at their order, so "1-2" passes the integer test although it
// is not one number. The empty text is refused here on its own.
bool NonEmptyOf(std::string_view text, std::string_view allowed) {
  return !text.empty() && ContainsOnlyChars(text, allowed);
}
Variant IsIntegerStrFn(TOvraCall& call) { return Variant(NonEmptyOf(TextArg(call.Arg(0)), "0123456789-+")); }
Variant IsFloatStrFn(TOvraCall& call) { return Variant(NonEmptyOf(TextArg(call.Arg(0)), "0123456789E-+.")); }

Variant TrimFn(TOvraCall& call) { return Variant(Trim(TextArg(call.Arg(0)))); }
Variant TrimLeftFn(TOvraCall& call) { return Variant(TrimLeft(TextArg(call.Arg(0)))); }
Variant TrimRightFn(TOvraCall& call) { return Variant(TrimRight(TextArg(call.Arg(0)))); }

Variant ExtractNumberFn(TOvraCall& call) {
  const std::string text = TextArg(call.Arg(0));
  const std::int32_t wanted = call.Has(1) ? IntArg(call.Arg(1)) : 0;
  // Counted down at each run of digits, while `wanted` keeps the caller's number for the failure
  // text.
  std::int32_t index = wanted;
  std::size_t p = 0;
  // Runs of digits are numbered from 0: in "ab12c345" index 1 passes over 12 and returns 345.
  // Signs and decimal points merely separate runs, so "-1.5" holds the numbers 1 and 5. A negative
  // index matches no run and ends in the failure below.
  while (p < text.size()) {
    if (text[p] < '0' || text[p] > '9') {
      ++p;
      continue;
    }
    const std::size_t start = p;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9') ++p;
    if (index == 0) return Variant(StrToInt(std::string_view(text).substr(start, p - start)));
    --index;
  }
  throw Exception("Non-numeric value found in the string at index " + std::to_string(wanted) + ".");
}

Variant VarTypeFn(TOvraCall& call) {
  Variant value = call.Arg(0).Deref();
  int steps = 0;
  // Follows default properties, so an object reports the type of the value it stands for. An
  // object that cannot be resolved further reports its own type, and a null object is not followed
  // at all.
  while (value.IsObject() && value.punkVal() != nullptr) {
    CountDefaultPropertyStep(steps);
    if (!TryResolveDefaultProperty(value, true)) break;
  }
  return Variant(static_cast<std::int32_t>(value.vt()));
}

Variant VarCastFn(TOvraCall& call) {
  const std::int32_t vt = IntArg(call.Arg(1));
  return ChangeType(call.Arg(0).Deref(), static_cast<VARTYPE>(vt));
}

// The object an argument holds (also through a reference); nothing for other values.
std::optional<Variant> ObjectOf(const Variant& argument) {
  const Variant& v = argument.Deref();
  const VARTYPE base = v.BaseType();
  if (v.IsArray() || (base != VT_DISPATCH && base != VT_UNKNOWN)) return std::nullopt;
  // The reference points at an interface pointer. Reading it as IUnknown* suits both accepted
  // types because IDispatch derives from IUnknown.
  if (v.IsByRef()) return Variant(*static_cast<IUnknown**>(v.byref()));
  return v;
}

ComPtr<IUnknown> IdentityOf(const Variant& argument, const char* which) {
  std::optional<Variant> value = ObjectOf(argument);
  // Only script symbols are looked through; any other object counts as itself. A value that is
  // still a symbol after ten resolved steps raises, which ends a circle of symbols that refer to
  // each other.
  for (int steps = 0; value && value->IsObject() && QueryValue<ISymbol>(*value); ++steps) {
    if (steps == 10) throw Exception("SameObject parameters are circular references to symbols.");
    if (!TryResolveDefaultProperty(*value, true)) break;
  }
  // COM promises one fixed pointer per object only for IUnknown, so both sides must be asked for
  // it before their pointers can be compared.
  ComPtr<IUnknown> identity;
  if (value && value->IsObject() && value->punkVal() != nullptr)
    value->punkVal()->QueryInterface(IUnknown::kIID, identity.PutVoid());
  // Also reached when the object is null or a symbol resolved to something that is not an object.
  if (!identity) throw Exception(std::string("SameObject cannot get IUnknown interface for ") + which + ".");
  return identity;
}

Variant SameObjectFn(TOvraCall& call) {
  // Null objects pass this test, which looks at the type alone, and then raise in `IdentityOf`;
  // comparing NIL with NIL is therefore a failure and not True.
  if (!ObjectOf(call.Arg(0)) || !ObjectOf(call.Arg(1))) throw Exception("SameObject parameters must both be objects.");
  const ComPtr<IUnknown> a = IdentityOf(call.Arg(0), "objectA");
  const ComPtr<IUnknown> b = IdentityOf(call.Arg(1), "objectB");
  return Variant(a.Get() == b.Get());
}

Variant CastInterfaceFn(TOvraCall& call) {
  const std::optional<GUID> iid = ParseGuid(TextArg(call.Arg(1)));
  if (!iid) throw Exception("Invalid interface GUID string.");
  const ComPtr<IDispatch> object = DispatchOf(call.Arg(0));
  void* cast = nullptr;
  if (!object || FAILED(object->QueryInterface(*iid, &cast)) || cast == nullptr)
    throw Exception("Unable to cast interface.");
  // The reference QueryInterface added is handed to the Variant's own and then dropped.
  IUnknown* unknown = static_cast<IUnknown*>(cast);
  Variant result =
      InterfaceIsDispatchable(object.Get(), *iid) ? Variant(static_cast<IDispatch*>(cast)) : Variant(unknown);
  unknown->Release();
  return result;
}

// Whether the type `info` describes can be called through IDispatch: a dispinterface, a dual
// interface, or an interface whose chain of bases reaches IDispatch.
bool DescribesDispatchable(ComPtr<ITypeInfo> info) {
  // The limit of 32 levels ends the walk if the bases form a circle; the answer is then false.
  for (int depth = 0; info && depth < 32; ++depth) {
    const TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr)) || attr == nullptr) return false;
    // What is needed is copied into locals first, because `attr` belongs to the type information
    // and must not be read after `ReleaseTypeAttr`.
    const bool is_dispatch = attr->guid == IDispatch::kIID || attr->typekind == TKIND_DISPATCH ||
                             (attr->wTypeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE)) != 0;
    const bool interface_with_base = attr->typekind == TKIND_INTERFACE && attr->cImplTypes > 0;
    info->ReleaseTypeAttr(attr);
    if (is_dispatch) return true;
    if (!interface_with_base) return false;
    HREFTYPE ref = 0;
    ComPtr<ITypeInfo> base;
    // For an interface, implemented type 0 is the one it derives from, so each pass climbs one
    // level towards IDispatch.
    if (FAILED(info->GetRefTypeOfImplType(0, &ref)) || FAILED(info->GetRefTypeInfo(ref, base.Put()))) return false;
    info = std::move(base);
  }
  return false;
}

// The type information of `iid` in the library registered for it.
ComPtr<ITypeInfo> RegisteredTypeInfo(REFIID iid) {
  ComPtr<ITypeInfo> info;
  IgnoreFailure("an interface without a readable registration has no type information here", [&] {
    TRegistry registry;
    registry.SetRootKey(HKEY_CLASSES_ROOT);
    if (!registry.OpenKeyReadOnly("Interface\\" + GuidToString(iid) + "\\TypeLib")) return;
    const std::optional<GUID> libid = ParseGuid(registry.ReadString(""));
    if (!libid) return;
    // The version is stored as hexadecimal major.minor: "1.a" gives major 1 and minor 10. Without
    // a dot the minor number stays 0, and without the value 1.0 is assumed.
    WORD major = 1, minor = 0;
    if (registry.ValueExists("Version")) {
      const std::string version = registry.ReadString("Version");
      const std::size_t dot = version.find('.');
      major = static_cast<WORD>(std::stoul(version.substr(0, dot), nullptr, 16));
      if (dot != std::string::npos) minor = static_cast<WORD>(std::stoul(version.substr(dot + 1), nullptr, 16));
    }
    ComPtr<ITypeLib> library;
    if (SUCCEEDED(LoadRegTypeLib(*libid, major, minor, 0, library.Put()))) library->GetTypeInfoOfGuid(iid, info.Put());
  });
  return info;
}

constexpr const char* kValue[] = {"value"};
constexpr const char* kAValue[] = {"aValue"};
constexpr const char* kASource[] = {"aSource"};
constexpr const char* kExtract[] = {"aSource", "index"};
constexpr const char* kVarCast[] = {"aValue", "aType"};
constexpr const char* kSameObject[] = {"objectA", "objectB"};
constexpr const char* kCast[] = {"object", "interfaceGUID"};
constexpr const char* kFloatCompare[] = {"a", "b", "epsilon"};
constexpr std::span<const char* const> kNone;

constexpr TOvraMemberKind kM = TOvraMemberKind::kMethod;
constexpr TOvraMemberKind kGet = TOvraMemberKind::kGetProperty;

constexpr TOvraBuiltin kRows[] = {
    {"Trunc", 0x100, kM, kValue, 1, &TruncFn},
    {"Frac", 0x101, kM, kValue, 1, &FracFn},
    {"Round", 0x102, kM, kValue, 1, &RoundFn},
    {"NIL", 0x103, kGet, kNone, 0, &NilFn},
    {"NULL_", 0x104, kGet, kNone, 0, &NullFn},
    {"IsIntegerStr", 0x114, kM, kValue, 1, &IsIntegerStrFn},
    {"IsFloatStr", 0x115, kM, kValue, 1, &IsFloatStrFn},
    {"Trim", 0x11A, kM, kASource, 1, &TrimFn},
    {"TrimLeft", 0x11B, kM, kASource, 1, &TrimLeftFn},
    {"TrimRight", 0x11C, kM, kASource, 1, &TrimRightFn},
    {"ExtractNumber", 0x11D, kM, kExtract, 1, &ExtractNumberFn},
    {"VarType", 0x127, kM, kAValue, 1, &VarTypeFn},
    {"VarCast", 0x128, kM, kVarCast, 2, &VarCastFn},
    {"Empty", 0x129, kGet, kNone, 0, &EmptyFn},
    {"Error", 0x131, kGet, kNone, 0, &ErrorFn},
    {"SameObject", 0x13C, kM, kSameObject, 2, &SameObjectFn},
    {"CastInterface", 0x13E, kM, kCast, 2, &CastInterfaceFn},
    {"FloatCompare", 0x158, kM, kFloatCompare, 3, &FloatCompareFn},
    {"Abs", 0x159, kM, kAValue, 1, &AbsFn},
};

}  // namespace

std::span<const TOvraBuiltin> NumberBuiltins() { return kRows; }

bool InterfaceIsDispatchable(IDispatch* object, REFIID iid) {
  // Answered before any type information is read, so an object that has none can still be cast to
  // IDispatch.
  if (iid == IDispatch::kIID) return true;
  ComPtr<ITypeInfo> info;
  UINT count = 0;
  if (object != nullptr && SUCCEEDED(object->GetTypeInfoCount(&count)) && count > 0) {
    ComPtr<ITypeInfo> own;
    ComPtr<ITypeLib> library;
    UINT index = 0;
    // The object's own description serves only to reach the library that contains it, where `iid`
    // is then looked up.
    if (SUCCEEDED(object->GetTypeInfo(0, 0, own.Put())) && own &&
        SUCCEEDED(own->GetContainingTypeLib(library.Put(), &index)) && library)
      library->GetTypeInfoOfGuid(iid, info.Put());
  }
  // The registry is the second choice, for an object without type information or a library that
  // does not describe `iid`. If that finds nothing either, the null `info` makes the answer false.
  if (!info) info = RegisteredTypeInfo(iid);
  return DescribesDispatchable(std::move(info));
}

}  // namespace qv::ovra

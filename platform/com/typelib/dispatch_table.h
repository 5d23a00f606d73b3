#pragma once
// Dispatch tables: the generated adapters that let IDispatch::Invoke and ITypeInfo::Invoke call
// the members of a C++ interface described by a type library.
//
// InvokeByTypeInfo binds the caller's DISPPARAMS to the member's description: arguments last
// first, named arguments by parameter position, DISPID_PROPERTYPUT naming a put's value,
// optional parameters filled with their default (or a missing-argument value for a Variant),
// each argument converted to its declared kind. The adapter then makes the C++ call; by-reference
// arguments of out parameters get their new values back, the retval goes to `result`.
//
// Failures: DISP_E_MEMBERNOTFOUND (no member of that id and kind), DISP_E_BADPARAMCOUNT,
// DISP_E_PARAMNOTOPTIONAL, DISP_E_PARAMNOTFOUND and DISP_E_TYPEMISMATCH (with *arg_err the
// rgvarg index of the argument), DISP_E_EXCEPTION with *excep_info filled when the member
// raised or failed with error info.

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/currency.h"
#include "platform/com/typelib/type_info.h"

namespace qv {

// The adapter of one member. `args` holds the member's parameters in declared order, each of
// its declared kind (an out parameter: its current value; the adapter stores its new value
// there); `result` receives the retval (may be null).
using TDispatchThunk = HRESULT (*)(void* instance, Variant* args, Variant* result);

struct TDispatchEntry {
  MEMBERID memid;
  INVOKEKIND kind;
  TDispatchThunk thunk;
  const char* name;  // for error texts: "Interface.Member"
};

struct TDispatchTable {
  GUID iid;
  const TDispatchEntry* entries;
  std::size_t count;
};

// What the generated header of a library tells of each of its interfaces:
//   static const TDispatchTable& Table();
//   static ComPtr<ITypeInfo> TypeInfo();
template <class I>
struct TDispatchTraits;

// How each member of a table binds its arguments, worked out once from the type information
// (parameter kinds, flags, defaults, the retval), so that a call only converts and calls.
class TDispatchPlan {
public:
  // The plan of every member of `table` that `info` (the type information of the table's
  // interface, or of one deriving from it) describes.
  TDispatchPlan(ITypeInfo* info, const TDispatchTable& table);
  TDispatchPlan(const TDispatchPlan&) = delete;
  TDispatchPlan& operator=(const TDispatchPlan&) = delete;
  ~TDispatchPlan();

  // Calls member `id` of `instance` as described above.
  HRESULT Invoke(void* instance, DISPID id, WORD flags, DISPPARAMS* params, Variant* result, EXCEPINFO* excep_info,
                 UINT* arg_err) const;

private:
  struct TMember;
  std::vector<TMember> members_;
};

// Calls member `id` of `instance` through `table`, binding the arguments by the descriptions in
// `info` (the type information of the table's interface). Works the plan out on every call:
// objects keep a TDispatchPlan instead.
HRESULT InvokeByTypeInfo(ITypeInfo* info, const TDispatchTable& table, void* instance, DISPID id, WORD flags,
                         DISPPARAMS* params, Variant* result, EXCEPINFO* excep_info, UINT* arg_err);

// The dispatch tables of the process by interface identity, so that ITypeInfo::Invoke of a
// library loaded from its file reaches the adapters generated into a module. A module adds its
// tables when it is loaded and removes them when it is unloaded (TDispatchTableRegistration).
void RegisterDispatchTable(const TDispatchTable* table);
void UnregisterDispatchTable(const TDispatchTable* table);
const TDispatchTable* FindDispatchTable(REFIID iid);

struct TDispatchTableRegistration {
  explicit TDispatchTableRegistration(const TDispatchTable& table) : table_(&table) { RegisterDispatchTable(table_); }
  ~TDispatchTableRegistration() { UnregisterDispatchTable(table_); }
  TDispatchTableRegistration(const TDispatchTableRegistration&) = delete;
  TDispatchTableRegistration& operator=(const TDispatchTableRegistration&) = delete;

private:
  const TDispatchTable* table_;
};

// What the generated adapters use to take bound arguments and give back values.
namespace dispatch_arg {
template <class T>
T In(const Variant& v);
template <>
inline std::int8_t In(const Variant& v) {
  return v.cVal();
}
template <>
inline std::uint8_t In(const Variant& v) {
  return v.bVal();
}
template <>
inline std::int16_t In(const Variant& v) {
  return v.iVal();
}
template <>
inline std::uint16_t In(const Variant& v) {
  return v.uiVal();
}
template <>
inline std::int32_t In(const Variant& v) {
  return v.lVal();
}
template <>
inline std::uint32_t In(const Variant& v) {
  return v.ulVal();
}
template <>
inline std::int64_t In(const Variant& v) {
  return v.llVal();
}
template <>
inline std::uint64_t In(const Variant& v) {
  return v.ullVal();
}
template <>
inline float In(const Variant& v) {
  return v.fltVal();
}
template <>
inline double In(const Variant& v) {
  return v.vt() == VT_DATE ? v.date() : v.dblVal();
}
template <>
inline Currency In(const Variant& v) {
  return v.cyVal();
}
template <>
inline BStr In(const Variant& v) {
  return v.bstrVal();
}
template <>
inline Variant In(const Variant& v) {
  return v;
}
// An enumeration (bound as VT_I4).
template <class E>
requires std::is_enum_v<E> E InEnum(const Variant& v) { return static_cast<E>(v.lVal()); }
// An interface pointer (bound as VT_UNKNOWN holding the interface asked for).
template <class I>
I* InInterface(const Variant& v) {
  return static_cast<I*>(static_cast<void*>(v.punkVal()));
}

inline Variant Out(std::int8_t x) { return Variant(static_cast<signed char>(x)); }
inline Variant Out(std::uint8_t x) { return Variant(static_cast<unsigned char>(x)); }
inline Variant Out(std::int16_t x) { return Variant(static_cast<short>(x)); }
inline Variant Out(std::uint16_t x) { return Variant(static_cast<unsigned short>(x)); }
inline Variant Out(std::int32_t x) { return Variant(static_cast<int>(x)); }
inline Variant Out(std::uint32_t x) { return Variant(static_cast<unsigned>(x)); }
inline Variant Out(std::int64_t x) { return Variant(static_cast<long long>(x)); }
inline Variant Out(std::uint64_t x) { return Variant(static_cast<unsigned long long>(x)); }
inline Variant Out(float x) { return Variant(x); }
inline Variant Out(double x) { return Variant(x); }
inline Variant OutDate(double x) { return Variant::FromDate(TDateTime(x)); }
inline Variant OutBool(VARIANT_BOOL x) { return Variant(x != VARIANT_FALSE); }
inline Variant OutError(SCODE x) { return Variant::FromError(x); }
inline Variant Out(Currency x) { return Variant(x); }
inline Variant Out(const BStr& x) { return Variant(x); }
inline Variant Out(const Variant& x) { return x; }
template <class E>
requires std::is_enum_v<E> Variant OutEnum(E x) { return Variant(static_cast<int>(x)); }
// Takes over the reference an out parameter handed back.
inline Variant OutUnknown(IUnknown* p) {
  Variant v(p);
  if (p) p->Release();
  return v;
}
inline Variant OutDispatch(IDispatch* p) {
  Variant v(p);
  if (p) p->Release();
  return v;
}
}  // namespace dispatch_arg

}  // namespace qv

#pragma once
// The automation faces of the engine's small objects: a variable (ISymbol, with the engine's
// private ISymbolInternal), the cell that carries a variable into a by-reference argument
// (IPointerKeeper), a reference made by @x (IQvRefOf) and the description of the exception
// being handled (IQvException).
//
// Optional index arguments arrive as the missing-argument value (Variant::Missing()).
// Boolean answers are VARIANT_BOOL (-1 true, 0 false). A member's failure is its HRESULT
// with this thread's error info describing it.

#include <cstdint>
#include <string>

#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace qv {

struct IPointerKeeper;

// Dispatch ids of ISymbol.
constexpr DISPID SYMBOL_DISPID_VALUE = 0x0;
constexpr DISPID SYMBOL_DISPID_NAME = 0x10;
constexpr DISPID SYMBOL_DISPID_TYPE_NAME = 0x11;
constexpr DISPID SYMBOL_DISPID_VAR_TYPE = 0x12;
constexpr DISPID SYMBOL_DISPID_IS_EMPTY = 0x13;
constexpr DISPID SYMBOL_DISPID_IS_GLOBAL = 0x14;
constexpr DISPID SYMBOL_DISPID_IS_PROPERTY = 0x15;
constexpr DISPID SYMBOL_DISPID_IS_VARIABLE = 0x16;
constexpr DISPID SYMBOL_DISPID_DELETE = 0x17;
constexpr DISPID SYMBOL_DISPID_RAW_VALUE = 0x18;
constexpr DISPID SYMBOL_DISPID_TYPE = 0x19;
constexpr DISPID SYMBOL_DISPID_INC = 0x20;
constexpr DISPID SYMBOL_DISPID_DEC = 0x21;
constexpr DISPID SYMBOL_DISPID_SET_EMPTY = 0x22;
constexpr DISPID SYMBOL_DISPID_IS_NULL = 0x23;
constexpr DISPID SYMBOL_DISPID_CLASS_NAME = 0x24;

// A script variable, constant, global or custom property.
struct ISymbol : IDispatch {
  static constexpr GUID kIID = MakeGuid("{B6D2206C-F0A2-11D1-BC8D-00104B226CE4}");
  using Inherited = IDispatch;

  // The value, or one element when indexes are given.
  virtual HRESULT Get_SymValue(const Variant& x, const Variant& y, const Variant& z, Variant* result) = 0;
  // Assignment with conversion to the declared type.
  virtual HRESULT Set_SymValue(const Variant& x, const Variant& y, const Variant& z, const Variant& value) = 0;
  virtual HRESULT Get_SymName(std::string* result) = 0;
  virtual HRESULT Get_SymTypeName(std::string* result) = 0;
  virtual HRESULT Get_SymVarType(std::int32_t* result) = 0;
  virtual HRESULT IsSymEmpty(VARIANT_BOOL* result) = 0;
  virtual HRESULT IsSymGlobal(VARIANT_BOOL* result) = 0;
  virtual HRESULT IsSymProperty(VARIANT_BOOL* result) = 0;
  virtual HRESULT IsSymVariable(VARIANT_BOOL* result) = 0;
  // Removes the symbol from its table.
  virtual HRESULT SymDelete() = 0;
  // Raw assignment, without conversion to the declared type.
  virtual HRESULT Set__SymValue(const Variant& x, const Variant& y, const Variant& z, const Variant& value) = 0;
  // The kind: 0 global, 1 variable, 2 property.
  virtual HRESULT Get_SymType(std::int32_t* result) = 0;
  // Adds to (subtracts from) an Integer variable and answers the new value.
  virtual HRESULT Inc(const Variant& amount, std::int32_t* result) = 0;
  virtual HRESULT Dec(const Variant& amount, std::int32_t* result) = 0;
  virtual HRESULT SetSymEmpty() = 0;
  virtual HRESULT Get_ClassName_(std::string* result) = 0;
  virtual HRESULT IsSymNull(VARIANT_BOOL* result) = 0;

protected:
  ~ISymbol() = default;
};

// The engine's private access to a variable.
struct ISymbolInternal : IUnknown {
  static constexpr GUID kIID = MakeGuid("{BAC85C4A-A8DA-11D3-8974-00C04F68D1E8}");
  using Inherited = IUnknown;

  // IDispatch-style access to the variable's default member: indexing, character access,
  // assignment and calls of a held object (arguments last first, as in DISPPARAMS).
  virtual HRESULT Invoke(REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result, EXCEPINFO* excep_info,
                         UINT* arg_err) = 0;
  // Makes `argument` a by-reference cell bound to the variable; the keeper writes it back.
  virtual HRESULT MakeByRefArgument(Variant* argument, IPointerKeeper** keeper) = 0;
  // Makes `argument` the value to pass when the variable is passed by value.
  virtual HRESULT ValueForArgument(Variant* argument) = 0;

protected:
  ~ISymbolInternal() = default;
};

// Keeps a by-reference argument's cell alive until the call is over.
struct IPointerKeeper : IUnknown {
  static constexpr GUID kIID = MakeGuid("{70301BC5-45DA-4FF8-8954-12E7CA43EC2B}");
  using Inherited = IUnknown;

  // Copies the (possibly changed) cell back into the variable.
  virtual HRESULT WriteBack() = 0;

protected:
  ~IPointerKeeper() = default;
};

// A reference made by @x: RefValue (DISPID 0) reads the referenced object and assigns through it.
struct IQvRefOf : IDispatch {
  static constexpr GUID kIID = MakeGuid("{2B404450-2DB3-4588-8CC7-8E755391EE5C}");
  using Inherited = IDispatch;

  virtual HRESULT Get_RefValue(Variant* result) = 0;
  virtual HRESULT Set_RefValue(const Variant& value) = 0;

protected:
  ~IQvRefOf() = default;
};

// The exception an except part handles: Message (DISPID 0), ClassName_ (1), Level (2).
struct IQvException : IDispatch {
  static constexpr GUID kIID = MakeGuid("{ECE6497F-E527-4108-A56D-B29B28D45B37}");
  using Inherited = IDispatch;

  virtual HRESULT Get_Message(std::string* result) = 0;
  virtual HRESULT Get_ClassName_(std::string* result) = 0;
  virtual HRESULT Get_Level(std::int32_t* result) = 0;

protected:
  ~IQvException() = default;
};

}  // namespace qv

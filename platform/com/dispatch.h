#pragma once
// Late-bound calls: IDispatch and the records that travel with Invoke.
//
// Arguments in DISPPARAMS are stored last first: rgvarg[0] is the last argument, and for a
// property put it is the value being assigned, named by DISPID_PROPERTYPUT in
// rgdispidNamedArgs[0]. Names compare without regard to case.

#include <cstdint>
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

namespace qv {

class Variant;
struct ITypeInfo;

using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;

// Dispatch ids with a fixed meaning.
constexpr DISPID DISPID_VALUE = 0;         // the default member
constexpr DISPID DISPID_UNKNOWN = -1;      // a name GetIDsOfNames did not know
constexpr DISPID DISPID_PROPERTYPUT = -3;  // names the value argument of a property put
constexpr DISPID DISPID_NEWENUM = -4;      // answers an IEnumVARIANT (as VT_UNKNOWN)
constexpr DISPID DISPID_EVALUATE = -5;
constexpr DISPID DISPID_CONSTRUCTOR = -6;
constexpr DISPID DISPID_DESTRUCTOR = -7;
constexpr DISPID DISPID_COLLECT = -8;

// Invoke flags; a caller may combine METHOD and PROPERTYGET when it cannot tell them apart.
constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

// The locale ids callers pass most often.
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr LCID LOCALE_NEUTRAL = 0;

struct DISPPARAMS {
  Variant* rgvarg = nullptr;            // cArgs arguments, last first
  DISPID* rgdispidNamedArgs = nullptr;  // ids of the first cNamedArgs entries of rgvarg
  UINT cArgs = 0;
  UINT cNamedArgs = 0;
};

// What a member reports when Invoke answers DISP_E_EXCEPTION.
struct EXCEPINFO {
  WORD wCode = 0;  // an error code of the member's own, or 0 when scode is used
  WORD wReserved = 0;
  BSTR bstrSource;       // the object's class or program name
  BSTR bstrDescription;  // the message meant for the user
  BSTR bstrHelpFile;
  DWORD dwHelpContext = 0;
  void* pvReserved = nullptr;
  HRESULT (*pfnDeferredFillIn)(EXCEPINFO*) = nullptr;
  SCODE scode = 0;  // the failure code when wCode is 0
};

struct IDispatch : IUnknown {
  static constexpr GUID kIID = MakeGuid("{00020400-0000-0000-C000-000000000046}");
  using Inherited = IUnknown;

  // 1 when the object offers type information through GetTypeInfo, else 0.
  virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
  // The object's type information; DISP_E_BADINDEX for an index other than 0.
  virtual HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) = 0;
  // Maps names[0] to its member's dispatch id and names[1..] to the ids of that member's
  // named parameters. Unknown names get DISPID_UNKNOWN and the call DISP_E_UNKNOWNNAME.
  // `iid` is reserved and must be GUID_NULL.
  virtual HRESULT GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) = 0;
  // Calls the member. result, excep_info and arg_err may be null. On DISP_E_TYPEMISMATCH
  // or DISP_E_PARAMNOTFOUND *arg_err is the rgvarg index of the offending argument; on
  // DISP_E_EXCEPTION *excep_info tells what went wrong.
  virtual HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                         EXCEPINFO* excep_info, UINT* arg_err) = 0;

protected:
  ~IDispatch() = default;
};

}  // namespace qv

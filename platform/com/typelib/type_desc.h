#pragma once
// The records that describe types, members and libraries, with the automation kinds and flags
// by their documented numbers. The records a type information hands out (GetTypeAttr,
// GetFuncDesc, GetVarDesc, GetLibAttr) stay valid while the object that gave them lives; the
// Release... members exist for the callers' symmetry and free nothing.

#include <cstdint>

#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace qv {

using HREFTYPE = DWORD;
using MEMBERID = DISPID;
using USHORT = std::uint16_t;

constexpr MEMBERID MEMBERID_NIL = DISPID_UNKNOWN;

// Kinds of a type description element beyond the Variant kinds.
constexpr VARTYPE VT_PTR = 26;
constexpr VARTYPE VT_SAFEARRAY = 27;
constexpr VARTYPE VT_CARRAY = 28;
constexpr VARTYPE VT_USERDEFINED = 29;
constexpr VARTYPE VT_LPSTR = 30;
constexpr VARTYPE VT_LPWSTR = 31;

enum TYPEKIND : std::uint32_t {
  TKIND_ENUM = 0,
  TKIND_RECORD = 1,
  TKIND_MODULE = 2,
  TKIND_INTERFACE = 3,
  TKIND_DISPATCH = 4,
  TKIND_COCLASS = 5,
  TKIND_ALIAS = 6,
  TKIND_UNION = 7,
  TKIND_MAX = 8
};

enum SYSKIND : std::uint32_t { SYS_WIN16 = 0, SYS_WIN32 = 1, SYS_MAC = 2, SYS_WIN64 = 3 };

enum INVOKEKIND : std::uint32_t {
  INVOKE_FUNC = 1,
  INVOKE_PROPERTYGET = 2,
  INVOKE_PROPERTYPUT = 4,
  INVOKE_PROPERTYPUTREF = 8
};

enum FUNCKIND : std::uint32_t {
  FUNC_VIRTUAL = 0,
  FUNC_PUREVIRTUAL = 1,
  FUNC_NONVIRTUAL = 2,
  FUNC_STATIC = 3,
  FUNC_DISPATCH = 4
};

enum VARKIND : std::uint32_t { VAR_PERINSTANCE = 0, VAR_STATIC = 1, VAR_CONST = 2, VAR_DISPATCH = 3 };

enum CALLCONV : std::uint32_t { CC_CDECL = 1, CC_STDCALL = 4 };

constexpr USHORT PARAMFLAG_NONE = 0;
constexpr USHORT PARAMFLAG_FIN = 0x1;
constexpr USHORT PARAMFLAG_FOUT = 0x2;
constexpr USHORT PARAMFLAG_FLCID = 0x4;
constexpr USHORT PARAMFLAG_FRETVAL = 0x8;
constexpr USHORT PARAMFLAG_FOPT = 0x10;
constexpr USHORT PARAMFLAG_FHASDEFAULT = 0x20;

constexpr WORD TYPEFLAG_FAPPOBJECT = 0x1;
constexpr WORD TYPEFLAG_FCANCREATE = 0x2;
constexpr WORD TYPEFLAG_FLICENSED = 0x4;
constexpr WORD TYPEFLAG_FPREDECLID = 0x8;
constexpr WORD TYPEFLAG_FHIDDEN = 0x10;
constexpr WORD TYPEFLAG_FCONTROL = 0x20;
constexpr WORD TYPEFLAG_FDUAL = 0x40;
constexpr WORD TYPEFLAG_FNONEXTENSIBLE = 0x80;
constexpr WORD TYPEFLAG_FOLEAUTOMATION = 0x100;
constexpr WORD TYPEFLAG_FRESTRICTED = 0x200;
constexpr WORD TYPEFLAG_FAGGREGATABLE = 0x400;
constexpr WORD TYPEFLAG_FREPLACEABLE = 0x800;
constexpr WORD TYPEFLAG_FDISPATCHABLE = 0x1000;

constexpr WORD FUNCFLAG_FRESTRICTED = 0x1;
constexpr WORD FUNCFLAG_FSOURCE = 0x2;
constexpr WORD FUNCFLAG_FBINDABLE = 0x4;
constexpr WORD FUNCFLAG_FHIDDEN = 0x40;
constexpr WORD FUNCFLAG_FDEFAULTBIND = 0x20;

constexpr WORD VARFLAG_FREADONLY = 0x1;
constexpr WORD VARFLAG_FSOURCE = 0x2;
constexpr WORD VARFLAG_FHIDDEN = 0x40;

constexpr int IMPLTYPEFLAG_FDEFAULT = 0x1;
constexpr int IMPLTYPEFLAG_FSOURCE = 0x2;
constexpr int IMPLTYPEFLAG_FRESTRICTED = 0x4;
constexpr int IMPLTYPEFLAG_FDEFAULTVTABLE = 0x8;

constexpr WORD LIBFLAG_FRESTRICTED = 0x1;
constexpr WORD LIBFLAG_FCONTROL = 0x2;
constexpr WORD LIBFLAG_FHIDDEN = 0x4;
constexpr WORD LIBFLAG_FHASDISKIMAGE = 0x8;

// The type of an element: a Variant kind, VT_PTR or VT_SAFEARRAY over `lptdesc`, or
// VT_USERDEFINED naming a type through `hreftype` (GetRefTypeInfo).
struct TYPEDESC {
  const TYPEDESC* lptdesc = nullptr;
  HREFTYPE hreftype = 0;
  VARTYPE vt = VT_EMPTY;
};

// The default value of an optional parameter.
struct PARAMDESCEX {
  ULONG cBytes = sizeof(PARAMDESCEX);
  Variant varDefaultValue;
};

struct PARAMDESC {
  const PARAMDESCEX* pparamdescex = nullptr;  // set with PARAMFLAG_FHASDEFAULT
  USHORT wParamFlags = PARAMFLAG_NONE;
};

struct ELEMDESC {
  TYPEDESC tdesc;
  PARAMDESC paramdesc;
};

struct FUNCDESC {
  MEMBERID memid = MEMBERID_NIL;
  const SCODE* lprgscode = nullptr;
  const ELEMDESC* lprgelemdescParam = nullptr;  // cParams parameters in declared order
  FUNCKIND funckind = FUNC_PUREVIRTUAL;
  INVOKEKIND invkind = INVOKE_FUNC;
  CALLCONV callconv = CC_STDCALL;
  std::int16_t cParams = 0;
  std::int16_t cParamsOpt = 0;  // trailing optional VARIANT parameters beyond the counted ones (-1: a vararg array)
  std::int16_t oVft = 0;        // offset of the function's slot in the vtable, in bytes
  std::int16_t cScodes = 0;
  ELEMDESC elemdescFunc;  // the return type
  WORD wFuncFlags = 0;
};

struct VARDESC {
  MEMBERID memid = MEMBERID_NIL;
  const char* lpstrSchema = nullptr;
  ULONG oInst = 0;                      // VAR_PERINSTANCE, VAR_DISPATCH
  const Variant* lpvarValue = nullptr;  // VAR_CONST
  ELEMDESC elemdescVar;
  WORD wVarFlags = 0;
  VARKIND varkind = VAR_PERINSTANCE;
};

struct IDLDESC {
  ULONG dwReserved = 0;
  USHORT wIDLFlags = 0;
};

struct TYPEATTR {
  GUID guid;
  LCID lcid = 0;
  DWORD dwReserved = 0;
  MEMBERID memidConstructor = MEMBERID_NIL;
  MEMBERID memidDestructor = MEMBERID_NIL;
  const char* lpstrSchema = nullptr;
  ULONG cbSizeInstance = 0;
  TYPEKIND typekind = TKIND_INTERFACE;
  WORD cFuncs = 0;
  WORD cVars = 0;
  WORD cImplTypes = 0;
  WORD cbSizeVft = 0;
  WORD cbAlignment = 0;
  WORD wTypeFlags = 0;
  WORD wMajorVerNum = 0;
  WORD wMinorVerNum = 0;
  TYPEDESC tdescAlias;  // TKIND_ALIAS
  IDLDESC idldescType;
};

struct TLIBATTR {
  GUID guid;
  LCID lcid = 0;
  SYSKIND syskind = SYS_WIN32;
  WORD wMajorVerNum = 0;
  WORD wMinorVerNum = 0;
  WORD wLibFlags = 0;
};

// Type library status codes.
constexpr HRESULT TYPE_E_BUFFERTOOSMALL = MakeHResult(0x80028016);
constexpr HRESULT TYPE_E_FIELDNOTFOUND = MakeHResult(0x80028017);
constexpr HRESULT TYPE_E_INVDATAREAD = MakeHResult(0x80028018);
constexpr HRESULT TYPE_E_UNSUPFORMAT = MakeHResult(0x80028019);
constexpr HRESULT TYPE_E_REGISTRYACCESS = MakeHResult(0x8002801C);
constexpr HRESULT TYPE_E_UNDEFINEDTYPE = MakeHResult(0x80028027);
constexpr HRESULT TYPE_E_QUALIFIEDNAMEDISALLOWED = MakeHResult(0x80028028);
constexpr HRESULT TYPE_E_INVALIDSTATE = MakeHResult(0x80028029);
constexpr HRESULT TYPE_E_WRONGTYPEKIND = MakeHResult(0x8002802A);
constexpr HRESULT TYPE_E_AMBIGUOUSNAME = MakeHResult(0x8002802C);
constexpr HRESULT TYPE_E_NAMECONFLICT = MakeHResult(0x8002802D);
constexpr HRESULT TYPE_E_UNKNOWNLCID = MakeHResult(0x8002802E);
constexpr HRESULT TYPE_E_BADMODULEKIND = MakeHResult(0x800288BD);
constexpr HRESULT TYPE_E_DUPLICATEID = MakeHResult(0x800288C6);
constexpr HRESULT TYPE_E_INVALIDID = MakeHResult(0x800288CF);
constexpr HRESULT TYPE_E_TYPEMISMATCH = MakeHResult(0x80028CA0);
constexpr HRESULT TYPE_E_OUTOFBOUNDS = MakeHResult(0x80028CA1);
constexpr HRESULT TYPE_E_IOERROR = MakeHResult(0x80028CA2);
constexpr HRESULT TYPE_E_CANTCREATETMPFILE = MakeHResult(0x80028CA3);
constexpr HRESULT TYPE_E_CIRCULARTYPE = MakeHResult(0x80029C84);

}  // namespace qv

#pragma once
// The contents of a type library as plain values: what the library files hold (type_lib_file.h),
// what the run-time builder fills and what TTypeLib offers through ITypeLib and ITypeInfo.
//
// A reference (HREFTYPE) is an index into `refs`: a type of this library by index, or a type
// of another library by the libraries' and the type's identities.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/typelib/type_info.h"

namespace qv {

// An element's type: `chain` from the outside in, e.g. {VT_PTR, VT_USERDEFINED} for an
// interface pointer; `href` names the type of a VT_USERDEFINED element.
struct TElemType {
  std::vector<VARTYPE> chain{VT_EMPTY};
  HREFTYPE href = 0;

  static TElemType Of(VARTYPE vt) { return TElemType{{vt}, 0}; }
  static TElemType User(HREFTYPE ref, int pointers = 0) {
    TElemType t;
    t.chain.assign(static_cast<std::size_t>(pointers), VT_PTR);
    t.chain.push_back(VT_USERDEFINED);
    t.href = ref;
    return t;
  }
  VARTYPE Base() const { return chain.back(); }
  friend bool operator==(const TElemType&, const TElemType&) = default;
};

struct TParamData {
  std::string name;
  USHORT flags = PARAMFLAG_NONE;
  TElemType type;
  std::optional<Variant> default_value;  // with PARAMFLAG_FHASDEFAULT
};

struct TFuncData {
  MEMBERID memid = 0;
  INVOKEKIND invkind = INVOKE_FUNC;
  FUNCKIND funckind = FUNC_PUREVIRTUAL;
  WORD flags = 0;
  std::string name;
  std::string doc;
  DWORD help_context = 0;
  TElemType result = TElemType::Of(VT_HRESULT);
  std::vector<TParamData> params;
  std::int16_t optional_count = 0;  // FUNCDESC::cParamsOpt
};

struct TVarData {
  MEMBERID memid = 0;
  VARKIND varkind = VAR_DISPATCH;
  WORD flags = 0;
  std::string name;
  std::string doc;
  DWORD help_context = 0;
  TElemType type = TElemType::Of(VT_I4);
  std::optional<Variant> value;  // VAR_CONST
};

struct TImplData {
  HREFTYPE ref = 0;
  int flags = 0;
};

struct TTypeData {
  TYPEKIND kind = TKIND_INTERFACE;
  GUID guid;
  std::string name;
  std::string doc;
  DWORD help_context = 0;
  WORD flags = 0;
  WORD major = 0;
  WORD minor = 0;
  TElemType alias;  // TKIND_ALIAS
  std::vector<TImplData> impls;
  std::vector<TFuncData> funcs;
  std::vector<TVarData> vars;
};

struct TRefData {
  std::int32_t local_index = -1;  // a type of this library, or -1
  GUID type_guid;                 // the type's identity (always set)
  GUID lib_guid;                  // the other library (local_index -1)
  WORD major = 0;
  WORD minor = 0;
};

struct TTypeLibData {
  GUID guid;
  LCID lcid = 0;
  WORD major = 1;
  WORD minor = 0;
  WORD flags = 0;
  std::string name;
  std::string doc;
  std::string help_file;
  DWORD help_context = 0;
  std::vector<TTypeData> types;
  std::vector<TRefData> refs;
};

// Checks what a library file or a builder could get wrong: references and indexes in range,
// names present, kinds known, no type that derives from or aliases itself. S_OK, or
// TYPE_E_INVDATAREAD / TYPE_E_CIRCULARTYPE with error info naming `source`.
HRESULT ValidateTypeLibData(const TTypeLibData& data, const std::string& source);

// A library object over `data` (which must be valid). `source` names the file it came from
// in error texts (may be empty).
ComPtr<ITypeLib> MakeTypeLib(TTypeLibData data, std::string source = {});

// The contents of a library created by MakeTypeLib, or null for another kind of library.
const TTypeLibData* TypeLibDataOf(ITypeLib* library);

// Whether a library created by MakeTypeLib was laid out without asking another library (an
// interface deriving from one of another library takes that library's vtable size): such a
// library is the same object whatever is loaded or registered later. False for another kind.
bool TypeLibLaidOutAlone(ITypeLib* library);

// The library {00020430-0000-0000-C000-000000000046} ("stdole") with IUnknown, IDispatch and
// IEnumVARIANT, in version 2.0 (1.0 answers the same types).
ComPtr<ITypeLib> StdOleTypeLib();
inline constexpr GUID LIBID_STDOLE = MakeGuid("{00020430-0000-0000-C000-000000000046}");

}  // namespace qv

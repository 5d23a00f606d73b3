#pragma once
// Type information: ITypeInfo describes one type (interface, dispinterface, class, enumeration,
// alias, record or module) and ITypeLib the library that holds a set of them. Both come from
// library files (type_lib.h), from the libraries generated into the program, or from the run-time
// builder (create_type_lib.h). The members keep the documented slot order; texts are UTF-8.

#include "platform/com/dispatch.h"
#include "platform/com/typelib/type_desc.h"

namespace qv {

struct ITypeLib;
struct ITypeComp;

struct ITypeInfo : IUnknown {
  static constexpr GUID kIID = MakeGuid("{00020401-0000-0000-C000-000000000046}");
  using Inherited = IUnknown;

  // The type's attributes, valid while this object lives.
  virtual HRESULT GetTypeAttr(const TYPEATTR** attr) = 0;
  // Binding by name through ITypeComp is not offered: E_NOTIMPL.
  virtual HRESULT GetTypeComp(ITypeComp** comp) = 0;
  // Function `index` (0..cFuncs-1); TYPE_E_ELEMENTNOTFOUND past the end.
  virtual HRESULT GetFuncDesc(UINT index, const FUNCDESC** desc) = 0;
  // Variable or constant `index` (0..cVars-1); TYPE_E_ELEMENTNOTFOUND past the end.
  virtual HRESULT GetVarDesc(UINT index, const VARDESC** desc) = 0;
  // The name of member `id` followed by its parameters' names, up to `max` of them.
  virtual HRESULT GetNames(MEMBERID id, BSTR* names, UINT max, UINT* count) = 0;
  // The reference of implemented type `index` (base interface, or a class's interfaces).
  virtual HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* ref) = 0;
  // The IMPLTYPEFLAG_ flags of a class's implemented type `index`.
  virtual HRESULT GetImplTypeFlags(UINT index, int* flags) = 0;
  // The ids of a member and its named parameters, as IDispatch::GetIDsOfNames: unknown names
  // get DISPID_UNKNOWN and the call DISP_E_UNKNOWNNAME.
  virtual HRESULT GetIDsOfNames(const std::string* names, UINT count, DISPID* ids) = 0;
  // Calls member `id` of `instance` (an interface this type information describes), binding
  // the arguments by the member's description.
  virtual HRESULT Invoke(void* instance, DISPID id, WORD flags, DISPPARAMS* params, Variant* result,
                         EXCEPINFO* excep_info, UINT* arg_err) = 0;
  // Name, documentation text, help context and help file of member `id`, or of the type
  // itself for MEMBERID_NIL. Null outputs are skipped.
  virtual HRESULT GetDocumentation(MEMBERID id, BSTR* name, BSTR* doc_string, DWORD* help_context, BSTR* help_file) = 0;
  // Module entry points are not offered: TYPE_E_BADMODULEKIND.
  virtual HRESULT GetDllEntry(MEMBERID id, INVOKEKIND kind, BSTR* dll_name, BSTR* name, WORD* ordinal) = 0;
  // The type a reference of this type names (GetRefTypeOfImplType, VT_USERDEFINED).
  virtual HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) = 0;
  virtual HRESULT AddressOfMember(MEMBERID id, INVOKEKIND kind, void** address) = 0;
  // A new instance of the class this type information describes.
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
  virtual HRESULT GetMops(MEMBERID id, BSTR* mops) = 0;
  // The library that holds this type and the type's index in it.
  virtual HRESULT GetContainingTypeLib(ITypeLib** library, UINT* index) = 0;
  virtual void ReleaseTypeAttr(const TYPEATTR* attr) = 0;
  virtual void ReleaseFuncDesc(const FUNCDESC* desc) = 0;
  virtual void ReleaseVarDesc(const VARDESC* desc) = 0;

protected:
  ~ITypeInfo() = default;
};

struct ITypeLib : IUnknown {
  static constexpr GUID kIID = MakeGuid("{00020402-0000-0000-C000-000000000046}");
  using Inherited = IUnknown;

  // The number of types.
  virtual UINT GetTypeInfoCount() = 0;
  // Type `index`; TYPE_E_ELEMENTNOTFOUND past the end.
  virtual HRESULT GetTypeInfo(UINT index, ITypeInfo** info) = 0;
  virtual HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) = 0;
  // The type of identity `guid`; TYPE_E_ELEMENTNOTFOUND when the library has none.
  virtual HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) = 0;
  virtual HRESULT GetLibAttr(const TLIBATTR** attr) = 0;
  virtual HRESULT GetTypeComp(ITypeComp** comp) = 0;
  // Name, documentation, help context and help file of type `index`, or of the library for -1.
  virtual HRESULT GetDocumentation(int index, BSTR* name, BSTR* doc_string, DWORD* help_context, BSTR* help_file) = 0;
  // Whether a type or member of the library is called `name` (any case); *name_out, when not
  // null, gets the spelling the library uses.
  virtual HRESULT IsName(const std::string& name, ULONG hash, bool* found, std::string* name_out) = 0;
  // Up to *found types that define `name` (the type itself, or one of its members): their type
  // information in infos[], the member id (MEMBERID_NIL for a type) in ids[], the number found
  // in *found. `hash` may be 0.
  virtual HRESULT FindName(const std::string& name, ULONG hash, ITypeInfo** infos, MEMBERID* ids, USHORT* found) = 0;
  virtual void ReleaseTLibAttr(const TLIBATTR* attr) = 0;

protected:
  ~ITypeLib() = default;
};

}  // namespace qv

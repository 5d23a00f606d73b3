#pragma once
// Type information of one interface or class, as far as dispatch needs it today. Type
// libraries (ITypeLib, the library files, the run-time builder) are added in this folder.

#include "platform/com/dispatch.h"

namespace qv {

struct ITypeLib;

struct ITypeInfo : IUnknown {
  static constexpr GUID kIID = MakeGuid("{00020401-0000-0000-C000-000000000046}");
  using Inherited = IUnknown;

  // The ids of a member and its named parameters, as IDispatch::GetIDsOfNames.
  virtual HRESULT GetIDsOfNames(const std::string* names, UINT count, DISPID* ids) = 0;
  // Calls member `id` of `instance` (an interface this type information describes).
  virtual HRESULT Invoke(void* instance, DISPID id, WORD flags, DISPPARAMS* params, Variant* result,
                         EXCEPINFO* excep_info, UINT* arg_err) = 0;
  // Name, documentation text, help context and help file of member `id`, or of the type
  // itself for DISPID_UNKNOWN (MEMBERID_NIL). Null outputs are skipped.
  virtual HRESULT GetDocumentation(DISPID id, BSTR* name, BSTR* doc_string, DWORD* help_context, BSTR* help_file) = 0;
  // The library that holds this type and the type's index in it.
  virtual HRESULT GetContainingTypeLib(ITypeLib** library, UINT* index) = 0;

protected:
  ~ITypeInfo() = default;
};

}  // namespace qv

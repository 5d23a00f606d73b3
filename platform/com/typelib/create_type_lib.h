#pragma once
// The run-time builder of type libraries: a library made in memory (types, members, names,
// references) and written to a file only when SaveAllChanges is called, to the path given at
// creation. The first save creates the file with mode 0600 (an existing file is never
// replaced); later saves replace the file the builder saved, through a new file renamed over
// it, and refuse when the path names another file by then.
//
// What the builder answers through ITypeLib and ITypeInfo (QueryInterface on the builder and on
// a type builder) is a view of the library as it is at that moment; it does not follow later
// changes.

#include <string>

#include "platform/com/com_ptr.h"
#include "platform/com/typelib/type_info.h"

namespace qv {

struct ICreateTypeInfo : IUnknown {
  static constexpr GUID kIID = MakeGuid("{00020405-0000-0000-C000-000000000046}");
  using Inherited = IUnknown;

  virtual HRESULT SetGuid(REFGUID guid) = 0;
  virtual HRESULT SetTypeFlags(UINT flags) = 0;
  virtual HRESULT SetDocString(const std::string& doc) = 0;
  virtual HRESULT SetHelpContext(DWORD help_context) = 0;
  virtual HRESULT SetVersion(WORD major, WORD minor) = 0;
  // A reference to `info` (of this library or another) for AddImplType and VT_USERDEFINED.
  virtual HRESULT AddRefTypeInfo(ITypeInfo* info, HREFTYPE* ref) = 0;
  // Inserts a function before `index` (at most the number of functions). Its names come with
  // SetFuncAndParamNames.
  virtual HRESULT AddFuncDesc(UINT index, const FUNCDESC* desc) = 0;
  virtual HRESULT AddImplType(UINT index, HREFTYPE ref) = 0;
  virtual HRESULT SetImplTypeFlags(UINT index, int flags) = 0;
  virtual HRESULT SetAlignment(WORD alignment) = 0;
  virtual HRESULT SetSchema(const std::string& schema) = 0;
  virtual HRESULT AddVarDesc(UINT index, const VARDESC* desc) = 0;
  // The function's name and its parameters' names. TYPE_E_AMBIGUOUSNAME when another member of
  // the type has the name (a property's get and put share theirs).
  virtual HRESULT SetFuncAndParamNames(UINT index, const std::string* names, UINT count) = 0;
  virtual HRESULT SetVarName(UINT index, const std::string& name) = 0;
  virtual HRESULT SetTypeDescAlias(const TYPEDESC* alias) = 0;
  virtual HRESULT DefineFuncAsDllEntry(UINT index, const std::string& dll_name, const std::string& proc_name) = 0;
  virtual HRESULT SetFuncDocString(UINT index, const std::string& doc) = 0;
  virtual HRESULT SetVarDocString(UINT index, const std::string& doc) = 0;
  virtual HRESULT SetFuncHelpContext(UINT index, DWORD help_context) = 0;
  virtual HRESULT SetVarHelpContext(UINT index, DWORD help_context) = 0;
  virtual HRESULT SetMops(UINT index, const BSTR& mops) = 0;
  virtual HRESULT SetTypeIdldesc(const IDLDESC* idl) = 0;
  // Checks the type and the library; S_OK or the TYPE_E_ code of what is wrong.
  virtual HRESULT LayOut() = 0;

protected:
  ~ICreateTypeInfo() = default;
};

struct ICreateTypeLib : IUnknown {
  static constexpr GUID kIID = MakeGuid("{00020406-0000-0000-C000-000000000046}");
  using Inherited = IUnknown;

  // A new type; TYPE_E_NAMECONFLICT when the library has one of that name.
  virtual HRESULT CreateTypeInfo(const std::string& name, TYPEKIND kind, ICreateTypeInfo** info) = 0;
  virtual HRESULT SetName(const std::string& name) = 0;
  virtual HRESULT SetVersion(WORD major, WORD minor) = 0;
  virtual HRESULT SetGuid(REFGUID guid) = 0;
  virtual HRESULT SetDocString(const std::string& doc) = 0;
  virtual HRESULT SetHelpFileName(const std::string& help_file) = 0;
  virtual HRESULT SetHelpContext(DWORD help_context) = 0;
  virtual HRESULT SetLcid(LCID lcid) = 0;
  virtual HRESULT SetLibFlags(UINT flags) = 0;
  // Writes the library to its file (see above); TYPE_E_IOERROR with error info on failure.
  virtual HRESULT SaveAllChanges() = 0;

protected:
  ~ICreateTypeLib() = default;
};

struct ICreateTypeLib2 : ICreateTypeLib {
  static constexpr GUID kIID = MakeGuid("{0002040F-0000-0000-C000-000000000046}");
  using Inherited = ICreateTypeLib;

  virtual HRESULT DeleteTypeInfo(const std::string& name) = 0;
  virtual HRESULT SetCustData(REFGUID guid, const Variant* value) = 0;
  virtual HRESULT SetHelpStringContext(ULONG context) = 0;
  virtual HRESULT SetHelpStringDll(const std::string& dll_name) = 0;

protected:
  ~ICreateTypeLib2() = default;
};

// A new, empty library to be saved to `path` (absolute, else E_INVALIDARG). Only SYS_WIN32 and
// SYS_WIN64 libraries are made.
HRESULT CreateTypeLib2(SYSKIND syskind, const std::string& path, ICreateTypeLib2** library);

}  // namespace qv

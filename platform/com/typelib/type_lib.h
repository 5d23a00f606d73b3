#pragma once
// Loading and registering type libraries. A library is a file of its own (".qvtlb", format in
// README.md) or is carried by the module (program or server library) whose code implements it:
// the generated library source embeds the image in the module's section ".qvtypelib"
// (module_section.h), which LoadTypeLib reads from the module's file as data, never loading
// the module; QV_COM_SERVER_EXPORTS() also exports DllGetTypeLibImage for a loaded module.
//
// Registration under HKEY_CLASSES_ROOT, versions and locales in hexadecimal:
//
//   TypeLib\{libid}\<major>.<minor>              default: the library's documentation or name
//   TypeLib\{libid}\<major>.<minor>\FLAGS        default: the LIBFLAG_ bits
//   TypeLib\{libid}\<major>.<minor>\HELPDIR      default: the help folder
//   TypeLib\{libid}\<major>.<minor>\<lcid>\win32 default: absolute path of the file or module
//   Interface\{iid}                              default: interface name
//   Interface\{iid}\ProxyStubClsid32             default: {00020424-0000-0000-C000-000000000046}
//   Interface\{iid}\TypeLib                      default: {libid}; Version: "<major>.<minor>"

#include <cstdint>
#include <span>
#include <string>

#include "platform/com/com_ptr.h"
#include "platform/com/typelib/type_info.h"

namespace qv {

// The library in the file `path`, or carried by the module at `path` (its first library;
// "<module>\<n>" names the n-th). Relative paths are refused (TYPE_E_CANTLOADLIBRARY), as are
// missing files; damaged files answer TYPE_E_INVDATAREAD, TYPE_E_UNSUPFORMAT or
// TYPE_E_CIRCULARTYPE. Every failure sets error info naming the file.
HRESULT LoadTypeLib(const std::string& path, ITypeLib** library);
// The library whose file image is `bytes`; `source` names it in error texts.
HRESULT LoadTypeLibFromImage(std::span<const std::uint8_t> bytes, const std::string& source, ITypeLib** library);

// Writes the library's registry entries with `path` (absolute, else E_INVALIDARG) and the
// Interface entries of its dual interfaces and dispinterfaces. TYPE_E_REGISTRYACCESS when the
// registry refuses.
HRESULT RegisterTypeLib(ITypeLib* library, const std::string& path, const std::string& help_dir = {});
// Removes the registration of one locale of one version; the version key goes when no locale is
// left, the library key when no version is left, and the Interface entries that name this
// library when the version goes. TYPE_E_REGISTRYACCESS when the version was not registered.
HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, SYSKIND syskind = SYS_WIN32);
// The path of a registered library: the version with the same major number and the highest
// minor number not below `minor` (numbers compared as numbers), and the locale `lcid`, else
// its primary language, else 0. TYPE_E_LIBNOTREGISTERED when none fits.
HRESULT QueryPathOfRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, std::string* path);
// Loads the library QueryPathOfRegTypeLib finds. The standard library (LIBID_STDOLE, 1.0 and
// 2.0) is built in and needs no registration.
HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, ITypeLib** library);

// The library images this module carries (added by generated library sources), in order.
struct TTypeLibImage {
  const std::uint8_t* data;
  std::size_t size;
  const char* name;
};
void AddModuleTypeLib(const TTypeLibImage& image);
std::span<const TTypeLibImage> ModuleTypeLibs();

// The export that hands out the images a module carries (index from 0): S_OK with the bytes,
// TYPE_E_ELEMENTNOTFOUND past the last.
using DllGetTypeLibImageProc = HRESULT (*)(std::uint32_t index, const std::uint8_t** data, std::size_t* size);

}  // namespace qv

#pragma once
// Component categories: which categories of behaviour a class implements or requires (script
// engines register as ActiveScript and ActiveScriptParse engines), kept under
// HKEY_CLASSES_ROOT:
//
//   Component Categories\{catid}              <lcid in hex>: description
//   CLSID\{clsid}\Implemented Categories\{catid}
//   CLSID\{clsid}\Required Categories\{catid}
//
// The manager is creatable in-process as CLSID_StdComponentCategoriesMgr without registration.

#include <string>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"

namespace qv {

using CATID = GUID;
using REFCATID = const CATID&;

inline constexpr CLSID CLSID_StdComponentCategoriesMgr = MakeGuid("{0002E005-0000-0000-C000-000000000046}");

struct CATEGORYINFO {
  CATID catid;
  LCID lcid = 0;
  std::string szDescription;  // at most 127 bytes are kept
};

struct ICatRegister : IUnknown {
  static constexpr GUID kIID = MakeGuid("{0002E012-0000-0000-C000-000000000046}");
  using Inherited = IUnknown;

  virtual HRESULT RegisterCategories(ULONG count, const CATEGORYINFO* categories) = 0;
  virtual HRESULT UnRegisterCategories(ULONG count, const CATID* categories) = 0;
  virtual HRESULT RegisterClassImplCategories(REFCLSID clsid, ULONG count, const CATID* categories) = 0;
  // Removes the class's entries of these categories; the Implemented Categories key goes with
  // its last entry.
  virtual HRESULT UnRegisterClassImplCategories(REFCLSID clsid, ULONG count, const CATID* categories) = 0;
  virtual HRESULT RegisterClassReqCategories(REFCLSID clsid, ULONG count, const CATID* categories) = 0;
  virtual HRESULT UnRegisterClassReqCategories(REFCLSID clsid, ULONG count, const CATID* categories) = 0;

protected:
  ~ICatRegister() = default;
};

// The class object of a class the object layer makes itself (the categories manager): S_OK
// with *object, or REGDB_E_CLASSNOTREG for another class. Used by CoGetClassObject.
HRESULT GetBuiltInClassObject(REFCLSID clsid, REFIID iid, void** object);

}  // namespace qv

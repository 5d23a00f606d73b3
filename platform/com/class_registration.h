#pragma once
// The registry entries of an in-process server's classes under HKEY_CLASSES_ROOT (the layout
// is shown in activation.h). A server's DllRegisterServer and DllUnregisterServer use these.

#include <string>
#include <string_view>

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

namespace qv {

// How the class may be called from threads; tmSingle writes no ThreadingModel value.
enum TThreadingModel { tmSingle, tmApartment, tmFree, tmBoth, tmNeutral };

// "Apartment", "Free", "Both", "Neutral"; "" for tmSingle.
std::string ThreadingModelText(TThreadingModel model);

struct TInprocServerEntry {
  CLSID clsid;
  std::string description;
  std::string library_path;  // absolute
  TThreadingModel threading_model = tmApartment;
  std::string prog_id;                      // may be empty
  std::string version_independent_prog_id;  // may be empty
};

// True for a ProgID that can name a key of its own: not empty, at most 255 bytes, no "\",
// no control characters, and not a braced CLSID text.
bool IsValidProgID(std::string_view prog_id);

// Writes the class's entries (replacing old values). E_INVALIDARG for a relative library path
// or an invalid ProgID, SELFREG_E_CLASS when the registry refuses; both set error info.
HRESULT RegisterInprocServer(const TInprocServerEntry& entry);
// Removes HKCR\CLSID\{clsid} and the ProgID keys it names, where those still name this
// class (a ProgID taken over by another class stays). S_OK also when nothing was registered.
HRESULT UnregisterInprocServer(REFCLSID clsid);

}  // namespace qv

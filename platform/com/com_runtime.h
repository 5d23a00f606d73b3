#pragma once
// The process-wide part of the object layer, built as one shared library so that the program
// and every server library it loads share it: each thread's error info slot, the class objects
// registered in-process, and the table of loaded server libraries. Everything else of the
// layer is linked into each module on its own. Used by activation.cpp; not for other callers.

#include <string>

#include "platform/com/activation.h"

namespace qv {
struct TDispatchTable;
}

namespace qv::com_runtime {

// The registered class object of `clsid` usable in `context`, with an added reference; null
// when there is none. Consumes a single-use registration.
IUnknown* FindRegisteredClassObject(REFCLSID clsid, DWORD context);

// Loads the server library at the absolute `path` unless it is loaded already, and asks its
// DllGetClassObject for the class object. On a load failure answers CO_E_DLLNOTFOUND or
// CO_E_ERRORINDLL with the reason in *error_text.
HRESULT GetServerClassObject(const std::string& path, REFCLSID clsid, REFIID iid, void** object,
                             std::string* error_text);

// The dispatch tables modules add (dispatch_table.h): the process keeps one list.
void AddDispatchTable(const TDispatchTable* table);
void RemoveDispatchTable(const TDispatchTable* table);
// The newest table added for `iid`, or null.
const TDispatchTable* FindDispatchTable(REFIID iid);

}  // namespace qv::com_runtime

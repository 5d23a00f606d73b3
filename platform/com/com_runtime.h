#pragma once
// The process-wide part of the object layer, built as one shared library so that the program
// and every server library it loads share it: each thread's error info slot, the class objects
// registered in-process, and the table of loaded server libraries. Everything else of the
// layer is linked into each module on its own. Used by activation.cpp; not for other callers.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/activation.h"

namespace qv {
struct TDispatchTable;
}

namespace qv::com_runtime {

// CoRegisterClassObject without what serving other processes needs (activation.cpp adds it).
HRESULT RegisterClassObject(REFCLSID clsid, IUnknown* class_object, DWORD context, DWORD flags, DWORD* cookie);

// The registered class object of `clsid` usable in `context`, with an added reference; null
// when there is none. Consumes a single-use registration.
IUnknown* FindRegisteredClassObject(REFCLSID clsid, DWORD context);

// Loads the server library at the absolute `path` unless it is loaded already, and asks its
// DllGetClassObject for the class object. On a load failure answers CO_E_DLLNOTFOUND or
// CO_E_ERRORINDLL with the reason in *error_text.
HRESULT GetServerClassObject(const std::string& path, REFCLSID clsid, REFIID iid, void** object,
                             std::string* error_text);

// The entries of this process's running object table, found by `key` (the normalised display
// name of the entry's moniker). The table keeps a reference to both the object and the name.
// AddRunning answers the new cookie (never 0) and sets *existed when an entry of that key was
// there already; RemoveRunning answers false for an unknown cookie.
DWORD AddRunning(const std::string& key, IUnknown* object, IUnknown* name, bool* existed);
bool RemoveRunning(DWORD cookie);
// The most recent object registered under `key`, with an added reference; null when none.
IUnknown* FindRunning(const std::string& key);
// The name of the most recent entry under `key`, with an added reference; null when none.
IUnknown* FindRunningName(const std::string& key);
bool NoteRunningChange(DWORD cookie, double time);
// False when no entry has `key`.
bool RunningChangeTime(const std::string& key, double* time);
// The names of every entry, oldest first, each with an added reference.
std::vector<IUnknown*> RunningNames();
// The most recent object under `key` with its registration time (nanoseconds since the epoch,
// comparable between the processes of the machine), with an added reference; null when none.
IUnknown* FindRunningStamped(const std::string& key, std::int64_t* registered);
// Every entry, oldest first: its key, its name (with an added reference) and registration time.
struct TRunningInfo {
  std::string key;
  IUnknown* name;
  std::int64_t registered;
};
std::vector<TRunningInfo> RunningEntries();

// The dispatch tables modules add (dispatch_table.h): the process keeps one list.
void AddDispatchTable(const TDispatchTable* table);
void RemoveDispatchTable(const TDispatchTable* table);
// The newest table added for `iid`, or null.
const TDispatchTable* FindDispatchTable(REFIID iid);

// The forwarders of dual interfaces modules add (dual_forwarder.h): the process keeps one list,
// and the newest entry for an IID wins.
using TDualForwarderFactory = HRESULT (*)(IDispatch* target, void** object);
void AddDualForwarder(REFIID iid, TDualForwarderFactory factory);
void RemoveDualForwarder(REFIID iid, TDualForwarderFactory factory);
TDualForwarderFactory FindDualForwarder(REFIID iid);

}  // namespace qv::com_runtime

#pragma once
// Activation in another process of the user (CLSCTX_LOCAL_SERVER). A class object that a live
// process registered with CLSCTX_LOCAL_SERVER is joined; failing that, the class's
// `LocalServer32` program (an absolute path and arguments, split as RunProgram splits them, no
// shell) is started with "-Embedding" added, and awaited until it has registered the class
// object. Clients of one class start their servers one at a time (a lock file in the private
// socket folder), so two clients at once start one server, which a multiple-use registration
// then serves for both.

#include <string_view>

#include "platform/com/activation.h"

namespace qv::local_server {

// How long a started server may take to register its class object.
constexpr int kStartSeconds = 30;

// The class object of `clsid` from another process, asked for `iid`. IClassFactory is answered
// by a local factory that makes the objects in the server process; IUnknown and IDispatch by
// the class object's proxy. REGDB_E_CLASSNOTREG without a LocalServer32 entry,
// REGDB_E_INVALIDVALUE for a program path that is not absolute, CO_E_SERVER_EXEC_FAILURE
// (naming the program) when the program cannot start, ends early or registers nothing in time.
HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object);

// Whether `name` names this machine.
bool IsLocalMachine(std::string_view name);

}  // namespace qv::local_server

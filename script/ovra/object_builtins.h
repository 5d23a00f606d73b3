#pragma once
// The members of the host object "Ovra" that make or find COM objects and the host services:
//
//   CreateObject(ProgIDOrClassID)        a new object, the program's own classes first; its
//                                        type library joins the session's list
//   CreateRemoteObject(ProgIDOrClassID, Machine)
//                                        the same on another machine (empty or "localhost":
//                                        here, without the type library)
//   GetActiveObject(ProgIDOrClassID)     the running object of that class; its library joins
//   LoadTypeLib(aGUIDasString)           the newest registered version of that library joins
//   BinDirectory                         the program's folder, ending in "/"
//   SetCurrentDirectory(aPath)           the process's working folder (failure not reported)
//   Yield, Sleep(msSleep)                let pending events run; block for that long
//   NewTimer, StopTimer, AddComment, AddAction, AddException
//                                        the process's trace service, texts as given
//
// In-process servers load only from the absolute paths their registration gives (the COM
// layer refuses any other), so no script can make the working folder choose what is loaded.

#include <span>

#include "script/ovra/ovra_builtins.h"

namespace qv::ovra {

std::span<const TOvraBuiltin> ObjectBuiltins();

}  // namespace qv::ovra

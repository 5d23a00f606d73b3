#pragma once
// The members of the host object "Ovra" for the session's middle tier, its main window's
// commands and menus and the reload of configuration metadata:
//
//   MiddleTierConnection                whether the session connects through a middle tier
//   MiddleTierExecution, WebConnection  always false (scripts run in the desktop)
//   MiddleTier                          the middle tier's object (IMiddleTier)
//   MiddleTierLoad(Script, a ... h)     runs a load script on the middle tier: its result
//   FlushFieldDefsCache                 forgets the session's data-set field definitions
//   InvokeMenu(menuOrCommandID, itemIndex)  sends the main window a menu item's command
//   ReloadComponents(aComponentIDs)     reads those components again from the database
//   ReloadMenus                         rebuilds the main window's menus, toolbars and side bar

#include <span>

#include "script/ovra/ovra_builtins.h"

namespace qv::ovra {

std::span<const TOvraBuiltin> MiddleTierBuiltins();

// The texts of the members' failures.
extern const char* const kNoMiddleTier;      // "You are not using a middle tier connection."
extern const char* const kNotAnArrayOfKeys;  // "This function only accepts an array of component keys."

}  // namespace qv::ovra

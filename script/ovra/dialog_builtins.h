#pragma once
// The members of the host object "Ovra" through which a script asks the user:
//
//   Dialog(aPrompt)                     a message (shown later while a field script runs)
//   Ask(prompt, aDefault)               Yes / No: true for Yes
//   Get(prompt, aValue, aType, aDefault)  a typed value into a script variable: true for OK
//   GetPath(title, filter, defaultExt, initialDir)  a file to open, or ""
//   GetUsingResponder(prompt, originalValue, aType, responderScript, responderParam)
//                                       asks, then runs the responder code with the answer
//
// The boxes and prompts show the prompt's text as it is ("&" is no accelerator mark). aDefault
// is not used.

#include <span>

#include "script/ovra/ovra_builtins.h"

namespace qv::ovra {

std::span<const TOvraBuiltin> DialogBuiltins();

}  // namespace qv::ovra

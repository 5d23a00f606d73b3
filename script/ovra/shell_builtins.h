#pragma once
// The members of the host object "Ovra" that reach the desktop, programs, running objects and
// the help:
//
//   ShellOpen(path, aShow, aVerb, aAppParams, aStartPath)  opens a document, address or program
//                                                          (ShellOpenDocument)
//   RedirectToURL(url, newWindow)       ShellOpen(url); newWindow is not used
//   Execute(path)                       starts a command line (no shell): the process id
//   BindFile(path)                      the object a display name binds to
//   ShowHelp(helpPath, context)         shows a help topic

#include <span>

#include "script/ovra/ovra_builtins.h"

namespace qv::ovra {

std::span<const TOvraBuiltin> ShellBuiltins();

}  // namespace qv::ovra

#pragma once
// Opening a document, a web address or a program the desktop's way, for the script members
// and for the editors and grids that open what a cell names.
//
// When the session's main window is hosted in a browser, a web document that the desktop would
// give to its web browser (the desktop's handler of the document's scheme or extension is its
// handler of "http") is navigated inside the hosting browser instead; a navigation that cannot
// start, or that fails later, goes to the desktop after all, once.

#include <string>

#include "platform/com/variant.h"

namespace qv {

class TQvConfiguration;

// Opens `document` for `configuration`'s session (null: no session, never navigated):
// - with the verb "open" or "opennew" (any case; the default when `verb` is missing): an
//   existing program is started with `parameters` (split as a command line, no shell) in
//   `start_folder`; an existing file or folder, an address with a scheme, or a bare "www." (as
//   http) or "ftp." address goes to the desktop's handler; anything else fails with the
//   system's "not found" error;
// - another verb fails naming it.
// Navigation is tried only when `parameters` is missing, the verb opens and `no_navigation`
// is false. Nothing in the document, folder or parameters is expanded. `show` is accepted and
// ignored (the desktop decides how a window shows). Failures raise EOSError or Exception with
// the system's text.
void ShellOpenDocument(TQvConfiguration* configuration, const std::string& document, const Variant& show,
                       bool no_navigation, const Variant& start_folder, const Variant& parameters, const Variant& verb);

}  // namespace qv

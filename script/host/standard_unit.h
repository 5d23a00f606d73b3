#pragma once
// The script host's standard unit: the helpers that need the operating system, the registry or
// the GUI. Its text, byte, list and login-name helpers live below, in
// foundation/standard_helpers.h, foundation/method_list.h, foundation/string_object.h and
// foundation/login_name.h, and the registry's DeleteRegistryTree in
// platform/registry/registry_routines.h, where the database and configuration code can reach
// them too; this header brings them in.

#include <functional>
#include <string>
#include <string_view>

#include "foundation/login_name.h"
#include "foundation/method_list.h"
#include "foundation/standard_helpers.h"
#include "foundation/string_object.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_routines.h"

class QAction;
class QObject;

namespace qv {

// The system's text for an error number (errno), with `insert` in place of a "%1" it holds;
// empty when the system has no text for the number.
std::string SystemErrorText(int error_code, std::string_view insert = {});

// Loads a shared library and returns its handle (for dlsym and dlclose), or null. A name
// without "/" is looked up where the system keeps libraries, never in the working folder; a
// relative path with "/" is refused and reported like a missing file. A missing library
// (also one that a library needs) is reported to the program's error log, routed to the
// trace, as "qvLoadLibrary(<file>): <system message>" unless `ask_when_missing`; every
// other failure, and a missing library with `ask_when_missing`, asks the user (the load
// prompt) with "<system message> (file: <file>)" whether to try again.
void* qvLoadLibrary(const std::string& file, bool ask_when_missing);

// How qvLoadLibrary asks whether to try a failed load again: true for Retry, false for Cancel.
using TLoadLibraryPrompt = std::function<bool(const std::string& message)>;
// Installs the prompt (null: the default, a message box with Retry and Cancel in a GUI
// process, else the message on standard error and no retry); returns the one before.
TLoadLibraryPrompt SetLoadLibraryPrompt(TLoadLibraryPrompt prompt);

// Asks the telephony service to place a call, the texts cut to 80, 40, 40 and 80 bytes. Does
// nothing for an empty number or when the service ("tapiRequestMakeCall" of the telephony
// library) is not there, which on this platform it is not; the outcome is not checked.
void DialPhoneNumber(std::string_view number, std::string_view application_name, std::string_view called_party,
                     std::string_view comment);

// A new menu item owned by `owner` (by the caller when it is null) with the caption (its "&" marks the accelerator),
// the enabled state and the click handler; the caption "-" makes a separator.
QAction* NewMenuItem(QObject* owner, const std::string& caption, bool enabled, std::function<void()> on_click);

// The primary screen's width and height in pixels; 0 and 0 without a GUI.
void GetScreenSize(int& width, int& height);

}  // namespace qv

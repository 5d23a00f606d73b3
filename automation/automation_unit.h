#pragma once
// The start of the automation layer, run once at program start before any window exists:
// registers the plain wrapper's class and the object model's classes with the program's
// server, and hands the script host and the sessions the calls that release deferred
// wrappers (after every script procedure, and the periodic pass and shut-down flush of the
// connections window), and installs the program's type library for scripts. Later calls do
// nothing.

namespace qv {

void StartAutomation();

// Makes the program's own type library the first one scripts search for enumeration constants
// (StartAutomation does it).
void InstallProgramTypeLib();

}  // namespace qv

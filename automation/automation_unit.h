#pragma once
// The start of the automation layer, run once at program start before any window exists:
// registers the plain wrapper's class and the object model's classes with the program's
// server, and hands the script host and the sessions the calls that release deferred
// wrappers (after every script procedure, and the periodic pass and shut-down flush of the
// connections window). Later calls do nothing.

namespace qv {

void StartAutomation();

}  // namespace qv

#pragma once
// TOvraEngineCore: what the script objects of one engine share: the global variables
// (GLOBAL and CONST, level 0, kept across runs until the engine goes), the call stack, the
// live script objects, the named items, the host's globals object and the hooks through
// which statements reach the outside (the debugger, the message queue of YIELD, the box of
// DIALOG).
// The engine object owns one; the script objects it creates point at it.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "script/engine/ovra_debug_hook.h"
#include "script/engine/ovra_host.h"
#include "script/engine/ovra_stack.h"
#include "script/engine/symbol.h"
#include "script/engine/type_lib_list.h"

namespace qv {

class TOvra;

class TOvraEngineCore {
public:
  TOvraEngineCore();
  TOvraEngineCore(const TOvraEngineCore&) = delete;
  TOvraEngineCore& operator=(const TOvraEngineCore&) = delete;
  ~TOvraEngineCore();

  // Engine-wide variables (level 0).
  TSymbolTable Globals;
  // The stack of running scripts, newest on top.
  TOvraStack Stack;
  // The named items, in the order they were added.
  std::vector<TOvraNamedItem> NamedItems;
  // The host's built-in function object; nil when the engine runs without a host.
  ComPtr<IQvOvraGlobals> HostGlobals;
  // The optimised engine does not search the host's context objects.
  bool Optimized = false;
  // The type libraries of the engine: "~Name" declarations, "enum." expressions and constants.
  TTypeLibList TypeLibs;
  // The enumeration constants of the engine's type libraries (by default looked up in TypeLibs,
  // every listed library after the program's own).
  std::function<bool(std::string_view, Variant&)> FindConstant;
  // Around every run of a script: the engine counts nested runs and resolves its items for the
  // outermost one. Empty: nothing happens.
  std::function<void()> EnterRun;
  std::function<void()> LeaveRun;
  // The debugger, when one is attached (not owned): the site offers a debug application, so
  // the script may stop at breakpoints and steps.
  IOvraDebugHook* Debugger = nullptr;
  // The site's debugging services when it offers the debug interface without an application
  // (not owned): it hears runtime errors, but nothing can stop the script, so the evaluator's
  // fast paths stay on. Debugger, when set, takes its place.
  IOvraDebugHook* DebugSite = nullptr;
  // YIELD: dispatches the messages waiting in the calling thread's queue. The default runs
  // the GUI event loop once when there is one on this thread, else does nothing.
  std::function<void()> PumpMessages;
  // DIALOG without host globals: shows the text modally with one OK button. The default is
  // OvraDefaultShowDialog.
  std::function<void(const std::string&)> ShowDialog;

  // The script objects alive in this engine (registered by TOvra, not owned).
  const std::vector<TOvra*>& Scripts() const noexcept { return scripts_; }
  void AddScript(TOvra* script) { scripts_.push_back(script); }
  void RemoveScript(TOvra* script) noexcept;

private:
  std::vector<TOvra*> scripts_;
};

// Whether the evaluator may take the paths that skip a node's frame: they skip the
// debugger's step check too, so not while a debugger is attached.
inline bool FastPathsAllowed(const TOvraEngineCore* engine) noexcept {
  return engine == nullptr || engine->Debugger == nullptr;
}

// The defaults of PumpMessages and ShowDialog. The engine has no GUI: DIALOG shows its text
// through the handler the script host installs (a message box in a GUI process, see
// script/host/dialog_box.h), and writes it to standard error while none is installed.
void OvraDefaultPumpMessages();
void OvraDefaultShowDialog(const std::string& text);

// Installs the handler of OvraDefaultShowDialog (empty: none); returns the one before.
using TOvraDialogHandler = std::function<void(const std::string& text)>;
TOvraDialogHandler SetOvraDialogHandler(TOvraDialogHandler handler);

}  // namespace qv

#pragma once
// TOvraEngineCore: what the script objects of one engine share: the global variables
// (GLOBAL and CONST, level 0, kept across runs until the engine goes), the call stack, the
// live script objects, the host's globals object and the hooks through which statements
// reach the outside (the debugger, the message queue of YIELD, the box of DIALOG).
// The engine object owns one; the script objects it creates point at it.

#include <functional>
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "script/engine/ovra_debug_hook.h"
#include "script/engine/ovra_stack.h"
#include "script/engine/symbol.h"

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
  // The host's built-in function object (its members CloseActiveWindow, InvokeMenu, Dialog,
  // Restart by dispatch id); nil when the engine runs without a host.
  ComPtr<IDispatch> HostGlobals;
  // The debugger, when one is attached (not owned).
  IOvraDebugHook* Debugger = nullptr;
  // YIELD: dispatches the messages waiting in the calling thread's queue. The default runs
  // the GUI event loop once when there is one on this thread, else does nothing.
  std::function<void()> PumpMessages;
  // DIALOG without host globals: shows the text modally with one OK button. The default is a
  // message box in a GUI process (main thread) and standard error elsewhere.
  std::function<void(const std::string&)> ShowDialog;

  // The script objects alive in this engine (registered by TOvra, not owned).
  const std::vector<TOvra*>& Scripts() const noexcept { return scripts_; }
  void AddScript(TOvra* script) { scripts_.push_back(script); }
  void RemoveScript(TOvra* script) noexcept;

private:
  std::vector<TOvra*> scripts_;
};

// The defaults of PumpMessages and ShowDialog.
void OvraDefaultPumpMessages();
void OvraDefaultShowDialog(const std::string& text);

// Host globals dispatch ids used by the statements.
constexpr DISPID OVRA_HOST_CLOSE_ACTIVE_WINDOW = 0x142;
constexpr DISPID OVRA_HOST_INVOKE_MENU = 0x143;
constexpr DISPID OVRA_HOST_DIALOG = 0x144;
constexpr DISPID OVRA_HOST_RESTART = 0xde;

}  // namespace qv

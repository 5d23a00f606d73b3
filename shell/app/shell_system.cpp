/*
 * Offers a COM object that takes a macro text, splits it into commands and runs them in the
 * program's main window, and holds the sending side that finds this object in another instance.
 * Receiving goes from Execute through the parser to the window; sending builds the text, looks up
 * the active object and calls Execute on it. A process-wide cookie records whether the object is
 * published.
 */
#include "shell/app/shell_system.h"

#include <unistd.h>

#include <exception>

#include "foundation/modal_message.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/com/moniker.h"
#include "platform/com/typelib/dual_dispatch.h"
#include "shell/app/qvdesk_shell.h"
#include "shell/shell_main_windows.h"

namespace qv::app {

namespace {

constexpr const char* kExplorerError = "Unable to execute explorer command. ";

class TShellSystem final : public TDualDispatch<IShellSystem> {
public:
  HRESULT Execute(const BStr& macro) override {
    try {
      ShellSystemExecuteMacro(macro.str());
      return S_OK;
    } catch (...) {
      return HandleSafeCallException("ShellSystem", IShellSystem::kIID);
    }
  }
};

DWORD g_cookie = 0;

}  // namespace

TShellMacro ParseShellMacro(const std::string& macro) {
  TShellMacro result;
  const std::size_t size = macro.size();
  std::size_t i = 0;
  // Tells whether the command read last reached its own ']'. Text outside brackets is skipped, so
  // "[a] x" stays valid, while "[a][b" keeps a and is invalid.
  bool complete = false;
  bool any = false;
  while (true) {
    const std::size_t open = macro.find('[', i);
    if (open == std::string::npos) break;
    any = true;
    complete = false;
    TShellCommand command;
    i = open + 1;
    while (i < size && macro[i] != ' ' && macro[i] != ']') command.name += macro[i++];
    while (i < size) {
      const char c = macro[i++];
      if (c == ']') {
        complete = true;
        break;
      }
      // Between name and ']' only quoted text counts: [open x "y"] has the single argument y.
      if (c != '"') continue;
      std::string argument;
      while (i < size && macro[i] != '"' && macro[i] != ']') argument += macro[i++];
      if (i >= size) break;  // the argument runs to the end: the command is incomplete
      ++i;                   // the closing '"' or ']' is consumed and ends only the argument
      command.arguments.push_back(std::move(argument));
    }
    if (!complete) break;
    result.commands.push_back(std::move(command));
  }
  result.valid = any && complete;
  return result;
}

void ShellSystemExecuteMacro(const std::string& macro) {
  try {
    const TShellMacro parsed = ParseShellMacro(macro);
    // The complete commands run before a syntax error further on is shown. Without main windows to
    // ask they are passed over.
    for (const TShellCommand& command : parsed.commands)
      if (IShellMainWindows* windows = ShellMainWindows())
        windows->ExecuteShellCommand(command.name, command.arguments);
    if (!parsed.valid) ModalShowMessage(std::string(kExplorerError) + "Invalid Syntax.");
  } catch (const std::exception& e) {
    ModalShowMessage(std::string(kExplorerError) + e.what());
  } catch (...) {
    ModalShowMessage(std::string(kExplorerError) + "Unknown Error.");
  }
}

// The parser knows no escape for these two characters: either one ends an argument.
bool FitsInMacro(const std::string& argument) { return argument.find_first_of("\"]") == std::string::npos; }

std::string OpenMacroOf(const std::vector<std::string>& arguments) {
  std::string macro;
  for (const std::string& argument : arguments) macro += "[open \"" + argument + "\"]";
  return macro;
}

HRESULT RegisterShellSystem() {
  // A nonzero cookie means published, so a second call registers nothing.
  if (g_cookie) return S_OK;
  ComPtr<IUnknown> service;
  MakeComObject<TShellSystem>()->QueryInterface(IUnknown::kIID, service.PutVoid());
  return RegisterActiveObject(service.Get(), CLSID_ShellSystem, ACTIVEOBJECT_STRONG, &g_cookie);
}

void RevokeShellSystem() {
  if (g_cookie) RevokeActiveObject(g_cookie, nullptr);
  // Cleared so that a second revocation does nothing and a new registration is possible.
  g_cookie = 0;
}

HRESULT SendShellMacro(const std::string& macro) {
  ComPtr<IUnknown> service;
  HRESULT hr = GetActiveObject(CLSID_ShellSystem, nullptr, service.Put());
  if (FAILED(hr)) return hr;
  ComPtr<IShellSystem> shell;
  hr = service->QueryInterface(IShellSystem::kIID, shell.PutVoid());
  if (FAILED(hr)) return hr;
  // Success means the macro was delivered: the receiver shows a failing command in its own box and
  // still answers S_OK.
  return shell->Execute(BStr(macro));
}

}  // namespace qv::app

#pragma once
// TJScriptEngine: the JScript engine of the script host, on Duktape, behind the Active
// Scripting interfaces. The host gives it a site, adds named items and type libraries, feeds it
// script text under item names and moves it through the script states:
//
// - Each code item (the item name of ParseScriptText) keeps its own functions: two items may
//   each define ScriptMain. GetScriptDispatch(item) answers that item's functions; with no name
//   it answers the global functions and variables.
// - A name the script does not define is looked up in the global object first, then among the
//   visible named items, then in the members of the items added with SCRIPTITEM_GLOBALMEMBERS,
//   in the order they were added.
// - Members of host objects are called, read and written by name (InvokeEx where offered).
// - Values cross as Variants: numbers, texts, Booleans, null (Null), undefined (Empty), dates
//   and objects; an object that goes out and comes back is the same object.
// - Syntax and run-time errors reach the site's OnScriptError with description, line (from 0,
//   counted from the starting line), character and cookie, and come back as codes of the
//   engine's message table (jscript_messages.h).
// - `CollectGarbage()` is a global function that runs a collection.
//
// A running script stops when InterruptScriptThread is called (from any thread) or when the
// site's IActiveScriptSiteInterruptPoll::QueryContinue, asked every 100 ms of a run, answers
// S_FALSE: the run ends with SCRIPT_E_STOPPED and SCRIPT_STOPPED_TEXT, reported with the line
// it stopped at, as the Ovra engine ends a stopped run; the script's catch blocks cannot hold
// it.
//
// Scripts are outside input: a script that throws, recurses without end or allocates without
// end gets an error; the heap has a memory limit, the machine stack is guarded and Duktape's
// fatal errors end the engine (every later call fails) instead of the process.

#include <cstddef>
#include <memory>
#include <string>

#include "platform/activescript/active_script.h"
#include "platform/com/com_object.h"
#include "platform/com/com_server.h"

namespace qv {

constexpr CLSID CLSID_JScript = MakeGuid("{5B1E7C1A-3F0D-4E8B-9A64-2C7D15E0B9A3}");
constexpr const char* JSCRIPT_PROG_ID = "JScript";

class TJScriptEngine : public TComObject<IActiveScriptParse, IActiveScript> {
public:
  TJScriptEngine();
  ~TJScriptEngine() override;

  // The most memory the script heap may hold; an allocation beyond it fails with "Out of
  // memory". The default is 256 MB.
  void SetMemoryLimit(std::size_t bytes) noexcept;
  // True once a fatal failure of the interpreter has ended the engine.
  bool Failed() const noexcept;

  // IActiveScriptParse.
  QV_ACTIVE_SCRIPT_PARSE_OVERRIDES;

  // IActiveScript.
  QV_ACTIVE_SCRIPT_OVERRIDES;

  class TImpl;

private:
  std::shared_ptr<TImpl> impl_;
};

// The class factory of the engine, under the ProgID "JScript", apartment-threaded.
ComPtr<TComObjectFactory> MakeJScriptFactory();

// What the server library's registration exports write: the in-process server entries of the
// class under "JScript", its OLEScript markers and its ActiveScript and ActiveScriptParse
// categories, which is how hosts find script engines. Unregistering removes them again.
HRESULT RegisterJScriptServer(const std::string& library_path);
HRESULT UnregisterJScriptServer();

}  // namespace qv

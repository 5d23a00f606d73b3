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
  HRESULT InitNew() override;
  HRESULT AddScriptlet(const BSTR& default_name, const BSTR& code, const BSTR& item_name, const BSTR& sub_item_name,
                       const BSTR& event_name, const BSTR& delimiter, DWORD source_context, ULONG starting_line,
                       DWORD flags, BSTR* name, EXCEPINFO* excep_info) override;
  HRESULT ParseScriptText(const BSTR& code, const BSTR& item_name, IUnknown* context, const BSTR& delimiter,
                          DWORD source_context, ULONG starting_line, DWORD flags, Variant* result,
                          EXCEPINFO* excep_info) override;

  // IActiveScript.
  HRESULT SetScriptSite(IActiveScriptSite* site) override;
  HRESULT GetScriptSite(REFIID iid, void** object) override;
  HRESULT SetScriptState(SCRIPTSTATE state) override;
  HRESULT GetScriptState(SCRIPTSTATE* state) override;
  HRESULT Close() override;
  HRESULT AddNamedItem(const BSTR& name, DWORD flags) override;
  HRESULT AddTypeLib(REFGUID libid, DWORD major, DWORD minor, DWORD flags) override;
  HRESULT GetScriptDispatch(const BSTR& item_name, IDispatch** dispatch) override;
  HRESULT GetCurrentScriptThreadID(SCRIPTTHREADID* id) override;
  HRESULT GetScriptThreadID(DWORD win32_thread_id, SCRIPTTHREADID* id) override;
  HRESULT GetScriptThreadState(SCRIPTTHREADID id, SCRIPTTHREADSTATE* state) override;
  HRESULT InterruptScriptThread(SCRIPTTHREADID id, const EXCEPINFO* excep_info, DWORD flags) override;
  HRESULT Clone(IActiveScript** engine) override;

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

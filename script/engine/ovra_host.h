#pragma once
// IOvraHost: what the evaluator asks of the engine (or script object) that runs it when a
// script names something that is not one of its own local variables: the engine's global
// variables, its named items, the host globals object with the current context objects, and
// the enumeration constants of the engine's type libraries. A TOvra without a host resolves
// its locals only.
//
// IQvOvraGlobals is the host's built-in function object; the engine keeps it while a named
// item answers it.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/activescript/active_script.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"
#include "script/engine/symbol.h"

namespace qv {

class TOvra;
class TNamedItemObject;

// Dispatch-id ranges of the script object's own dispatch.
constexpr DISPID OVRA_DISPID_GLOBAL_BASE = 0x100000;  // + index in the engine's global table
constexpr DISPID OVRA_DISPID_LOCAL_BASE = 0x200000;   // + index in the script's local table
constexpr DISPID OVRA_DISPID_ITEM_BASE = 0x800000;    // + named item id
constexpr DISPID OVRA_DISPID_RANGE_SIZE = 0x100000;
// Run-time members of a grid object, which the resolver calls directly.
constexpr DISPID OVRA_DISPID_GRID_RUNTIME_FIRST = 0x600000;
constexpr DISPID OVRA_DISPID_GRID_RUNTIME_LAST = 0x6FFFFF;

// The interface the script object (IOvraInternal) answers: calls to it pass variables as
// themselves, not as their values.
inline constexpr GUID IID_IOvraInternal = MakeGuid("{071ED789-EAE5-4EF0-B2C1-608E0D9C7A7A}");
// The marker the host's debug utilities answer, for the same reason.
inline constexpr GUID IID_OvraDebugUtilsMarker = MakeGuid("{084003EF-324A-11D4-8993-00C04F68D1E8}");

// The host's built-in function object with the context of the running script. Every member
// answers an HRESULT; an object the context does not have comes back as null with S_OK.
struct IQvOvraGlobals : IDispatch {
  static constexpr GUID kIID = MakeGuid("{B6F2200C-F0A2-11D1-BC8D-00104B226CE4}");
  using Inherited = IDispatch;

  virtual HRESULT SelfDispatch(IDispatch** result) = 0;         // 0x6c: the component whose event runs
  virtual HRESULT GridDispatch(IDispatch** result) = 0;         // 0x10b
  virtual HRESULT ControlDispatch(IDispatch** result) = 0;      // 0x6b
  virtual HRESULT ColumnDispatch(IDispatch** result) = 0;       // 0x69
  virtual HRESULT NotebookDispatch(IDispatch** result) = 0;     // 0x10a
  virtual HRESULT ReportDispatch(IDispatch** result) = 0;       // 0x6e
  virtual HRESULT CRPEDispatch(IDispatch** result) = 0;         // 0x6f
  virtual HRESULT WindowDispatch(IDispatch** result) = 0;       // 0x65
  virtual HRESULT ApplicationDispatch(IDispatch** result) = 0;  // 0x116
  virtual HRESULT SystemDispatch(IDispatch** result) = 0;       // 0x11e
  // The component named by `key`; the engine passes -1 as the level.
  virtual HRESULT LoadComponentDispatch(const Variant& key, std::int32_t level, IDispatch** result) = 0;  // 0x134
  virtual HRESULT CloseActiveWindow() = 0;                                                                // 0x142
  virtual HRESULT InvokeMenu(std::int32_t command, const Variant& item_index) = 0;                        // 0x143
  virtual HRESULT Dialog(const std::string& prompt) = 0;                                                  // 0x144
  // Runs the stored script `script` with up to eight arguments (`args` holds eight values,
  // omitted ones missing).
  virtual HRESULT Load(const std::string& script, std::span<const Variant> args, Variant* result) = 0;  // 0xdd
  virtual HRESULT Restart() = 0;                                                                        // 0xde

protected:
  ~IQvOvraGlobals() = default;
};

// One named item of the engine as the evaluator sees it. A script that names a visible item
// without arguments gets the item's object itself; with arguments or an assigned value the
// call goes to the object's default member (DISPID 0).
struct TOvraNamedItem {
  std::string Name;  // as added (compared without regard to case)
  DWORD Flags = 0;
  std::int32_t Id = 0;
  // The item's object for this run (the engine's dispatch wrapper over it); null when the
  // engine could not resolve it.
  ComPtr<IDispatch> Object;
  // The engine object's own entry of the item (nil in an engine without one); it stays while
  // the item is in this list.
  TNamedItemObject* Entry = nullptr;
};

class IOvraHost {
public:
  // The engine's global variables (level 0), shared by all its scripts; nil when none.
  virtual TSymbolTable* Globals() = 0;
  // The named items in the engine's order.
  virtual std::span<const TOvraNamedItem> NamedItems() = 0;
  // The host globals object, nil when the engine runs outside the program.
  virtual IQvOvraGlobals* HostGlobals() = 0;
  // True for the optimised engine, which does not search the host's context objects.
  virtual bool Optimized() = 0;
  // The value of the enumeration constant `name` of the engine's type libraries.
  virtual bool FindConstant(std::string_view name, Variant& value) = 0;
  // The running script object's own dispatch (IOvraInternal), asked for the names that are
  // neither variables nor named items (Result, NewVariable, ...); nil when there is none.
  virtual IDispatch* ScriptDispatch() = 0;
  // The evaluator whose variables and Result ScriptDispatch reaches; nil when unknown.
  virtual TOvra* ScriptOwner() { return nullptr; }

protected:
  ~IOvraHost() = default;
};

}  // namespace qv

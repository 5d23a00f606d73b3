/*
 * Implements the Active Scripting engine object: a host adds named items, parses code under them
 * and moves the engine to a running state. Parsed text becomes a TOvraScript sharing core_; it
 * runs at once when the engine is already started or connected, otherwise it waits on its item
 * until SetScriptState calls RunPending. RunScript brackets execution with EnterRun and LeaveRun,
 * which resolve the items' host objects into wrappers for the outermost run and let go of them
 * afterwards. Wrappers point at items without owning them, so Close and RemoveItem detach wrappers
 * before items are freed.
 */
#include "script/engine/ovra_engine_object.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <span>
#include <string>
#include <utility>

#include "foundation/trace_service.h"
#include "platform/com/error_info.h"
#include "platform/com/guid.h"
#include "platform/com/typelib/type_lib.h"
#include "script/engine/ovra_lifetime.h"
#include "script/engine/symbol_interfaces.h"

namespace qv {
namespace {

std::string ItemKey(std::string_view name) { return OvraItemKey(name); }

void ClearExcepInfo(EXCEPINFO* info) {
  if (info != nullptr) *info = EXCEPINFO();
}

// The kernel's id of the thread, which plays the part of the Win32 thread id.
DWORD CallingThreadId() { return static_cast<DWORD>(::syscall(SYS_gettid)); }

bool IsRunningState(SCRIPTSTATE state) { return state == SCRIPTSTATE_STARTED || state == SCRIPTSTATE_CONNECTED; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// TOvraEngineObject

TOvraEngineObject::TOvraEngineObject() : TOvraEngineObject(false) {}

TOvraEngineObject::TOvraEngineObject(bool optimized) {
  core_.Optimized = optimized;
  // Both hooks capture this, so the destructor empties them before the core is destroyed.
  core_.EnterRun = [this] { EnterRun(); };
  core_.LeaveRun = [this] { LeaveRun(); };
}

TOvraEngineObject::~TOvraEngineObject() {
  // Two references of its own, so that what the engine lets go of below cannot release it a
  // second time; nothing here may throw.
  AddRef();
  AddRef();
  try {
    SetScriptSite(nullptr);
    Close();
  } catch (...) {
    // Close frees only what the engine holds; a failure leaves nothing to undo.
  }
  // Scripts held elsewhere survive Close. Their error handlers capture this engine and must be
  // gone before it is.
  DetachScripts();
  core_.EnterRun = nullptr;
  core_.LeaveRun = nullptr;
  // The two references taken above are the expected count. A count of 3 means one holder is left,
  // and 1 is reported.
  if (RefCount() != 2) ReportDestroyedWhileReferenced("TOvraEngineObject: Bummer man!", RefCount() - 2);
}

// The script on top of the stack, or null when nothing runs. The pointer carries no reference.
TOvra* TOvraEngineObject::WrapperRunningScript() {
  TOvraStackEntry* top = core_.Stack.Top();
  return top != nullptr ? top->Script : nullptr;
}

void TOvraEngineObject::WrapperDestroyed(TOvraWrapper* wrapper) noexcept {
  wrappers_.erase(std::remove(wrappers_.begin(), wrappers_.end(), wrapper), wrappers_.end());
}

// Finds the host object behind a wrapper, or null when the object is not one of this engine's
// wrappers. The pointer is returned without a reference for the caller.
IDispatch* TOvraEngineObject::WrappedObject(IUnknown* object) const noexcept {
  if (object == nullptr) return nullptr;
  // COM guarantees a stable pointer just for IUnknown, so both sides are compared by that
  // interface and not by the pointer passed in.
  ComPtr<IUnknown> identity;
  if (FAILED(object->QueryInterface(IUnknown::kIID, identity.PutVoid()))) return nullptr;
  for (TOvraWrapper* wrapper : wrappers_) {
    // The cast goes by way of IOvraWrapper to pick one particular IUnknown base. It must be the
    // one the wrapper's QueryInterface hands out, or no wrapper would ever match.
    if (static_cast<IUnknown*>(static_cast<IOvraWrapper*>(wrapper)) != identity.Get()) continue;
    // A code-only item's wrapper stands for its script, whose members only the wrapper merges.
    IDispatch* wrapped = wrapper->Wrapped();
    return dynamic_cast<TOvraScript*>(wrapped) != nullptr ? nullptr : wrapped;
  }
  return nullptr;
}

void TOvraEngineObject::DetachWrappers() noexcept {
  // Detaching may release scripts and host objects; take the list first.
  std::vector<TOvraWrapper*> wrappers;
  // A WrapperDestroyed call that arrives during the loop now finds an empty wrappers_ and cannot
  // shift the elements being walked.
  wrappers.swap(wrappers_);
  for (TOvraWrapper* wrapper : wrappers) wrapper->Detach();
  // Kept wrappers are also listed in wrappers_, so they have been detached by now and this drops
  // the engine's own references.
  kept_wrappers_.clear();
}

void TOvraEngineObject::DetachScripts() noexcept {
  // A copy, because RemoveScript erases from the core's list inside the loop.
  const std::vector<TOvra*> scripts = core_.Scripts();
  for (TOvra* script : scripts) {
    script->OnScriptError = nullptr;
    script->DetachEngine();
    core_.RemoveScript(script);
  }
}

// The pointer belongs to items_ and holds until the item is removed or the engine closed; adding
// further items does not move it.
TOvraEngineObject::TItem* TOvraEngineObject::FindItem(std::string_view name) {
  const auto it = items_.find(ItemKey(name));
  return it == items_.end() ? nullptr : it->second.get();
}

// Rebuilds the core's list in the order of adding. The new entries have no Object, so doing this
// during a run would lose the resolved wrappers; callers in a run set named_items_stale_ instead.
void TOvraEngineObject::SyncNamedItems() {
  named_items_stale_ = false;
  core_.NamedItems.clear();
  for (const std::string& key : item_order_) {
    // at() throws for a missing key: item_order_ and items_ must hold the same keys, which is why
    // both are changed together.
    TItem& item = *items_.at(key);
    TOvraNamedItem named;
    named.Name = item.Name;
    named.Flags = item.Flags;
    named.Id = item.Id;
    named.Entry = &item;
    core_.NamedItems.push_back(std::move(named));
  }
}

// ---- IDispatch ------------------------------------------------------------------------------

HRESULT TOvraEngineObject::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT TOvraEngineObject::GetTypeInfo(UINT /*index*/, LCID /*lcid*/, ITypeInfo** info) {
  if (info != nullptr) *info = nullptr;
  return E_NOTIMPL;
}

HRESULT TOvraEngineObject::GetIDsOfNames(REFIID /*iid*/, const std::string* names, UINT count, LCID /*lcid*/,
                                         DISPID* ids) {
  if (count > 0 && (names == nullptr || ids == nullptr)) return E_POINTER;
  HRESULT status = DISP_E_UNKNOWNNAME;
  for (UINT n = 0; n < count; ++n) {
    std::int32_t index = 0;
    // Globals are searched first, so a global hides a visible item of the same name. The id is the
    // position plus a base: global number 3 becomes OVRA_ENGINE_DISPID_GLOBAL_BASE + 3, and Invoke
    // subtracts the base again.
    if (core_.Globals.LookupIndex(0, names[n], index) != nullptr) {
      ids[n] = OVRA_ENGINE_DISPID_GLOBAL_BASE + index;
      status = S_OK;
    } else if (const TItem* item = FindItem(names[n]); item != nullptr && (item->Flags & SCRIPTITEM_ISVISIBLE) != 0) {
      ids[n] = OVRA_ENGINE_DISPID_ITEM_BASE + item->Id;
      status = S_OK;
    } else {
      status = DISP_E_MEMBERNOTFOUND;
    }
  }
  return status;
}

HRESULT TOvraEngineObject::Invoke(DISPID id, REFIID /*iid*/, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                                  EXCEPINFO* excep_info, UINT* arg_err) {
  if (id >= OVRA_ENGINE_DISPID_GLOBAL_BASE && id < OVRA_ENGINE_DISPID_GLOBAL_BASE + OVRA_ENGINE_DISPID_RANGE_SIZE) {
    TSymbol* symbol = core_.Globals.SymbolAt(static_cast<std::size_t>(id - OVRA_ENGINE_DISPID_GLOBAL_BASE));
    if (symbol == nullptr) return DISP_E_MEMBERNOTFOUND;
    // The value goes into a local first, so a failing call leaves the caller's result untouched.
    Variant value;
    const HRESULT hr = static_cast<ISymbol*>(symbol)->Invoke(DISPID_VALUE, GUID_NULL, lcid, flags, params, &value,
                                                             excep_info, arg_err);
    if (FAILED(hr)) return hr;
    if (result != nullptr) *result = std::move(value);
    return S_OK;
  }
  if (id >= OVRA_ENGINE_DISPID_ITEM_BASE && id < OVRA_ENGINE_DISPID_ITEM_BASE + OVRA_ENGINE_DISPID_RANGE_SIZE) {
    const std::int32_t item_id = id - OVRA_ENGINE_DISPID_ITEM_BASE;
    // items_ is ordered by name, so an id needs a linear search. Ids are not given out twice, so
    // the DISPID of a removed item finds nothing instead of a newer item.
    const auto it =
        std::find_if(items_.begin(), items_.end(), [&](const auto& entry) { return entry.second->Id == item_id; });
    if (it == items_.end()) return DISP_E_MEMBERNOTFOUND;
    ComPtr<IDispatch> object;
    // Resolves the item as a host request would, then passes the call on to the default member of
    // the wrapper it gets.
    const HRESULT hr = GetScriptDispatch(BSTR(it->second->Name), object.Put());
    if (FAILED(hr)) return hr;
    return object->Invoke(DISPID_VALUE, GUID_NULL, lcid, flags, params, result, excep_info, arg_err);
  }
  return DISP_E_MEMBERNOTFOUND;
}

// ---- Colouring -------------------------------------------------------------------------------

HRESULT TOvraEngineObject::GetScriptTextAttributes(const BSTR& code, ULONG length, const BSTR& /*delimiter*/,
                                                   DWORD flags, SOURCE_TEXT_ATTR* attributes) {
  // Clipped to the code: a length of 50 with 20 characters of code colours 20.
  const std::string_view text = code.view().substr(0, length);
  // Tested before the attributes pointer, so null attributes are accepted when there is nothing to
  // colour.
  if (text.empty()) return S_OK;
  if (attributes == nullptr) return E_POINTER;
  try {
    ColourOvraScript(text, std::span<std::uint16_t>(attributes, length), flags);
  } catch (...) {
    // Colouring shows what it reached.
  }
  return S_OK;
}

HRESULT TOvraEngineObject::GetScriptletTextAttributes(const BSTR& /*code*/, ULONG /*length*/, const BSTR& /*delimiter*/,
                                                      DWORD /*flags*/, SOURCE_TEXT_ATTR* /*attributes*/) {
  return S_OK;
}

// ---- IActiveScriptProperty ------------------------------------------------------------------

HRESULT TOvraEngineObject::GetProperty(DWORD property, const Variant* /*index*/, Variant* value) {
  if (value == nullptr) return E_POINTER;
  switch (property) {
    case SCRIPTPROP_NAME: *value = Variant(BSTR("script")); break;
    case SCRIPTPROP_MAJORVERSION: *value = Variant(1); break;
    case SCRIPTPROP_MINORVERSION:
    case SCRIPTPROP_BUILDNUMBER: *value = Variant(0); break;
    case SCRIPTPROP_DELAYEDEVENTSINKING: *value = Variant(false); break;
    case SCRIPTPROP_CATCHEXCEPTION:
    case SCRIPTPROP_DEBUGGER:
    case SCRIPTPROP_JITDEBUG: *value = Variant(true); break;
    case 0x70000000:
    case 0x70000001: *value = Variant(false); break;
    // An unknown property reads as an empty value with S_OK, whereas SetProperty answers S_FALSE
    // for it.
    default: *value = Variant(); break;
  }
  return S_OK;
}

// A known property is acknowledged but its value is not stored, so GetProperty goes on giving its
// fixed answers.
HRESULT TOvraEngineObject::SetProperty(DWORD property, const Variant* /*index*/, const Variant* /*value*/) {
  switch (property) {
    case SCRIPTPROP_NAME:
    case SCRIPTPROP_MAJORVERSION:
    case SCRIPTPROP_MINORVERSION:
    case SCRIPTPROP_BUILDNUMBER:
    case SCRIPTPROP_DELAYEDEVENTSINKING:
    case SCRIPTPROP_CATCHEXCEPTION:
    case SCRIPTPROP_DEBUGGER:
    case SCRIPTPROP_JITDEBUG:
    case 0x70000000:
    case 0x70000001: return S_OK;
    default: return S_FALSE;
  }
}

// ---- IVariantChangeType and procedure parsing ----------------------------------------------

HRESULT TOvraEngineObject::ChangeType(Variant* /*dest*/, const Variant* /*source*/, LCID /*lcid*/, VARTYPE /*vt*/) {
  return S_OK;
}

HRESULT TOvraEngineObject::ParseProcedureText(const BSTR& /*code*/, const BSTR& /*formal_params*/,
                                              const BSTR& /*procedure_name*/, const BSTR& /*item_name*/,
                                              IUnknown* /*context*/, const BSTR& /*delimiter*/,
                                              DWORD /*source_context*/, ULONG /*starting_line*/, DWORD /*flags*/,
                                              IDispatch** procedure) {
  if (procedure != nullptr) *procedure = nullptr;
  return S_OK;
}

HRESULT TOvraEngineObject::ParseProcedureText(const BSTR& /*code*/, const BSTR& /*formal_params*/,
                                              const BSTR& /*item_name*/, IUnknown* /*context*/,
                                              const BSTR& /*delimiter*/, DWORD /*source_context*/,
                                              ULONG /*starting_line*/, DWORD /*flags*/, IDispatch** procedure) {
  if (procedure != nullptr) *procedure = nullptr;
  return S_OK;
}

// ---- IObjectSafety --------------------------------------------------------------------------
// Nothing in the engine enforces the untrusted-caller or untrusted-data options, so it offers
// neither: only INTERFACE_USES_DISPEX is supported, and asking for the others fails.

HRESULT TOvraEngineObject::GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled) {
  if (supported == nullptr || enabled == nullptr) return E_POINTER;
  *supported = 0;
  *enabled = 0;
  // The probe asks whether the object has the interface at all; its reference is dropped on
  // return. When it has not, both outputs stay zero.
  ComPtr<IUnknown> probe;
  const HRESULT hr = QueryInterface(iid, reinterpret_cast<void**>(probe.Put()));
  if (FAILED(hr)) return hr;
  *supported = INTERFACE_USES_DISPEX;
  *enabled = safety_options_ | INTERFACE_USES_DISPEX;
  return S_OK;
}

HRESULT TOvraEngineObject::SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) {
  ComPtr<IUnknown> probe;
  const HRESULT hr = QueryInterface(iid, reinterpret_cast<void**>(probe.Put()));
  if (FAILED(hr)) return hr;
  // A bit counts when it is set in both arguments. Naming an untrusted-caller bit in the mask with
  // its enabled bit clear asks for nothing and passes.
  const DWORD wanted = mask & enabled;
  // Leaves before the assignment, so a refused request keeps the options set earlier.
  if ((wanted & ~INTERFACE_USES_DISPEX) != 0) return E_FAIL;
  safety_options_ = wanted;
  return S_OK;
}

// ---- IActiveScriptParse ---------------------------------------------------------------------

HRESULT TOvraEngineObject::InitNew() {
  // Set directly, so the site hears no OnStateChange, and an engine that was closed becomes usable
  // for SetScriptState again.
  state_ = SCRIPTSTATE_INITIALIZED;
  return S_OK;
}

void TOvraEngineObject::ReportError(TOvraScript& script, const TOvraRuntimeError& error) {
  // Without a site there is nobody to tell, and the error object is not made.
  if (!site_) return;
  // The line is clamped before the cast to an unsigned type: -1 is reported as 0 and not as
  // 4294967295.
  ComPtr<TOvraError> report = MakeComObject<TOvraError>(
      ComPtr<TOvraScript>(&script), script.ErrorInfo, static_cast<DWORD>(script.SourceContextCookie),
      static_cast<ULONG>(std::max<std::int32_t>(error.Line, 0)), error.Start, error.Length);
  site_->OnScriptError(report.Get());
}

// Gives null when the code does not compile. The script compiles against core_ and therefore sees
// the engine's globals and type libraries.
ComPtr<TOvraScript> TOvraEngineObject::CompileScript(const BSTR& code, const std::string& item_name,
                                                     DWORD source_context, ULONG starting_line) {
  ComPtr<TOvraScript> script = MakeComObject<TOvraScript>(core_, code.str());
  script->ItemName = item_name;
  script->SourceContextCookie = static_cast<std::intptr_t>(source_context);
  // The handler is stored in the script itself. Capturing a ComPtr there would make the script
  // hold itself for ever, so a plain pointer is used.
  TOvraScript* raw = script.Get();
  script->OnScriptError = [this, raw](const TOvraRuntimeError& error) { ReportError(*raw, error); };
  // The error handler must be in place by now, since compile errors reach the site through it.
  if (!script->Compile(static_cast<std::int32_t>(starting_line), item_name, true)) return nullptr;
  return script;
}

HRESULT TOvraEngineObject::ParseScriptText(const BSTR& code, const BSTR& item_name, IUnknown* /*context*/,
                                           const BSTR& /*delimiter*/, DWORD source_context, ULONG starting_line,
                                           DWORD /*flags*/, Variant* result, EXCEPINFO* excep_info) {
  if (result != nullptr) *result = Variant();
  ClearExcepInfo(excep_info);
  try {
    const std::string key = ItemKey(item_name.view());
    ComPtr<TOvraScript> script = CompileScript(code, key, source_context, starting_line);
    if (!script) return E_FAIL;
    // Code without an item compiles (its errors reported) and never runs.
    if (item_name.IsNull() || key.empty()) return S_OK;
    TItem* item = FindItem(key);
    // An item holds one script: a second text parsed under the same name replaces the first, which
    // RunPending then no longer sees.
    if (item != nullptr) item->Script = script;
    // Before the engine runs, the item is the place where the script waits for RunPending. With no
    // such item nothing would keep it, hence E_FAIL.
    if (!IsRunningState(state_)) return item != nullptr ? S_OK : E_FAIL;
    // In a running engine the text is executed at once, even when no item bears the name.
    return RunScript(*script, "Ovra", result, excep_info);
  } catch (...) {
    // Exceptions must not cross the COM interface, so they end here as E_FAIL.
    return E_FAIL;
  }
}

// Compiles a scriptlet and stores it on a sub-entry of the item; nothing is run here.
HRESULT TOvraEngineObject::AddScriptlet(const BSTR& /*default_name*/, const BSTR& code, const BSTR& item_name,
                                        const BSTR& sub_item_name, const BSTR& /*event_name*/,
                                        const BSTR& /*delimiter*/, DWORD source_context, ULONG starting_line,
                                        DWORD /*flags*/, BSTR* name, EXCEPINFO* excep_info) {
  ClearExcepInfo(excep_info);
  try {
    const std::string key = ItemKey(item_name.view());
    ComPtr<TOvraScript> script = CompileScript(code, key, source_context, starting_line);
    if (!script) return E_FAIL;
    if (item_name.IsNull() || key.empty()) return S_OK;
    TItem* item = FindItem(key);
    if (item == nullptr) return IsRunningState(state_) ? S_OK : E_FAIL;
    const std::string sub_key = ItemKey(sub_item_name.view());
    // Has to be read before AddSubEntry, after which the entry exists in either case. ItemMade is
    // thus told of new entries and not of a replaced script.
    const bool made = item->SubEntry(sub_key) == nullptr;
    TItem& entry = item->AddSubEntry(sub_key);
    entry.Script = script;
    if (made) ItemMade(entry);
    // The host gets the key form of the name, which may differ from its own spelling.
    if (name != nullptr) *name = BSTR(sub_key);
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

// ---- The run bracket ------------------------------------------------------------------------

HRESULT TOvraEngineObject::ResolveItem(TItem& item, const std::string& name, ComPtr<IDispatch>& wrapper) {
  // Turns an item into the dispatch object scripts and hosts use. Code-only items yield their
  // script, others the host's object, and both are then put behind a wrapper bearing the given
  // name. On failure wrapper stays null.
  wrapper = nullptr;
  // The wrapper must refer to the entry whose code it stands for: this is the item itself unless
  // its own-named scriptlet is chosen below.
  TItem* target = &item;
  ComPtr<IDispatch> object;
  if ((item.Flags & SCRIPTITEM_CODEONLY) != 0) {
    // Only code counts: the last text parsed under the item, else its own-named scriptlet.
    TOvraScript* code = item.Script.Get();
    if (code == nullptr) {
      if (TItem* own = item.SubEntry(item.Name)) {
        code = own->Script.Get();
        target = own;
      }
    }
    if (code == nullptr) return E_FAIL;
    object = ComPtr<IDispatch>(static_cast<IDispatch*>(code));
  } else {
    ComPtr<IUnknown> unknown;
    // An object stored on the item comes before the site, so such an item resolves without any
    // site.
    if (item.Object) {
      unknown = ComPtr<IUnknown>(static_cast<IUnknown*>(item.Object.Get()));
    } else {
      if (!site_) return E_FAIL;
      // Filled at first use and then kept. Without a name of its own the item is asked for by its
      // key.
      if (item.SiteName.IsNull()) item.SiteName = BSTR(item.Name);
      const HRESULT hr = site_->GetItemInfo(item.SiteName, SCRIPTINFO_IUNKNOWN, unknown.Put(), nullptr);
      if (FAILED(hr)) return hr;
    }
    if (!unknown) return E_FAIL;
    // The host globals are kept while scripts run only: outside runs they stay empty.
    ComPtr<IQvOvraGlobals> globals;
    // run_depth_ is -1 outside runs, so a host calling GetScriptDispatch between runs does not set
    // HostGlobals.
    if (run_depth_ >= 0 &&
        SUCCEEDED(unknown->QueryInterface(IQvOvraGlobals::kIID, reinterpret_cast<void**>(globals.Put()))))
      core_.HostGlobals = globals;
    if (FAILED(unknown->QueryInterface(IDispatch::kIID, reinterpret_cast<void**>(object.Put()))) || !object)
      return E_FAIL;
    // The enumeration constants of a global-members item's library are named by bare name.
    if ((item.Flags & SCRIPTITEM_GLOBALMEMBERS) != 0) core_.TypeLibs.AddFromDispatch(object.Get());
  }
  // A wrapper kept from an earlier run of the item starts again as a new one would.
  for (auto kept = kept_wrappers_.begin(); kept != kept_wrappers_.end(); ++kept) {
    // The name is compared exactly, as a wrapper keeps the name it was made with. Another spelling
    // of the same item gets a wrapper of its own.
    if ((*kept)->Item() != target || (*kept)->Name() != name) continue;
    // Moved out first, because erasing the slot would otherwise release the last reference. The
    // erase also invalidates the iterator, so the loop must be left afterwards.
    ComPtr<TOvraWrapper> reused = std::move(*kept);
    kept_wrappers_.erase(kept);
    reused->Rewrap(std::move(object));
    wrapper = ComPtr<IDispatch>(static_cast<IDispatch*>(static_cast<IOvraWrapper*>(reused.Get())));
    return S_OK;
  }
  ComPtr<TOvraWrapper> made = MakeComObject<TOvraWrapper>(*this, *target, name, object);
  // wrappers_ holds plain pointers, and the caller's reference keeps the wrapper alive. A reused
  // wrapper is still listed and must not be added a second time.
  wrappers_.push_back(made.Get());
  wrapper = ComPtr<IDispatch>(static_cast<IDispatch*>(static_cast<IOvraWrapper*>(made.Get())));
  return S_OK;
}

// Decides at the end of a run whether the item's wrapper may serve again. The reference is taken
// by value, so it is given up on whichever path the method leaves.
void TOvraEngineObject::KeepWrapper(ComPtr<IDispatch> object) noexcept {
  if (!object) return;
  IUnknown* identity = static_cast<IUnknown*>(object.Get());
  // Searched from the back, where the most recently made wrappers stand.
  for (auto it = wrappers_.rbegin(); it != wrappers_.rend(); ++it) {
    TOvraWrapper* wrapper = *it;
    if (static_cast<IUnknown*>(static_cast<IOvraWrapper*>(wrapper)) != identity) continue;
    // Takes a counted reference before the caller's is dropped on the next line. After that the
    // count is exactly one if nobody else holds the wrapper, which is what HeldOnce tests.
    ComPtr<TOvraWrapper> held(wrapper);
    object = nullptr;
    // Only a wrapper no script or host still holds may start again at the next run.
    if (!held->HeldOnce() || held->Detached()) return;
    try {
      kept_wrappers_.push_back(std::move(held));
      // The idle wrapper lets go of the host object; ResolveItem puts a fresh one in with Rewrap.
      kept_wrappers_.back()->Unwrap();
    } catch (...) {
      // Not kept: it goes as it would have.
    }
    return;
  }
}

void TOvraEngineObject::EnterRun() {
  // The depth is -1 when idle. The outermost run raises it to 0 here and to 1 on the next line; a
  // nested run goes from 1 to 2 and returns at once.
  if (++run_depth_ != 0) return;
  // Without this second step a nested run started while items are resolved would go from 0 to 1
  // and back to 0, and its LeaveRun would end the outer run.
  ++run_depth_;
  // Host objects are resolved once per outermost run and dropped when it ends.
  if (named_items_stale_) SyncNamedItems();
  // The site is called inside this loop and may add or remove items. As the depth is above zero
  // they are just marked stale, so the vector being walked does not change.
  for (TOvraNamedItem& named : core_.NamedItems) {
    if ((named.Flags & (SCRIPTITEM_GLOBALMEMBERS | SCRIPTITEM_ISVISIBLE)) == 0) continue;
    ComPtr<IDispatch> wrapper;
    // An item that cannot be resolved is left without an object, and the run goes on.
    if (SUCCEEDED(ResolveItem(*named.Entry, named.Name, wrapper))) named.Object = wrapper;
  }
}

void TOvraEngineObject::LeaveRun() {
  // A nested run goes from 2 to 1 and returns; the outermost goes from 1 to 0 and cleans up.
  if (--run_depth_ != 0) return;
  for (TOvraNamedItem& named : core_.NamedItems) KeepWrapper(std::move(named.Object));
  core_.HostGlobals = nullptr;
  // Reset last: while the loop above releases host objects the depth is 0, so items changed by
  // them are still marked stale and do not rebuild the list under the loop.
  run_depth_ = -1;
}

HRESULT TOvraEngineObject::RunScript(TOvraScript& script, const std::string& frame_name, Variant* result,
                                     EXCEPINFO* excep_info) {
  // The code may replace or remove its own item while it runs, which would otherwise release the
  // script in the middle of Invoke.
  const ComPtr<TOvraScript> hold(&script);
  script.RunFrameName = frame_name;
  // The items are resolved before the site hears OnEnterScript and dropped before OnLeaveScript.
  EnterRun();
  if (site_) site_->OnEnterScript();
  DISPPARAMS none;
  Variant value;
  EXCEPINFO info;
  const HRESULT hr = script.Invoke(DISPID_VALUE, GUID_NULL, 0, DISPATCH_METHOD, &none, &value, &info, nullptr);
  script.RunFrameName.clear();
  LeaveRun();
  // Tested afresh, because the script may have led the host to close the engine, which clears
  // site_.
  if (site_) site_->OnLeaveScript();
  if (FAILED(hr)) {
    if (excep_info != nullptr) *excep_info = info;
    return hr;
  }
  if (result != nullptr) *result = std::move(value);
  return S_OK;
}

HRESULT TOvraEngineObject::RunPending() {
  // Scripts run in the order of their upper-cased item names (the map's order).
  std::vector<ComPtr<TOvraScript>> pending;
  // The scripts are collected with references before the first one runs, since running code may
  // add or remove items and so upset a walk over the map.
  for (auto& [key, item] : items_) {
    if (item->Script) pending.push_back(item->Script);
  }
  for (const ComPtr<TOvraScript>& script : pending) {
    const HRESULT hr = RunScript(*script, script->ItemName, nullptr, nullptr);
    // The first failure stops the rest. Its own code is replaced by SCRIPT_E_REPORTED, and
    // SetScriptState passes that on without changing the state.
    if (FAILED(hr)) return SCRIPT_E_REPORTED;
  }
  return S_OK;
}

// ---- IActiveScript --------------------------------------------------------------------------

HRESULT TOvraEngineObject::SetScriptSite(IActiveScriptSite* site) {
  site_ = ComPtr<IActiveScriptSite>(site);
  if (site == nullptr) {
    // The debug interface stays until Close.
    RemoveDebugRegistrations();
    SyncDebugServices();
    return S_OK;
  }
  site_debug_ = nullptr;
  // A debug application of an earlier site is only let go of: its registrations were made for
  // that site's session.
  debug_application_ = nullptr;
  ComPtr<IActiveScriptSiteDebug> debug;
  // Debugging is optional: a site without the interface, or one whose GetApplication fails, is
  // accepted all the same.
  if (SUCCEEDED(site->QueryInterface(IActiveScriptSiteDebug::kIID, debug.PutVoid())) && debug) {
    site_debug_ = debug;
    ComPtr<IDebugApplication> application;
    if (SUCCEEDED(site_debug_->GetApplication(application.Put())) && application) {
      debug_application_ = application;
      // The cookies identify these registrations and are needed by RemoveDebugRegistrations to
      // take them back.
      debug_application_->AddStackFrameSniffer(static_cast<IDebugStackFrameSniffer*>(this), &sniffer_cookie_);
      debug_application_->AddGlobalExpressionContextProvider(static_cast<IProvideExpressionContexts*>(this),
                                                             &context_provider_cookie_);
    }
  }
  SyncDebugServices();
  return S_OK;
}

void TOvraEngineObject::RemoveDebugRegistrations() noexcept {
  if (!debug_application_) return;
  // The member is emptied before the calls out, so a call that comes back here finds nothing left
  // to remove.
  const ComPtr<IDebugApplication> application = std::move(debug_application_);
  debug_application_ = nullptr;
  application->RemoveStackFrameSniffer(sniffer_cookie_);
  application->RemoveGlobalExpressionContextProvider(context_provider_cookie_);
  sniffer_cookie_ = 0;
  context_provider_cookie_ = 0;
}

HRESULT TOvraEngineObject::GetScriptSite(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!site_) return E_FAIL;
  return site_->QueryInterface(iid, object);
}

HRESULT TOvraEngineObject::SetScriptState(SCRIPTSTATE state) {
  // Comes before the closed test, so closing a closed engine answers S_OK.
  if (state == state_) return S_OK;
  if (state_ == SCRIPTSTATE_CLOSED) return E_UNEXPECTED;
  // The uninitialized state cannot be asked for, and values beyond the last one of the enumeration
  // are refused.
  if (state == SCRIPTSTATE_UNINITIALIZED || state > SCRIPTSTATE_INITIALIZED) return E_FAIL;
  bool allowed = false;
  bool run_pending = false;
  switch (state) {
    case SCRIPTSTATE_STARTED:
      allowed = true;
      // Runs from any earlier state, so going from connected back to started executes the items'
      // scripts again.
      run_pending = true;
      break;
    case SCRIPTSTATE_CONNECTED:
      allowed = true;
      // From initialized to connected the scripts have yet to run. From started they have run
      // already, and a return from disconnected does not repeat them.
      run_pending = state_ != SCRIPTSTATE_STARTED && state_ != SCRIPTSTATE_DISCONNECTED;
      break;
    case SCRIPTSTATE_DISCONNECTED:
    case SCRIPTSTATE_CLOSED:
    case SCRIPTSTATE_INITIALIZED:
      // Reached from any state but through no further step (no event sinks are connected).
      allowed = true;
      break;
    default: break;
  }
  if (!allowed) return E_FAIL;
  try {
    if (run_pending) {
      // A failure leaves state_ as it was and sends no OnStateChange. The new state is stored
      // after the scripts have finished.
      const HRESULT hr = RunPending();
      if (FAILED(hr)) return hr;
    }
  } catch (...) {
    return E_FAIL;
  }
  state_ = state;
  if (site_) site_->OnStateChange(state);
  return S_OK;
}

HRESULT TOvraEngineObject::GetScriptState(SCRIPTSTATE* state) {
  if (state == nullptr) return E_POINTER;
  *state = state_;
  return S_OK;
}

HRESULT TOvraEngineObject::Close() {
  core_.Globals.Clear();
  // Wrappers refer to the items: they are detached before the items go.
  DetachWrappers();
  std::vector<TOvraNamedItem> run_items;
  // The entries are swapped out before they are released, so host code called by a release sees an
  // empty list and not a half-cleared one.
  run_items.swap(core_.NamedItems);
  run_items.clear();
  items_.clear();
  item_order_.clear();
  // Set directly: the site is not told through OnStateChange, and it is let go of below.
  state_ = SCRIPTSTATE_CLOSED;
  core_.HostGlobals = nullptr;
  site_debug_ = nullptr;
  site_ = nullptr;
  // Works from debug_application_ alone, so it does not need the site dropped above.
  RemoveDebugRegistrations();
  SyncDebugServices();
  return S_OK;
}

HRESULT TOvraEngineObject::AddNamedItem(const BSTR& name, DWORD flags) {
  const std::string key = ItemKey(name.view());
  // Adding a name again succeeds and changes nothing: the first flags and id stay.
  if (items_.count(key) != 0) return S_OK;
  // The id is raised before use and not lowered on removal, so Invoke can tell items apart by it
  // for the engine's whole life.
  TItem& item = *items_.emplace(key, std::make_unique<TItem>(key, flags, ++next_item_id_)).first->second;
  item_order_.push_back(key);
  ItemMade(item);
  // Items added while a script runs join the next outermost run.
  if (run_depth_ < 0)
    SyncNamedItems();
  else
    named_items_stale_ = true;
  return S_OK;
}

// Answers false for an unknown name. Otherwise it detaches the wrappers of the item and its
// sub-entries, then takes the item out of the map and the order list.
bool TOvraEngineObject::RemoveItem(std::string_view name) {
  const auto it = items_.find(ItemKey(name));
  if (it == items_.end()) return false;
  TItem* item = it->second.get();
  // Wrappers refer to the item and its sub-entries without holding them.
  auto belongs = [item](const TItem* target) {
    if (target == item) return true;
    for (std::int32_t i = 0; const TItem* entry = item->SubEntryAt(i); ++i) {
      if (entry == target) return true;
    }
    return false;
  };
  // Gathered first, because WrapperDestroyed erases from wrappers_ and would disturb a loop over
  // it.
  std::vector<TOvraWrapper*> detached;
  for (TOvraWrapper* wrapper : wrappers_) {
    if (belongs(wrapper->Item())) detached.push_back(wrapper);
  }
  for (TOvraWrapper* wrapper : detached) {
    // Taken off the list before Detach, which may release objects and lead back into the engine.
    WrapperDestroyed(wrapper);
    wrapper->Detach();
  }
  std::erase_if(kept_wrappers_, [](const ComPtr<TOvraWrapper>& kept) { return kept->Detached(); });
  // Owns the item until the method returns, so its objects and scripts are released after the map,
  // the order and the named list agree again. Its Name is also still needed for the erase below.
  const std::unique_ptr<TItem> removed = std::move(it->second);
  items_.erase(it);
  item_order_.erase(std::remove(item_order_.begin(), item_order_.end(), removed->Name), item_order_.end());
  if (run_depth_ < 0)
    SyncNamedItems();
  else
    named_items_stale_ = true;
  return true;
}

HRESULT TOvraEngineObject::AddTypeLib(REFGUID libid, DWORD major, DWORD minor, DWORD /*flags*/) {
  // Hosts pass libraries that are not registered: the call answers S_OK whatever happens, and a
  // library that did not load is recorded in the trace.
  ComPtr<ITypeLib> library;
  // The version parts are narrowed to 16 bits, as the call takes them, and 0 asks for the neutral
  // language.
  const HRESULT hr = LoadRegTypeLib(libid, static_cast<WORD>(major), static_cast<WORD>(minor), 0, library.Put());
  if (SUCCEEDED(hr) && library) {
    core_.TypeLibs.AddTypeLib(library.Get());
    return S_OK;
  }
  if (ITraceService* trace = Debugging()) {
    trace->AddDebug("AddTypeLib: type library " + GuidToString(libid) + " version " + std::to_string(major) + "." +
                    std::to_string(minor) + " not loaded (" + HResultText(hr) + ")");
  }
  // The failure is handled here: its error info must not be taken for that of a later one.
  SetErrorInfo(0, nullptr);
  return S_OK;
}

HRESULT TOvraEngineObject::GetScriptDispatch(const BSTR& item_name, IDispatch** dispatch) {
  if (dispatch == nullptr) return E_POINTER;
  *dispatch = nullptr;
  // A null name means the engine itself, whose IDispatch offers the globals and the visible items.
  if (item_name.IsNull()) {
    *dispatch = static_cast<IDispatch*>(this);
    // The caller receives a counted reference, as COM expects for an output pointer.
    AddRef();
    return S_OK;
  }
  TItem* item = FindItem(item_name.view());
  if (item == nullptr) return E_FAIL;
  ComPtr<IDispatch> object;
  // The wrapper bears the caller's spelling, while EnterRun uses the item's key, so the two share
  // a kept wrapper just when both are spelled alike.
  const HRESULT hr = ResolveItem(*item, item_name.str(), object);
  if (FAILED(hr)) return hr;
  *dispatch = object.Detach();
  return S_OK;
}

HRESULT TOvraEngineObject::GetCurrentScriptThreadID(SCRIPTTHREADID* id) {
  if (id == nullptr) return E_POINTER;
  *id = CallingThreadId();
  return S_OK;
}

HRESULT TOvraEngineObject::GetScriptThreadID(DWORD win32_thread_id, SCRIPTTHREADID* id) {
  // Ids pass through unchanged, which agrees with GetCurrentScriptThreadID giving the thread's own
  // id.
  if (id != nullptr) *id = win32_thread_id;
  return S_OK;
}

HRESULT TOvraEngineObject::GetScriptThreadState(SCRIPTTHREADID /*id*/, SCRIPTTHREADSTATE* state) {
  if (state != nullptr) *state = SCRIPTTHREADSTATE_NOTINSCRIPT;
  return S_OK;
}

HRESULT TOvraEngineObject::InterruptScriptThread(SCRIPTTHREADID /*id*/, const EXCEPINFO* /*excep_info*/,
                                                 DWORD /*flags*/) {
  return S_OK;
}

// Hands out this same engine with one more reference, so the caller shares its items, globals and
// state.
HRESULT TOvraEngineObject::Clone(IActiveScript** engine) {
  if (engine == nullptr) return E_POINTER;
  *engine = static_cast<IActiveScript*>(this);
  AddRef();
  return S_OK;
}

}  // namespace qv

#pragma once
// TNamedItemObject: one object a host named to an engine (or one code sub-entry of such an
// item, made by AddScriptlet), with the script last compiled under it.
//
// TOvraWrapper: the dispatch through which scripts and hosts reach a named item. It merges
// four name spaces into one dispatch-id space: the engine's global variables, the variables of
// the running script, the item's code sub-entries and the members of the wrapped object, whose
// ids it renumbers into a range of its own (TWrapperInfo is one renumbered member). The engine
// detaches its wrappers when it closes: a detached wrapper answers E_UNEXPECTED and touches
// neither the engine nor the item again.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/activescript/active_script.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/dispatch_ex.h"
#include "platform/com/typelib/type_info.h"
#include "script/engine/ovra_engine_tlb.h"
#include "script/engine/ovra_script.h"

namespace qv {

class TQvDynamicTypeInfo;

using IOvraWrapper = ovra_typelib::IOvraWrapper;

// Dispatch ids of a wrapper beyond the engine's and the script's ranges.
constexpr DISPID OVRA_WRAPPER_DISPID_CACHE_BASE = 0x400000;  // + cache id
constexpr DISPID OVRA_WRAPPER_DISPID_ENTRY_BASE = 0x800000;  // + sub-entry index

// Item names are compared with the letters a to z upper-cased; other characters stay.
std::string OvraItemKey(std::string_view name);

class TNamedItemObject {
public:
  TNamedItemObject() = default;
  TNamedItemObject(std::string name, DWORD flags, std::int32_t id) : Name(std::move(name)), Flags(flags), Id(id) {}
  TNamedItemObject(const TNamedItemObject&) = delete;
  TNamedItemObject& operator=(const TNamedItemObject&) = delete;
  ~TNamedItemObject();

  std::string Name;  // upper-cased; empty for a sub-entry
  DWORD Flags = 0;   // 0 for a sub-entry
  // Name as the site is asked for the item's object (made at the first request).
  BSTR SiteName;
  std::int32_t Id = 0;
  // The script last compiled under the item or the sub-entry.
  ComPtr<TOvraScript> Script;
  // Authoring engines: the object the host gave with the item, and the item's entry under the
  // engine's root node.
  ComPtr<IDispatch> Object;
  ComPtr<IScriptEntry> Entry;

  // The sub-entry of upper-cased `name`, nil when there is none.
  TNamedItemObject* SubEntry(std::string_view name) const;
  // The sub-entry of upper-cased `name`, made when missing.
  TNamedItemObject& AddSubEntry(const std::string& name);
  // The sub-entry's index (stable: sub-entries are added at the end and never removed); -1.
  std::int32_t SubEntryIndex(std::string_view name) const;
  TNamedItemObject* SubEntryAt(std::int32_t index) const;
  std::int32_t SubEntryCount() const noexcept { return static_cast<std::int32_t>(sub_entries_.size()); }
  // The upper-cased names of the sub-entries, by index.
  std::vector<std::string> SubEntryNames() const;

private:
  std::vector<std::unique_ptr<TNamedItemObject>> sub_entries_;
  std::map<std::string, std::int32_t, std::less<>> sub_entry_index_;
};

struct TWrapperInfo {
  std::int32_t CacheId = 0;
  DISPID DispId = 0;  // the member's id in the wrapped object
};

// What a wrapper needs of the engine that made it.
class IOvraWrapperOwner {
public:
  // The engine's global variables (level 0).
  virtual TSymbolTable& WrapperGlobals() = 0;
  // The script on top of the engine's call stack; nil when none runs.
  virtual TOvra* WrapperRunningScript() = 0;
  virtual void WrapperDestroyed(class TOvraWrapper* wrapper) noexcept = 0;

protected:
  ~IOvraWrapperOwner() = default;
};

class TOvraWrapper : public TComObject<IOvraWrapper, IDispatchEx> {
public:
  // A wrapper of `owner` over `item`, answering for `wrapped` (may be nil) under the name the
  // host passed.
  TOvraWrapper(IOvraWrapperOwner& owner, TNamedItemObject& item, std::string name, ComPtr<IDispatch> wrapped);
  ~TOvraWrapper() override;

  // The engine closed or the item went: the wrapper refers to neither any more.
  void Detach() noexcept;
  // Lets go of the wrapped object and of the member ids it gave, so that the engine may keep
  // the wrapper for the item's next run; Rewrap then gives it that run's object, as a new
  // wrapper would start.
  void Unwrap() noexcept;
  void Rewrap(ComPtr<IDispatch> wrapped) noexcept;
  // Whether only one reference (its keeper's) holds the wrapper.
  bool HeldOnce() const noexcept { return RefCount() == 1; }
  const std::string& Name() const noexcept { return name_; }
  bool Detached() const noexcept { return owner_ == nullptr; }
  // The item or sub-entry the wrapper stands for; nil once detached.
  TNamedItemObject* Item() const noexcept { return item_; }
  IDispatch* Wrapped() const noexcept { return wrapped_.Get(); }

  // IDispatch.
  HRESULT GetTypeInfoCount(UINT* count) override;
  // A dispinterface of the names GetIDsOfNames answers, with the same ids: the wrapper's own
  // name (a method for a code-only item, else a property), the engine's global variables
  // (properties), the sub-entries (methods) and the wrapped object's described members. Made
  // anew when globals or sub-entries have come or gone since the last one.
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep_info, UINT* arg_err) override;

  // IDispatchEx.
  HRESULT GetDispID(const BSTR& name, DWORD flags, DISPID* id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result, EXCEPINFO* excep_info,
                   IServiceProvider* caller) override;
  HRESULT DeleteMemberByName(const BSTR& name, DWORD flags) override;
  HRESULT DeleteMemberByDispID(DISPID id) override;
  HRESULT GetMemberProperties(DISPID id, DWORD fetch, DWORD* properties) override;
  HRESULT GetMemberName(DISPID id, BSTR* name) override;
  HRESULT GetNextDispID(DWORD flags, DISPID id, DISPID* next) override;
  HRESULT GetNameSpaceParent(IUnknown** parent) override;

protected:
  // Every other interface is the wrapped object's.
  HRESULT QueryOtherInterface(REFIID iid, void** object) override;

private:
  // The symbol of a global (0x100000) or running-script (0x200000) dispatch id; nil.
  TSymbol* SymbolOf(DISPID id);
  const TWrapperInfo* CacheEntry(DISPID id) const;
  HRESULT InvokeSubEntry(DISPID id, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result, EXCEPINFO* excep_info,
                         UINT* arg_err);
  // The description of the names as they are now (raises the library's failures).
  ComPtr<ITypeInfo> Describe();

  IOvraWrapperOwner* owner_;
  TNamedItemObject* item_;
  std::string name_;
  std::string key_;  // name_ upper-cased
  ComPtr<IDispatch> wrapped_;
  std::map<std::string, TWrapperInfo, std::less<>> name_cache_;
  std::map<std::int32_t, TWrapperInfo> id_cache_;
  std::atomic<std::int32_t> next_cache_id_{0};
  // The last description, and the state of the globals and sub-entries it shows.
  std::unique_ptr<TQvDynamicTypeInfo> description_;
  std::uint64_t described_globals_ = 0;
  std::int32_t described_entries_ = -1;
};

}  // namespace qv

/*
 * Resolves names to dispatch ids and routes calls on those ids to a script symbol, a sub-entry's
 * script or the wrapped object. GetIDsOfNames takes the first name space that knows a name and
 * returns an index added to that space's base; Invoke and InvokeEx tell from the range of the id
 * where the call goes. Ids for wrapped members live in two maps filled together, and they lose
 * their meaning once Unwrap or Detach clears these. Describe publishes the same names under the
 * same ids, so its order must follow that of GetIDsOfNames.
 */
#include "script/engine/ovra_wrapper.h"

#include <set>
#include <utility>

#include "platform/com/error_info.h"
#include "script/engine/dynamic_type_info.h"
#include "script/engine/ovra_engine_object.h"
#include "script/engine/ovra_lifetime.h"
#include "script/engine/symbol_interfaces.h"

namespace qv {
namespace {

// The upper end is excluded, so ranges that lie one directly after the other do not overlap.
bool InRange(DISPID id, DISPID base) { return id >= base && id < base + OVRA_DISPID_RANGE_SIZE; }

}  // namespace

std::string OvraItemKey(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

// ---------------------------------------------------------------------------------------------
// TNamedItemObject

TNamedItemObject::~TNamedItemObject() = default;

// An unknown name gives index -1, which SubEntryAt turns into nullptr.
TNamedItemObject* TNamedItemObject::SubEntry(std::string_view name) const { return SubEntryAt(SubEntryIndex(name)); }

// The name is stored as passed, so the caller must upper-case it, or lookups by OvraItemKey will
// miss it. Asking again for an existing name returns the same entry. The entries are held by
// pointer, so a returned reference survives later growth of the vector.
TNamedItemObject& TNamedItemObject::AddSubEntry(const std::string& name) {
  if (TNamedItemObject* entry = SubEntry(name)) return *entry;
  sub_entries_.push_back(std::make_unique<TNamedItemObject>());
  sub_entry_index_.emplace(name, static_cast<std::int32_t>(sub_entries_.size() - 1));
  return *sub_entries_.back();
}

std::int32_t TNamedItemObject::SubEntryIndex(std::string_view name) const {
  const auto it = sub_entry_index_.find(name);
  return it == sub_entry_index_.end() ? -1 : it->second;
}

std::vector<std::string> TNamedItemObject::SubEntryNames() const {
  std::vector<std::string> names(sub_entries_.size());
  // The map runs in name order, so each name is put back at its own index: after adding B and then
  // A, the map yields A (1) and B (0), and the result is B, A.
  for (const auto& [name, index] : sub_entry_index_) names[static_cast<std::size_t>(index)] = name;
  return names;
}

TNamedItemObject* TNamedItemObject::SubEntryAt(std::int32_t index) const {
  // The index may come from a caller's dispatch id, so both ends are checked, the negative one
  // before the cast to an unsigned type.
  if (index < 0 || static_cast<std::size_t>(index) >= sub_entries_.size()) return nullptr;
  return sub_entries_[static_cast<std::size_t>(index)].get();
}

// ---------------------------------------------------------------------------------------------
// TOvraWrapper

TOvraWrapper::TOvraWrapper(IOvraWrapperOwner& owner, TNamedItemObject& item, std::string name,
                           ComPtr<IDispatch> wrapped)
    : owner_(&owner), item_(&item), name_(std::move(name)), key_(OvraItemKey(name_)), wrapped_(std::move(wrapped)) {}

TOvraWrapper::~TOvraWrapper() {
  // A detached wrapper has no owner left to tell.
  if (owner_ != nullptr) owner_->WrapperDestroyed(this);
  if (RefCount() != 0) ReportDestroyedWhileReferenced("TOvraWrapper: Bummer man!", RefCount());
}

// The owner goes first, so if releasing the wrapped object leads back into this wrapper, it
// already counts as detached.
void TOvraWrapper::Detach() noexcept {
  owner_ = nullptr;
  item_ = nullptr;
  wrapped_ = nullptr;
  name_cache_.clear();
  id_cache_.clear();
}

// Owner and item stay, so the wrapper remains usable for its own name, globals and sub-entries.
// The member ids belonged to the old object, so both maps are emptied together and the numbering
// starts again.
void TOvraWrapper::Unwrap() noexcept {
  wrapped_ = nullptr;
  name_cache_.clear();
  id_cache_.clear();
  next_cache_id_ = 0;
}

// The parameter holds a reference of its own, so passing the object already wrapped does not lose
// it when Unwrap lets go.
void TOvraWrapper::Rewrap(ComPtr<IDispatch> wrapped) noexcept {
  Unwrap();
  wrapped_ = std::move(wrapped);
}

HRESULT TOvraWrapper::QueryOtherInterface(REFIID iid, void** object) {
  if (!wrapped_) return E_NOINTERFACE;
  // The pointer returned belongs to the wrapped object itself; calls through it bypass the name
  // spaces merged here.
  return wrapped_->QueryInterface(iid, object);
}

HRESULT TOvraWrapper::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT TOvraWrapper::GetTypeInfo(UINT index, LCID /*lcid*/, ITypeInfo** info) {
  if (info == nullptr) return E_POINTER;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  if (Detached()) return E_UNEXPECTED;
  try {
    ComPtr<ITypeInfo> type = Describe();
    if (!type) return TYPE_E_ELEMENTNOTFOUND;
    *info = type.Detach();
    return S_OK;
  } catch (...) {
    // Describe can throw, and an exception must not cross the COM boundary, so it becomes an
    // HRESULT here.
    return HandleSafeCallException("TOvraWrapper.GetTypeInfo");
  }
}

// Uses owner_ and item_ unchecked; the caller must have ruled out a detached wrapper.
ComPtr<ITypeInfo> TOvraWrapper::Describe() {
  TSymbolTable& globals = owner_->WrapperGlobals();
  // Sub-entries are only ever added, so comparing their count is enough to notice a change;
  // globals need the table's generation.
  if (description_ && described_globals_ == globals.Generation() && described_entries_ == item_->SubEntryCount())
    return description_->DispTypeInfo();
  auto made = std::make_unique<TQvDynamicTypeInfo>("OvraWrapper", TMemberFilter(), nullptr);
  std::set<std::string, std::less<>> named;  // upper-cased
  enum TKind { kMethod, kReadOnly, kVariable };
  const auto add = [&](const std::string& name, DISPID id, TKind kind) {
    // The set makes the first taker of a name win regardless of case, and names that are empty get
    // no member.
    if (name.empty() || !named.insert(OvraItemKey(name)).second) return;
    if (kind == kMethod)
      made->AddMethod(name, id);
    else
      made->AddProperty(name, id, kind == kVariable, VT_VARIANT);
  };
  // In the order GetIDsOfNames tries them: a name taken first hides the later ones. The own name
  // of a code-only item or a sub-entry runs its script; any other evaluates to the object.
  add(name_, DISPID_VALUE, (item_->Flags & SCRIPTITEM_CODEONLY) != 0 || item_->Flags == 0 ? kMethod : kReadOnly);
  // The position in the table becomes part of the id, so skipped symbols must still be counted: a
  // global at position 3 gets OVRA_DISPID_GLOBAL_BASE + 3 even if those before it are left out.
  for (std::size_t at = 0; at < globals.Count(); ++at) {
    const TSymbol* symbol = globals.SymbolAt(at);
    std::int32_t first = -1;
    // Only the engine's own level, and of one name the entry a lookup answers.
    if (symbol == nullptr || symbol->Level() != 0 || globals.LookupIndex(0, symbol->Name(), first) != symbol ||
        first != static_cast<std::int32_t>(at))
      continue;
    add(symbol->Name(), OVRA_DISPID_GLOBAL_BASE + static_cast<DISPID>(at), kVariable);
  }
  const std::vector<std::string> entries = item_->SubEntryNames();
  for (std::size_t at = 0; at < entries.size(); ++at)
    add(entries[at], OVRA_WRAPPER_DISPID_ENTRY_BASE + static_cast<DISPID>(at), kMethod);
  UINT count = 0;
  ComPtr<ITypeInfo> own;
  // Type information of the wrapped object is optional; without it the description holds just the
  // wrapper's own names.
  if (wrapped_ && SUCCEEDED(wrapped_->GetTypeInfoCount(&count)) && count > 0 &&
      SUCCEEDED(wrapped_->GetTypeInfo(0, LOCALE_NEUTRAL, own.Put())) && own) {
    // Asking GetIDsOfNames enters the member in the caches, so the described id can be invoked at
    // once. If the name belongs to an earlier name space, the id falls outside the cache range and
    // the answer is -1.
    made->CopyMembers(own.Get(), wrapped_.Get(), [this](const std::string& name, DISPID, IDispatch*) -> DISPID {
      DISPID id = DISPID_UNKNOWN;
      if (FAILED(GetIDsOfNames(GUID_NULL, &name, 1, LOCALE_NEUTRAL, &id)) ||
          !InRange(id, OVRA_WRAPPER_DISPID_CACHE_BASE))
        return -1;
      return id;
    });
  }
  made->LayOut();
  // Replaced only once the new description is complete; an exception before this point leaves the
  // last one and its recorded state in place.
  description_ = std::move(made);
  described_globals_ = globals.Generation();
  described_entries_ = item_->SubEntryCount();
  return description_->DispTypeInfo();
}

// Each name is resolved on its own as a member, not as an argument of the first. The first failure
// ends the call, with the ids found so far already written.
HRESULT TOvraWrapper::GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) {
  if (count > 0 && (names == nullptr || ids == nullptr)) return E_POINTER;
  if (Detached()) return E_UNEXPECTED;
  for (UINT n = 0; n < count; ++n) {
    const std::string& name = names[n];
    const std::string key = OvraItemKey(name);
    if (key == key_) {
      ids[n] = DISPID_VALUE;
      continue;
    }
    std::int32_t index = 0;
    if (owner_->WrapperGlobals().LookupIndex(0, name, index) != nullptr) {
      ids[n] = OVRA_DISPID_GLOBAL_BASE + index;
      continue;
    }
    if (const std::int32_t entry = item_->SubEntryIndex(key); entry >= 0) {
      ids[n] = OVRA_WRAPPER_DISPID_ENTRY_BASE + entry;
      continue;
    }
    // Comes after globals and sub-entries, so one that appears later takes over the name, while an
    // id handed out earlier still leads to the wrapped member through id_cache_.
    if (const auto cached = name_cache_.find(key); cached != name_cache_.end()) {
      ids[n] = OVRA_WRAPPER_DISPID_CACHE_BASE + cached->second.CacheId;
      continue;
    }
    if (!wrapped_) return DISP_E_UNKNOWNNAME;
    DISPID member = DISPID_UNKNOWN;
    const HRESULT hr = wrapped_->GetIDsOfNames(iid, &name, 1, lcid, &member);
    if (FAILED(hr)) return hr;
    // Another engine's or script's local variables stay its own.
    if (InRange(member, OVRA_DISPID_LOCAL_BASE)) {
      ComPtr<IUnknown> probe;
      if (SUCCEEDED(wrapped_->QueryInterface(IOvraEngineObject::kIID, probe.PutVoid())) ||
          SUCCEEDED(wrapped_->QueryInterface(IID_IOvraInternal, probe.PutVoid())))
        return DISP_E_UNKNOWNNAME;
    }
    TWrapperInfo info;
    // Wrapped ids could collide with the ranges used here, hence the renumbering. Counting starts
    // at 1: the first member gets 0x400001, and Invoke maps that back to the object's own id.
    info.CacheId = ++next_cache_id_;
    info.DispId = member;
    name_cache_.emplace(key, info);
    id_cache_.emplace(info.CacheId, info);
    ids[n] = OVRA_WRAPPER_DISPID_CACHE_BASE + info.CacheId;
  }
  return S_OK;
}

// A local id is read against whichever script is running now, so the same number can mean another
// variable, or none, at a later call.
TSymbol* TOvraWrapper::SymbolOf(DISPID id) {
  if (InRange(id, OVRA_DISPID_GLOBAL_BASE))
    return owner_->WrapperGlobals().SymbolAt(static_cast<std::size_t>(id - OVRA_DISPID_GLOBAL_BASE));
  if (InRange(id, OVRA_DISPID_LOCAL_BASE)) {
    TOvra* running = owner_->WrapperRunningScript();
    if (running == nullptr) return nullptr;
    return running->Locals.SymbolAt(static_cast<std::size_t>(id - OVRA_DISPID_LOCAL_BASE));
  }
  return nullptr;
}

// The pointer is good only until Unwrap or Detach clears the map, so use it before any call that
// could lead there.
const TWrapperInfo* TOvraWrapper::CacheEntry(DISPID id) const {
  const auto it = id_cache_.find(id - OVRA_WRAPPER_DISPID_CACHE_BASE);
  return it == id_cache_.end() ? nullptr : &it->second;
}

HRESULT TOvraWrapper::InvokeSubEntry(DISPID id, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                                     EXCEPINFO* excep_info, UINT* arg_err) {
  // A sub-entry is code to run, so a pure property read or write finds no member; a call that
  // combines the method and property-get flags is accepted.
  if ((flags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
  TNamedItemObject* entry = item_->SubEntryAt(id - OVRA_WRAPPER_DISPID_ENTRY_BASE);
  if (entry == nullptr) return DISP_E_MEMBERNOTFOUND;
  if (!entry->Script) return E_FAIL;
  // Keeps the script alive while it runs, even if the entry is given another script or the item
  // goes away in the meantime.
  const ComPtr<TOvraScript> script = entry->Script;
  return script->Invoke(DISPID_VALUE, GUID_NULL, lcid, flags, params, result, excep_info, arg_err);
}

HRESULT TOvraWrapper::Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                             EXCEPINFO* excep_info, UINT* arg_err) {
  if (Detached()) return E_UNEXPECTED;
  // A call may close the engine: keep the wrapper alive until it returns.
  const ComPtr<TOvraWrapper> hold(this);
  if (InRange(id, OVRA_WRAPPER_DISPID_CACHE_BASE)) {
    const TWrapperInfo* entry = CacheEntry(id);
    if (entry == nullptr || !wrapped_) return DISP_E_MEMBERNOTFOUND;
    // The local reference keeps the object alive if the call detaches or unwraps this wrapper. The
    // member id is read from the entry before the call begins.
    const ComPtr<IDispatch> wrapped = wrapped_;
    return wrapped->Invoke(entry->DispId, iid, lcid, flags, params, result, excep_info, arg_err);
  }
  if (TSymbol* symbol = SymbolOf(id)) {
    // The symbol's failure is the call's, as on the engine's own dispatch.
    Variant value;
    const HRESULT hr = static_cast<ISymbol*>(symbol)->Invoke(DISPID_VALUE, GUID_NULL, lcid, flags, params, &value,
                                                             excep_info, arg_err);
    if (FAILED(hr)) return hr;
    // The caller's result is written only after success, and it may be null when no value is
    // wanted.
    if (result != nullptr) *result = std::move(value);
    return S_OK;
  }
  if (InRange(id, OVRA_WRAPPER_DISPID_ENTRY_BASE))
    return InvokeSubEntry(id, lcid, flags, params, result, excep_info, arg_err);
  // What arrives here includes DISPID_VALUE, the id of the item's own name. An object with a
  // default member answers it itself.
  if (!wrapped_) return E_FAIL;
  const ComPtr<IDispatch> wrapped = wrapped_;
  const HRESULT hr = wrapped->Invoke(id, iid, lcid, flags, params, result, excep_info, arg_err);
  if (hr != DISP_E_MEMBERNOTFOUND) return hr;
  // The item's own name evaluates to its object.
  if (result != nullptr) *result = Variant(wrapped.Get());
  return S_OK;
}

HRESULT TOvraWrapper::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                               EXCEPINFO* excep_info, IServiceProvider* caller) {
  if (Detached()) return E_UNEXPECTED;
  const ComPtr<TOvraWrapper> hold(this);
  if (InRange(id, OVRA_WRAPPER_DISPID_CACHE_BASE)) {
    const TWrapperInfo* entry = CacheEntry(id);
    if (entry == nullptr || !wrapped_) return DISP_E_MEMBERNOTFOUND;
    const ComPtr<IDispatch> wrapped = wrapped_;
    ComPtr<IDispatchEx> ex;
    // IDispatchEx is preferred because it can take the caller's service provider along; plain
    // Invoke has no parameter for it.
    if (SUCCEEDED(wrapped->QueryInterface(IDispatchEx::kIID, ex.PutVoid())) && ex)
      return ex->InvokeEx(entry->DispId, lcid, flags, params, result, excep_info, caller);
    return wrapped->Invoke(entry->DispId, GUID_NULL, lcid, flags, params, result, excep_info, nullptr);
  }
  if (TSymbol* symbol = SymbolOf(id)) {
    return static_cast<ISymbol*>(symbol)->Invoke(DISPID_VALUE, GUID_NULL, lcid, flags, params, result, excep_info,
                                                 nullptr);
  }
  if (InRange(id, OVRA_WRAPPER_DISPID_ENTRY_BASE))
    return InvokeSubEntry(id, lcid, flags, params, result, excep_info, nullptr);
  return E_FAIL;
}

// The flags are ignored, so a request to create a missing name does not add a member.
HRESULT TOvraWrapper::GetDispID(const BSTR& name, DWORD /*flags*/, DISPID* id) {
  if (id == nullptr) return E_POINTER;
  if (Detached()) return E_UNEXPECTED;
  const std::string text = name.str();
  // An unknown name is a failure: S_FALSE would pass for a found member.
  const HRESULT hr = GetIDsOfNames(GUID_NULL, &text, 1, 0, id);
  return SUCCEEDED(hr) ? S_OK : hr;
}

HRESULT TOvraWrapper::DeleteMemberByName(const BSTR& /*name*/, DWORD /*flags*/) { return S_OK; }

HRESULT TOvraWrapper::DeleteMemberByDispID(DISPID /*id*/) { return S_OK; }

// The id is not looked up: known and unknown ids, and a detached wrapper too, get the same answer.
HRESULT TOvraWrapper::GetMemberProperties(DISPID /*id*/, DWORD /*fetch*/, DWORD* properties) {
  if (properties != nullptr) *properties = 0;
  return S_OK;
}

HRESULT TOvraWrapper::GetMemberName(DISPID /*id*/, BSTR* name) {
  if (name != nullptr) *name = BSTR();
  return S_OK;
}

HRESULT TOvraWrapper::GetNextDispID(DWORD /*flags*/, DISPID /*id*/, DISPID* next) {
  // The wrapper keeps no list of members: every enumeration is at its end.
  if (next != nullptr) *next = DISPID_UNKNOWN;
  return S_FALSE;
}

HRESULT TOvraWrapper::GetNameSpaceParent(IUnknown** parent) {
  if (parent == nullptr) return E_POINTER;
  *parent = nullptr;
  // The reference added here is the caller's to release. Without a wrapped object, as after
  // Detach, the call succeeds with a null parent.
  if (wrapped_) {
    *parent = static_cast<IUnknown*>(wrapped_.Get());
    (*parent)->AddRef();
  }
  return S_OK;
}

}  // namespace qv

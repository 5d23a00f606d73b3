#include "script/host/multi_caster.h"

#include "platform/com/error_info.h"
#include "platform/rtl/text.h"
#include "script/engine/dynamic_type_info.h"
#include "script/engine/late_binding.h"
#include "script/engine/symbol_interfaces.h"

namespace qv {

TMultiCaster::TMultiCaster() = default;
TMultiCaster::~TMultiCaster() = default;

void TMultiCaster::Add(IDispatch* member) {
  if (!member) return;
  std::lock_guard lock(lock_);
  members_.emplace_back(member);
}

namespace {

ComPtr<IUnknown> IdentityOf(IUnknown* object) {
  ComPtr<IUnknown> identity;
  if (object) object->QueryInterface(IUnknown::kIID, identity.PutVoid());
  return identity;
}

}  // namespace

void TMultiCaster::Remove(IDispatch* member) {
  if (!member) return;
  const ComPtr<IUnknown> identity = IdentityOf(member);
  std::vector<ComPtr<IDispatch>> released;  // released after the lock is left
  {
    std::lock_guard lock(lock_);
    for (std::size_t index = members_.size(); index-- > 0;) {
      if (IdentityOf(members_[index].Get()).Get() != identity.Get()) continue;
      released.push_back(members_[index]);
      members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(index));
      if (index < type_info_members_) --type_info_members_;
    }
    for (auto at = name_cache_.begin(); at != name_cache_.end();) {
      if (IdentityOf(at->second->dispatch.Get()).Get() == identity.Get()) {
        id_index_.erase(at->second->id);
        at = name_cache_.erase(at);
      } else {
        ++at;
      }
    }
  }
}

void TMultiCaster::Clear() {
  std::vector<ComPtr<IDispatch>> released;
  std::map<std::string, std::shared_ptr<TMultiCastInfo>> names;
  {
    std::lock_guard lock(lock_);
    released.swap(members_);
    names.swap(name_cache_);
    id_index_.clear();
    type_info_members_ = 0;
  }
}

int TMultiCaster::MemberCount() const {
  std::lock_guard lock(lock_);
  return static_cast<int>(members_.size());
}

HRESULT TMultiCaster::NameToId(const std::string& name, REFIID iid, LCID lcid, DISPID& id) {
  const std::string key = UpperCase(name);
  std::vector<ComPtr<IDispatch>> members;
  {
    std::lock_guard lock(lock_);
    if (const auto found = name_cache_.find(key); found != name_cache_.end()) {
      id = found->second->id;
      return S_OK;
    }
    members = members_;
  }
  HRESULT last = DISP_E_UNKNOWNNAME;
  for (const ComPtr<IDispatch>& member : members) {
    if (!member) return E_UNEXPECTED;
    DISPID member_id = DISPID_UNKNOWN;
    last = member->GetIDsOfNames(iid, &name, 1, lcid, &member_id);
    if (FAILED(last)) continue;
    std::lock_guard lock(lock_);
    // A member call may have cached the name meanwhile.
    if (const auto found = name_cache_.find(key); found != name_cache_.end()) {
      id = found->second->id;
      return S_OK;
    }
    auto info = std::make_shared<TMultiCastInfo>(TMultiCastInfo{member, member_id, ++id_counter_});
    name_cache_.emplace(key, info);
    id_index_.emplace(info->id, info);
    id = info->id;
    return S_OK;
  }
  return last;
}

DISPID TMultiCaster::CopiedId(const std::string& name, IDispatch* /*member*/) {
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(NameToId(name, GUID_NULL, 0, id))) return -1;
  return id;
}

bool TMultiCaster::Lookup(DISPID id, ComPtr<IDispatch>& member, DISPID& member_id) const {
  std::lock_guard lock(lock_);
  const auto found = id_index_.find(id);
  if (found == id_index_.end()) return false;
  member = found->second->dispatch;
  member_id = found->second->member_id;
  return true;
}

HRESULT TMultiCaster::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT TMultiCaster::GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  try {
    std::lock_guard type_lock(type_lock_);
    if (!type_info_) type_info_ = std::make_unique<TQvDynamicTypeInfo>("Multi", TMemberFilter(), nullptr);
    std::vector<ComPtr<IDispatch>> added;
    {
      std::lock_guard lock(lock_);
      for (std::size_t at = type_info_members_; at < members_.size(); ++at) added.push_back(members_[at]);
      type_info_members_ = members_.size();
    }
    if (!added.empty()) {
      for (const ComPtr<IDispatch>& member : added) {
        UINT count = 0;
        ComPtr<ITypeInfo> own;
        if (FAILED(member->GetTypeInfoCount(&count)) || count == 0 || FAILED(member->GetTypeInfo(0, lcid, own.Put())) ||
            !own)
          continue;
        type_info_->CopyMembers(own.Get(), member.Get(), [this](const std::string& name, DISPID, IDispatch* object) {
          return CopiedId(name, object);
        });
      }
      type_info_->LayOut();
    }
    ComPtr<ITypeInfo> view = type_info_->DispTypeInfo();
    *info = view.Detach();
    return *info ? S_OK : E_FAIL;
  } catch (...) {
    return HandleSafeCallException("TMultiCaster.GetTypeInfo");
  }
}

HRESULT TMultiCaster::GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) {
  if (count == 0) return S_OK;
  if (!names || !ids) return E_POINTER;
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  for (UINT i = 0; i < count; ++i) {
    const HRESULT hr = NameToId(names[i], iid, lcid, ids[i]);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

namespace {

// A script variable stands for its value, and a reference for what it refers to.
void Simplify(Variant& result) {
  if (ComPtr<IQvRefOf> reference = QueryValue<IQvRefOf>(result)) {
    Variant target;
    if (SUCCEEDED(reference->Get_RefValue(&target))) result = std::move(target);
  }
  if (ComPtr<ISymbol> symbol = QueryValue<ISymbol>(result)) {
    Variant value;
    if (SUCCEEDED(symbol->Get_SymValue(Variant::Missing(), Variant::Missing(), Variant::Missing(), &value)))
      result = std::move(value);
  }
}

}  // namespace

HRESULT TMultiCaster::Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                             EXCEPINFO* excep_info, UINT* arg_err) {
  ComPtr<IDispatch> member;
  DISPID member_id = DISPID_UNKNOWN;
  if (!Lookup(id, member, member_id)) return DISP_E_MEMBERNOTFOUND;
  Variant local;
  const HRESULT hr = member->Invoke(member_id, iid, lcid, flags, params, &local, excep_info, arg_err);
  if (SUCCEEDED(hr)) {
    Simplify(local);
    if (result) *result = std::move(local);
  }
  return hr;
}

HRESULT TMultiCaster::GetDispID(const BSTR& name, DWORD /*flags*/, DISPID* id) {
  if (!id) return E_POINTER;
  *id = DISPID_UNKNOWN;
  return SUCCEEDED(NameToId(name.str(), GUID_NULL, 0, *id)) ? S_OK : E_FAIL;
}

HRESULT TMultiCaster::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                               EXCEPINFO* excep_info, IServiceProvider* caller) {
  ComPtr<IDispatch> member;
  DISPID member_id = DISPID_UNKNOWN;
  if (!Lookup(id, member, member_id)) return DISP_E_MEMBERNOTFOUND;
  Variant local;
  HRESULT hr;
  ComPtr<IDispatchEx> ex;
  if (SUCCEEDED(member->QueryInterface(IDispatchEx::kIID, ex.PutVoid())) && ex)
    hr = ex->InvokeEx(member_id, lcid, flags, params, &local, excep_info, caller);
  else
    hr = member->Invoke(member_id, GUID_NULL, lcid, flags, params, &local, excep_info, nullptr);
  if (SUCCEEDED(hr)) {
    Simplify(local);
    if (result) *result = std::move(local);
  }
  return hr;
}

HRESULT TMultiCaster::DeleteMemberByName(const BSTR& /*name*/, DWORD /*flags*/) { return S_OK; }
HRESULT TMultiCaster::DeleteMemberByDispID(DISPID /*id*/) { return S_OK; }

HRESULT TMultiCaster::GetMemberProperties(DISPID /*id*/, DWORD /*fetch*/, DWORD* properties) {
  if (properties) *properties = 0;
  return S_OK;
}

HRESULT TMultiCaster::GetMemberName(DISPID /*id*/, BSTR* /*name*/) { return S_OK; }

HRESULT TMultiCaster::GetNextDispID(DWORD /*flags*/, DISPID id, DISPID* next) {
  if (!next) return E_POINTER;
  *next = DISPID_STARTENUM;
  std::lock_guard lock(lock_);
  const auto after = id == DISPID_STARTENUM ? id_index_.begin() : id_index_.upper_bound(id);
  if (after == id_index_.end()) return S_FALSE;
  *next = after->first;
  return S_OK;
}

HRESULT TMultiCaster::GetNameSpaceParent(IUnknown** parent) {
  if (parent) *parent = nullptr;
  return E_NOTIMPL;
}

}  // namespace qv

#pragma once
// TMultiCaster: the named item "Globals" of a session's engines. It joins the global dispatch
// of every site's engine and the script dispatch of every compiled snippet, so that a script of
// one engine reaches the global procedures and variables of the others by their bare names.
//
// A name is asked of the members in the order they joined; the first that knows it owns it.
// The name (upper case) gets an id of the multicaster's own, and later calls of the name are
// answered from that cache without asking the members again. The cache is guarded by a lock;
// the member calls run outside it, so a member may call back into the multicaster.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/dispatch_ex.h"

namespace qv {

class TQvDynamicTypeInfo;

class TMultiCaster : public TComObject<IDispatchEx> {
public:
  TMultiCaster();
  ~TMultiCaster() override;

  // Appends a member.
  void Add(IDispatch* member);
  // Removes the member and every cached name that belongs to it (compared by identity).
  void Remove(IDispatch* member);
  // Forgets every member and every cached name.
  void Clear();
  int MemberCount() const;

  // --- IDispatch
  HRESULT GetTypeInfoCount(UINT* count) override;
  // The "Multi" type information, extended first with the type information of the members that
  // joined since the last call.
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  // For each name in order: the cached id, else the id of the first member that knows it. A
  // name no member knows ends the call with the last member's failure; E_UNEXPECTED for a
  // member without IDispatch.
  HRESULT GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) override;
  // Calls the owning member outside the lock; a script variable or a reference in the result is
  // replaced by its value. DISP_E_MEMBERNOTFOUND for an id the multicaster never gave.
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep_info, UINT* arg_err) override;

  // --- IDispatchEx
  HRESULT GetDispID(const BSTR& name, DWORD flags, DISPID* id) override;
  // As Invoke, through the member's InvokeEx (with the caller's service provider) when it has one.
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result, EXCEPINFO* excep_info,
                   IServiceProvider* caller) override;
  HRESULT DeleteMemberByName(const BSTR& name, DWORD flags) override;
  HRESULT DeleteMemberByDispID(DISPID id) override;
  HRESULT GetMemberProperties(DISPID id, DWORD fetch, DWORD* properties) override;
  HRESULT GetMemberName(DISPID id, BSTR* name) override;
  // The cached names in the order of their ids; S_FALSE after the last.
  HRESULT GetNextDispID(DWORD flags, DISPID id, DISPID* next) override;
  HRESULT GetNameSpaceParent(IUnknown** parent) override;

private:
  struct TMultiCastInfo {
    ComPtr<IDispatch> dispatch;  // the member that owns the name
    DISPID member_id;            // the name's id in that member
    DISPID id;                   // the multicaster's id of the name
  };

  // The name's id, cached or asked of the members (with the lock taken only around the cache).
  HRESULT NameToId(const std::string& name, REFIID iid, LCID lcid, DISPID& id);
  // The type information filter: the multicaster's id for a member's name, -1 when unknown.
  DISPID CopiedId(const std::string& name, IDispatch* member);
  bool Lookup(DISPID id, ComPtr<IDispatch>& member, DISPID& member_id) const;

  mutable std::mutex lock_;
  std::vector<ComPtr<IDispatch>> members_;
  std::map<std::string, std::shared_ptr<TMultiCastInfo>> name_cache_;  // upper-case name ->
  std::map<DISPID, std::shared_ptr<TMultiCastInfo>> id_index_;
  std::atomic<DISPID> id_counter_{1};
  std::size_t type_info_members_ = 0;  // members the type information covers (under lock_)
  // Held while the type information grows; a member asked for a name may come back.
  std::recursive_mutex type_lock_;
  std::unique_ptr<TQvDynamicTypeInfo> type_info_;
};

}  // namespace qv

#include "script/engine/dynamic_type_info.h"

#include <climits>
#include <deque>
#include <mutex>
#include <set>
#include <vector>

#include "platform/com/error_info.h"
#include "platform/com/typelib/type_lib.h"
#include "platform/com/typelib/type_lib_data.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "script/engine/temp_files.h"

namespace qv {

namespace {

// The most names read of one function: the member and 20 parameters.
constexpr UINT kMaxNames = 21;

// The process-wide temporary library. Everything it needs when the process ends (the standard
// library's IDispatch) is made before it, so it is still there when the library is saved.
struct TDynamicState {
  std::recursive_mutex mutex;
  ComPtr<ITypeInfo> dispatch_info;
  ComPtr<ICreateTypeLib2> library;
  std::string path;
  int serial = 0;

  TDynamicState() {
    ComPtr<ITypeLib> standard;
    OleCheck(LoadRegTypeLib(LIBID_STDOLE, 1, 0, 0, standard.Put()));
    OleCheck(standard->GetTypeInfoOfGuid(IDispatch::kIID, dispatch_info.Put()));
  }
  ~TDynamicState() {
    // The library's file stays in the temporary folder; a failure to write it is no reason
    // to fail the end of the process.
    if (library) library->SaveAllChanges();
  }
};

TDynamicState& State() {
  static TDynamicState state;
  return state;
}

// Keeps a function description of `info` until the scope ends.
struct TFuncDescHold {
  ITypeInfo* info;
  const FUNCDESC* desc = nullptr;
  ~TFuncDescHold() {
    if (desc != nullptr) info->ReleaseFuncDesc(desc);
  }
};

}  // namespace

std::string DynamicTypeLibPath() {
  TDynamicState& state = State();
  std::lock_guard lock(state.mutex);
  return state.path;
}

TQvDynamicTypeInfo::TQvDynamicTypeInfo(const std::string& base_name, TMemberFilter filter, ITypeInfo* base)
    : base_(base), filter_(std::move(filter)) {
  TDynamicState& state = State();
  std::lock_guard lock(state.mutex);
  type_name_ = base_name + "_" + std::to_string(state.serial);
  state.serial = state.serial == INT_MAX ? 0 : state.serial + 1;
  if (!state.library) {
    const std::string path = MakeTempFileName("qvsuiteTLB", ".tlb");
    ComPtr<ICreateTypeLib2> library;
    OleCheck(CreateTypeLib2(SYS_WIN32, path, library.Put()));
    OleCheck(library->SetGuid(NewGuid()));
    OleCheck(library->SetVersion(1, 0));
    OleCheck(library->SetName("Quorvia Dynamic"));
    OleCheck(library->SetLcid(LOCALE_SYSTEM_DEFAULT));
    state.library = library;
    state.path = path;
  }
  class_guid_ = NewGuid();
  interface_guid_ = NewGuid();
  OleCheck(state.library->CreateTypeInfo("D" + type_name_, TKIND_DISPATCH, dispinterface_.Put()));
  OleCheck(dispinterface_->SetGuid(interface_guid_));
  OleCheck(dispinterface_->SetVersion(1, 0));
  HREFTYPE dispatch_ref = 0;
  OleCheck(dispinterface_->AddRefTypeInfo(state.dispatch_info.Get(), &dispatch_ref));
  OleCheck(dispinterface_->AddImplType(0, dispatch_ref));
  if (base_) CopyMembers(base_.Get(), nullptr, {});
}

bool TQvDynamicTypeInfo::Resolves(const std::string& name) {
  ComPtr<ITypeInfo> view = DispTypeInfo();
  DISPID id = DISPID_UNKNOWN;
  return view && SUCCEEDED(view->GetIDsOfNames(&name, 1, &id));
}

bool TQvDynamicTypeInfo::AddProperty(const std::string& name, DISPID id, bool writable, VARTYPE vt) {
  TDynamicState& state = State();
  std::lock_guard lock(state.mutex);
  FUNCDESC desc;
  desc.memid = id;
  desc.funckind = FUNC_DISPATCH;
  desc.invkind = INVOKE_PROPERTYGET;
  desc.callconv = CC_STDCALL;
  desc.cParams = 0;
  desc.cParamsOpt = 0;
  desc.elemdescFunc.tdesc.vt = vt;
  desc.wFuncFlags = 0;
  desc.cScodes = -1;
  if (Resolves(name)) throw Exception("Duplicate property name");
  OleCheck(dispinterface_->AddFuncDesc(member_count_, &desc));
  OleCheck(dispinterface_->SetFuncAndParamNames(member_count_, &name, 1));
  ++member_count_;
  if (writable) {
    desc.invkind = INVOKE_PROPERTYPUT;
    OleCheck(dispinterface_->AddFuncDesc(member_count_, &desc));
    OleCheck(dispinterface_->SetFuncAndParamNames(member_count_, &name, 1));
    ++member_count_;
  }
  return true;
}

void TQvDynamicTypeInfo::CopyMembers(ITypeInfo* source, IDispatch* object, const TDispIdMapping& mapping) {
  if (source == nullptr) return;
  TDynamicState& state = State();
  std::lock_guard lock(state.mutex);
  const TYPEATTR* attr = nullptr;
  OleCheck(source->GetTypeAttr(&attr));
  const UINT count = attr->cFuncs;
  source->ReleaseTypeAttr(attr);
  // The accessors of one property share a name: the later ones of a property copied here are
  // not taken for names the dispinterface knew before.
  std::set<std::string, TextLess> copied;
  for (UINT index = 0; index < count; ++index) {
    TFuncDescHold hold{source};
    OleCheck(source->GetFuncDesc(index, &hold.desc));
    const FUNCDESC& desc = *hold.desc;
    BSTR read[kMaxNames];
    UINT read_count = 0;
    OleCheck(source->GetNames(desc.memid, read, kMaxNames, &read_count));
    if (read_count == 0) continue;
    std::vector<std::string> names;
    for (UINT i = 0; i < read_count; ++i) names.push_back(read[i].str());
    if (!copied.contains(names[0]) && Resolves(names[0])) continue;
    if (filter_ && !filter_(names[0])) continue;

    // Types of the source's library used by the member become references of the dispinterface.
    std::deque<TYPEDESC> nodes;
    auto rebind = [&](const TYPEDESC& type, bool parameter) -> TYPEDESC {
      auto rebound = [&](HREFTYPE ref) {
        ComPtr<ITypeInfo> referenced;
        OleCheck(source->GetRefTypeInfo(ref, referenced.Put()));
        HREFTYPE local = 0;
        OleCheck(dispinterface_->AddRefTypeInfo(referenced.Get(), &local));
        return local;
      };
      if (type.vt == VT_USERDEFINED) return TYPEDESC{nullptr, rebound(type.hreftype), VT_USERDEFINED};
      if (type.vt != VT_PTR || type.lptdesc == nullptr) return type;
      const TYPEDESC& inner = *type.lptdesc;
      if (inner.vt == VT_USERDEFINED) {
        nodes.push_back(TYPEDESC{nullptr, rebound(inner.hreftype), VT_USERDEFINED});
        return TYPEDESC{&nodes.back(), 0, VT_PTR};
      }
      if (parameter && inner.vt == VT_PTR && inner.lptdesc != nullptr && inner.lptdesc->vt == VT_USERDEFINED) {
        nodes.push_back(TYPEDESC{nullptr, rebound(inner.lptdesc->hreftype), VT_USERDEFINED});
        nodes.push_back(TYPEDESC{&nodes.back(), 0, VT_PTR});
        return TYPEDESC{&nodes.back(), 0, VT_PTR};
      }
      return type;
    };
    FUNCDESC copy = desc;
    copy.elemdescFunc.tdesc = rebind(desc.elemdescFunc.tdesc, false);
    std::vector<ELEMDESC> params(desc.lprgelemdescParam, desc.lprgelemdescParam + std::max<int>(desc.cParams, 0));
    for (ELEMDESC& param : params) param.tdesc = rebind(param.tdesc, true);
    copy.lprgelemdescParam = params.empty() ? nullptr : params.data();
    if (mapping) {
      const DISPID id = mapping(names[0], desc.memid, object);
      if (id == -1) continue;
      copy.memid = id;
    }
    OleCheck(dispinterface_->AddFuncDesc(member_count_, &copy));
    OleCheck(dispinterface_->SetFuncAndParamNames(member_count_, names.data(), static_cast<UINT>(names.size())));
    ++member_count_;
    copied.insert(names[0]);
  }
}

void TQvDynamicTypeInfo::LayOut() { OleCheck(dispinterface_->LayOut()); }

ComPtr<ITypeInfo> TQvDynamicTypeInfo::DispTypeInfo() {
  ComPtr<ITypeInfo> info;
  OleCheck(dispinterface_->QueryInterface(ITypeInfo::kIID, info.PutVoid()));
  return info;
}

ComPtr<ITypeInfo> TQvDynamicTypeInfo::GetTypeInfo() {
  TDynamicState& state = State();
  std::lock_guard lock(state.mutex);
  if (!coclass_) {
    LayOut();
    ComPtr<ICreateTypeInfo> coclass;
    OleCheck(state.library->CreateTypeInfo("C" + type_name_, TKIND_COCLASS, coclass.Put()));
    OleCheck(coclass->SetGuid(class_guid_));
    OleCheck(coclass->SetVersion(1, 0));
    HREFTYPE ref = 0;
    OleCheck(coclass->AddRefTypeInfo(DispTypeInfo().Get(), &ref));
    OleCheck(coclass->AddImplType(0, ref));
    OleCheck(coclass->SetImplTypeFlags(0, IMPLTYPEFLAG_FDEFAULT));
    if (base_) {
      OleCheck(coclass->AddRefTypeInfo(base_.Get(), &ref));
      OleCheck(coclass->AddImplType(1, ref));
    }
    OleCheck(coclass->LayOut());
    coclass_ = coclass;
  }
  ComPtr<ITypeInfo> info;
  OleCheck(coclass_->QueryInterface(ITypeInfo::kIID, info.PutVoid()));
  return info;
}

}  // namespace qv

#include "script/engine/dynamic_type_info.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <deque>
#include <filesystem>
#include <mutex>
#include <set>
#include <string_view>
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

// When the program was loaded: temporaries of earlier processes are older.
const std::filesystem::file_time_type kLoaded = std::filesystem::file_time_type::clock::now();

// Whether `name` is one of the library's temporary names: qvsuiteTLB.tlb or
// qvsuiteTLB_<8 hex digits>.tlb.
bool IsTypeLibTemporaryName(std::string_view name) {
  constexpr std::string_view kStem = "qvsuiteTLB";
  constexpr std::string_view kExtension = ".tlb";
  if (name.size() < kStem.size() + kExtension.size() || name.substr(0, kStem.size()) != kStem ||
      name.substr(name.size() - kExtension.size()) != kExtension)
    return false;
  const std::string_view middle = name.substr(kStem.size(), name.size() - kStem.size() - kExtension.size());
  if (middle.empty()) return true;
  return middle.size() == 9 && middle.front() == '_' && std::all_of(middle.begin() + 1, middle.end(), [](char c) {
           return std::isxdigit(static_cast<unsigned char>(c));
         });
}

// Takes the name `path` for this process: the file is made (never one that exists) and held
// under a shared lock while the process runs, so that no other process takes it for a leftover.
// -1 when the name is taken.
int ReserveTemporary(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  ::flock(fd, LOCK_SH);
  return fd;
}

// The process-wide temporary library. Everything it needs when the process ends (the standard
// library's IDispatch) is made before it. Its file is only the reservation of its name: the
// library lives in memory, and a normal end of the process removes the file.
struct TDynamicState {
  std::recursive_mutex mutex;
  ComPtr<ITypeInfo> dispatch_info;
  ComPtr<ICreateTypeLib2> library;
  std::string path;
  int reserved = -1;
  pid_t owner = 0;  // the process that made the file (a forked child leaves it alone)
  int serial = 0;

  TDynamicState() {
    ComPtr<ITypeLib> standard;
    OleCheck(LoadRegTypeLib(LIBID_STDOLE, 1, 0, 0, standard.Put()));
    OleCheck(standard->GetTypeInfoOfGuid(IDispatch::kIID, dispatch_info.Put()));
  }
  ~TDynamicState() {
    if (reserved < 0) return;
    if (owner == ::getpid()) ::unlink(path.c_str());
    ::close(reserved);
  }
};

TDynamicState& State() {
  static TDynamicState state;
  return state;
}

// A dispatch member without parameters of kind `kind` answering `vt`.
FUNCDESC MemberDesc(DISPID id, INVOKEKIND kind, VARTYPE vt) {
  FUNCDESC desc;
  desc.memid = id;
  desc.funckind = FUNC_DISPATCH;
  desc.invkind = kind;
  desc.callconv = CC_STDCALL;
  desc.cParams = 0;
  desc.cParamsOpt = 0;
  desc.elemdescFunc.tdesc.vt = vt;
  desc.wFuncFlags = 0;
  desc.cScodes = -1;
  return desc;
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

int RemoveStaleTypeLibTemporaries() {
  namespace fs = std::filesystem;
  std::error_code error;
  const std::string folder = UserTempFolder();
  const std::string own = DynamicTypeLibPath();
  int removed = 0;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::directory_entry& entry = *it;
    const std::string name = entry.path().filename().string();
    if (!IsTypeLibTemporaryName(name) || entry.path().string() == own) continue;
    std::error_code type_error;
    if (!entry.is_regular_file(type_error) || entry.is_symlink(type_error)) continue;
    const auto written = fs::last_write_time(entry.path(), type_error);
    if (type_error || written >= kLoaded) continue;
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    // A live process holds its own under a shared lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(entry.path().c_str()) == 0) ++removed;
    ::close(fd);
  }
  return removed;
}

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
    RemoveStaleTypeLibTemporaries();
    std::string path = MakeTempFileName("qvsuiteTLB", ".tlb");
    int reserved = ReserveTemporary(path);
    // Another process took the name since it was found free: the next free one.
    for (int tries = 0; reserved < 0 && errno == EEXIST && tries < 20; ++tries) {
      path = MakeTempFileName("qvsuiteTLB", ".tlb");
      reserved = ReserveTemporary(path);
    }
    ComPtr<ICreateTypeLib2> library;
    OleCheck(CreateTypeLib2(SYS_WIN32, path, library.Put()));
    OleCheck(library->SetGuid(NewGuid()));
    OleCheck(library->SetVersion(1, 0));
    OleCheck(library->SetName("Quorvia Dynamic"));
    OleCheck(library->SetLcid(LOCALE_SYSTEM_DEFAULT));
    state.library = library;
    state.path = path;
    state.reserved = reserved;
    state.owner = ::getpid();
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
  FUNCDESC desc = MemberDesc(id, INVOKE_PROPERTYGET, vt);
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

void TQvDynamicTypeInfo::AddMethod(const std::string& name, DISPID id) {
  TDynamicState& state = State();
  std::lock_guard lock(state.mutex);
  const FUNCDESC desc = MemberDesc(id, INVOKE_FUNC, VT_VARIANT);
  if (Resolves(name)) throw Exception("Duplicate method name");
  OleCheck(dispinterface_->AddFuncDesc(member_count_, &desc));
  OleCheck(dispinterface_->SetFuncAndParamNames(member_count_, &name, 1));
  ++member_count_;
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

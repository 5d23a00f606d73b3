#include "javabridge/core/type_model.h"

#include "javabridge/core/jni_env.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

// A type-information call failed: the walk over the library's types ends.
struct TWalkEnded {};

void Walk(HRESULT hr) {
  if (FAILED(hr)) throw TWalkEnded{};
}

// A record that a type information hands out, released with the holder; a failure to get it
// ends the walk.
template <class Record, auto kGet, auto kRelease>
class TRecordHold {
public:
  template <class... Index>
  explicit TRecordHold(ITypeInfo* info, Index... index) : info_(info) {
    Walk((info_->*kGet)(index..., &record_));
    if (!record_) throw TWalkEnded{};
  }
  ~TRecordHold() { (info_->*kRelease)(record_); }
  TRecordHold(const TRecordHold&) = delete;
  TRecordHold& operator=(const TRecordHold&) = delete;
  const Record* operator->() const { return record_; }
  const Record* Get() const { return record_; }

private:
  ITypeInfo* info_;
  const Record* record_ = nullptr;
};

using TAttr = TRecordHold<TYPEATTR, &ITypeInfo::GetTypeAttr, &ITypeInfo::ReleaseTypeAttr>;
using TFuncDescHold = TRecordHold<FUNCDESC, &ITypeInfo::GetFuncDesc, &ITypeInfo::ReleaseFuncDesc>;
using TVarDescHold = TRecordHold<VARDESC, &ITypeInfo::GetVarDesc, &ITypeInfo::ReleaseVarDesc>;

std::string TypeName(ITypeInfo* info, std::string* doc = nullptr) {
  BSTR name;
  BSTR doc_string;
  Walk(info->GetDocumentation(MEMBERID_NIL, &name, &doc_string, nullptr, nullptr));
  if (doc) *doc = doc_string.str();
  return name.str();
}

ComPtr<ITypeInfo> RefType(ITypeInfo* info, HREFTYPE ref) {
  ComPtr<ITypeInfo> found;
  Walk(info->GetRefTypeInfo(ref, found.Put()));
  if (!found) throw TWalkEnded{};
  return found;
}

// The members every dispatch interface inherits from IUnknown and IDispatch.
bool IsBaseMember(std::string_view name) {
  for (std::string_view base :
       {"QueryInterface", "AddRef", "Release", "GetTypeInfoCount", "GetTypeInfo", "GetIdsOfNames", "Invoke"})
    if (SameText(name, base)) return true;
  return false;
}

// The interface a class names as its default (not a source): its IID.
std::optional<GUID> DefaultInterfaceOf(ITypeInfo* coclass, const TYPEATTR* attr) {
  for (UINT i = 0; i < attr->cImplTypes; ++i) {
    int flags = 0;
    Walk(coclass->GetImplTypeFlags(i, &flags));
    if ((flags & IMPLTYPEFLAG_FDEFAULT) == 0 || (flags & IMPLTYPEFLAG_FSOURCE) != 0) continue;
    HREFTYPE ref = 0;
    Walk(coclass->GetRefTypeOfImplType(i, &ref));
    const ComPtr<ITypeInfo> listed = RefType(coclass, ref);
    const TAttr listed_attr(listed.Get());
    return listed_attr->guid;
  }
  return std::nullopt;
}

TFuncArg Parameter(ITypeInfo* info, const ELEMDESC& elem, std::string name) {
  TFuncArg arg;
  arg.name = std::move(name);
  DescribeJniType(info, elem.tdesc, arg);
  arg.out = (elem.paramdesc.wParamFlags & PARAMFLAG_FOUT) != 0;
  return arg;
}

// Adds the functions of one interface (not its bases) to `list`.
void AddFunctions(ITypeInfo* info, const TYPEATTR* attr, TFuncList& list) {
  for (UINT index = 0; index < attr->cFuncs; ++index) {
    const TFuncDescHold desc(info, index);
    BSTR names[64];
    UINT count = 0;
    Walk(info->GetNames(desc->memid, names, static_cast<UINT>(std::size(names)), &count));
    if (count == 0) throw TWalkEnded{};
    const std::string member = names[0].str();
    if (IsBaseMember(member)) continue;
    const bool is_property = desc->invkind != INVOKE_FUNC;
    const bool is_getter = desc->invkind == INVOKE_PROPERTYGET;

    TFuncItem item;
    item.name = member;
    item.dispid = desc->memid;
    item.invoke_kinds = static_cast<WORD>(desc->invkind);
    item.property = is_property;
    item.read = is_getter;
    item.write = is_property && !is_getter;
    BSTR doc;
    Walk(info->GetDocumentation(desc->memid, nullptr, &doc, nullptr, nullptr));
    item.doc = doc.str();
    const auto params = static_cast<UINT>(desc->cParams < 0 ? 0 : desc->cParams);
    for (UINT p = 0; p < params; ++p) {
      const ELEMDESC& elem = desc->lprgelemdescParam[p];
      std::string name = p + 1 < count ? names[p + 1].str() : std::string();
      if (name.empty()) name = is_property && !is_getter && p + 1 == params ? "Value" : "Param" + std::to_string(p + 1);
      TFuncArg arg = Parameter(info, elem, std::move(name));
      if (elem.paramdesc.wParamFlags & PARAMFLAG_FRETVAL)
        item.result = std::move(arg);
      else
        item.args.push_back(std::move(arg));
    }
    if (!item.result) {
      TFuncArg returned = Parameter(info, desc->elemdescFunc, "aResult");
      if (returned.vt != VT_VOID && returned.vt != VT_EMPTY) item.result = std::move(returned);
    }

    // A getter and a setter of one property are one member, shaped by the getter.
    TFuncItem* merged = nullptr;
    if (is_property)
      for (TFuncItem& other : list.functions)
        if (other.property && other.dispid == item.dispid && SameText(other.name, item.name)) merged = &other;
    if (!merged) {
      list.functions.push_back(std::move(item));
      continue;
    }
    merged->invoke_kinds |= item.invoke_kinds;
    if (is_getter && !merged->read) {
      merged->args = std::move(item.args);
      merged->result = std::move(item.result);
      merged->doc = item.doc;
    }
    merged->read = merged->read || item.read;
    merged->write = merged->write || item.write;
  }
}

TFuncList LoadInterface(ITypeInfo* info, const TYPEATTR* attr, const std::string& library_name) {
  TFuncList list;
  list.name = TypeName(info, &list.doc);
  if (SameText(list.name, "IXXXEnumVARIANT")) list.name = "IEnumVARIANT";
  list.guid = attr->guid;
  list.library_name = library_name;
  list.dual = (attr->wTypeFlags & TYPEFLAG_FDUAL) != 0;
  list.dispatchable = (attr->wTypeFlags & TYPEFLAG_FDISPATCHABLE) != 0;
  AddFunctions(info, attr, list);
  // The bases, following the first implemented type upward.
  ComPtr<ITypeInfo> current(info);
  WORD implemented = attr->cImplTypes;
  for (int depth = 0; implemented > 0; ++depth) {
    if (depth > 64) throw TWalkEnded{};  // a chain this long only a damaged library has
    HREFTYPE ref = 0;
    Walk(current->GetRefTypeOfImplType(0, &ref));
    current = RefType(current.Get(), ref);
    const TAttr base_attr(current.Get());
    list.root_name = TypeName(current.Get());
    list.root_guid = base_attr->guid;
    AddFunctions(current.Get(), base_attr.Get(), list);
    implemented = base_attr->typekind == TKIND_COCLASS ? 0 : base_attr->cImplTypes;
  }
  return list;
}

TEnumList LoadEnumeration(ITypeInfo* info, const TYPEATTR* attr, std::string name) {
  TEnumList list;
  list.name = std::move(name);
  for (UINT index = 0; index < attr->cVars; ++index) {
    const TVarDescHold desc(info, index);
    BSTR constant;
    Walk(info->GetDocumentation(desc->memid, &constant, nullptr, nullptr, nullptr));
    list.entries.push_back({constant.str(), desc->lpvarValue ? *desc->lpvarValue : Variant::Null()});
  }
  return list;
}

}  // namespace

const TFuncItem* TFuncList::Find(std::string_view member) const {
  for (const TFuncItem& item : functions)
    if (SameText(item.name, member)) return &item;
  return nullptr;
}

const TFuncList* TClassList::FindInterface(std::string_view interface_name) const {
  for (const TFuncList& list : interfaces)
    if (SameText(list.name, interface_name)) return &list;
  return nullptr;
}

bool TClassList::HasEnumeration(std::string_view enum_name, const TEnumList** model) const {
  for (const auto& [key, list] : enumerations) {
    if (!SameText(key, enum_name)) continue;
    if (model) *model = list.get();
    return true;
  }
  if (model) *model = nullptr;
  return false;
}

void DescribeJniType(ITypeInfo* owner, const TYPEDESC& desc, TFuncArg& arg) {
  const VARTYPE vt = desc.vt & ~(VT_BYREF | VT_ARRAY);
  arg.vt = vt;
  switch (vt) {
    case VT_EMPTY:
    case VT_VOID: arg.jni.clear(); return;
    case VT_I2:
    case VT_UI2: arg.jni = "S"; return;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
    case VT_HRESULT: arg.jni = "I"; return;
    case VT_R4: arg.jni = "F"; return;
    case VT_R8:
    case VT_DATE: arg.jni = "D"; return;
    case VT_BSTR: arg.jni = "Ljava/lang/String;"; return;
    case VT_DISPATCH: arg.jni = "Lcom/qvi/jni/COMIDispatch;"; return;
    case VT_BOOL: arg.jni = "Z"; return;
    case VT_VARIANT: arg.jni = "Ljava/lang/Object;"; return;
    case VT_UNKNOWN: arg.jni = "Lcom/qvi/jni/COMIUnknown;"; return;
    case VT_I1: arg.jni = "C"; return;
    case VT_UI1: arg.jni = "B"; return;
    case VT_SAFEARRAY: arg.jni = "[B"; return;
    case VT_PTR:
      if (!desc.lptdesc) break;
      DescribeJniType(owner, *desc.lptdesc, arg);
      arg.by_ref = true;
      return;
    case VT_USERDEFINED: {
      const ComPtr<ITypeInfo> named = RefType(owner, desc.hreftype);
      const TAttr attr(named.Get());
      switch (attr->typekind) {
        case TKIND_RECORD:
          if (attr->cbSizeInstance != 8) break;
          arg.jni = "J";
          return;
        case TKIND_ALIAS: DescribeJniType(named.Get(), attr->tdescAlias, arg); return;
        case TKIND_ENUM: arg.jni = "I"; return;
        case TKIND_COCLASS:
          if (const std::optional<GUID> iid = DefaultInterfaceOf(named.Get(), attr.Get())) arg.iid = GuidToString(*iid);
          arg.jni = "Lcom/qvi/jni/COMIDispatch;";
          return;
        case TKIND_INTERFACE:
        case TKIND_DISPATCH:
          arg.iid = GuidToString(attr->guid);
          arg.jni = "Lcom/qvi/jni/COMIDispatch;";
          return;
        default: break;
      }
      break;
    }
    default: break;
  }
  throw COMException("Unsupported type.");
}

void TClassList::Load(ITypeLib* library) {
  interfaces.clear();
  enumerations.clear();
  std::vector<std::pair<std::string, GUID>> classes;  // each class and its default interface
  try {
    BSTR library_name;
    BSTR library_doc;
    Walk(library->GetDocumentation(-1, &library_name, &library_doc, nullptr, nullptr));
    name = library_name.str();
    doc = library_doc.str();
    const TLIBATTR* lib_attr = nullptr;
    Walk(library->GetLibAttr(&lib_attr));
    if (!lib_attr) throw TWalkEnded{};
    guid = lib_attr->guid;
    library->ReleaseTLibAttr(lib_attr);

    const UINT count = library->GetTypeInfoCount();
    for (UINT index = 0; index < count; ++index) {
      ComPtr<ITypeInfo> info;
      Walk(library->GetTypeInfo(index, info.Put()));
      if (!info) throw TWalkEnded{};
      const TAttr attr(info.Get());
      switch (attr->typekind) {
        case TKIND_ENUM: {
          std::string enum_name = TypeName(info.Get());
          if (HasEnumeration(enum_name)) break;
          auto model = std::make_unique<TEnumList>(LoadEnumeration(info.Get(), attr.Get(), enum_name));
          enumerations.emplace_back(std::move(enum_name), std::move(model));
          break;
        }
        case TKIND_ALIAS: {
          if (attr->tdescAlias.vt != VT_USERDEFINED) break;
          const ComPtr<ITypeInfo> aliased = RefType(info.Get(), attr->tdescAlias.hreftype);
          const TAttr aliased_attr(aliased.Get());
          if (aliased_attr->typekind != TKIND_ENUM) break;
          std::string alias_name = TypeName(info.Get());
          if (HasEnumeration(alias_name)) break;
          std::string taken = TypeName(aliased.Get());
          if (taken.size() >= 2 && SameText(std::string_view(taken).substr(0, 2), "Qv")) taken[1] = 'm';
          auto model = std::make_unique<TEnumList>(LoadEnumeration(aliased.Get(), aliased_attr.Get(), alias_name));
          if (!HasEnumeration(taken)) enumerations.emplace_back(std::move(taken), nullptr);
          enumerations.emplace_back(std::move(alias_name), std::move(model));
          break;
        }
        case TKIND_DISPATCH:
        case TKIND_INTERFACE:
          if (attr->typekind == TKIND_DISPATCH || (attr->wTypeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE)))
            interfaces.push_back(LoadInterface(info.Get(), attr.Get(), name));
          break;
        case TKIND_COCLASS:
          if (const std::optional<GUID> iid = DefaultInterfaceOf(info.Get(), attr.Get()))
            classes.emplace_back(TypeName(info.Get()), *iid);
          break;
        default: break;
      }
    }
  } catch (const TWalkEnded&) {
    // What was walked before the failing call stays.
  }
  for (const auto& [class_name, iid] : classes)
    for (TFuncList& list : interfaces)
      if (list.guid == iid) list.name = class_name;
}

}  // namespace qv

/*
 * Builds a type library in memory and writes it to its file on request. One shared state holds the
 * library's data, and the library builder and its type builders edit it under one mutex, so a
 * change made through either is seen by both. Type builders find their type by a stable id at each
 * call. Whatever needs a consistent library (laying out, querying for ITypeLib or ITypeInfo,
 * saving) first copies the data, validates the copy and works from that. References must be added
 * before an implemented type or a user-defined type description can name them by index.
 */
#include "platform/com/typelib/create_type_lib.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/com/com_object.h"
#include "platform/com/error_info.h"
#include "platform/com/typelib/type_lib_data.h"
#include "platform/com/typelib/type_lib_file.h"
#include "platform/rtl/file_system.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

// Held through a shared_ptr by the library builder and each type builder, so a type builder still
// works after the library builder is released. `ids` runs parallel to `data.types`: entry i of one
// belongs to entry i of the other, and both must be changed together under `mutex`. `path` is set
// when the library builder is constructed and not changed afterwards, which is why it may be read
// without the lock.
struct TBuilderState {
  std::mutex mutex;
  TTypeLibData data;
  std::vector<int> ids;  // a stable id per type, so type builders survive DeleteTypeInfo
  int next_id = 0;
  std::string path;
  // The file the last save wrote; a later save replaces only that file.
  TFileIdentity saved;

  // The index of type `id`, or -1 once it was deleted.
  int IndexOf(int id) const {
    // Call with the mutex held: a deletion moves later types down, so an index found here must not
    // be kept between calls.
    auto it = std::find(ids.begin(), ids.end(), id);
    return it == ids.end() ? -1 : static_cast<int>(it - ids.begin());
  }
};

// A library object over what the builder holds now; error info when it is not consistent.
HRESULT Snapshot(TBuilderState& state, ComPtr<ITypeLib>& library) {
  TTypeLibData copy;
  {
    // The lock covers the copy alone. Validation and the building of the view then run on private
    // data, and other threads can go on editing meanwhile.
    std::lock_guard lock(state.mutex);
    copy = state.data;
  }
  const HRESULT hr = ValidateTypeLibData(copy, state.path);
  // On failure `library` is left as it was, and the caller passes on the code of the failed
  // validation.
  if (FAILED(hr)) return hr;
  library = MakeTypeLib(std::move(copy), state.path);
  return S_OK;
}

// Flattens a linked type description into a list, outermost first: a pointer to a pointer to VT_I4
// becomes {VT_PTR, VT_PTR, VT_I4}. `refs` is the current size of the library's reference table,
// against which a user-defined type is checked.
HRESULT ToElem(const TYPEDESC* desc, std::size_t refs, TElemType& elem) {
  elem.chain.clear();
  for (int depth = 0; desc; ++depth) {
    // Limits a chain to eight entries, so seven pointers and a base type pass while an eighth
    // pointer fails. It also ends the walk when a description points back to itself.
    if (depth >= 8) return TYPE_E_INVALIDSTATE;
    elem.chain.push_back(desc->vt);
    if (desc->vt == VT_PTR || desc->vt == VT_SAFEARRAY) {
      if (!desc->lptdesc) return E_INVALIDARG;
      desc = desc->lptdesc;
      continue;
    }
    if (desc->vt == VT_USERDEFINED) {
      // `hreftype` is an index into the reference table, so with three references only 0 to 2 are
      // accepted. AddRefTypeInfo has to hand out the reference first.
      if (desc->hreftype >= refs) return TYPE_E_ELEMENTNOTFOUND;
      elem.href = desc->hreftype;
    }
    return S_OK;
  }
  // Reached only when the caller passes a null description; a null link further down is refused
  // inside the loop.
  return E_INVALIDARG;
}

class TTypeLibBuilder;

// Edits one type of the shared state. It keeps no pointer to the type, because the vector that
// holds the types may reallocate or shift; it keeps the id and looks the type up for each change.
class TTypeInfoBuilder final : public TComObject<ICreateTypeInfo> {
public:
  TTypeInfoBuilder(std::shared_ptr<TBuilderState> state, int id) : state_(std::move(state)), id_(id) {}

  HRESULT SetGuid(REFGUID guid) override {
    return Change([&](TTypeData& t) { t.guid = guid; });
  }
  HRESULT SetTypeFlags(UINT flags) override {
    return Change([&](TTypeData& t) { t.flags = static_cast<WORD>(flags); });
  }
  HRESULT SetDocString(const std::string& doc) override {
    return Change([&](TTypeData& t) { t.doc = doc; });
  }
  HRESULT SetHelpContext(DWORD help_context) override {
    return Change([&](TTypeData& t) { t.help_context = help_context; });
  }
  HRESULT SetVersion(WORD major, WORD minor) override {
    return Change([&](TTypeData& t) {
      t.major = major;
      t.minor = minor;
    });
  }
  HRESULT AddRefTypeInfo(ITypeInfo* info, HREFTYPE* ref) override;
  HRESULT AddFuncDesc(UINT index, const FUNCDESC* desc) override;
  // An `index` equal to the number of implemented types appends, a smaller one shifts the later
  // entries up. The new entry starts with flags 0 until SetImplTypeFlags sets them.
  HRESULT AddImplType(UINT index, HREFTYPE ref) override {
    return Change([&](TTypeData& t) -> HRESULT {
      if (index > t.impls.size()) return TYPE_E_ELEMENTNOTFOUND;
      if (ref >= state_->data.refs.size()) return TYPE_E_ELEMENTNOTFOUND;
      t.impls.insert(t.impls.begin() + index, TImplData{ref, 0});
      return S_OK;
    });
  }
  HRESULT SetImplTypeFlags(UINT index, int flags) override {
    return Change([&](TTypeData& t) -> HRESULT {
      if (index >= t.impls.size()) return TYPE_E_ELEMENTNOTFOUND;
      t.impls[index].flags = flags;
      return S_OK;
    });
  }
  // Returns S_OK without storing the value, so it has no effect on a view or on the saved image.
  // The same holds for SetSchema, SetMops and SetTypeIdldesc.
  HRESULT SetAlignment(WORD) override { return S_OK; }
  HRESULT SetSchema(const std::string&) override { return S_OK; }
  HRESULT AddVarDesc(UINT index, const VARDESC* desc) override;
  HRESULT SetFuncAndParamNames(UINT index, const std::string* names, UINT count) override;
  HRESULT SetVarName(UINT index, const std::string& name) override {
    return Change([&](TTypeData& t) -> HRESULT {
      if (index >= t.vars.size()) return TYPE_E_ELEMENTNOTFOUND;
      if (name.empty()) return E_INVALIDARG;
      // The variable itself is skipped in the comparison, so setting the name it already has
      // succeeds.
      for (std::size_t v = 0; v < t.vars.size(); ++v)
        if (v != index && SameText(t.vars[v].name, name)) return TYPE_E_AMBIGUOUSNAME;
      t.vars[index].name = name;
      return S_OK;
    });
  }
  HRESULT SetTypeDescAlias(const TYPEDESC* alias) override {
    if (!alias) return E_INVALIDARG;
    return Change([&](TTypeData& t) -> HRESULT {
      if (t.kind != TKIND_ALIAS) return TYPE_E_WRONGTYPEKIND;
      return ToElem(alias, state_->data.refs.size(), t.alias);
    });
  }
  HRESULT DefineFuncAsDllEntry(UINT, const std::string&, const std::string&) override { return TYPE_E_BADMODULEKIND; }
  HRESULT SetFuncDocString(UINT index, const std::string& doc) override {
    return Change([&](TTypeData& t) -> HRESULT {
      if (index >= t.funcs.size()) return TYPE_E_ELEMENTNOTFOUND;
      t.funcs[index].doc = doc;
      return S_OK;
    });
  }
  HRESULT SetVarDocString(UINT index, const std::string& doc) override {
    return Change([&](TTypeData& t) -> HRESULT {
      if (index >= t.vars.size()) return TYPE_E_ELEMENTNOTFOUND;
      t.vars[index].doc = doc;
      return S_OK;
    });
  }
  HRESULT SetFuncHelpContext(UINT index, DWORD help_context) override {
    return Change([&](TTypeData& t) -> HRESULT {
      if (index >= t.funcs.size()) return TYPE_E_ELEMENTNOTFOUND;
      t.funcs[index].help_context = help_context;
      return S_OK;
    });
  }
  HRESULT SetVarHelpContext(UINT index, DWORD help_context) override {
    return Change([&](TTypeData& t) -> HRESULT {
      if (index >= t.vars.size()) return TYPE_E_ELEMENTNOTFOUND;
      t.vars[index].help_context = help_context;
      return S_OK;
    });
  }
  HRESULT SetMops(UINT, const BSTR&) override { return S_OK; }
  HRESULT SetTypeIdldesc(const IDLDESC*) override { return S_OK; }
  // Validates a copy of the whole library, not just this type, so a fault in another type makes it
  // fail too. The view that is built is dropped on return and the builder's data stays unchanged.
  HRESULT LayOut() override {
    ComPtr<ITypeLib> library;
    return Snapshot(*state_, library);
  }

protected:
  // ITypeInfo: this type in a view of the library as it is now.
  HRESULT QueryOtherInterface(REFIID iid, void** object) override {
    if (!(iid == ITypeInfo::kIID)) return E_NOINTERFACE;
    ComPtr<ITypeLib> library;
    // The view exists only for a library that passes validation, so this query can fail while the
    // library is half built and succeed later.
    if (FAILED(Snapshot(*state_, library))) return E_NOINTERFACE;
    int index;
    {
      std::lock_guard lock(state_->mutex);
      // Types created earlier may have been deleted, so the position is worked out from the id at
      // the time of the query. A deleted type gives -1 and the query is refused.
      index = state_->IndexOf(id_);
    }
    if (index < 0) return E_NOINTERFACE;
    return library->GetTypeInfo(static_cast<UINT>(index), reinterpret_cast<ITypeInfo**>(object));
  }

private:
  // Runs `change` on this builder's type with the mutex held, or returns TYPE_E_ELEMENTNOTFOUND
  // once the type was deleted. The mutex is not recursive, so `change` must not call Change or
  // Snapshot; it reads `state_->data` directly instead.
  template <class F>
  HRESULT Change(F change) {
    std::lock_guard lock(state_->mutex);
    const int index = state_->IndexOf(id_);
    if (index < 0) return TYPE_E_ELEMENTNOTFOUND;
    TTypeData& t = state_->data.types[static_cast<std::size_t>(index)];
    // A `change` that cannot fail may return nothing and counts as S_OK; one that returns an
    // HRESULT has it passed on.
    if constexpr (std::is_same_v<decltype(change(t)), void>) {
      change(t);
      return S_OK;
    } else {
      return change(t);
    }
  }

  std::shared_ptr<TBuilderState> state_;
  int id_;
};

// Finds or adds the entry for `info` in the reference table and returns its index. The calls on
// `info` and its library come before the lock is taken, and entries are only ever appended, so an
// index handed out earlier keeps its meaning.
HRESULT TTypeInfoBuilder::AddRefTypeInfo(ITypeInfo* info, HREFTYPE* ref) {
  if (!info || !ref) return E_POINTER;
  const TYPEATTR* attr = nullptr;
  HRESULT hr = info->GetTypeAttr(&attr);
  if (FAILED(hr)) return hr;
  ComPtr<ITypeLib> library;
  UINT index = 0;
  hr = info->GetContainingTypeLib(library.Put(), &index);
  if (FAILED(hr)) return hr;
  const TLIBATTR* lib_attr = nullptr;
  hr = library->GetLibAttr(&lib_attr);
  if (FAILED(hr)) return hr;
  BSTR name;
  info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
  std::lock_guard lock(state_->mutex);
  TTypeLibData& d = state_->data;
  // Starts as a reference to another library, marked by local index -1 and identified by the
  // type's and the library's GUIDs. It is replaced below when the type turns out to be one of this
  // library's own.
  TRefData wanted{-1, attr->guid, lib_attr->guid, lib_attr->wMajorVerNum, lib_attr->wMinorVerNum};
  // A type of this library (seen through one of its own views) is a local reference.
  if (lib_attr->guid == d.guid && index < d.types.size() && d.types[index].name == name.view())
    wanted = TRefData{static_cast<std::int32_t>(index), d.types[index].guid, GUID_NULL, 0, 0};
  // Asking twice for the same type returns the same index and does not grow the table.
  for (std::size_t i = 0; i < d.refs.size(); ++i) {
    const TRefData& r = d.refs[i];
    if (r.local_index == wanted.local_index && r.type_guid == wanted.type_guid && r.lib_guid == wanted.lib_guid) {
      *ref = static_cast<HREFTYPE>(i);
      return S_OK;
    }
  }
  d.refs.push_back(wanted);
  *ref = static_cast<HREFTYPE>(d.refs.size() - 1);
  return S_OK;
}

// The function is put together in a local value and inserted as the last step, so an invalid
// result or parameter type leaves the type's function list untouched. Inserting before `index`
// moves the later functions up by one, and with them the indexes that the other methods take.
HRESULT TTypeInfoBuilder::AddFuncDesc(UINT index, const FUNCDESC* desc) {
  if (!desc) return E_INVALIDARG;
  // A negative count is refused, and a null parameter array is accepted only with a count of 0,
  // since the loop below reads that array.
  if (desc->cParams < 0 || (desc->cParams > 0 && !desc->lprgelemdescParam)) return E_INVALIDARG;
  return Change([&](TTypeData& t) -> HRESULT {
    if (index > t.funcs.size()) return TYPE_E_ELEMENTNOTFOUND;
    if (t.kind != TKIND_INTERFACE && t.kind != TKIND_DISPATCH && t.kind != TKIND_MODULE) return TYPE_E_WRONGTYPEKIND;
    const std::size_t refs = state_->data.refs.size();
    TFuncData f;
    f.memid = desc->memid;
    f.invkind = desc->invkind;
    f.funckind = desc->funckind;
    f.flags = desc->wFuncFlags;
    f.optional_count = desc->cParamsOpt;
    HRESULT hr = ToElem(&desc->elemdescFunc.tdesc, refs, f.result);
    if (FAILED(hr)) return hr;
    for (int i = 0; i < desc->cParams; ++i) {
      const ELEMDESC& e = desc->lprgelemdescParam[i];
      TParamData p;
      // Placeholder names count from 1, so the first parameter is "Param1" until
      // SetFuncAndParamNames replaces it.
      p.name = "Param" + std::to_string(i + 1);
      p.flags = e.paramdesc.wParamFlags;
      hr = ToElem(&e.tdesc, refs, p.type);
      if (FAILED(hr)) return hr;
      if (p.flags & PARAMFLAG_FHASDEFAULT) {
        // The flag promises a default value, so the structure that carries it must be present
        // before it is read.
        if (!e.paramdesc.pparamdescex) return E_INVALIDARG;
        p.default_value = e.paramdesc.pparamdescex->varDefaultValue;
      }
      f.params.push_back(std::move(p));
    }
    // The function is named by SetFuncAndParamNames; until then it carries a placeholder.
    f.name = "Member" + std::to_string(t.funcs.size() + 1);
    t.funcs.insert(t.funcs.begin() + index, std::move(f));
    return S_OK;
  });
}

HRESULT TTypeInfoBuilder::AddVarDesc(UINT index, const VARDESC* desc) {
  if (!desc) return E_INVALIDARG;
  return Change([&](TTypeData& t) -> HRESULT {
    if (index > t.vars.size()) return TYPE_E_ELEMENTNOTFOUND;
    TVarData v;
    v.memid = desc->memid;
    v.varkind = desc->varkind;
    v.flags = desc->wVarFlags;
    HRESULT hr = ToElem(&desc->elemdescVar.tdesc, state_->data.refs.size(), v.type);
    if (FAILED(hr)) return hr;
    // Only a constant carries a value, and it must have one; for other kinds `lpvarValue` is not
    // looked at.
    if (desc->varkind == VAR_CONST) {
      if (!desc->lpvarValue) return E_INVALIDARG;
      v.value = *desc->lpvarValue;
    }
    v.name = "Variable" + std::to_string(t.vars.size() + 1);
    t.vars.insert(t.vars.begin() + index, std::move(v));
    return S_OK;
  });
}

// `names[0]` is the function's name and the rest are its parameters' names in order, so `count` is
// one more than the number of parameters named. Refusing a count of 0 first also keeps `count - 1`
// from wrapping round.
HRESULT TTypeInfoBuilder::SetFuncAndParamNames(UINT index, const std::string* names, UINT count) {
  if (!names || count == 0) return E_INVALIDARG;
  return Change([&](TTypeData& t) -> HRESULT {
    if (index >= t.funcs.size()) return TYPE_E_ELEMENTNOTFOUND;
    TFuncData& f = t.funcs[index];
    if (names[0].empty()) return E_INVALIDARG;
    const bool is_put = f.invkind == INVOKE_PROPERTYPUT || f.invkind == INVOKE_PROPERTYPUTREF;
    // A put's value parameter has no name.
    const std::size_t named = f.params.size() - (is_put && !f.params.empty() ? 1 : 0);
    if (count - 1 > named) return TYPE_E_ELEMENTNOTFOUND;
    // A get and a put with the same member id may both be called "Width". Two gets of that name, a
    // get and a put with different ids, or a plain function beside either are refused.
    for (std::size_t i = 0; i < t.funcs.size(); ++i) {
      const TFuncData& other = t.funcs[i];
      if (i == index || !SameText(other.name, names[0])) continue;
      // The accessors of one property share its name and id; nothing else may.
      if (other.memid != f.memid || other.invkind == f.invkind || other.invkind == INVOKE_FUNC ||
          f.invkind == INVOKE_FUNC)
        return SetComError(TYPE_E_AMBIGUOUSNAME, "ICreateTypeInfo.SetFuncAndParamNames",
                           "Type '" + t.name + "' has a member named '" + names[0] + "' already");
    }
    f.name = names[0];
    // Parameters beyond the names given keep the name they had.
    for (UINT i = 1; i < count; ++i) f.params[i - 1].name = names[i];
    return S_OK;
  });
}

// Owns the first share of the state and passes it to each type builder it creates. Edits are made
// in memory; SaveAllChanges is the method that touches the file.
class TTypeLibBuilder final : public TComObject<ICreateTypeLib2> {
public:
  explicit TTypeLibBuilder(std::string path) : state_(std::make_shared<TBuilderState>()) {
    state_->path = std::move(path);
  }

  HRESULT CreateTypeInfo(const std::string& name, TYPEKIND kind, ICreateTypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (name.empty() || kind >= TKIND_MAX) return E_INVALIDARG;
    int id;
    {
      std::lock_guard lock(state_->mutex);
      // The search and the insertion happen under one lock, so two threads cannot both add a type
      // of the same name.
      for (const TTypeData& t : state_->data.types)
        if (SameText(t.name, name))
          return SetComError(TYPE_E_NAMECONFLICT, "ICreateTypeLib.CreateTypeInfo",
                             "The library has a type named '" + name + "' already");
      TTypeData t;
      t.kind = kind;
      t.name = name;
      state_->data.types.push_back(std::move(t));
      // Ids count up and are not reused after a deletion, so a builder of a deleted type cannot
      // end up editing a newer one.
      id = state_->next_id++;
      state_->ids.push_back(id);
    }
    *info = MakeComObject<TTypeInfoBuilder>(state_, id).Detach();
    return S_OK;
  }
  HRESULT SetName(const std::string& name) override {
    return Change([&](TTypeLibData& d) { d.name = name; });
  }
  HRESULT SetVersion(WORD major, WORD minor) override {
    return Change([&](TTypeLibData& d) {
      d.major = major;
      d.minor = minor;
    });
  }
  HRESULT SetGuid(REFGUID guid) override {
    return Change([&](TTypeLibData& d) { d.guid = guid; });
  }
  HRESULT SetDocString(const std::string& doc) override {
    return Change([&](TTypeLibData& d) { d.doc = doc; });
  }
  HRESULT SetHelpFileName(const std::string& help_file) override {
    return Change([&](TTypeLibData& d) { d.help_file = help_file; });
  }
  HRESULT SetHelpContext(DWORD help_context) override {
    return Change([&](TTypeLibData& d) { d.help_context = help_context; });
  }
  HRESULT SetLcid(LCID lcid) override {
    return Change([&](TTypeLibData& d) { d.lcid = lcid; });
  }
  HRESULT SetLibFlags(UINT flags) override {
    return Change([&](TTypeLibData& d) { d.flags = static_cast<WORD>(flags); });
  }
  HRESULT SaveAllChanges() override;
  HRESULT DeleteTypeInfo(const std::string& name) override {
    std::lock_guard lock(state_->mutex);
    auto& types = state_->data.types;
    for (std::size_t i = 0; i < types.size(); ++i) {
      if (!SameText(types[i].name, name)) continue;
      // A type that any entry of the reference table points to cannot be deleted, whether or not a
      // member uses that entry, because entries are not removed from the table.
      for (const TRefData& r : state_->data.refs)
        if (r.local_index == static_cast<std::int32_t>(i))
          return SetComError(TYPE_E_INVALIDSTATE, "ICreateTypeLib2.DeleteTypeInfo",
                             "Type '" + name + "' is referred to by the library");
      types.erase(types.begin() + static_cast<std::ptrdiff_t>(i));
      state_->ids.erase(state_->ids.begin() + static_cast<std::ptrdiff_t>(i));
      // Local references past the deleted type follow it down: after type 1 is deleted, a
      // reference to type 3 becomes one to type 2. References to other libraries hold -1 and are
      // not touched.
      for (TRefData& r : state_->data.refs)
        if (r.local_index > static_cast<std::int32_t>(i)) --r.local_index;
      return S_OK;
    }
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT SetCustData(REFGUID, const Variant*) override { return S_OK; }
  HRESULT SetHelpStringContext(ULONG) override { return S_OK; }
  HRESULT SetHelpStringDll(const std::string&) override { return S_OK; }

protected:
  HRESULT QueryOtherInterface(REFIID iid, void** object) override {
    if (!(iid == ITypeLib::kIID)) return E_NOINTERFACE;
    ComPtr<ITypeLib> library;
    if (FAILED(Snapshot(*state_, library))) return E_NOINTERFACE;
    *object = library.Detach();
    return S_OK;
  }

private:
  // Unlike the type builder's version it needs no lookup and cannot fail, as the library's data
  // lives as long as the state. The same rule applies: `change` runs with the mutex held and must
  // not lock it again.
  template <class F>
  HRESULT Change(F change) {
    std::lock_guard lock(state_->mutex);
    change(state_->data);
    return S_OK;
  }

  std::shared_ptr<TBuilderState> state_;
};

HRESULT TTypeLibBuilder::SaveAllChanges() {
  ComPtr<ITypeLib> checked;
  HRESULT hr = Snapshot(*state_, checked);
  if (FAILED(hr)) return hr;
  // The image is made from the validated copy and not from the live data, so an edit made by
  // another thread in between cannot put unchecked data in the file.
  std::vector<std::uint8_t> image = WriteTypeLibImage(*TypeLibDataOf(checked.Get()));
  // Locked again for the write, because `saved` is shared state and the replacement depends on it;
  // edits from other threads wait until the file is done.
  std::lock_guard lock(state_->mutex);
  const std::string& path = state_->path;
  // The first save makes the file and never takes over one that exists; later saves replace
  // the file the builder wrote, through a new file, so that a hard link or a file put in its
  // place is never written into.
  const int error = ReplaceFileByPath(path, image.data(), image.size(), 0600, &state_->saved, &state_->saved);
  if (error == 0) return S_OK;
  const std::string reason = error == ESTALE   ? "it was replaced or removed since it was saved"
                             : error == EEXIST ? "a file of that name exists"
                                               : std::strerror(error);
  return SetComError(TYPE_E_IOERROR, "ICreateTypeLib.SaveAllChanges",
                     "The type library '" + path + "' cannot be written: " + reason);
  return S_OK;
}

}  // namespace

// Creates the builder only; no file is opened or made until the first save. The empty path is
// tested before its first character is read.
HRESULT CreateTypeLib2(SYSKIND syskind, const std::string& path, ICreateTypeLib2** library) {
  if (!library) return E_POINTER;
  *library = nullptr;
  if (syskind != SYS_WIN32 && syskind != SYS_WIN64) return E_INVALIDARG;
  if (path.empty() || path.front() != '/')
    return SetComError(E_INVALIDARG, "CreateTypeLib2", "The type library path '" + path + "' is not absolute");
  *library = MakeComObject<TTypeLibBuilder>(path).Detach();
  return S_OK;
}

}  // namespace qv

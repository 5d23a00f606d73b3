/*
 * Checks the parsed data of a type library and turns it into live ITypeLib and ITypeInfo objects.
 * MakeTypeLib moves the data into a TLibState, lays out the descriptor records of its types and
 * then indexes their names; from then on TTypeLib and the TTypeInfo objects it hands out answer
 * from that shared state. Laying out an interface may need the slot count of a base in another
 * library, and loading that one can come back here on the same thread, so thread-local state
 * guards against rings. MakeTypeLib checks nothing itself and relies on data that would pass
 * ValidateTypeLibData.
 */
#include "platform/com/typelib/type_lib_data.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <set>
#include <unordered_map>

#include "platform/com/activation.h"
#include "platform/com/com_object.h"
#include "platform/com/enum_variant.h"
#include "platform/com/error_info.h"
#include "platform/com/typelib/dispatch_table.h"
#include "platform/com/typelib/type_lib.h"
#include "platform/com/typelib/type_lib_file.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

// Counts every link of a type including its base: a pointer to a pointer to void is three links.
constexpr std::size_t kMaxTypeChain = 8;
// Vtable offsets and sizes are kept in bytes, so slot counts are multiplied by this on the way in
// and divided by it on the way out.
constexpr ULONG kSlotSize = sizeof(void*);

// Kinds that may end a type chain. VT_PTR and VT_SAFEARRAY are left out because they need an
// element type after them, so a chain that ends in one is refused.
bool IsBaseKind(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_VARIANT:
    case VT_UNKNOWN:
    case VT_DECIMAL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_VOID:
    case VT_HRESULT:
    case VT_USERDEFINED:
    case VT_LPSTR:
    case VT_LPWSTR: return true;
    default: return false;
  }
}

// Records the error text and passes on the code. With an empty source the message reads "The type
// library is damaged: ...", otherwise the source stands in quotes after "library".
HRESULT Invalid(const std::string& source, const std::string& what) {
  return SetComError(
      TYPE_E_INVDATAREAD, "LoadTypeLib",
      "The type library" + (source.empty() ? std::string() : " '" + source + "'") + " is damaged: " + what);
}

// A chain runs from the outermost link to the base: every link but the last must be a pointer or a
// safe array. {VT_PTR, VT_USERDEFINED} with href 0 passes only if the library has at least one
// reference.
bool ValidElem(const TElemType& t, std::size_t refs) {
  if (t.chain.empty() || t.chain.size() > kMaxTypeChain) return false;
  for (std::size_t i = 0; i + 1 < t.chain.size(); ++i)
    if (t.chain[i] != VT_PTR && t.chain[i] != VT_SAFEARRAY) return false;
  if (!IsBaseKind(t.Base())) return false;
  // The reference number matters only for a user-defined base; for other bases it is not looked
  // at.
  return t.Base() != VT_USERDEFINED || t.href < refs;
}

// The local type a reference names, or -1.
std::int32_t LocalTarget(const TTypeLibData& data, HREFTYPE ref) {
  // A reference number out of range gives the same -1 as a type of another library.
  return ref < data.refs.size() ? data.refs[ref].local_index : -1;
}

// The local type that `index` derives from or aliases, or -1.
std::int32_t NextInChain(const TTypeLibData& data, std::size_t index) {
  const TTypeData& t = data.types[index];
  // Only a plain alias of a named type continues the chain. An alias of a pointer to a type has
  // two links and ends it here.
  if (t.kind == TKIND_ALIAS && t.alias.chain.size() == 1 && t.alias.Base() == VT_USERDEFINED)
    return LocalTarget(data, t.alias.href);
  // Only the first implemented type counts as the base. A coclass is not followed, since its
  // entries are interfaces it offers, not types it derives from.
  if ((t.kind == TKIND_INTERFACE || t.kind == TKIND_DISPATCH) && !t.impls.empty())
    return LocalTarget(data, t.impls[0].ref);
  return -1;
}

}  // namespace

// Stops at the first problem found. References are checked before anything else because the later
// steps, the chain walk above all, use their local indexes without a range check.
HRESULT ValidateTypeLibData(const TTypeLibData& data, const std::string& source) {
  const std::size_t refs = data.refs.size();
  if (data.types.size() > 0xFFFF) return Invalid(source, "too many types");
  for (std::size_t i = 0; i < refs; ++i) {
    const TRefData& r = data.refs[i];
    if (r.local_index < -1 || r.local_index >= static_cast<std::int32_t>(data.types.size()))
      return Invalid(source, "reference " + std::to_string(i) + " names no type");
    // A local reference carries the identity of its target as well as its index, and the two must
    // agree.
    if (r.local_index >= 0 && !(data.types[static_cast<std::size_t>(r.local_index)].guid == r.type_guid))
      return Invalid(source, "reference " + std::to_string(i) + " does not match its type");
  }
  std::set<GUID> guids;
  for (const TTypeData& t : data.types) {
    const std::string where = "type '" + t.name + "'";
    if (t.name.empty()) return Invalid(source, "a type has no name");
    if (t.kind >= TKIND_MAX) return Invalid(source, where + " has an unknown kind");
    // Types without an identity may occur any number of times. The others must be unique, so that
    // GetTypeInfoOfGuid has just one answer for them.
    if (!(t.guid == GUID_NULL) && !guids.insert(t.guid).second)
      return Invalid(source, where + " repeats the identity of another type");
    if (t.kind == TKIND_ALIAS && !ValidElem(t.alias, refs)) return Invalid(source, where + " aliases no valid type");
    // BuildRecords narrows these counts to WORD, and 0xFFFF is the largest value that survives.
    if (t.funcs.size() > 0xFFFF || t.vars.size() > 0xFFFF || t.impls.size() > 0xFFFF)
      return Invalid(source, where + " has too many members");
    // InheritedSlots indexes the reference table with this number unchecked.
    for (const TImplData& impl : t.impls)
      if (impl.ref >= refs) return Invalid(source, where + " implements an unknown type");
    for (const TFuncData& f : t.funcs) {
      const std::string member = where + " member '" + f.name + "'";
      if (f.name.empty()) return Invalid(source, where + " has a member without a name");
      // The parameter count ends up in a signed 16-bit field of FUNCDESC, hence 0x7FFF and not
      // 0xFFFF.
      if (f.params.size() > 0x7FFF) return Invalid(source, member + " has too many parameters");
      // The invoke kinds are bit values, but a function must have exactly one: a get combined with
      // a put is refused.
      if (f.invkind != INVOKE_FUNC && f.invkind != INVOKE_PROPERTYGET && f.invkind != INVOKE_PROPERTYPUT &&
          f.invkind != INVOKE_PROPERTYPUTREF)
        return Invalid(source, member + " has an unknown invoke kind");
      if (f.funckind > FUNC_DISPATCH) return Invalid(source, member + " has an unknown function kind");
      if (!ValidElem(f.result, refs)) return Invalid(source, member + " returns no valid type");
      for (std::size_t p = 0; p < f.params.size(); ++p) {
        const TParamData& param = f.params[p];
        if (!ValidElem(param.type, refs)) return Invalid(source, member + " has a parameter of no valid type");
        // Of three parameters only the one at index 2 may be the retval, so a function has at most
        // one.
        if ((param.flags & PARAMFLAG_FRETVAL) && (p + 1 != f.params.size() || !(param.flags & PARAMFLAG_FOUT)))
          return Invalid(source, member + " has a retval that is not its last out parameter");
        // Fails both ways round: a flag without a value, and a value without the flag.
        if (((param.flags & PARAMFLAG_FHASDEFAULT) != 0) != param.default_value.has_value())
          return Invalid(source, member + " has a default value without its flag");
      }
    }
    for (const TVarData& v : t.vars) {
      if (v.name.empty()) return Invalid(source, where + " has a variable without a name");
      if (v.varkind > VAR_DISPATCH) return Invalid(source, where + " has a variable of unknown kind");
      if (!ValidElem(v.type, refs)) return Invalid(source, where + " has a variable of no valid type");
      // Works in both directions too: a constant needs a value, and any other kind of variable
      // must not have one.
      if ((v.varkind == VAR_CONST) != v.value.has_value())
        return Invalid(source, where + " has a constant without a value");
    }
  }
  // Each type leads to at most one other, so every chain is walked once: a walk ends at a type
  // already known to end, or comes back to a type of its own walk.
  enum : std::uint8_t { kUnseen, kWalking, kEnds };
  // If A derives from B and B from C, the walk from A marks all three, and the later walks from B
  // and C stop at once. The total work therefore grows with the number of types, not with the
  // length of the chains.
  std::vector<std::uint8_t> state(data.types.size(), kUnseen);
  std::vector<std::size_t> walk;
  for (std::size_t i = 0; i < data.types.size(); ++i) {
    walk.clear();
    for (std::int32_t at = static_cast<std::int32_t>(i); at >= 0 && state[static_cast<std::size_t>(at)] != kEnds;
         at = NextInChain(data, static_cast<std::size_t>(at))) {
      const auto index = static_cast<std::size_t>(at);
      // Earlier walks have turned their marks into kEnds by now, so a kWalking mark can only come
      // from this walk and means a loop.
      if (state[index] == kWalking)
        return SetComError(TYPE_E_CIRCULARTYPE, "LoadTypeLib",
                           "The type library" + (source.empty() ? std::string() : " '" + source + "'") + ": type '" +
                               data.types[index].name + "' derives from or aliases itself");
      state[index] = kWalking;
      walk.push_back(index);
    }
    // Done only once the whole walk has ended; marking a type earlier would hide a loop that leads
    // back to it.
    for (const std::size_t index : walk) state[index] = kEnds;
  }
  return S_OK;
}

namespace {

// The records of one type, built once per library.
struct TTypeRecords {
  TYPEATTR attr;
  // One list for each function. FUNCDESC points at the buffer of an inner list, so that list must
  // be complete before the FUNCDESC is made.
  std::vector<std::vector<ELEMDESC>> params;
  std::vector<FUNCDESC> funcs;
  std::vector<VARDESC> vars;
  // A deque, because push_back leaves the existing elements where they are; in a vector, growth
  // would break the pointers handed out before. The same holds for the defaults and values below.
  std::deque<TYPEDESC> nodes;
  std::deque<PARAMDESCEX> defaults;
  std::deque<Variant> values;

  // Builds the descriptor from the base outwards and returns the outermost link by value, with the
  // inner ones stored in nodes. For {VT_PTR, VT_USERDEFINED} the first round makes the
  // user-defined link with its reference, and the second stores it and returns a pointer link to
  // it.
  TYPEDESC Desc(const TElemType& t) {
    TYPEDESC inner;
    // The test comes before the decrement, so the unsigned index reaches 0 and the loop then
    // stops; an empty chain yields a default descriptor.
    for (std::size_t i = t.chain.size(); i-- > 0;) {
      TYPEDESC d;
      d.vt = t.chain[i];
      if (d.vt == VT_USERDEFINED) d.hreftype = t.href;
      if (i + 1 < t.chain.size()) {
        nodes.push_back(inner);
        d.lptdesc = &nodes.back();
      }
      inner = d;
    }
    return inner;
  }
};

// One place where a name occurs; `type` is an index into the library's types.
struct TNameHit {
  std::uint32_t type;
  MEMBERID id;  // MEMBERID_NIL for the type's own name
};

// Everything a library object and its type infos read. MakeTypeLib fills it, and the objects only
// read it afterwards, so descriptor pointers stay valid for as long as the state lives.
struct TLibState {
  TTypeLibData data;
  std::string source;
  // No other library was asked while laying this one out.
  bool laid_out_alone = false;
  TLIBATTR attr;
  std::vector<std::unique_ptr<TTypeRecords>> records;
  // Lower-cased names of types and members to the types that hold them, in type order (a
  // type at most once per name).
  std::unordered_map<std::string, std::vector<TNameHit>> names;
  // The spelling the library uses for each lower-cased name (its first use).
  std::unordered_map<std::string, std::string> spellings;

  // Runs after the data has reached its final place. Each type enters its own name first, then its
  // functions, then its variables, and this order decides which entry wins when names coincide.
  void IndexNames() {
    for (std::size_t i = 0; i < data.types.size(); ++i) {
      const TTypeData& t = data.types[i];
      std::set<std::string> seen;
      auto add = [&](const std::string& name, MEMBERID id) {
        std::string key = LowerCase(name);
        // The first use within a type wins. A property's get and put of the same name give one
        // hit, and a member spelled like its type is covered by the type's own hit with
        // MEMBERID_NIL.
        if (!seen.insert(key).second) return;
        // emplace leaves an existing entry alone, which keeps the first spelling. The key is moved
        // away only on the next line, after its last other use.
        spellings.emplace(key, name);
        names[std::move(key)].push_back(TNameHit{static_cast<std::uint32_t>(i), id});
      };
      add(t.name, MEMBERID_NIL);
      for (const TFuncData& f : t.funcs) add(f.name, f.memid);
      for (const TVarData& v : t.vars) add(v.name, v.memid);
    }
  }
};

// The type another library defines: the standard library, a library this module carries, or
// a registered one.
// Loading a library may resolve references into others while laying it out: libraries that
// refer to each other in a ring would recurse without end.
thread_local int t_resolve_depth = 0;
// Sixteen nested lookups are let through and a seventeenth is refused. This bounds long chains of
// different libraries, which the ring check by identity does not catch.
constexpr int kMaxResolveDepth = 16;
// How many references into other libraries this thread has looked up.
thread_local std::uint64_t t_foreign_lookups = 0;
// The libraries this thread is laying out now: one asked for again while its layout needs it is
// a ring, refused at once (every type of every level would otherwise load the ring again).
// The entries live on the stack and are chained through a plain pointer, so the chain needs no
// destructor of its own: libraries are still laid out by static objects' destructors at exit,
// after the thread's own thread-local objects are gone.
struct TLayingOut;
thread_local const TLayingOut* t_laying_out = nullptr;

// An entry links itself in when built and restores the previous head when destroyed, so entries
// must go in the reverse order of their creation, as stack objects do. A copy would restore the
// head a second time, hence no copying.
struct TLayingOut {
  explicit TLayingOut(const GUID& lib) : guid(lib), outer(t_laying_out) { t_laying_out = this; }
  ~TLayingOut() { t_laying_out = outer; }
  TLayingOut(const TLayingOut&) = delete;
  TLayingOut& operator=(const TLayingOut&) = delete;

  // Whether `lib` is being laid out by this thread.
  static bool Contains(const GUID& lib) {
    for (const TLayingOut* entry = t_laying_out; entry != nullptr; entry = entry->outer)
      if (entry->guid == lib) return true;
    return false;
  }

  const GUID guid;
  const TLayingOut* const outer;
};

// Finds the library by identity, trying the built-in standard library, then the images this module
// carries, then the registry, and asks it for the type.
HRESULT ResolveForeignRef(const TRefData& r, ITypeInfo** info) {
  // Counted before the refusal below, so that a refused lookup also shows that the layout depended
  // on another library.
  ++t_foreign_lookups;
  if (t_resolve_depth >= kMaxResolveDepth || TLayingOut::Contains(r.lib_guid))
    return SetComError(TYPE_E_CIRCULARTYPE, "ITypeInfo.GetRefTypeInfo",
                       "Type libraries refer to each other in a ring (" + GuidToString(r.lib_guid) + ")");
  ++t_resolve_depth;
  // Lowers the depth on each way out from here. The refusal above returns before the depth is
  // raised, so the two stay in balance.
  struct TLeave {
    ~TLeave() { --t_resolve_depth; }
  } leave;
  ComPtr<ITypeLib> other;
  if (r.lib_guid == LIBID_STDOLE) {
    other = StdOleTypeLib();
  } else {
    // The identity is read straight from the header bytes, so an image is loaded only if it is the
    // one wanted.
    for (const TTypeLibImage& image : ModuleTypeLibs()) {
      // The library's identity follows the magic and the format version.
      constexpr std::size_t kGuidAt = sizeof kTypeLibMagic + 2;
      // Too short to hold the 16 identity bytes; reading on would run past the image.
      if (image.size < kGuidAt + 16) continue;
      // The first three fields are stored low byte first: 04 03 02 01 reads as 0x01020304. The top
      // byte is widened to unsigned before its shift so that it cannot land in the sign bit of an
      // int.
      const GUID carried{
          static_cast<std::uint32_t>(image.data[kGuidAt] | image.data[kGuidAt + 1] << 8 |
                                     image.data[kGuidAt + 2] << 16 |
                                     static_cast<std::uint32_t>(image.data[kGuidAt + 3]) << 24),
          static_cast<std::uint16_t>(image.data[kGuidAt + 4] | image.data[kGuidAt + 5] << 8),
          static_cast<std::uint16_t>(image.data[kGuidAt + 6] | image.data[kGuidAt + 7] << 8),
          {image.data[kGuidAt + 8], image.data[kGuidAt + 9], image.data[kGuidAt + 10], image.data[kGuidAt + 11],
           image.data[kGuidAt + 12], image.data[kGuidAt + 13], image.data[kGuidAt + 14], image.data[kGuidAt + 15]}};
      // A carried image that matches but fails to load does not end the search: the remaining
      // images and then the registry are still tried. The version is not compared here, only in
      // the registry lookup.
      if (carried == r.lib_guid && SUCCEEDED(LoadTypeLibFromImage({image.data, image.size}, image.name, other.Put())))
        break;
    }
    if (!other) {
      const HRESULT hr = LoadRegTypeLib(r.lib_guid, r.major, r.minor, 0, other.Put());
      if (FAILED(hr)) return hr;
    }
  }
  return other->GetTypeInfoOfGuid(r.type_guid, info);
}

class TTypeLib;

// Type information is not counted among the module's objects: a module keeps its own library
// for its life, which would otherwise keep it loaded for good.
class TTypeInfo final : public TComObjectImpl<false, ITypeInfo> {
public:
  TTypeInfo(ComPtr<TTypeLib> lib, std::size_t index);

  HRESULT GetTypeAttr(const TYPEATTR** attr) override {
    if (!attr) return E_POINTER;
    *attr = &records_->attr;
    return S_OK;
  }
  // Binding through ITypeComp is not offered; the caller's pointer is cleared before the refusal.
  HRESULT GetTypeComp(ITypeComp** comp) override {
    if (comp) *comp = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetFuncDesc(UINT index, const FUNCDESC** desc) override {
    if (!desc) return E_POINTER;
    *desc = nullptr;
    if (index >= records_->funcs.size()) return TYPE_E_ELEMENTNOTFOUND;
    *desc = &records_->funcs[index];
    return S_OK;
  }
  HRESULT GetVarDesc(UINT index, const VARDESC** desc) override {
    if (!desc) return E_POINTER;
    *desc = nullptr;
    if (index >= records_->vars.size()) return TYPE_E_ELEMENTNOTFOUND;
    *desc = &records_->vars[index];
    return S_OK;
  }
  HRESULT GetNames(MEMBERID id, BSTR* names, UINT max, UINT* count) override;
  HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* ref) override {
    if (!ref) return E_POINTER;
    // The number handed out is an index into the library's reference table and means something
    // only to GetRefTypeInfo of a type from the same library.
    if (index >= type().impls.size()) return TYPE_E_ELEMENTNOTFOUND;
    *ref = type().impls[index].ref;
    return S_OK;
  }
  HRESULT GetImplTypeFlags(UINT index, int* flags) override {
    if (!flags) return E_POINTER;
    if (index >= type().impls.size()) return TYPE_E_ELEMENTNOTFOUND;
    *flags = type().impls[index].flags;
    return S_OK;
  }
  HRESULT GetIDsOfNames(const std::string* names, UINT count, DISPID* ids) override;
  HRESULT Invoke(void* instance, DISPID id, WORD flags, DISPPARAMS* params, Variant* result, EXCEPINFO* excep_info,
                 UINT* arg_err) override;
  HRESULT GetDocumentation(MEMBERID id, BSTR* name, BSTR* doc_string, DWORD* help_context, BSTR* help_file) override;
  // Entry points exist only for types of module kind, which are not served here.
  HRESULT GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override { return TYPE_E_BADMODULEKIND; }
  HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) override;
  HRESULT AddressOfMember(MEMBERID, INVOKEKIND, void** address) override {
    if (address) *address = nullptr;
    return TYPE_E_BADMODULEKIND;
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    // Only a coclass can be created; its identity doubles as the class identity, and only
    // in-process servers are asked.
    if (type().kind != TKIND_COCLASS) return TYPE_E_WRONGTYPEKIND;
    return CoCreateInstance(type().guid, outer, CLSCTX_INPROC_SERVER, iid, object);
  }
  HRESULT GetMops(MEMBERID, BSTR* mops) override {
    if (mops) *mops = BStr();
    return S_OK;
  }
  HRESULT GetContainingTypeLib(ITypeLib** library, UINT* index) override;
  // The descriptors handed out point into the library's records and are not allocated per call, so
  // there is nothing to free. They must not be used once the library is gone.
  void ReleaseTypeAttr(const TYPEATTR*) override {}
  void ReleaseFuncDesc(const FUNCDESC*) override {}
  void ReleaseVarDesc(const VARDESC*) override {}

private:
  const TTypeData& type() const;

  ComPtr<TTypeLib> lib_;
  std::size_t index_;
  // Not owned: lib_ keeps the state and with it these records alive.
  TTypeRecords* records_;
};

class TTypeLib final : public TComObjectImpl<false, ITypeLib> {
public:
  explicit TTypeLib(std::shared_ptr<TLibState> state) : state_(std::move(state)) {}

  const TLibState& State() const { return *state_; }

  UINT GetTypeInfoCount() override { return static_cast<UINT>(state_->data.types.size()); }
  // Makes a new object on every call, so two pointers to the same type may differ; compare types
  // by identity. Detach passes the only reference to the caller.
  HRESULT GetTypeInfo(UINT index, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index >= state_->data.types.size()) return TYPE_E_ELEMENTNOTFOUND;
    *info = MakeComObject<TTypeInfo>(ComPtr<TTypeLib>(this), index).Detach();
    return S_OK;
  }
  HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) override {
    if (!kind) return E_POINTER;
    if (index >= state_->data.types.size()) return TYPE_E_ELEMENTNOTFOUND;
    *kind = state_->data.types[index].kind;
    return S_OK;
  }
  // A linear search in type order; the first match wins.
  HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    for (std::size_t i = 0; i < state_->data.types.size(); ++i)
      if (state_->data.types[i].guid == guid) return GetTypeInfo(static_cast<UINT>(i), info);
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT GetLibAttr(const TLIBATTR** attr) override {
    if (!attr) return E_POINTER;
    *attr = &state_->attr;
    return S_OK;
  }
  HRESULT GetTypeComp(ITypeComp** comp) override {
    if (comp) *comp = nullptr;
    return E_NOTIMPL;
  }
  // Index -1 means the library itself. The help file belongs to the library, so it is the same for
  // every type.
  HRESULT GetDocumentation(int index, BSTR* name, BSTR* doc_string, DWORD* help_context, BSTR* help_file) override {
    const TTypeLibData& d = state_->data;
    if (index < -1 || index >= static_cast<int>(d.types.size())) return TYPE_E_ELEMENTNOTFOUND;
    if (index == -1) {
      if (name) *name = d.name;
      if (doc_string) *doc_string = d.doc;
      if (help_context) *help_context = d.help_context;
    } else {
      const TTypeData& t = d.types[static_cast<std::size_t>(index)];
      if (name) *name = t.name;
      if (doc_string) *doc_string = t.doc;
      if (help_context) *help_context = t.help_context;
    }
    if (help_file) *help_file = d.help_file;
    return S_OK;
  }
  // Compares without regard to case and returns the library's own spelling. An unknown name still
  // returns S_OK, with `found` false and `name_out` untouched.
  HRESULT IsName(const std::string& name, ULONG, bool* found, std::string* name_out) override {
    if (!found) return E_POINTER;
    const auto it = state_->spellings.find(LowerCase(name));
    *found = it != state_->spellings.end();
    if (*found && name_out) *name_out = it->second;
    return S_OK;
  }
  HRESULT FindName(const std::string& name, ULONG, ITypeInfo** infos, MEMBERID* ids, USHORT* found) override {
    if (!found || !infos || !ids) return E_POINTER;
    // `found` brings in the room in both arrays and takes back the number of hits. With room for 2
    // and three types holding the name, the first two in type order are returned and `found` is 2.
    const USHORT room = *found;
    *found = 0;
    const auto it = state_->names.find(LowerCase(name));
    if (it == state_->names.end()) return S_OK;
    USHORT n = 0;
    for (const TNameHit& hit : it->second) {
      if (n >= room) break;
      // Each type info written here carries a reference that the caller has to release.
      GetTypeInfo(hit.type, &infos[n]);
      ids[n] = hit.id;
      ++n;
    }
    *found = n;
    return S_OK;
  }
  void ReleaseTLibAttr(const TLIBATTR*) override {}

private:
  std::shared_ptr<TLibState> state_;
};

// Members are initialised in the order they are declared, so lib_ is already set when records_ is
// read through it. The index must be in range; TTypeLib::GetTypeInfo checks it.
TTypeInfo::TTypeInfo(ComPtr<TTypeLib> lib, std::size_t index)
    : lib_(std::move(lib)), index_(index), records_(lib_->State().records[index].get()) {}

const TTypeData& TTypeInfo::type() const { return lib_->State().data.types[index_]; }

// Gives the member's name first and its parameters' names after it. If several functions share an
// id, as a get and a put may, the first one in the data answers.
HRESULT TTypeInfo::GetNames(MEMBERID id, BSTR* names, UINT max, UINT* count) {
  if (!names || !count) return E_POINTER;
  *count = 0;
  for (const TFuncData& f : type().funcs) {
    if (f.memid != id) continue;
    // An id that exists is a success even when there is no room for a name; `count` then stays 0.
    if (max == 0) return S_OK;
    names[(*count)++] = f.name;
    for (const TParamData& p : f.params) {
      if (*count >= max) break;
      // A put's value parameter has no name a caller can use.
      if ((f.invkind & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF)) && &p == &f.params.back()) break;
      names[(*count)++] = p.name;
    }
    return S_OK;
  }
  for (const TVarData& v : type().vars) {
    if (v.memid != id) continue;
    if (max > 0) names[(*count)++] = v.name;
    return S_OK;
  }
  return TYPE_E_ELEMENTNOTFOUND;
}

// The first name is a member and the rest are names of its parameters. The search goes from this
// type up through the first base of each, using only the ITypeInfo interface, so it also crosses
// into other libraries.
HRESULT TTypeInfo::GetIDsOfNames(const std::string* names, UINT count, DISPID* ids) {
  if (!names || !ids) return E_POINTER;
  if (count == 0) return S_OK;
  // Names that are not found keep this value, and the check for complete success relies on it.
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  // This type's members first, then those it inherits.
  ComPtr<ITypeInfo> current(this);
  // The limit ends the walk even if bases in other libraries should form a loop.
  for (int depth = 0; current && depth < 32; ++depth) {
    const TYPEATTR* attr = nullptr;
    if (FAILED(current->GetTypeAttr(&attr))) break;
    for (UINT f = 0; f < attr->cFuncs; ++f) {
      const FUNCDESC* desc = nullptr;
      // Restricted members are not offered to callers by name. The failure test comes first
      // because `desc` is null when it fails.
      if (FAILED(current->GetFuncDesc(f, &desc)) || (desc->wFuncFlags & FUNCFLAG_FRESTRICTED)) continue;
      // Room for the member's name and up to 63 parameter names.
      BSTR member_names[64];
      UINT got = 0;
      if (FAILED(current->GetNames(desc->memid, member_names, 64, &got)) || got == 0) continue;
      if (!SameText(member_names[0].view(), names[0])) continue;
      ids[0] = desc->memid;
      bool all = true;
      for (UINT n = 1; n < count; ++n) {
        // Slot 0 holds the member's name, so parameter numbers are one less than the slot. Asking
        // for "Item" and "column" of Item(row, column) finds column in slot 2 and yields the id 1.
        for (UINT p = 1; p < got; ++p)
          if (SameText(member_names[p].view(), names[n])) ids[n] = static_cast<DISPID>(p - 1);
        all = all && ids[n] != DISPID_UNKNOWN;
      }
      // The first member with this name settles the matter. An unknown parameter fails the call
      // without a look at the bases, though the ids found so far stay filled in.
      return all ? S_OK : DISP_E_UNKNOWNNAME;
    }
    for (UINT v = 0; v < attr->cVars; ++v) {
      const VARDESC* desc = nullptr;
      if (FAILED(current->GetVarDesc(v, &desc))) continue;
      BSTR var_name;
      UINT got = 0;
      if (FAILED(current->GetNames(desc->memid, &var_name, 1, &got)) || !SameText(var_name.view(), names[0])) continue;
      ids[0] = desc->memid;
      // A variable has no parameters, so further names cannot match.
      return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
    }
    HREFTYPE base = 0;
    // The interfaces of a coclass are not its bases. A type without a base fails the second test
    // and ends the walk as well.
    if (attr->typekind == TKIND_COCLASS || FAILED(current->GetRefTypeOfImplType(0, &base))) break;
    ComPtr<ITypeInfo> next;
    if (FAILED(current->GetRefTypeInfo(base, next.Put()))) break;
    // `attr` points into the records behind the old type info, so it must not be used past this
    // point.
    current = next;
  }
  return DISP_E_UNKNOWNNAME;
}

HRESULT TTypeInfo::Invoke(void* instance, DISPID id, WORD flags, DISPPARAMS* params, Variant* result,
                          EXCEPINFO* excep_info, UINT* arg_err) {
  if (!instance) return E_INVALIDARG;
  // A loaded dispatch table is preferred whatever the kind of the type; it is looked up by the
  // type's identity.
  if (const TDispatchTable* table = FindDispatchTable(type().guid))
    return InvokeByTypeInfo(this, *table, instance, id, flags, params, result, excep_info, arg_err);
  // Without a table a dispinterface passes the call on, so `instance` must really point to an
  // IDispatch here.
  if (type().kind == TKIND_DISPATCH)
    return static_cast<IDispatch*>(instance)->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, flags, params, result,
                                                     excep_info, arg_err);
  return SetComError(E_NOTIMPL, "ITypeInfo.Invoke", "No dispatch table is loaded for '" + type().name + "'");
}

HRESULT TTypeInfo::GetDocumentation(MEMBERID id, BSTR* name, BSTR* doc_string, DWORD* help_context, BSTR* help_file) {
  // Filled in before the lookup, so it is set even when the id turns out to be unknown.
  if (help_file) *help_file = lib_->State().data.help_file;
  auto give = [&](const std::string& n, const std::string& d, DWORD h) {
    if (name) *name = n;
    if (doc_string) *doc_string = d;
    if (help_context) *help_context = h;
    return S_OK;
  };
  // MEMBERID_NIL stands for the type itself and is tested before any member. Functions are
  // searched before variables.
  if (id == MEMBERID_NIL) return give(type().name, type().doc, type().help_context);
  for (const TFuncData& f : type().funcs)
    if (f.memid == id) return give(f.name, f.doc, f.help_context);
  for (const TVarData& v : type().vars)
    if (v.memid == id) return give(v.name, v.doc, v.help_context);
  return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT TTypeInfo::GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  const TTypeLibData& d = lib_->State().data;
  if (ref >= d.refs.size()) return TYPE_E_ELEMENTNOTFOUND;
  const TRefData& r = d.refs[ref];
  // Types of this library are served directly. Others go through a fresh lookup on each call,
  // which may load a library and fail for that reason.
  if (r.local_index >= 0) return lib_->GetTypeInfo(static_cast<UINT>(r.local_index), info);
  return ResolveForeignRef(r, info);
}

HRESULT TTypeInfo::GetContainingTypeLib(ITypeLib** library, UINT* index) {
  if (library) {
    *library = lib_.Get();
    // The raw pointer handed out needs a reference of its own, which the caller releases.
    lib_->AddRef();
  }
  if (index) *index = static_cast<UINT>(index_);
  return S_OK;
}

// Slots of the vtable before a type's own functions.
ULONG InheritedSlots(const TTypeLibData& data, std::size_t index, int depth = 0) {
  const TTypeData& t = data.types[index];
  // The three functions of IUnknown plus the four of IDispatch.
  if (t.kind == TKIND_DISPATCH) return 7;
  // An interface without a base, such as IUnknown, starts at slot 0. The depth limit ends the
  // recursion on its own account, apart from the check for loops in validation.
  if (t.kind != TKIND_INTERFACE || t.impls.empty() || depth > 32) return 0;
  const TRefData& base = data.refs[t.impls[0].ref];
  if (base.local_index >= 0) {
    const std::size_t b = static_cast<std::size_t>(base.local_index);
    // What precedes the base plus what the base adds: IDispatch in the standard library starts at
    // 0 + 3 = 3, and an interface deriving from it there would start at 3 + 4 = 7.
    return InheritedSlots(data, b, depth + 1) + static_cast<ULONG>(data.types[b].funcs.size());
  }
  // The two common roots are answered without loading another library, which also keeps the
  // foreign lookup count unchanged.
  if (base.type_guid == IDispatch::kIID) return 7;
  if (base.type_guid == IUnknown::kIID) return 3;
  // An interface of another library: its slots as that library lays them out.
  ComPtr<ITypeInfo> other;
  const TYPEATTR* attr = nullptr;
  // Nine slots of 8 bytes are reported as 72, and the division gives 9 again. If the type cannot
  // be had, the base counts as the three slots of IUnknown.
  if (SUCCEEDED(ResolveForeignRef(base, other.Put())) && SUCCEEDED(other->GetTypeAttr(&attr)))
    return attr->cbSizeVft / kSlotSize;
  return 3;
}

// Lays out one type. Parameters of all functions are built in a first pass and the function
// records in a second, so that no record points at a list that is still growing.
std::unique_ptr<TTypeRecords> BuildRecords(const TTypeLibData& data, std::size_t index) {
  const TTypeData& t = data.types[index];
  auto r = std::make_unique<TTypeRecords>();
  // Worked out once for the type; this is the step that may load other libraries.
  const ULONG inherited = InheritedSlots(data, index);
  TYPEATTR& a = r->attr;
  a.guid = t.guid;
  a.lcid = data.lcid;
  a.typekind = t.kind;
  a.cFuncs = static_cast<WORD>(t.funcs.size());
  a.cVars = static_cast<WORD>(t.vars.size());
  a.cImplTypes = static_cast<WORD>(t.impls.size());
  a.wTypeFlags = t.flags;
  a.wMajorVerNum = t.major;
  a.wMinorVerNum = t.minor;
  a.cbAlignment = 8;
  if (t.kind == TKIND_INTERFACE || t.kind == TKIND_DISPATCH) {
    // Functions of a dispinterface are called by id and take no slots, so its table stays at the
    // seven of IDispatch.
    const ULONG own = t.kind == TKIND_INTERFACE ? static_cast<ULONG>(t.funcs.size()) : 0;
    // Capped before the cast so that a large table does not wrap to a small size: with 8-byte
    // slots, 8191 of them give 65528, while 8192 would become 0 in a WORD.
    a.cbSizeVft = static_cast<WORD>(std::min<ULONG>((inherited + own) * kSlotSize, 0xFFFF));
    a.cbSizeInstance = kSlotSize;
  }
  if (t.kind == TKIND_ALIAS) a.tdescAlias = r->Desc(t.alias);
  r->params.resize(t.funcs.size());
  for (std::size_t f = 0; f < t.funcs.size(); ++f) {
    for (const TParamData& p : t.funcs[f].params) {
      ELEMDESC e;
      e.tdesc = r->Desc(p.type);
      e.paramdesc.wParamFlags = p.flags;
      if (p.default_value) {
        // The value is copied into the deque, and the parameter points at that copy.
        r->defaults.push_back(PARAMDESCEX{sizeof(PARAMDESCEX), *p.default_value});
        e.paramdesc.pparamdescex = &r->defaults.back();
      }
      r->params[f].push_back(e);
    }
  }
  for (std::size_t f = 0; f < t.funcs.size(); ++f) {
    const TFuncData& src = t.funcs[f];
    FUNCDESC d;
    d.memid = src.memid;
    d.lprgelemdescParam = r->params[f].empty() ? nullptr : r->params[f].data();
    // A function of a dispinterface is reported as FUNC_DISPATCH whatever the data says.
    d.funckind = t.kind == TKIND_DISPATCH ? FUNC_DISPATCH : src.funckind;
    d.invkind = src.invkind;
    d.cParams = static_cast<std::int16_t>(src.params.size());
    d.cParamsOpt = src.optional_count;
    // Byte offset of the function: the first own function of an interface derived from IDispatch
    // has 7 * 8 = 56 with 8-byte pointers.
    if (t.kind == TKIND_INTERFACE) d.oVft = static_cast<std::int16_t>((inherited + f) * kSlotSize);
    d.elemdescFunc.tdesc = r->Desc(src.result);
    d.wFuncFlags = src.flags;
    r->funcs.push_back(d);
  }
  for (const TVarData& src : t.vars) {
    VARDESC v;
    v.memid = src.memid;
    v.varkind = src.varkind;
    v.wVarFlags = src.flags;
    v.elemdescVar.tdesc = r->Desc(src.type);
    if (src.value) {
      r->values.push_back(*src.value);
      v.lpvarValue = &r->values.back();
    }
    r->vars.push_back(v);
  }
  return r;
}

}  // namespace

// The data is moved in first, and all later steps read it from the state. Nothing is validated
// here, and a base that cannot be resolved does not make the call fail.
ComPtr<ITypeLib> MakeTypeLib(TTypeLibData data, std::string source) {
  auto state = std::make_shared<TLibState>();
  state->data = std::move(data);
  state->source = std::move(source);
  state->attr.guid = state->data.guid;
  state->attr.lcid = state->data.lcid;
  state->attr.syskind = SYS_WIN32;
  state->attr.wMajorVerNum = state->data.major;
  state->attr.wMinorVerNum = state->data.minor;
  state->attr.wLibFlags = state->data.flags;
  {
    // Marks this library as being laid out for just this block, so that a nested request for it is
    // refused instead of starting over.
    const TLayingOut laying_out(state->data.guid);
    const std::uint64_t lookups = t_foreign_lookups;
    for (std::size_t i = 0; i < state->data.types.size(); ++i) state->records.push_back(BuildRecords(state->data, i));
    // The counter only grows, so an equal value before and after means that no type here needed
    // another library. Lookups made by nested libraries count too, but those follow from a lookup
    // of this one.
    state->laid_out_alone = t_foreign_lookups == lookups;
  }
  state->IndexNames();
  return ComPtr<ITypeLib>(MakeComObject<TTypeLib>(std::move(state)).Get());
}

// Gives null for a null pointer and for an ITypeLib of another class. The data belongs to the
// library, so the pointer is good only while the library is held.
const TTypeLibData* TypeLibDataOf(ITypeLib* library) {
  auto* own = dynamic_cast<TTypeLib*>(library);
  return own ? &own->State().data : nullptr;
}

// A library of another class answers false, the same as one that did look elsewhere.
bool TypeLibLaidOutAlone(ITypeLib* library) {
  auto* own = dynamic_cast<TTypeLib*>(library);
  return own && own->State().laid_out_alone;
}

namespace {

// Describes the standard library by hand. Types and references are linked by fixed numbers, so
// changing the order of either means changing those numbers as well.
TTypeLibData StdOleData() {
  TTypeLibData d;
  d.guid = LIBID_STDOLE;
  d.major = 2;
  d.minor = 0;
  d.name = "stdole";
  d.doc = "OLE Automation";
  // The library identity stays null because these references are all local, and ResolveForeignRef
  // is not reached for them.
  auto add_ref = [&](std::int32_t local, const GUID& guid) {
    d.refs.push_back(TRefData{local, guid, GUID_NULL, 0, 0});
    return static_cast<HREFTYPE>(d.refs.size() - 1);
  };
  auto param = [](std::string name, USHORT flags, TElemType type) {
    return TParamData{std::move(name), flags, std::move(type), std::nullopt};
  };
  // Functions are restricted unless flags are given, so GetIDsOfNames passes over those of
  // IUnknown and IDispatch. IEnumVARIANT passes 0 and its functions can be found by name.
  auto func = [](std::string name, MEMBERID id, std::vector<TParamData> params, WORD flags = FUNCFLAG_FRESTRICTED) {
    TFuncData f;
    f.name = std::move(name);
    f.memid = id;
    f.params = std::move(params);
    f.flags = flags;
    return f;
  };
  const TElemType out_ptr{{VT_PTR, VT_PTR, VT_VOID}, 0};
  TTypeData unknown;
  unknown.kind = TKIND_INTERFACE;
  unknown.guid = IUnknown::kIID;
  unknown.name = "IUnknown";
  unknown.flags = TYPEFLAG_FHIDDEN;
  // The reference 0 in `riid` is the GUID record; the reference itself is added further down.
  unknown.funcs = {func("QueryInterface", 0x60000000,
                        {param("riid", PARAMFLAG_FIN, TElemType{{VT_PTR, VT_USERDEFINED}, 0}),
                         param("ppvObj", PARAMFLAG_FOUT, out_ptr)}),
                   func("AddRef", 0x60000001, {}), func("Release", 0x60000002, {})};
  // Both return a plain count; QueryInterface keeps the default result of TFuncData.
  unknown.funcs[1].result = unknown.funcs[2].result = TElemType::Of(VT_UI4);
  TTypeData guid_record;
  guid_record.kind = TKIND_RECORD;
  guid_record.guid = MakeGuid("{00000000-0000-0000-0000-000000000001}");
  guid_record.name = "GUID";
  guid_record.flags = TYPEFLAG_FHIDDEN;
  TTypeData dispatch;
  dispatch.kind = TKIND_INTERFACE;
  dispatch.guid = IDispatch::kIID;
  dispatch.name = "IDispatch";
  dispatch.flags = TYPEFLAG_FHIDDEN;
  dispatch.funcs = {
      func("GetTypeInfoCount", 0x60010000, {param("pctinfo", PARAMFLAG_FOUT, TElemType{{VT_PTR, VT_UINT}, 0})}),
      func("GetTypeInfo", 0x60010001,
           {param("itinfo", PARAMFLAG_FIN, TElemType::Of(VT_UINT)), param("lcid", PARAMFLAG_FIN, TElemType::Of(VT_UI4)),
            param("pptinfo", PARAMFLAG_FOUT, out_ptr)}),
      func("GetIDsOfNames", 0x60010002, {}), func("Invoke", 0x60010003, {})};
  TTypeData enum_variant;
  enum_variant.kind = TKIND_INTERFACE;
  enum_variant.guid = IEnumVARIANT::kIID;
  enum_variant.name = "IEnumVARIANT";
  enum_variant.flags = TYPEFLAG_FHIDDEN;
  enum_variant.funcs = {func("Next", 0x60010000,
                             {param("celt", PARAMFLAG_FIN, TElemType::Of(VT_UI4)),
                              param("rgvar", PARAMFLAG_FIN, TElemType{{VT_PTR, VT_VARIANT}, 0}),
                              param("pceltFetched", PARAMFLAG_FOUT, TElemType{{VT_PTR, VT_UI4}, 0})},
                             0),
                        func("Skip", 0x60010001, {param("celt", PARAMFLAG_FIN, TElemType::Of(VT_UI4))}, 0),
                        func("Reset", 0x60010002, {}, 0),
                        func("Clone", 0x60010003, {param("ppenum", PARAMFLAG_FOUT, TElemType::User(3, 2))}, 0)};
  // Fixes the type indexes: IUnknown 0, GUID 1, IDispatch 2, IEnumVARIANT 3. It must come before
  // the references, which read identities from this list.
  d.types = {std::move(unknown), std::move(guid_record), std::move(dispatch), std::move(enum_variant)};
  // The order of these calls gives the reference numbers used above and below; they differ from
  // the type indexes, as type 1 is reference 0.
  add_ref(1, d.types[1].guid);  // 0: GUID
  add_ref(0, IUnknown::kIID);   // 1
  add_ref(2, IDispatch::kIID);  // 2
  add_ref(3, d.types[3].guid);  // 3
  // Reference 1 is IUnknown, so both interfaces start after its three slots.
  d.types[2].impls = {TImplData{1, 0}};
  d.types[3].impls = {TImplData{1, 0}};
  return d;
}

}  // namespace

// A new object each time: a library kept for the process would keep a server module that
// asked for it loaded for good.
ComPtr<ITypeLib> StdOleTypeLib() { return MakeTypeLib(StdOleData(), "stdole"); }

}  // namespace qv

/*
 * Turns late-bound calls into C++ calls by way of a plan worked out from type information.
 * Building a TDispatchPlan looks up the description of each table entry, settles the kind, default
 * and starting value of its parameters, and notes which ones a caller passes. Invoke then picks a
 * member, maps rgvarg entries to parameters, converts them, runs the adapter and stores out values
 * back. Argument checks come before the adapter runs, so a badly formed call has no effect on the
 * object. A description that cannot be bound spoils only its own member, which answers the stored
 * error on every call.
 */
#include "platform/com/typelib/dispatch_table.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/com/com_runtime.h"
#include "platform/com/error_info.h"
#include "platform/com/variant_convert.h"
#include "platform/rtl/format_settings.h"

namespace qv {

void RegisterDispatchTable(const TDispatchTable* table) { com_runtime::AddDispatchTable(table); }
void UnregisterDispatchTable(const TDispatchTable* table) { com_runtime::RemoveDispatchTable(table); }
const TDispatchTable* FindDispatchTable(REFIID iid) { return com_runtime::FindDispatchTable(iid); }

namespace {

// How an argument is handed to the adapter: a Variant kind, or an interface pointer.
struct TBinding {
  // VT_VARIANT means the value is passed on unconverted; it also stays in place when BindingOf
  // fails.
  VARTYPE vt = VT_VARIANT;
  bool is_interface = false;
  // Set only when is_interface is true: the identity Convert asks the object for.
  GUID iid;
};

// The binding of the value an element of type `td` holds (one pointer level already taken off
// for out parameters). Aliases and enumerations are looked through.
HRESULT BindingOf(ITypeInfo* info, const TYPEDESC& td, TBinding& binding, int depth = 0) {
  // An alias may lead back to itself through other aliases; the limit ends that recursion with an
  // error.
  if (depth > 16) return TYPE_E_CIRCULARTYPE;
  const TYPEDESC* d = &td;
  // An interface parameter is described as a pointer to a user-defined type, so that pointer is
  // taken off before the type is looked up.
  if (d->vt == VT_PTR && d->lptdesc && d->lptdesc->vt == VT_USERDEFINED) d = d->lptdesc;
  if (d->vt != VT_USERDEFINED) {
    binding.vt = d->vt == VT_PTR && d->lptdesc ? d->lptdesc->vt : d->vt;
    // VT_HRESULT occurs in type descriptions only; a Variant carries such a value as VT_ERROR.
    if (binding.vt == VT_HRESULT) binding.vt = VT_ERROR;
    return S_OK;
  }
  ComPtr<ITypeInfo> target;
  HRESULT hr = info->GetRefTypeInfo(d->hreftype, target.Put());
  if (FAILED(hr)) return hr;
  const TYPEATTR* attr = nullptr;
  hr = target->GetTypeAttr(&attr);
  if (FAILED(hr)) return hr;
  switch (attr->typekind) {
    case TKIND_ENUM: binding.vt = VT_I4; return S_OK;
    // The alias target is resolved against the type info that declares the alias, since an
    // hreftype has meaning only within its own type info.
    case TKIND_ALIAS: return BindingOf(target.Get(), attr->tdescAlias, binding, depth + 1);
    case TKIND_INTERFACE:
    case TKIND_DISPATCH:
    case TKIND_COCLASS:
      binding.vt = VT_UNKNOWN;
      binding.is_interface = true;
      binding.iid = attr->guid;
      // The guid of a coclass names the class, not an interface, so the object is asked for
      // IUnknown instead.
      if (attr->typekind == TKIND_COCLASS) binding.iid = IUnknown::kIID;
      return S_OK;
    default: return DISP_E_BADVARTYPE;
  }
}

// `source` converted to `binding` into `dest`.
HRESULT Convert(const Variant& source, const TBinding& binding, Variant& dest) {
  const Variant& value = source.Deref();
  if (binding.vt == VT_VARIANT) {
    dest = value;
    return S_OK;
  }
  if (binding.is_interface) {
    IUnknown* object = nullptr;
    // Empty and null values stand for a null interface pointer; a number or text is refused.
    if (value.vt() == VT_UNKNOWN || value.vt() == VT_DISPATCH)
      object = value.punkVal();
    else if (!value.IsEmpty() && !value.IsNull())
      return DISP_E_TYPEMISMATCH;
    if (!object) {
      dest = Variant(static_cast<IUnknown*>(nullptr));
      return S_OK;
    }
    ComPtr<IUnknown> asked;
    // The pointer kept is the one QueryInterface gave for binding.iid, though it is typed
    // IUnknown. InInterface casts it straight back to that interface, so the caller's original
    // pointer would not do here.
    if (FAILED(object->QueryInterface(binding.iid, asked.PutVoid())) || !asked) return DISP_E_TYPEMISMATCH;
    dest = Variant(asked.Get());
    return S_OK;
  }
  if (value.vt() == binding.vt) {
    dest = value;
    return S_OK;
  }
  return FAILED(VariantChangeType(dest, value, 0, binding.vt)) ? DISP_E_TYPEMISMATCH : S_OK;
}

// A fresh value of the binding's kind, for an out parameter the caller gives no value.
Variant Blank(const TBinding& binding) {
  if (binding.vt == VT_VARIANT) return Variant();
  if (binding.is_interface || binding.vt == VT_UNKNOWN) return Variant(static_cast<IUnknown*>(nullptr));
  if (binding.vt == VT_DISPATCH) return Variant(static_cast<IDispatch*>(nullptr));
  Variant blank;
  if (FAILED(VariantChangeType(blank, Variant(0), 0, binding.vt))) return Variant();
  return blank;
}

// Whether by-reference argument `ref` can take back the value of an out parameter bound as
// `binding`: it points somewhere, at a Variant or at the binding's own kind.
bool ByRefHolds(const Variant& ref, const TBinding& binding) {
  if (!ref.IsByRef() || !ref.byref()) return false;
  const VARTYPE target = ref.vt() & ~VT_BYREF;
  if (target == VT_VARIANT || binding.vt == VT_VARIANT) return true;
  if (binding.is_interface || binding.vt == VT_UNKNOWN || binding.vt == VT_DISPATCH)
    return target == VT_UNKNOWN || target == VT_DISPATCH;
  return target == binding.vt;
}

// `flags` may have several bits set. With DISPATCH_METHOD | DISPATCH_PROPERTYGET both a function
// and a property get answer, and Invoke takes whichever comes first in the plan.
bool KindAnswers(INVOKEKIND kind, WORD flags) {
  switch (kind) {
    case INVOKE_FUNC: return (flags & DISPATCH_METHOD) != 0;
    case INVOKE_PROPERTYGET: return (flags & DISPATCH_PROPERTYGET) != 0;
    case INVOKE_PROPERTYPUT: return (flags & DISPATCH_PROPERTYPUT) != 0;
    case INVOKE_PROPERTYPUTREF: return (flags & DISPATCH_PROPERTYPUTREF) != 0;
  }
  return false;
}

// The description of member `id` of kind `kind` in `info` or the interfaces it derives from:
// a function, or a dispinterface property (a get or a put of a variable).
struct TDescribed {
  // The type info that holds the description, which may be a base of the one asked; the hreftypes
  // in `func` and `var` are resolved against it.
  ComPtr<ITypeInfo> owner;
  const FUNCDESC* func = nullptr;
  const VARDESC* var = nullptr;
};

// Searches the most derived interface first, then its first base, and so on. On success just one
// of `func` and `var` is set.
bool Describe(ITypeInfo* info, DISPID id, INVOKEKIND kind, TDescribed& found) {
  ComPtr<ITypeInfo> current(info);
  // The depth limit ends the walk should the inheritance chain loop.
  for (int depth = 0; current && depth < 32; ++depth) {
    const TYPEATTR* attr = nullptr;
    if (FAILED(current->GetTypeAttr(&attr))) return false;
    for (UINT f = 0; f < attr->cFuncs; ++f) {
      const FUNCDESC* desc = nullptr;
      if (SUCCEEDED(current->GetFuncDesc(f, &desc)) && desc->memid == id && desc->invkind == kind) {
        found = TDescribed{current, desc, nullptr};
        return true;
      }
    }
    for (UINT v = 0; v < attr->cVars; ++v) {
      const VARDESC* desc = nullptr;
      if (FAILED(current->GetVarDesc(v, &desc)) || desc->memid != id) continue;
      // A variable answers a get, and a put unless it is read-only; it has no putref.
      if (kind == INVOKE_PROPERTYGET || (kind == INVOKE_PROPERTYPUT && !(desc->wVarFlags & VARFLAG_FREADONLY))) {
        found = TDescribed{current, nullptr, desc};
        return true;
      }
    }
    HREFTYPE base = 0;
    // The implemented types of a coclass are the interfaces it offers, not bases, so the walk
    // stops there.
    if (attr->typekind == TKIND_COCLASS || FAILED(current->GetRefTypeOfImplType(0, &base))) return false;
    ComPtr<ITypeInfo> next;
    if (FAILED(current->GetRefTypeInfo(base, next.Put()))) return false;
    current = next;
  }
  return false;
}

// One parameter of a member, with what a call needs of it prepared beforehand, so that omitted and
// out parameters only copy a ready value.
struct TParam {
  USHORT flags = 0;
  TBinding binding;
  bool has_default = false;
  Variant default_value;  // converted to the binding when the plan is made
  Variant blank;          // the value an out parameter starts from
};

// A negative index means no rgvarg entry is to blame, as with an omitted argument; *arg_err is
// then left as it was.
HRESULT Fail(HRESULT hr, UINT* arg_err, int index) {
  if (arg_err && index >= 0) *arg_err = static_cast<UINT>(index);
  return hr;
}

// Turns a failed HRESULT into DISP_E_EXCEPTION with the member's own code in scode. Without error
// info the member name and the system text of the code stand in.
HRESULT ReportFailure(HRESULT hr, const char* name, EXCEPINFO* excep_info) {
  ComPtr<IErrorInfo> error;
  GetErrorInfo(0, error.Put());
  if (!excep_info) {
    // GetErrorInfo took the error info off the thread. With no excep_info to fill, it is put back
    // for the caller to fetch, and the plain code is returned.
    if (error) SetErrorInfo(0, error.Get());
    return hr;
  }
  *excep_info = EXCEPINFO{};
  excep_info->scode = hr;
  std::string text;
  if (error) {
    error->GetSource(&text);
    excep_info->bstrSource = text;
    // Cleared so that a getter that writes nothing does not repeat the previous text.
    text.clear();
    error->GetDescription(&text);
    excep_info->bstrDescription = text;
    text.clear();
    error->GetHelpFile(&text);
    excep_info->bstrHelpFile = text;
    error->GetHelpContext(&excep_info->dwHelpContext);
  } else {
    excep_info->bstrSource = name;
    excep_info->bstrDescription = HResultText(hr);
  }
  return DISP_E_EXCEPTION;
}

}  // namespace

// The bound arguments of one call and where each came from; members of up to eight parameters
// need no allocation.
class TArgumentBuffer {
public:
  // Sources start at -1, meaning no argument, and Invoke relies on that to detect parameters given
  // twice.
  explicit TArgumentBuffer(std::size_t count) : count_(count) {
    if (count > kLocal) {
      heap_sources_.assign(count, -1);
      heap_args_.resize(count);
      sources = heap_sources_.data();
      args = heap_args_.data();
      return;
    }
    sources = local_sources_;
    // The local storage is raw bytes, so only the `count` slots in use are constructed, and the
    // destructor must destroy exactly those.
    args = reinterpret_cast<Variant*>(local_args_);
    for (std::size_t i = 0; i < count; ++i) {
      local_sources_[i] = -1;
      new (&args[i]) Variant();
    }
  }
  ~TArgumentBuffer() {
    if (count_ <= kLocal)
      for (std::size_t i = 0; i < count_; ++i) args[i].~Variant();
  }
  // `sources` and `args` point into the object's own storage, so a copy would refer to the slots
  // of the original.
  TArgumentBuffer(const TArgumentBuffer&) = delete;
  TArgumentBuffer& operator=(const TArgumentBuffer&) = delete;

  int* sources;
  Variant* args;

private:
  static constexpr std::size_t kLocal = 8;
  std::size_t count_;
  int local_sources_[kLocal];
  alignas(Variant) unsigned char local_args_[kLocal * sizeof(Variant)];
  std::vector<int> heap_sources_;
  std::vector<Variant> heap_args_;
};

// The plan of one table entry. `params` is indexed by declared position, `visible` by the position
// a caller counts in. For parameters (a, locale, b, retval), `visible` is {0, 2} and `retval` is
// 3.
struct TDispatchPlan::TMember {
  MEMBERID memid;
  INVOKEKIND kind;
  TDispatchThunk thunk;
  const char* name;
  std::vector<TParam> params;         // in declared order
  std::vector<std::uint8_t> visible;  // the parameters a caller passes: neither the retval nor the locale
  int retval = -1;
  HRESULT broken = S_OK;  // a description the plan could not bind: every call answers it
};

TDispatchPlan::~TDispatchPlan() = default;

TDispatchPlan::TDispatchPlan(ITypeInfo* info, const TDispatchTable& table) {
  // A plan without type information has no members, so its Invoke answers DISP_E_MEMBERNOTFOUND
  // for each id.
  if (!info) return;
  for (std::size_t e = 0; e < table.count; ++e) {
    const TDispatchEntry& entry = table.entries[e];
    TDescribed described;
    // An entry the type information does not describe is left out and is not found by later calls.
    if (!Describe(info, entry.memid, entry.kind, described)) continue;
    TMember m{entry.memid, entry.kind, entry.thunk, entry.name, {}, {}, -1, S_OK};
    auto add = [&](const ELEMDESC& elem, USHORT flags) {
      TParam p;
      p.flags = flags;
      const TYPEDESC* td = &elem.tdesc;
      // An out parameter is described as a pointer to its value. With that level removed, a
      // pointer to VT_I4 binds as VT_I4, the kind its argument slot holds.
      if ((flags & PARAMFLAG_FOUT) && td->vt == VT_PTR && td->lptdesc) td = td->lptdesc;
      const HRESULT hr = BindingOf(described.owner.Get(), *td, p.binding);
      // The first failure is the one kept; the remaining parameters are still added, so positions
      // stay right.
      if (FAILED(hr) && SUCCEEDED(m.broken)) m.broken = hr;
      p.blank = Blank(p.binding);
      if ((flags & PARAMFLAG_FHASDEFAULT) && elem.paramdesc.pparamdescex) {
        p.has_default = true;
        if (FAILED(Convert(elem.paramdesc.pparamdescex->varDefaultValue, p.binding, p.default_value)) &&
            SUCCEEDED(m.broken))
          m.broken = DISP_E_TYPEMISMATCH;
      }
      const std::size_t index = m.params.size();
      if (flags & PARAMFLAG_FRETVAL)
        m.retval = static_cast<int>(index);
      else if (!(flags & PARAMFLAG_FLCID))
        m.visible.push_back(static_cast<std::uint8_t>(index));
      m.params.push_back(std::move(p));
    };
    if (described.func) {
      // `visible` stores positions in one byte, so a longer parameter list marks the member broken
      // and is cut at 255.
      if (described.func->cParams > 255) m.broken = DISP_E_BADPARAMCOUNT;
      for (int i = 0; i < described.func->cParams && i < 255; ++i)
        add(described.func->lprgelemdescParam[i], described.func->lprgelemdescParam[i].paramdesc.wParamFlags);
    } else if (entry.kind != INVOKE_PROPERTYGET) {
      // Putting a variable takes one parameter, the new value. A get takes none, and its value
      // comes back through `result` of the adapter.
      add(described.var->elemdescVar, PARAMFLAG_FIN);
    }
    members_.push_back(std::move(m));
  }
}

HRESULT TDispatchPlan::Invoke(void* instance, DISPID id, WORD flags, DISPPARAMS* params, Variant* result,
                              EXCEPINFO* excep_info, UINT* arg_err) const {
  if (!instance) return E_INVALIDARG;
  DISPPARAMS empty;
  // Null `params` counts as a call without arguments.
  if (!params) params = &empty;
  if (params->cNamedArgs > params->cArgs || (params->cArgs && !params->rgvarg) ||
      (params->cNamedArgs && !params->rgdispidNamedArgs))
    return E_INVALIDARG;
  // The member of `id` that answers `flags`; a put falls back on a putref and the other way round.
  const TMember* member = nullptr;
  // The first pass matches the flags as given; only if nothing answers does the second swap put
  // and putref. For a method or a get the swapped flags are 0, which no member answers.
  for (int pass = 0; pass < 2 && !member; ++pass) {
    const WORD want = pass == 0 ? flags
                                : static_cast<WORD>((flags & DISPATCH_PROPERTYPUT ? DISPATCH_PROPERTYPUTREF : 0) |
                                                    (flags & DISPATCH_PROPERTYPUTREF ? DISPATCH_PROPERTYPUT : 0));
    for (const TMember& m : members_)
      if (m.memid == id && KindAnswers(m.kind, want)) {
        member = &m;
        break;
      }
  }
  if (!member) return DISP_E_MEMBERNOTFOUND;
  if (FAILED(member->broken)) return member->broken;

  // Which rgvarg entry gives each parameter (-1: none); small members need no allocation.
  const std::size_t count = member->params.size();
  TArgumentBuffer buffer(count);
  int* sources = buffer.sources;
  Variant* args = buffer.args;

  const bool is_put = member->kind == INVOKE_PROPERTYPUT || member->kind == INVOKE_PROPERTYPUTREF;
  const UINT cargs = params->cArgs;
  const std::vector<std::uint8_t>& visible = member->visible;
  UINT first_named = 0;
  std::size_t takes = visible.size();  // parameters filled from positional and named arguments
  if (is_put) {
    if (cargs == 0 || visible.empty()) return DISP_E_PARAMNOTOPTIONAL;
    // The value is the last parameter a caller passes. It is set aside from `takes`, so neither a
    // named nor a positional argument can claim it.
    sources[visible.back()] = 0;  // the value assigned is rgvarg[0]
    --takes;
    // A put may leave its value unnamed, but if there are named arguments the first must be
    // DISPID_PROPERTYPUT.
    if (params->cNamedArgs > 0 && params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT)
      first_named = 1;
    else if (params->cNamedArgs > 0)
      return DISP_E_PARAMNOTFOUND;
  }
  for (UINT n = first_named; n < params->cNamedArgs; ++n) {
    const DISPID named = params->rgdispidNamedArgs[n];
    // A named argument's id is a position in `visible`, so retval and locale are not counted. Ids
    // out of range and a second argument for the same parameter are refused.
    if (named < 0 || static_cast<std::size_t>(named) >= takes || sources[visible[static_cast<std::size_t>(named)]] >= 0)
      return Fail(DISP_E_PARAMNOTFOUND, arg_err, static_cast<int>(n));
    sources[visible[static_cast<std::size_t>(named)]] = static_cast<int>(n);
  }
  // Named arguments occupy the front of rgvarg, positional ones follow in reverse. With three
  // arguments, one of them named, the first parameter comes from rgvarg[2] and the second from
  // rgvarg[1]. An unnamed put value is not positional either; it was placed above.
  const UINT positional = cargs - params->cNamedArgs - (is_put && first_named == 0 ? 1 : 0);
  if (positional > takes) return DISP_E_BADPARAMCOUNT;
  for (UINT k = 0; k < positional; ++k) {
    int& source = sources[visible[k]];
    // A named argument has already filled this parameter.
    if (source >= 0) return Fail(DISP_E_PARAMNOTFOUND, arg_err, static_cast<int>(cargs - 1 - k));
    source = static_cast<int>(cargs - 1 - k);
  }

  for (std::size_t i = 0; i < count; ++i) {
    const TParam& p = member->params[i];
    int& source = sources[i];
    if (static_cast<int>(i) == member->retval) {
      args[i] = p.blank;
      continue;
    }
    if (p.flags & PARAMFLAG_FLCID) {
      args[i] = Variant(static_cast<int>(LOCALE_USER_DEFAULT));
      continue;
    }
    // A missing-argument value counts as omitted, except where the parameter takes error codes.
    const bool omitted =
        source < 0 || (params->rgvarg[source].Deref().IsMissing() && p.binding.vt != VT_ERROR &&
                       !(p.binding.vt == VT_VARIANT && !(p.flags & (PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT))));
    if (omitted) {
      if (p.has_default)
        args[i] = p.default_value;
      else if ((p.flags & PARAMFLAG_FOPT) && p.binding.vt == VT_VARIANT)
        args[i] = Variant::Missing();
      else
        return Fail(DISP_E_PARAMNOTOPTIONAL, arg_err, source);
      // Marks the parameter as having no argument, so the loop after the call does not store an
      // out value into a missing-argument entry.
      source = -1;
      continue;
    }
    const Variant& given = params->rgvarg[source];
    if (p.flags & PARAMFLAG_FOUT) {
      // Refused before the call: a value that could not be written back would fail the call
      // after the member had run.
      if (!ByRefHolds(given, p.binding)) return Fail(DISP_E_TYPEMISMATCH, arg_err, source);
      // A pure out parameter ignores what the caller's variable holds; an in/out one goes on to be
      // converted.
      if (!(p.flags & PARAMFLAG_FIN)) {
        args[i] = p.blank;
        continue;
      }
    }
    if (FAILED(Convert(given, p.binding, args[i]))) return Fail(DISP_E_TYPEMISMATCH, arg_err, source);
  }

  Variant returned;
  // A member without a declared retval still gets a place for a result, which is how a variable
  // get hands back its value.
  Variant* retval = member->retval >= 0 ? &args[static_cast<std::size_t>(member->retval)] : &returned;
  HRESULT hr;
  // What the member's failure reports is the error info the member itself sets, none left over.
  SetErrorInfo(0, nullptr);
  try {
    hr = member->thunk(instance, args, retval);
  } catch (...) {
    return ExceptionToExcepInfo(member->name, excep_info);
  }
  if (FAILED(hr)) return ReportFailure(hr, member->name, excep_info);
  // Reached only after success, so a failed member leaves the caller's variables untouched. The
  // retval is skipped because it goes to `result`.
  for (std::size_t i = 0; i < count; ++i) {
    const TParam& p = member->params[i];
    if (!(p.flags & PARAMFLAG_FOUT) || sources[i] < 0 || static_cast<int>(i) == member->retval) continue;
    if (FAILED(VariantStoreByRef(params->rgvarg[sources[i]], args[i], FormatSettings())))
      return Fail(DISP_E_TYPEMISMATCH, arg_err, sources[i]);
  }
  if (result) *result = std::move(*retval);
  return S_OK;
}

HRESULT InvokeByTypeInfo(ITypeInfo* info, const TDispatchTable& table, void* instance, DISPID id, WORD flags,
                         DISPPARAMS* params, Variant* result, EXCEPINFO* excep_info, UINT* arg_err) {
  // Refused here, since a plan made from null would report the member as not found instead.
  if (!info) return E_INVALIDARG;
  return TDispatchPlan(info, table).Invoke(instance, id, flags, params, result, excep_info, arg_err);
}

}  // namespace qv

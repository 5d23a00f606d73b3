#include "platform/com/typelib/dispatch_table.h"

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
  VARTYPE vt = VT_VARIANT;
  bool is_interface = false;
  GUID iid;
};

// The binding of the value an element of type `td` holds (one pointer level already taken off
// for out parameters). Aliases and enumerations are looked through.
HRESULT BindingOf(ITypeInfo* info, const TYPEDESC& td, TBinding& binding, int depth = 0) {
  if (depth > 16) return TYPE_E_CIRCULARTYPE;
  const TYPEDESC* d = &td;
  if (d->vt == VT_PTR && d->lptdesc && d->lptdesc->vt == VT_USERDEFINED) d = d->lptdesc;
  if (d->vt != VT_USERDEFINED) {
    binding.vt = d->vt == VT_PTR && d->lptdesc ? d->lptdesc->vt : d->vt;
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
    case TKIND_ALIAS: return BindingOf(target.Get(), attr->tdescAlias, binding, depth + 1);
    case TKIND_INTERFACE:
    case TKIND_DISPATCH:
    case TKIND_COCLASS:
      binding.vt = VT_UNKNOWN;
      binding.is_interface = true;
      binding.iid = attr->guid;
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
    if (value.vt() == VT_UNKNOWN || value.vt() == VT_DISPATCH)
      object = value.punkVal();
    else if (!value.IsEmpty() && !value.IsNull())
      return DISP_E_TYPEMISMATCH;
    if (!object) {
      dest = Variant(static_cast<IUnknown*>(nullptr));
      return S_OK;
    }
    ComPtr<IUnknown> asked;
    if (FAILED(object->QueryInterface(binding.iid, asked.PutVoid())) || !asked) return DISP_E_TYPEMISMATCH;
    dest = Variant(asked.Get());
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

// The member of `id` that answers `flags`: a function, or a dispinterface property.
struct TMember {
  ComPtr<ITypeInfo> owner;
  const FUNCDESC* func = nullptr;
  const VARDESC* var = nullptr;
  INVOKEKIND kind = INVOKE_FUNC;
};

bool KindAnswers(INVOKEKIND kind, WORD flags) {
  switch (kind) {
    case INVOKE_FUNC: return (flags & DISPATCH_METHOD) != 0;
    case INVOKE_PROPERTYGET: return (flags & DISPATCH_PROPERTYGET) != 0;
    case INVOKE_PROPERTYPUT: return (flags & DISPATCH_PROPERTYPUT) != 0;
    case INVOKE_PROPERTYPUTREF: return (flags & DISPATCH_PROPERTYPUTREF) != 0;
  }
  return false;
}

bool FindMember(ITypeInfo* info, DISPID id, WORD flags, TMember& member) {
  ComPtr<ITypeInfo> current(info);
  for (int depth = 0; current && depth < 32; ++depth) {
    const TYPEATTR* attr = nullptr;
    if (FAILED(current->GetTypeAttr(&attr))) return false;
    // A put falls back on a putref of the same member and the other way round.
    for (int pass = 0; pass < 2; ++pass) {
      const WORD want = pass == 0 ? flags
                                  : static_cast<WORD>((flags & DISPATCH_PROPERTYPUT ? DISPATCH_PROPERTYPUTREF : 0) |
                                                      (flags & DISPATCH_PROPERTYPUTREF ? DISPATCH_PROPERTYPUT : 0));
      for (UINT f = 0; f < attr->cFuncs; ++f) {
        const FUNCDESC* desc = nullptr;
        if (FAILED(current->GetFuncDesc(f, &desc)) || desc->memid != id || !KindAnswers(desc->invkind, want)) continue;
        member = TMember{current, desc, nullptr, desc->invkind};
        return true;
      }
      for (UINT v = 0; v < attr->cVars; ++v) {
        const VARDESC* desc = nullptr;
        if (FAILED(current->GetVarDesc(v, &desc)) || desc->memid != id) continue;
        const INVOKEKIND kind = want & DISPATCH_PROPERTYGET ? INVOKE_PROPERTYGET
                                : want & DISPATCH_PROPERTYPUT && !(desc->wVarFlags & VARFLAG_FREADONLY)
                                    ? INVOKE_PROPERTYPUT
                                    : INVOKE_FUNC;
        if (kind == INVOKE_FUNC) continue;
        member = TMember{current, nullptr, desc, kind};
        return true;
      }
    }
    HREFTYPE base = 0;
    if (FAILED(current->GetRefTypeOfImplType(0, &base))) return false;
    ComPtr<ITypeInfo> next;
    if (FAILED(current->GetRefTypeInfo(base, next.Put()))) return false;
    current = next;
  }
  return false;
}

struct TParam {
  const ELEMDESC* elem;
  USHORT flags;
  TBinding binding;
  int source = -1;  // the rgvarg index that gives the value, or -1
};

HRESULT Fail(HRESULT hr, UINT* arg_err, int index) {
  if (arg_err && index >= 0) *arg_err = static_cast<UINT>(index);
  return hr;
}

HRESULT ReportFailure(HRESULT hr, const char* name, EXCEPINFO* excep_info) {
  ComPtr<IErrorInfo> error;
  GetErrorInfo(0, error.Put());
  if (!excep_info) {
    if (error) SetErrorInfo(0, error.Get());
    return hr;
  }
  *excep_info = EXCEPINFO{};
  excep_info->scode = hr;
  std::string text;
  if (error) {
    error->GetSource(&text);
    excep_info->bstrSource = text;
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

HRESULT InvokeByTypeInfo(ITypeInfo* info, const TDispatchTable& table, void* instance, DISPID id, WORD flags,
                         DISPPARAMS* params, Variant* result, EXCEPINFO* excep_info, UINT* arg_err) {
  if (!info || !instance) return E_INVALIDARG;
  DISPPARAMS empty;
  if (!params) params = &empty;
  if (params->cNamedArgs > params->cArgs || (params->cArgs && !params->rgvarg) ||
      (params->cNamedArgs && !params->rgdispidNamedArgs))
    return E_INVALIDARG;
  TMember member;
  if (!FindMember(info, id, flags, member)) return DISP_E_MEMBERNOTFOUND;
  const TDispatchEntry* entry = nullptr;
  for (std::size_t i = 0; i < table.count && !entry; ++i)
    if (table.entries[i].memid == id && table.entries[i].kind == member.kind) entry = &table.entries[i];
  if (!entry) return DISP_E_MEMBERNOTFOUND;

  // The member's parameters in declared order.
  std::vector<TParam> all;
  ELEMDESC var_value;
  if (member.func) {
    for (int i = 0; i < member.func->cParams; ++i) {
      const ELEMDESC& e = member.func->lprgelemdescParam[i];
      all.push_back(TParam{&e, e.paramdesc.wParamFlags, {}, -1});
    }
  } else if (member.kind != INVOKE_PROPERTYGET) {
    var_value = member.var->elemdescVar;
    all.push_back(TParam{&var_value, PARAMFLAG_FIN, {}, -1});
  }
  int retval = -1;
  std::vector<std::size_t> visible;  // what the caller may pass: neither the retval nor the locale
  for (std::size_t i = 0; i < all.size(); ++i) {
    TParam& p = all[i];
    const TYPEDESC* td = &p.elem->tdesc;
    if ((p.flags & PARAMFLAG_FOUT) && td->vt == VT_PTR && td->lptdesc) td = td->lptdesc;
    const HRESULT hr = BindingOf(member.owner.Get(), *td, p.binding);
    if (FAILED(hr)) return hr;
    if (p.flags & PARAMFLAG_FRETVAL)
      retval = static_cast<int>(i);
    else if (!(p.flags & PARAMFLAG_FLCID))
      visible.push_back(i);
  }

  const bool is_put = member.kind == INVOKE_PROPERTYPUT || member.kind == INVOKE_PROPERTYPUTREF;
  const UINT cargs = params->cArgs;
  UINT first_named = 0;
  std::size_t takes = visible.size();  // parameters filled from positional and named arguments
  if (is_put) {
    if (cargs == 0 || visible.empty()) return DISP_E_PARAMNOTOPTIONAL;
    all[visible.back()].source = 0;  // the value assigned is rgvarg[0]
    --takes;
    if (params->cNamedArgs > 0 && params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT)
      first_named = 1;
    else if (params->cNamedArgs > 0)
      return DISP_E_PARAMNOTFOUND;
  }
  for (UINT n = first_named; n < params->cNamedArgs; ++n) {
    const DISPID named = params->rgdispidNamedArgs[n];
    if (named < 0 || static_cast<std::size_t>(named) >= takes ||
        all[visible[static_cast<std::size_t>(named)]].source >= 0)
      return Fail(DISP_E_PARAMNOTFOUND, arg_err, static_cast<int>(n));
    all[visible[static_cast<std::size_t>(named)]].source = static_cast<int>(n);
  }
  const UINT positional = cargs - params->cNamedArgs - (is_put && first_named == 0 ? 1 : 0);
  if (positional > takes) return DISP_E_BADPARAMCOUNT;
  for (UINT k = 0; k < positional; ++k) {
    TParam& p = all[visible[k]];
    if (p.source >= 0) return Fail(DISP_E_PARAMNOTFOUND, arg_err, static_cast<int>(cargs - 1 - k));
    p.source = static_cast<int>(cargs - 1 - k);
  }

  std::vector<Variant> args(all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    TParam& p = all[i];
    if (static_cast<int>(i) == retval) {
      args[i] = Blank(p.binding);
      continue;
    }
    if (p.flags & PARAMFLAG_FLCID) {
      args[i] = Variant(static_cast<int>(LOCALE_USER_DEFAULT));
      continue;
    }
    // A missing-argument value counts as omitted, except where the parameter takes error codes.
    const bool omitted =
        p.source < 0 || (params->rgvarg[p.source].Deref().IsMissing() && p.binding.vt != VT_ERROR &&
                         !(p.binding.vt == VT_VARIANT && !(p.flags & (PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT))));
    if (omitted) {
      if ((p.flags & PARAMFLAG_FHASDEFAULT) && p.elem->paramdesc.pparamdescex) {
        if (FAILED(Convert(p.elem->paramdesc.pparamdescex->varDefaultValue, p.binding, args[i])))
          return Fail(DISP_E_TYPEMISMATCH, arg_err, p.source);
      } else if ((p.flags & PARAMFLAG_FOPT) && p.binding.vt == VT_VARIANT) {
        args[i] = Variant::Missing();
      } else {
        return Fail(DISP_E_PARAMNOTOPTIONAL, arg_err, p.source);
      }
      p.source = -1;
      continue;
    }
    const Variant& given = params->rgvarg[p.source];
    if (p.flags & PARAMFLAG_FOUT) {
      if (!given.IsByRef()) return Fail(DISP_E_TYPEMISMATCH, arg_err, p.source);
      if (!(p.flags & PARAMFLAG_FIN)) {
        args[i] = Blank(p.binding);
        continue;
      }
    }
    if (FAILED(Convert(given, p.binding, args[i]))) return Fail(DISP_E_TYPEMISMATCH, arg_err, p.source);
  }

  Variant returned;
  HRESULT hr;
  try {
    hr = entry->thunk(instance, args.data(), retval >= 0 ? &args[static_cast<std::size_t>(retval)] : &returned);
  } catch (...) {
    return ExceptionToExcepInfo(entry->name, excep_info);
  }
  if (FAILED(hr)) return ReportFailure(hr, entry->name, excep_info);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const TParam& p = all[i];
    if (!(p.flags & PARAMFLAG_FOUT) || p.source < 0 || static_cast<int>(i) == retval) continue;
    if (FAILED(VariantStoreByRef(params->rgvarg[p.source], args[i], FormatSettings())))
      return Fail(DISP_E_TYPEMISMATCH, arg_err, p.source);
  }
  if (result) *result = retval >= 0 ? std::move(args[static_cast<std::size_t>(retval)]) : std::move(returned);
  return S_OK;
}

}  // namespace qv

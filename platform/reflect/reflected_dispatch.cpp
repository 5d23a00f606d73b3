#include "platform/reflect/reflected_dispatch.h"

#include <algorithm>
#include <vector>

namespace qv {

HRESULT TReflectedDispatch::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT TReflectedDispatch::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return DISP_E_BADINDEX;
}

HRESULT TReflectedDispatch::GetIDsOfNames(REFIID, const std::string* names, UINT count, LCID, DISPID* ids) {
  if (!ids || (count && !names)) return E_POINTER;
  const TClassInfo& cls = object_->ClassType();
  HRESULT result = count ? S_OK : E_INVALIDARG;
  for (UINT i = 0; i < count; ++i) {
    ids[i] = DISPID_UNKNOWN;
    // Names after the first are named parameters, which published members do not have.
    if (i == 0) {
      if (const int p = cls.PropertyOrdinal(names[0]); p >= 0)
        ids[0] = kPublishedPropertyDispIdBase + p;
      else if (const int m = cls.MethodOrdinal(names[0]); m >= 0)
        ids[0] = kPublishedMethodDispIdBase + m;
    }
    if (ids[i] == DISPID_UNKNOWN) result = DISP_E_UNKNOWNNAME;
  }
  return result;
}

namespace {

// A put names its value DISPID_PROPERTYPUT and no other argument: published members take
// their arguments by position only.
HRESULT CheckPutNames(const DISPPARAMS& params, const std::string& source) {
  for (UINT i = 0; i < params.cNamedArgs; ++i)
    if (params.rgdispidNamedArgs[i] != DISPID_PROPERTYPUT)
      return SetComError(DISP_E_NONAMEDARGS, source, "No named arguments");
  if (params.cNamedArgs != 1)
    return SetComError(DISP_E_PARAMNOTFOUND, source, "A property put passes its value as DISPID_PROPERTYPUT");
  return S_OK;
}

}  // namespace

HRESULT TReflectedDispatch::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, Variant* result,
                                   EXCEPINFO* excep_info, UINT* arg_err) {
  if (!(iid == GUID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  DISPPARAMS none{};
  DISPPARAMS& p = params ? *params : none;
  if ((p.cArgs && !p.rgvarg) || (p.cNamedArgs && !p.rgdispidNamedArgs) || p.cNamedArgs > p.cArgs) return E_POINTER;
  const TClassInfo& cls = object_->ClassType();
  const std::string& source = cls.Name();
  if (id >= kPublishedPropertyDispIdBase && id < kPublishedPropertyDispIdBase + cls.PropertyCount())
    return InvokeProperty(cls.Property(id - kPublishedPropertyDispIdBase), flags, p, result, excep_info, arg_err);
  if (id >= kPublishedMethodDispIdBase && id < kPublishedMethodDispIdBase + cls.MethodCount())
    return InvokeMethod(cls.Method(id - kPublishedMethodDispIdBase), flags, p, result, excep_info, arg_err);
  return SetComError(DISP_E_MEMBERNOTFOUND, source, "Member not found");
}

HRESULT TReflectedDispatch::InvokeProperty(const TPropInfo& prop, WORD flags, DISPPARAMS& params, Variant* result,
                                           EXCEPINFO* excep_info, UINT* arg_err) {
  const std::string& source = object_->ClassType().Name();
  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  if (put) {
    const HRESULT named = CheckPutNames(params, source);
    if (FAILED(named)) return named;
    if (params.cArgs != 1)
      return SetComError(DISP_E_BADPARAMCOUNT, source, "Property '" + prop.Name() + "' takes one value");
    if (!prop.IsWritable()) return SetComError(DISP_E_MEMBERNOTFOUND, source, "This is a read only property.");
    try {
      prop.SetValue(*object_, params.rgvarg[0]);
      return S_OK;
    } catch (const EVariantError& e) {
      if (arg_err) *arg_err = 0;
      return SetComError(e.ErrorCode(), source, prop.Name() + ": " + e.Message());
    } catch (...) {
      return ExceptionToExcepInfo(source, excep_info);
    }
  }
  if (!(flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)))
    return SetComError(DISP_E_MEMBERNOTFOUND, source, "Member not found");
  if (params.cNamedArgs) return SetComError(DISP_E_NONAMEDARGS, source, "No named arguments");
  if (params.cArgs)
    return SetComError(DISP_E_BADPARAMCOUNT, source, "Property '" + prop.Name() + "' takes no argument");
  try {
    Variant value = prop.GetValue(*object_);
    if (result) *result = std::move(value);
    return S_OK;
  } catch (...) {
    return ExceptionToExcepInfo(source, excep_info);
  }
}

HRESULT TReflectedDispatch::InvokeMethod(const TMethodInfo& method, WORD flags, DISPPARAMS& params, Variant* result,
                                         EXCEPINFO* excep_info, UINT* arg_err) {
  const std::string& source = object_->ClassType().Name();
  // The caller passes the arguments last first; the member takes them first to last.
  std::vector<Variant> args(params.rgvarg, params.rgvarg + params.cArgs);
  std::reverse(args.begin(), args.end());
  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  try {
    if (put) {
      if (!(method.Kinds() & mkSet))
        return SetComError(DISP_E_MEMBERNOTFOUND, source, "'" + method.Name() + "' cannot be written");
      const HRESULT named = CheckPutNames(params, source);
      if (FAILED(named)) return named;
      // The value is rgvarg[0], the last of `args`; the indexes come before it.
      const Variant value = args.back();
      args.pop_back();
      method.InvokeSet(*object_, args, value);
      return S_OK;
    }
    const bool callable = (method.Kinds() & mkGet) ? (flags & DISPATCH_PROPERTYGET) != 0
                                                   : (flags & DISPATCH_METHOD) != 0 ||
                                                         ((flags & DISPATCH_PROPERTYGET) && method.ParamCount() == 0);
    if (!callable) return SetComError(DISP_E_MEMBERNOTFOUND, source, "'" + method.Name() + "' is not called that way");
    if (params.cNamedArgs) return SetComError(DISP_E_NONAMEDARGS, source, "No named arguments");
    Variant value = method.Invoke(*object_, args);
    if (result) *result = std::move(value);
    return S_OK;
  } catch (const EInvokeError& e) {
    // Arguments first to last map to rgvarg last first; a put's value is rgvarg[0]. An
    // argument the caller left out has no place to point at.
    if (arg_err && e.Argument() >= 0) {
      const auto at = static_cast<UINT>(e.Argument());
      if (put && e.Argument() == method.ParamCount())
        *arg_err = 0;
      else if (at < (put ? params.cArgs - 1 : params.cArgs))
        *arg_err = params.cArgs - 1 - at;
    }
    return SetComError(e.ErrorCode(), source, e.Message());
  } catch (...) {
    return ExceptionToExcepInfo(source, excep_info);
  }
}

HRESULT TReflectedDispatch::InterfaceSupportsErrorInfo(REFIID iid) { return iid == IDispatch::kIID ? S_OK : S_FALSE; }

}  // namespace qv

#pragma once
// Calls through IDispatch as scripts make them: a name resolved to its id, then Invoke with the
// arguments given first to last (a put passes its value last, named DISPID_PROPERTYPUT).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"

namespace qv::test {

struct TCall {
  HRESULT hr = S_OK;
  Variant result;
  UINT arg_err = 0xFFFF;
  std::string description;
  std::string source;
};

inline DISPID IdOf(IDispatch* d, const std::string& name) {
  DISPID id = DISPID_UNKNOWN;
  d->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id);
  return id;
}

// Calls member `id` with `args` in source order (first to last); a put passes its value last.
inline TCall CallId(IDispatch* d, DISPID id, WORD flags, std::vector<Variant> args, bool named_extra = false) {
  std::vector<Variant> reversed(args.rbegin(), args.rend());
  std::vector<DISPID> named;
  if (flags & DISPATCH_PROPERTYPUT) named.push_back(DISPID_PROPERTYPUT);
  if (named_extra) named.push_back(1);
  DISPPARAMS params{};
  params.rgvarg = reversed.data();
  params.cArgs = static_cast<UINT>(reversed.size());
  params.rgdispidNamedArgs = named.data();
  params.cNamedArgs = static_cast<UINT>(std::min(named.size(), reversed.size()));
  TCall call;
  EXCEPINFO info;
  call.hr = d->Invoke(id, GUID_NULL, 0, flags, &params, &call.result, &info, &call.arg_err);
  call.description = info.bstrDescription.str();
  call.source = info.bstrSource.str();
  return call;
}

inline TCall Call(IDispatch* d, const std::string& name, WORD flags, std::vector<Variant> args = {}) {
  const DISPID id = IdOf(d, name);
  EXPECT_NE(id, DISPID_UNKNOWN) << name;
  return CallId(d, id, flags, std::move(args));
}

}  // namespace qv::test

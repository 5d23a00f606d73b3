#pragma once
// IEnumString: the standard enumerator of texts, with the contract of IEnumVARIANT
// (enum_variant.h): Next(n) hands out up to n texts, each the caller's own, and answers S_OK
// when it handed out all n, S_FALSE (with the count in *fetched) when fewer remained.

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

namespace qv {

struct IEnumString : IUnknown {
  static constexpr GUID kIID = MakeGuid("{00000101-0000-0000-C000-000000000046}");
  using Inherited = IUnknown;

  // `items` has room for `count` texts; `fetched` may be null.
  virtual HRESULT Next(ULONG count, BStr* items, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumString** enumerator) = 0;

protected:
  ~IEnumString() = default;
};

}  // namespace qv

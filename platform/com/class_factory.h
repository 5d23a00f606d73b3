#pragma once
// The class object of a creatable class: makes its instances.

#include "platform/com/unknown.h"

namespace qv {

struct IClassFactory : IUnknown {
  static constexpr GUID kIID = MakeGuid("{00000001-0000-0000-C000-000000000046}");
  using Inherited = IUnknown;

  // A new instance asked for interface `iid`. Our classes cannot be aggregated: a non-null
  // `outer` gives CLASS_E_NOAGGREGATION.
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
  // Keeps the server loaded (lock true) until the matching unlock, whether or not objects live.
  virtual HRESULT LockServer(bool lock) = 0;

protected:
  ~IClassFactory() = default;
};

}  // namespace qv

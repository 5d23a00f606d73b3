#pragma once
// The class object of a creatable class: makes its instances.

#include <cstdint>

#include "platform/com/bstr.h"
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

// What a licensed class tells of its licensing.
struct LICINFO {
  std::int32_t cbLicInfo = sizeof(LICINFO);
  bool fRuntimeKeyAvail = false;  // RequestLicKey answers a key
  bool fLicVerified = false;      // this machine is licensed to create without a key
};

// The class object of a class whose instances need a licence: an unlicensed machine creates
// them with a run-time key (one a licensed machine asked RequestLicKey for).
struct IClassFactory2 : IClassFactory {
  static constexpr GUID kIID = MakeGuid("{B196B28F-BAB4-101A-B69C-00AA00341D07}");
  using Inherited = IClassFactory;

  virtual HRESULT GetLicInfo(LICINFO* info) = 0;
  virtual HRESULT RequestLicKey(std::uint32_t reserved, BStr* key) = 0;
  // A new instance made with `key`; CLASS_E_NOTLICENSED when the key does not fit.
  virtual HRESULT CreateInstanceLic(IUnknown* outer, IUnknown* reserved, REFIID iid, const BStr& key,
                                    void** object) = 0;

protected:
  ~IClassFactory2() = default;
};

}  // namespace qv

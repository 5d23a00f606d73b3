#pragma once
// Forwarders of marker interfaces: interfaces without members derived from IUnknown (such as
// IGlobalApp). The type library generator writes one for each and registers it by IID, as it
// does for dual interfaces (dual_forwarder.h), so a proxy answers the marker once its object's
// owner says the object has it.

#include <atomic>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"

namespace qv {

// The base of a generated forwarder of an interface without members derived from IUnknown (a
// marker such as IGlobalApp): it answers that interface itself and asks the object it stands for
// for every other one.
template <class I>
class TMarkerForwarder : public I {
public:
  explicit TMarkerForwarder(IDispatch* target) : target_(target) {}
  TMarkerForwarder(const TMarkerForwarder&) = delete;
  TMarkerForwarder& operator=(const TMarkerForwarder&) = delete;
  virtual ~TMarkerForwarder() = default;

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == I::kIID) {
      AddRef();
      *object = static_cast<I*>(this);
      return S_OK;
    }
    return target_->QueryInterface(iid, object);
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

private:
  ComPtr<IDispatch> target_;
  std::atomic<ULONG> refs_{0};
};

}  // namespace qv

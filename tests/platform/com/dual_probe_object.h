#pragma once
// The object behind the dual probe test interface, used in the tests and in the local test
// server. Each of them generates the library from dual_probe.idl and names its generated header
// in QV_DUAL_PROBE_HEADER.

#include <unistd.h>

#include <string>

#include "platform/com/error_info.h"
#include "platform/com/guid.h"
#include "platform/com/main_thread.h"
#include "platform/com/typelib/dual_dispatch.h"
#include QV_DUAL_PROBE_HEADER

namespace qv::testing_support {

// The class the local test server publishes a dual probe under.
inline constexpr CLSID kDualProbeClass = MakeGuid("{7E41C2A0-5B3D-4F8E-A1C6-2D9B0E7F3A15}");

class TDualProbe final : public TDualDispatch<qvtest::IDualProbe> {
public:
  HRESULT Add(std::int32_t a, double b, double* sum) override {
    *sum = a + b;
    return S_OK;
  }
  HRESULT OnMainThread(VARIANT_BOOL* yes) override {
    *yes = IsMainThread() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT Process(std::int32_t* pid) override {
    *pid = static_cast<std::int32_t>(::getpid());
    return S_OK;
  }
  // text gets the number's digits, number the text's length, previous the text it had.
  HRESULT Swap(BStr* text, std::int32_t* number, Variant* previous) override {
    *previous = Variant(*text);
    const std::int32_t length = static_cast<std::int32_t>(text->view().size());
    *text = BStr(std::to_string(*number));
    *number = length;
    return S_OK;
  }
  HRESULT Fail(const BStr& description) override {
    return SetComError(DISP_E_OVERFLOW, "DualProbe", description.view());
  }
  HRESULT get_Mode(qvtest::TProbeMode* mode) override {
    *mode = mode_;
    return S_OK;
  }
  HRESULT put_Mode(qvtest::TProbeMode mode) override {
    mode_ = mode;
    return S_OK;
  }
  HRESULT Self(qvtest::IDualProbe** self) override {
    AddRef();
    *self = this;
    return S_OK;
  }
  HRESULT Empty() override { return S_FALSE; }

  qvtest::TProbeMode Mode() const { return mode_; }

private:
  qvtest::TProbeMode mode_ = qvtest::pmPlain;
};

}  // namespace qv::testing_support

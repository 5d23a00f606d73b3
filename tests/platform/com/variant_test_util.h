#pragma once
// Test helpers for Variants: a compact "KIND value" description for tables of cases, the
// locales the tests read under, and a counted object that answers a default value.

#include <atomic>
#include <string>

#include "platform/com/dispatch.h"
#include "platform/com/variant.h"
#include "platform/rtl/format_settings.h"

namespace qv::testing {

// "I4 7", "R8 0.5", "BSTR '34'", "BOOL True", "BOOL 1" (a Boolean neither True nor False), "NULL",
// "CY 2.5", "DATE 38352.5", "ERROR 80020004".
std::string Describe(const Variant& v);
// A failure as its code in hex ("80020005"), success as "S_OK".
std::string Hr(HRESULT hr);

TFormatSettings German();   // "," decimals, "." thousands, dd.mm.yyyy, 24-hour clock
TFormatSettings British();  // day-first dd/mm/yyyy, 24-hour clock

// An IDispatch whose default member (DISPID_VALUE property get) answers `value`; counts its references.
class DefaultValueObject final : public IDispatch {
public:
  explicit DefaultValueObject(Variant value) : value_(std::move(value)) {}
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override { return --refs_; }
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const std::string*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep_info, UINT* arg_err) override;
  ULONG refs() const { return refs_; }

private:
  Variant value_;
  std::atomic<ULONG> refs_{0};
};

}  // namespace qv::testing

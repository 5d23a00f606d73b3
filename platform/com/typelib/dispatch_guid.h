#pragma once
// How the generated adapters of a library take and give back a GUID: late-bound callers pass
// and receive its registry text ("{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}").

#include <optional>
#include <string_view>

#include "platform/com/bstr.h"
#include "platform/com/guid.h"
#include "platform/com/variant.h"

namespace qv::dispatch_arg {

// Text that is no GUID (and a value that is no text) gives GUID_NULL.
inline GUID InGuid(const Variant& v) {
  const std::optional<GUID> parsed = ParseGuid(v.vt() == VT_BSTR ? v.bstrVal().view() : std::string_view());
  return parsed ? *parsed : GUID_NULL;
}

inline Variant OutGuid(const GUID& x) { return Variant(BStr(GuidToString(x))); }

}  // namespace qv::dispatch_arg

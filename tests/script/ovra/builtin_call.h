#pragma once
// Calls the rows of the host object's built-in members the way the host object does: by name
// (in any letter case), with the arguments in the script's order, an omitted optional argument
// passed as the missing-argument value, through a host double whose sandbox state a test sets.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "builtin_test_support.h"
#include "platform/com/dispatch.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/rtl/text.h"
#include "script/ovra/ovra_builtins.h"

namespace qv::testing_support {

// The host double every built-in test uses; a test sets its sandbox state.
using TBuiltinHostDouble = ovra::test::THostDouble;

// The result of member `name` of `rows` called with `args`; raises what the member raises.
// Fails the test when no row has that name or the script would pass too few arguments.
inline Variant CallBuiltin(std::span<const ovra::TOvraBuiltin> rows, ovra::IOvraBuiltinHost& host,
                           std::string_view name, std::vector<Variant> args) {
  for (const ovra::TOvraBuiltin& row : rows) {
    if (!SameText(row.name, name)) continue;
    EXPECT_GE(static_cast<int>(args.size()), row.required) << name << " needs more arguments";
    EXPECT_LE(args.size(), row.params.size()) << name << " takes fewer arguments";
    ovra::TOvraCall call{host, args, DISPATCH_METHOD};
    return row.fn(call);
  }
  ADD_FAILURE() << "no member " << name;
  return {};
}

// The text of what `action` raises; "" when it raises nothing.
template <class Action>
std::string FailureText(Action&& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

// A one-dimensional byte array with bounds 0 .. size - 1.
inline Variant ByteArray(std::string_view bytes) {
  std::unique_ptr<SafeArray> array = SafeArray::CreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (!bytes.empty()) std::memcpy(array->Data(), bytes.data(), bytes.size());
  return Variant::FromArray(std::move(array));
}

// The bytes of a byte array result; fails the test for anything else.
inline std::string BytesOf(const Variant& value) {
  if (value.vt() != (VT_ARRAY | VT_UI1) || value.parray() == nullptr || value.parray()->Dims() != 1) {
    ADD_FAILURE() << "not a byte array: vt " << value.vt();
    return {};
  }
  EXPECT_EQ(value.parray()->LBound(1), 0);
  return std::string(static_cast<const char*>(value.parray()->Data()), value.parray()->ElementCount());
}

// The text of a text result; fails the test for anything else.
inline std::string TextOf(const Variant& value) {
  EXPECT_EQ(value.vt(), VT_BSTR);
  return std::string(value.StrView());
}

}  // namespace qv::testing_support

/*
 * Runs single rows of a built-in member table and turns their results into short texts that tests
 * can compare. A call goes from the name to its row, then through a TOvraCall into the row's
 * function, and Outcome adds the description of the result or of the failure. Tests that need to
 * set or inspect the host pass their own double, the others get a new one for each call.
 */
#include "builtin_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "foundation/fixed_format.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv::ovra::test {

const TOvraBuiltin& RowOf(std::span<const TOvraBuiltin> rows, std::string_view name) {
  for (const TOvraBuiltin& row : rows)
    if (SameText(row.name, name)) return row;
  ADD_FAILURE() << "no row " << name;
  // A reference has to be returned, so after recording the failure the only way out is to throw.
  throw Exception("no row");
}

Variant CallRow(std::span<const TOvraBuiltin> rows, std::string_view name, std::vector<Variant> args,
                IOvraBuiltinHost& host) {
  const TOvraBuiltin& row = RowOf(rows, name);
  TOvraCall call{host, args, row.kind == TOvraMemberKind::kMethod ? DISPATCH_METHOD : DISPATCH_PROPERTYGET};
  return row.fn(call);
}

Variant CallRow(std::span<const TOvraBuiltin> rows, std::string_view name, std::vector<Variant> args) {
  THostDouble host;
  return CallRow(rows, name, std::move(args), host);
}

std::string Describe(const Variant& value) {
  switch (value.vt()) {
    case VT_EMPTY: return "Empty";
    case VT_NULL: return "Null";
    case VT_BOOL: return value.boolVal() != VARIANT_FALSE ? "True" : "False";
    case VT_BSTR:
    case VT_STRING: return "'" + std::string(value.StrView()) + "'";
    case VT_I4: return "I4 " + std::to_string(value.lVal());
    case VT_R8: return "R8 " + FloatToStrDot(value.dblVal());
    case VT_CY: return "CY " + value.ToString();
    case VT_DATE: return "Date " + FormatDateTimeFixed("yyyy-mm-dd hh:nn:ss", value.date());
    case VT_ERROR: {
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "Error 0x%08X", static_cast<unsigned>(value.scode()));
      return buffer;
    }
    case VT_DISPATCH: return value.pdispVal() == nullptr ? "Dispatch nil" : "Dispatch";
    case VT_UNKNOWN: return value.punkVal() == nullptr ? "Unknown nil" : "Unknown";
    // Array types carry the VT_ARRAY bit on top of their element type, so they match no case above
    // and are recognised here.
    default: return value.IsArray() ? "Array" : "vt " + std::to_string(value.vt());
  }
}

std::string Outcome(std::span<const TOvraBuiltin> rows, std::string_view name, std::vector<Variant> args) {
  try {
    return Describe(CallRow(rows, name, std::move(args)));
  } catch (const Exception& e) {
    return "! " + e.Message();
  }
}

void CheckTable(std::span<const TOvraBuiltin> rows) {
  std::set<std::string> names;
  std::set<int> ids;
  for (const TOvraBuiltin& row : rows) {
    // Names are compared in upper case because rows are found in any letter case, so "hi" and "Hi"
    // would collide.
    EXPECT_TRUE(names.insert(UpperCase(row.name)).second) << row.name;
    EXPECT_TRUE(ids.insert(row.dispid).second) << row.name;
    EXPECT_LE(static_cast<std::size_t>(row.required), row.params.size()) << row.name;
    EXPECT_NE(row.fn, nullptr) << row.name;
  }
}

}  // namespace qv::ovra::test

namespace qv::ovra::test {

Variant THostDouble::ExecuteOvraCode(const std::string& code, std::span<const Variant> args) {
  std::string run = code;
  // A missing argument is tested first, because Describe would show it as an error code. Code "f"
  // with 1 and a missing argument is recorded as "f I4 1 Missing".
  for (const Variant& arg : args) run += arg.IsMissing() ? " Missing" : " " + Describe(arg);
  code_runs.push_back(run);
  return {};
}

}  // namespace qv::ovra::test

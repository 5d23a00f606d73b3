// The array members and the array object scripts receive.

#include "script/ovra/array_builtins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtin_test_support.h"
#include "platform/com/dispatch.h"
#include "platform/com/safearray.h"
#include "script/host/ovra_array.h"

namespace qv::ovra::test {
namespace {

// Builds a zero-based array of variants, so that one array can mix texts and numbers. The index of
// an element is its position in the list, an empty list gives an array without elements, and the
// returned Variant takes ownership of the array.
Variant Vector(std::vector<Variant> items) {
  std::unique_ptr<SafeArray> array = SafeArray::CreateVector(VT_VARIANT, 0, static_cast<ULONG>(items.size()));
  for (std::size_t i = 0; i < items.size(); ++i) array->Put({static_cast<LONG>(i)}, items[i]);
  return Variant::FromArray(std::move(array));
}

// Calls member `id` of an array object; a failure gives "! " and its description.
std::string CallWrapper(const Variant& object, DISPID id, WORD flags, std::vector<Variant> args,
                        Variant* out = nullptr) {
  // Dispatch calls carry their arguments last first. For a put of index 0 and value 'z', rgvarg[0]
  // is 'z' and rgvarg[1] is the index.
  std::vector<Variant> reversed(args.rbegin(), args.rend());
  // Declared outside the branch below because params keeps a pointer to it until Invoke returns.
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params;
  params.rgvarg = reversed.data();
  params.cArgs = static_cast<UINT>(reversed.size());
  // A property put must name its new value with DISPID_PROPERTYPUT. The single named argument is
  // rgvarg[0], the last one in script order.
  if (flags & DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
  }
  Variant result;
  EXCEPINFO info;
  const HRESULT hr = object.pdispVal()->Invoke(id, GUID_NULL, 0, flags, &params, &result, &info, nullptr);
  if (hr == DISP_E_EXCEPTION) return "! " + info.bstrDescription.str();
  if (FAILED(hr)) return "! failed";
  // Written only on success, so after a failure the caller's variable keeps its old value.
  if (out) *out = result;
  return Describe(result);
}

// The elements of a one-dimensional array (or of an array object's array) as text.
std::string Elements(const Variant& value) {
  Variant array = value;
  // Member 0 read without an index gives the whole array. If that fails, array still holds the
  // object and the next line describes it instead.
  if (value.vt() == VT_DISPATCH) CallWrapper(value, 0, DISPATCH_PROPERTYGET, {}, &array);
  if (!array.IsArray()) return Describe(value);
  // The lower bound leads the text, so a wrong base shows up even when the elements are right. An
  // array without elements gives just the bound, such as "[0]".
  std::string text = "[" + std::to_string(array.parray()->LBound(1)) + "]";
  for (LONG i = array.parray()->LBound(1); i <= array.parray()->UBound(1); ++i)
    text += " " + Describe(array.parray()->Get({i}));
  return text;
}

TEST(ArrayBuiltins, SplitStringCutsAtEveryDelimiterAndKeepsEmptyPieces) {
  CheckTable(ArrayBuiltins());
  // With two arguments each character of the second is a delimiter, so ",;" cuts "a,b;c" into
  // three. With a third argument ",;" counts as one delimiter and "a,b,;c" gives 'a,b' and 'c'.
  // The row with the explicit length 4 carries a trailing NUL, which does not show up in the last
  // piece.
  const struct {
    std::vector<Variant> args;
    const char* expected;
  } cases[] = {
      {{Variant("a,,b"), Variant(",")}, "[0] 'a' '' 'b'"},
      {{Variant("a,b,"), Variant(",")}, "[0] 'a' 'b' ''"},
      {{Variant("a,b;c"), Variant(",;")}, "[0] 'a' 'b' 'c'"},
      {{Variant("a,b,;c"), Variant(",;"), Variant(true)}, "[0] 'a,b' 'c'"},
      // Passing the third argument at all means the whole text is the delimiter.
      {{Variant("a,b,;c"), Variant(",;"), Variant(false)}, "[0] 'a,b' 'c'"},
      {{Variant("abc"), Variant(",")}, "[0] 'abc'"},
      {{Variant(std::string("a,b\0", 4)), Variant(",")}, "[0] 'a' 'b'"},
      {{Variant("x--y--"), Variant("--"), Variant(1)}, "[0] 'x' 'y' ''"},
      {{Variant("ä;ö"), Variant(";")}, "[0] 'ä' 'ö'"},
      {{Variant(""), Variant(",")}, "Null"},
  };
  for (const auto& c : cases) {
    THostDouble host;
    EXPECT_EQ(Elements(CallRow(ArrayBuiltins(), "SplitString", c.args, host)), c.expected)
        << Describe(c.args[0]) << " " << Describe(c.args[1]);
  }
}

TEST(ArrayBuiltins, HiAndJoinArrayTakeArraysAndArrayObjects) {
  const Variant raw = Vector({Variant("a"), Variant(2), Variant(2.5)});
  const Variant wrapped = VariantArrayToDispatch(raw);
  // Each pair is an element count and a lower bound. The second dimension has 4 elements starting
  // at 1, so its upper bound is 1 + 4 - 1 = 4, the value hi gives for dimension 2.
  std::unique_ptr<SafeArray> grid = SafeArray::Create(VT_VARIANT, {{3, 0}, {4, 1}});
  const Variant two_dims = Variant::FromArray(std::move(grid));
  // For a one-dimensional array the dimension argument has no effect: hi with dimension 7 still
  // gives 2. With two dimensions it is required, and leaving it out is an error.
  const struct {
    const char* name;
    std::vector<Variant> args;
    const char* expected;
  } cases[] = {
      {"hi", {raw}, "I4 2"},
      {"hi", {wrapped}, "I4 2"},
      {"hi", {raw, Variant(7)}, "I4 2"},
      {"hi", {two_dims, Variant(2)}, "I4 4"},
      {"hi", {two_dims}, "! hi function needs to specify the dimension for multidimensional arrays."},
      {"hi", {Variant(3)}, "! non array parameter passed to hi function"},
      {"JoinArray", {raw, Variant("|")}, "'a|2|2.5'"},
      {"JoinArray", {wrapped, Variant(", ")}, "'a, 2, 2.5'"},
      {"JoinArray", {Vector({Variant("only")}), Variant("|")}, "'only'"},
      {"JoinArray", {Vector({}), Variant("|")}, "''"},
      {"JoinArray", {Variant("a"), Variant("|")}, "! The first parameter to JoinArray must be an array."},
      {"JoinArray", {two_dims, Variant("|")}, "! Only single dimensional arrays may be an argument to JoinArray."},
  };
  // Outcome turns a raised exception into text with a leading "! ", so results and failures can
  // share one table.
  for (const auto& c : cases) EXPECT_EQ(Outcome(ArrayBuiltins(), c.name, c.args), c.expected) << c.name;
}

TEST(ArrayBuiltins, TheArrayObjectGivesElementsBoundsAndTheWholeArray) {
  const Variant wrapped = VariantArrayToDispatch(Vector({Variant("a"), Variant("b")}));
  ASSERT_EQ(wrapped.vt(), VT_DISPATCH);
  EXPECT_EQ(Elements(wrapped), "[0] 'a' 'b'");
  EXPECT_EQ(CallWrapper(wrapped, 0, DISPATCH_PROPERTYGET, {Variant(1)}), "'b'");
  EXPECT_EQ(CallWrapper(wrapped, 1, DISPATCH_PROPERTYGET, {}), "I4 1");
  EXPECT_EQ(CallWrapper(wrapped, 3, DISPATCH_PROPERTYGET, {}), "I4 1");
  // The arguments are the index and then the new value. The put changes the array inside the
  // object, as the next read shows.
  EXPECT_EQ(CallWrapper(wrapped, 0, DISPATCH_PROPERTYPUT, {Variant(0), Variant("z")}), "Empty");
  EXPECT_EQ(Elements(wrapped), "[0] 'z' 'b'");
  EXPECT_EQ(CallWrapper(wrapped, 4, DISPATCH_PROPERTYPUT, {Variant(5)}), "! Must assign an Array to an array wrapper!");
  // Without an index a put to member 0 replaces the whole array, so a plain number is refused just
  // as it is for member 4.
  EXPECT_EQ(CallWrapper(wrapped, 0, DISPATCH_PROPERTYPUT, {Variant(5)}), "! Must assign an Array to an array wrapper!");
  // The two refused puts must leave the contents as they were.
  EXPECT_EQ(Elements(wrapped), "[0] 'z' 'b'");
  // Only the failure mark is compared, so the wording of the index error is free to change.
  EXPECT_EQ(CallWrapper(wrapped, 0, DISPATCH_PROPERTYGET, {Variant(9)}).substr(0, 2), "! ");
  // Anything but an array is handed back as it is.
  EXPECT_EQ(Describe(VariantArrayToDispatch(Variant(4))), "I4 4");
}

}  // namespace
}  // namespace qv::ovra::test

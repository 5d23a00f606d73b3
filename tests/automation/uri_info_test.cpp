/*
 * Record links are checked in both directions, from link text to parts and from parts to link
 * text, along with the saved searches they carry. A TURIInfo is built from a link or from a key, a
 * query and a grid, and is read mostly through IDispatch by name, as a script would.
 * BuildRecordUri and ParseRecordUri are also driven directly, for the grid lists and the suffix.
 * The fixture stores the link keyword in the machine settings before each test.
 */
#include "automation/uri_info.h"

#include <gtest/gtest.h>

#include "platform/com/safearray.h"
#include "platform/rtl/exceptions.h"
#include "script/engine/late_binding.h"
#include "tests/foundation/cipher_test_support.h"

namespace qv {
namespace {

class URIInfoTest : public testing_support::TMachineSettingsTest {
protected:
  void SetUp() override {
    TMachineSettingsTest::SetUp();
    // This comes after the base SetUp, so that the value goes into the settings which the base
    // fixture has prepared.
    SetMachineValue(csRecordLinkKeyWord, "Testkey");
  }
  static Variant Get(IDispatch* object, const char* name) { return CallByName(object, name, DISPATCH_PROPERTYGET, {}); }
};

Variant TextArray(std::initializer_list<const char*> texts) {
  // The vector starts at 1 on purpose: three texts sit at 1 to 3 here, yet come back from a link
  // at 0 to 2, so the caller's bounds are not kept.
  auto array = SafeArray::CreateVector(VT_VARIANT, 1, static_cast<ULONG>(texts.size()));
  LONG i = 1;
  for (const char* text : texts) array->Put({i++}, Variant(text));
  return Variant::FromArray(std::move(array));
}

TEST_F(URIInfoTest, APlainLinkShowsItsPartsByName) {
  auto info = MakeComObject<TURIInfo>("qvid://Z|1|Matters|0|a=1|b=2/extra");
  IDispatch* dispatch = info.Get();
  EXPECT_TRUE(Get(dispatch, "Valid").boolVal());
  EXPECT_EQ(Get(dispatch, "NotebookKey").ToString(), "Matters");
  EXPECT_EQ(Get(dispatch, "GridID").ToString(), "0");
  // The query keeps its own bar, and the text from the slash on is no part of it.
  EXPECT_EQ(Get(dispatch, "Query").ToString(), "a=1|b=2");

  // A damaged link leaves the object not valid, without failing the call.
  CallByName(dispatch, "URI", DISPATCH_PROPERTYPUT, {Variant("QVID://Z|1|Matters|0|")});
  EXPECT_FALSE(Get(dispatch, "Valid").boolVal());
  // The put clears the parts as well; Matters from the earlier link does not linger.
  EXPECT_TRUE(Get(dispatch, "NotebookKey").IsEmpty());
  CallByName(dispatch, "URI", DISPATCH_PROPERTYPUT, {Variant("qvid://Z|2|M|2147483647|x")});
  EXPECT_FALSE(info->Valid());
}

TEST_F(URIInfoTest, AnObjectFromPartsBuildsANormalisedLinkThatComesBackAsTexts) {
  auto info = MakeComObject<TURIInfo>(Variant(42), "|Name=Smith|^Name", Variant(7));
  const std::string link = Get(info.Get(), "URI").ToString();
  auto back = MakeComObject<TURIInfo>(link);
  ASSERT_TRUE(back->Valid());
  Variant key = Get(back.Get(), "NotebookKey");
  Variant grid = Get(back.Get(), "GridID");
  // A link holds only text, so the numbers 42 and 7 come back as strings and not as integers.
  EXPECT_EQ(key.vt(), VT_BSTR);
  EXPECT_EQ(key.ToString(), "42");
  EXPECT_EQ(grid.vt(), VT_BSTR);
  EXPECT_EQ(grid.ToString(), "7");
  // The leading bar of the query is gone and the bar between its two terms has become a comma.
  EXPECT_EQ(Get(back.Get(), "Query").ToString(), "Name=Smith,^Name");

  // Grid lists: three, none, and a two-dimensional array's first column.
  Variant key_out, grid_out;
  std::string suffix, query;
  ParseRecordUri(BuildRecordUri(Variant("N"), TextArray({"T1", "T2", "T3"}), "", 0, "s"), key_out, grid_out, suffix,
                 query);
  ASSERT_TRUE(grid_out.IsArray());
  EXPECT_EQ(grid_out.parray()->LBound(1), 0);
  EXPECT_EQ(grid_out.parray()->UBound(1), 2);
  EXPECT_EQ(grid_out.parray()->Get({2}).ToString(), "T3");
  EXPECT_EQ(suffix, "s");
  // An empty list must stay an array without elements and not turn into an empty value.
  ParseRecordUri(BuildRecordUri(Variant("N"), TextArray({}), "", 0, ""), key_out, grid_out, suffix, query);
  ASSERT_TRUE(grid_out.IsArray());
  EXPECT_EQ(grid_out.parray()->ElementCount(), 0u);
  // Each pair is a count and a lower bound: rows 0 to 1, columns 5 to 6. The first column is
  // therefore index 5, and the text put at column 6 must not appear.
  auto table = SafeArray::Create(VT_VARIANT, {{2, 0}, {2, 5}});
  table->Put({0, 5}, Variant("first"));
  table->Put({1, 5}, Variant("second"));
  table->Put({0, 6}, Variant("other column"));
  ParseRecordUri(BuildRecordUri(Variant("N"), Variant::FromArray(std::move(table)), "", 0, ""), key_out, grid_out,
                 suffix, query);
  EXPECT_EQ(grid_out.parray()->Get({0}).ToString(), "first");
  EXPECT_EQ(grid_out.parray()->Get({1}).ToString(), "second");

  // A query that is no saved search fails the URI get with its text.
  auto bad = MakeComObject<TURIInfo>(Variant("N"), "Name(3=x", Variant("0"));
  // Construction accepts the unclosed parenthesis; the exception comes only when the link is built
  // for the get.
  EXPECT_THROW(Get(bad.Get(), "URI"), Exception);
}

TEST_F(URIInfoTest, SavedSearchesFromVariants) {
  // Empty and Null both give a list without entries, never a null pointer.
  EXPECT_EQ(ParseQueryList(Variant())->Count(), 0);
  EXPECT_EQ(ParseQueryList(Variant::Null())->Count(), 0);
  // Each array element is one entry, so the comma in the first stays inside it; this text form
  // separates entries with bars.
  EXPECT_EQ(ParseQueryList(TextArray({"a=1,2", "b=3"}))->GetText(1), "|a=1,2|b=3");
  auto bytes = SafeArray::CreateVector(VT_UI1, 0, 3);
  // Three bytes are copied, without the terminating zero, and are read as the characters of the
  // text.
  for (LONG i = 0; i < 3; ++i) bytes->Put({i}, Variant::FromInt(VT_UI1, "a=1"[i]));
  EXPECT_EQ(ParseQueryList(Variant::FromArray(std::move(bytes)))->GetText(0), "a=1");
  // The XML form is accepted too: an ascending sort on column A of grid T becomes the term ^T.A.
  EXPECT_EQ(ParseQueryList(Variant("<SEARCH><GRID Id=\"T\"><SORT Name=\"A\" Ascending=\"True\"/></GRID></SEARCH>"))
                ->GetText(0),
            "^T.A");
}

}  // namespace
}  // namespace qv

// The string-list adapter and its enumerator: reading and assigning through value, the other
// members, an enumerator walk, and an adapter that outlives its list.

#include "automation/ovra_strings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "script/engine/late_binding.h"
#include "script/host/ovra_array.h"

namespace qv {
namespace {

// Asks the list's dispatch object for its dual interface, so the tests can call its methods
// directly and see each HRESULT. The reference returned keeps the adapter alive but not the list,
// which stays the caller's.
ComPtr<qv98::IOvraStrings> AdapterOf(TReflectedStringList& list) {
  ComPtr<IDispatch> dispatch = StringsToDispatch(&list);
  ComPtr<qv98::IOvraStrings> strings;
  EXPECT_EQ(dispatch->QueryInterface(qv98::IOvraStrings::kIID, strings.PutVoid()), S_OK);
  return strings;
}

// Text of the error left by the last failing call, or "" when there is none. GetErrorInfo hands
// the thread's error object over and clears it, so read it once, straight after the failure.
std::string ErrorText() {
  ComPtr<IErrorInfo> info;
  GetErrorInfo(0, info.Put());
  std::string description;
  if (info) info->GetDescription(&description);
  return description;
}

std::vector<std::string> Lines(const TStrings& list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list.Strings(i));
  return lines;
}

// Packs the values into a zero-based variant array. With dims = 2 the bounds {count, lower bound}
// make one row of n columns: x and y land at (0,0) and (0,1). The elements are then the same as in
// the flat array and only the number of dimensions differs.
Variant Array(std::vector<Variant> values, unsigned dims = 1) {
  std::unique_ptr<SafeArray> array = dims == 1 ? SafeArray::CreateVector(VT_VARIANT, 0, ULONG(values.size()))
                                               : SafeArray::Create(VT_VARIANT, {{1, 0}, {ULONG(values.size()), 0}});
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (dims == 1)
      array->Put({LONG(i)}, values[i]);
    else
      array->Put({0, LONG(i)}, values[i]);
  }
  // The variant takes over the array, so nothing is left here to free.
  return Variant::FromArray(std::move(array));
}

// The type of the index decides how a line is found: any integer width is a position, a text is a
// name looked up among the Name=Value lines.
TEST(OvraStrings, ValueReadsByIndexByNameAndWhole) {
  TReflectedStringList list;
  list.Add("Name=Smith");
  list.Add("Age=3");
  list.Add("plain");
  ComPtr<qv98::IOvraStrings> strings = AdapterOf(list);
  struct TCase {
    Variant index;
    const char* expected;  // the value's text; "(empty)" for Empty
  };
  // An unknown name still succeeds and gives an empty text, whereas 1.5, neither a position nor a
  // name, succeeds with Empty. The "(empty)" marker keeps these two results apart.
  const TCase cases[] = {
      {Variant(1), "Age=3"},
      {Variant(static_cast<short>(2)), "plain"},
      {Variant(static_cast<long long>(0)), "Name=Smith"},
      {Variant("Name"), "Smith"},
      {Variant("Missing"), ""},
      {Variant(1.5), "(empty)"},
  };
  for (const TCase& c : cases) {
    Variant value;
    ASSERT_EQ(strings->get_value(c.index, &value), S_OK) << c.index.ToString();
    EXPECT_EQ(value.IsEmpty() ? "(empty)" : value.ToString(), c.expected) << c.index.ToString();
  }
  // No index: all lines as a script array object.
  Variant whole;
  // Variant::Missing() stands for an argument the script left out, which is not the same as
  // passing Empty.
  ASSERT_EQ(strings->get_value(Variant::Missing(), &whole), S_OK);
  ASSERT_EQ(whole.vt(), VT_DISPATCH);
  // The cast steps through IOvraArray because the pointer is held as its IDispatch base. From
  // there the class gives access to the array itself.
  auto* array = static_cast<TOvraArray*>(static_cast<IOvraArray*>(whole.pdispVal()));
  const SafeArray& lines = *array->Array().parray();
  // Both bounds are inclusive: 2 - 0 + 1 = 3 lines. The script member hi below reports the upper
  // bound, 2, not the count.
  EXPECT_EQ(lines.UBound(1) - lines.LBound(1) + 1, 3);
  EXPECT_EQ(lines.Get({2}).ToString(), "plain");
  EXPECT_EQ(CallByName(whole.pdispVal(), "hi", DISPATCH_PROPERTYGET, {}).lVal(), 2);
  // An empty list gives Empty, an index outside the list the list's error.
  TReflectedStringList empty;
  Variant nothing;
  ASSERT_EQ(AdapterOf(empty)->get_value(Variant::Missing(), &nothing), S_OK);
  EXPECT_TRUE(nothing.IsEmpty());
  EXPECT_TRUE(FAILED(strings->get_value(Variant(7), &nothing)));
  EXPECT_EQ(ErrorText(), "List index out of bounds (7)");
}

// Each case gives an index, a value, the lines expected afterwards and the error text, where ""
// means that the assignment must succeed.
TEST(OvraStrings, ValueAssignment) {
  struct TCase {
    Variant index;
    Variant value;
    std::vector<std::string> lines;  // the list afterwards
    const char* failure;
  };
  // With an index one line changes: 10 is stored as the text "10", and "Jones" replaces only what
  // follows "Name=". Without an index the whole list is replaced, and both Null and Empty clear
  // it.
  const TCase cases[] = {
      {Variant(1), Variant(10), {"a", "10", "Name=Smith"}, ""},
      {Variant("Name"), Variant("Jones"), {"a", "b", "Name=Jones"}, ""},
      {Variant::Missing(), Array({Variant("x"), Variant(2)}), {"x", "2"}, ""},
      {Variant::Missing(), Variant::Null(), {}, ""},
      {Variant::Missing(), Variant(), {}, ""},
      {Variant::Missing(),
       Array({Variant("x"), Variant("y")}, 2),
       {"a", "b", "Name=Smith"},
       "Only a single dimensional array may be assigned to a string list."},
      {Variant::Missing(),
       Variant(5),
       {"a", "b", "Name=Smith"},
       "Assignment to a string list must be an array or null."},
  };
  for (const TCase& c : cases) {
    // A fresh list for each case, since a successful assignment changes it.
    TReflectedStringList list;
    list.SetText("a\nb\nName=Smith\n");
    ComPtr<qv98::IOvraStrings> strings = AdapterOf(list);
    const HRESULT hr = strings->put_value(c.index, c.value);
    EXPECT_EQ(FAILED(hr) ? ErrorText() : "", c.failure) << c.value.ToString();
    // Checked after failures too: a refused value must leave all three lines as they were.
    EXPECT_EQ(Lines(list), c.lines) << c.value.ToString();
  }
}

TEST(OvraStrings, ListMembersAndTheSameAdapterEveryTime) {
  TReflectedStringList list;
  ComPtr<qv98::IOvraStrings> strings = AdapterOf(list);
  // The variable strings holds the adapter throughout, so equal pointers mean a shared adapter and
  // not a freed address used again.
  EXPECT_EQ(StringsToDispatch(&list).Get(), StringsToDispatch(&list).Get());
  std::int32_t index = 0;
  strings->Add(Variant("one"), &index);
  EXPECT_EQ(index, 0);
  // The number is stored as the text "2", the line left after Remove(0) below.
  strings->Add(Variant(2), &index);
  EXPECT_EQ(index, 1);
  strings->put_Item(0, Variant("first"));
  Variant item;
  strings->get_Item(0, &item);
  EXPECT_EQ(item.ToString(), "first");
  std::int32_t count = 0;
  strings->get_Count(&count);
  EXPECT_EQ(count, 2);
  strings->Remove(0);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"2"}));
  strings->Clear();
  EXPECT_EQ(list.Count(), 0);
  // By name through IDispatch, as scripts call it.
  CallByName(StringsToDispatch(&list).Get(), "Add", DISPATCH_METHOD, {Variant("by name")});
  EXPECT_EQ(CallByName(StringsToDispatch(&list).Get(), "Count", DISPATCH_PROPERTYGET, {}).lVal(), 1);
}

// Next answers S_OK only when it delivers as many lines as were asked for. A shorter batch gives
// S_FALSE, and fetched tells how many items count.
TEST(OvraStrings, EnumeratorWalksTheLines) {
  TReflectedStringList list;
  list.SetText("a\nb\nc\n");
  ComPtr<IUnknown> unknown;
  ASSERT_EQ(AdapterOf(list)->get__NewEnum(unknown.Put()), S_OK);
  ComPtr<IEnumString> walk;
  ASSERT_EQ(unknown->QueryInterface(IEnumString::kIID, walk.PutVoid()), S_OK);
  BStr items[2];
  ULONG fetched = 0;
  EXPECT_EQ(walk->Next(2, items, &fetched), S_OK);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(items[0].str() + items[1].str(), "ab");
  // Two are asked for but only "c" is left, so just items[0] is new.
  EXPECT_EQ(walk->Next(2, items, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(items[0].str(), "c");
  // A clone after Skip(1) goes on from the second line by itself.
  walk->Reset();
  EXPECT_EQ(walk->Skip(1), S_OK);
  ComPtr<IEnumString> clone;
  ASSERT_EQ(walk->Clone(clone.Put()), S_OK);
  EXPECT_EQ(clone->Next(1, items, nullptr), S_OK);
  EXPECT_EQ(items[0].str(), "b");
  // The clone has already read "b"; the original reads it again because each keeps its own
  // position.
  EXPECT_EQ(walk->Next(1, items, nullptr), S_OK);
  EXPECT_EQ(items[0].str(), "b");
  // Only "c" remains, so skipping five runs off the end. The walk then stays at the end and the
  // next call fetches nothing.
  EXPECT_EQ(walk->Skip(5), S_FALSE);
  EXPECT_EQ(walk->Next(1, items, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
}

// A script may hold the adapter or an enumerator after the list is destroyed. Calls must then
// succeed with neutral answers instead of reaching into the dead list.
TEST(OvraStrings, AdapterThatOutlivesItsList) {
  ComPtr<qv98::IOvraStrings> strings;
  ComPtr<IEnumString> walk;
  {
    // The list dies at the end of this block while both interface pointers live on.
    TReflectedStringList list;
    list.SetText("a\nb\n");
    strings = AdapterOf(list);
    ComPtr<IUnknown> unknown;
    strings->get__NewEnum(unknown.Put());
    unknown->QueryInterface(IEnumString::kIID, walk.PutVoid());
  }
  // Starts at -1 so that the 0 checked below must have been written by the call. The index and
  // fetched below likewise start with values other than the expected ones.
  std::int32_t count = -1;
  EXPECT_EQ(strings->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  std::int32_t index = 0;
  EXPECT_EQ(strings->Add(Variant("x"), &index), S_OK);
  // No line was added, so there is no position to report.
  EXPECT_EQ(index, -1);
  Variant item;
  EXPECT_EQ(strings->get_Item(0, &item), S_OK);
  EXPECT_TRUE(item.IsNull());
  EXPECT_EQ(strings->Remove(0), S_OK);
  EXPECT_EQ(strings->Clear(), S_OK);
  BStr line;
  ULONG fetched = 1;
  EXPECT_EQ(walk->Next(1, &line, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
}

}  // namespace
}  // namespace qv

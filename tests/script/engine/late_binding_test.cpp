// The late-binding helpers: script arguments and results of IDispatch calls, default
// properties, the display text of values and the line/offset conversions.

#include "script/engine/late_binding.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "foundation/trace_service.h"
#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "platform/rtl/format_settings.h"
#include "script/engine/qv_ref_of.h"
#include "script/engine/symbol.h"
#include "tests/script/engine/ovra_test_objects.h"

namespace qv {
namespace {

using test::TTestObject;

// Runs `action` and gives the text of the `Exception` it throws. Other exception types pass
// through and fail the test; the fixed text at the end makes a missing exception readable in a
// failed comparison.
std::string Message(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no exception)";
}

// An object whose default member answers itself: a chain without end.
ComPtr<TTestObject> SelfReferencing() {
  ComPtr<TTestObject> object = MakeComObject<TTestObject>();
  // The handler captures a plain pointer, since a counted one stored inside the object itself
  // would keep it alive for ever.
  TTestObject* raw = object.Get();
  object->Member("ClassName_", [](std::vector<Variant>&, bool) { return Variant("TLoop"); });
  object->Member("", [raw](std::vector<Variant>&, bool) { return Variant(static_cast<IDispatch*>(raw)); });
  return object;
}

TEST(VariantDisplayText, GoldenTable) {
  // Pins date, time and number patterns, so the expected texts below do not depend on the
  // machine's regional settings.
  TFormatSettingsOverride us(TFormatSettings::UsEnglish());
  TSymbolTable table;
  TSymbol* x = table.Add(0, "x", "Str");
  x->SetSymValue(Variant("ab"));

  ComPtr<TTestObject> plain = MakeComObject<TTestObject>();
  plain->Member("ClassName_", [](std::vector<Variant>&, bool) { return Variant("TPlain"); });
  ComPtr<TTestObject> raising = MakeComObject<TTestObject>();
  raising->Member("ClassName_", [](std::vector<Variant>&, bool) { return Variant("TRaising"); });
  raising->Member("", [](std::vector<Variant>&, bool) -> Variant { throw Exception("no value today"); });
  // Has no `ClassName_`, so its text is expected to fall back to `Dispatch(` and its address.
  ComPtr<TTestObject> nameless = MakeComObject<TTestObject>();
  nameless->Member("", [](std::vector<Variant>&, bool) { return Variant(7); });

  std::int32_t by_ref_int = 42;
  Variant inner(3.5);
  auto vector = SafeArray::CreateVector(VT_VARIANT, 0, 2);
  vector->Put({0}, Variant(1));
  vector->Put({1}, Variant(2));
  auto matrix = SafeArray::Create(VT_I4, {{2, 1}, {2, 0}});
  matrix->Put({1, 0}, Variant(1));
  matrix->Put({2, 0}, Variant(2));
  matrix->Put({1, 1}, Variant(3));
  matrix->Put({2, 1}, Variant(4));
  // With three dimensions only the heading with the bounds is expected, not the elements.
  auto cube = SafeArray::Create(VT_I4, {{2, 1}, {2, 1}, {2, 1}});

  struct Case {
    Variant value;
    int depth;
    std::string text;
  };
  // Builds the address in the expected form, upper-case hex padded to at least eight digits. The
  // casts go through IDispatch to IUnknown because a base subobject can lie at another address
  // than the object itself.
  const std::string raw_pointer = [&] {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%08llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(
                      static_cast<IUnknown*>(static_cast<IDispatch*>(nameless.Get())))));
    return std::string(buffer);
  }();
  std::vector<Case> cases;
  // Depth is checked before the value: at 0 even a plain integer gives the end mark.
  cases.push_back({Variant(5), 0, "(recursive expression...)"});
  cases.push_back({Variant(5), 10, "Integer(5)"});
  cases.push_back({Variant(short(-3)), 10, "Smallint(-3)"});
  cases.push_back({Variant(2.5), 10, "Double(2.5)"});
  // Currency is scaled by 10,000, so 12345 stands for 1.2345.
  cases.push_back({Variant(Currency::FromScaled(12345)), 10, "Currency(1.2345)"});
  cases.push_back({Variant(), 10, "Empty"});
  cases.push_back({Variant::Null(), 10, "Null"});
  cases.push_back({Variant::Missing(), 10, "Error"});
  cases.push_back({Variant(true), 10, "Boolean(TRUE)"});
  cases.push_back({Variant(false), 10, "Boolean(FALSE)"});
  cases.push_back({Variant(static_cast<unsigned char>(200)), 10, "Byte(200)"});
  cases.push_back({Variant(std::int64_t(1)), 10, "Unknown(?)"});
  cases.push_back({Variant("it's"), 10, "Str('it's')"});
  cases.push_back({Variant::FromNativeString("narrow"), 10, "Str('narrow')"});
  // A date value counts days, with the time as the fraction. Day 0 shows as a time alone, so 0.75
  // is 6 PM; a whole number shows as a date alone; 45000.5 has both parts and shows both.
  cases.push_back({Variant::FromDate(TDateTime(0.0)), 10, "Time(12:00:00 AM)"});
  cases.push_back({Variant::FromDate(TDateTime(0.75)), 10, "Time(6:00:00 PM)"});
  cases.push_back({Variant::FromDate(TDateTime(45000.0)), 10, "Date(3/15/2023)"});
  cases.push_back({Variant::FromDate(TDateTime(45000.5)), 10, "DateTime(3/15/2023 12:00:00 PM)"});
  // References are followed: the text describes the value referred to, not the reference.
  cases.push_back({Variant::ByRef(VT_I4, &by_ref_int), 10, "Integer(42)"});
  cases.push_back({Variant::ByRef(&inner), 10, "Double(3.5)"});
  cases.push_back({Variant(static_cast<IDispatch*>(nullptr)), 10, "<nil object>"});
  cases.push_back({x->AsDispatch(), 10, "Symbol('x') = Str('ab')"});
  // Depth -1 asks for the short form: a symbol without its value, and further down an array
  // without its elements.
  cases.push_back({x->AsDispatch(), -1, "Symbol('x')"});
  cases.push_back({MakeRefOf(x->AsDispatch()), -1, "RefOf()"});
  cases.push_back({Variant(static_cast<IDispatch*>(plain.Get())), 10, "TPlain"});
  // An exception from the default member does not escape; its message takes the place of the
  // value.
  cases.push_back({Variant(static_cast<IDispatch*>(raising.Get())), 10, "TRaising = (no value today)"});
  cases.push_back({Variant(static_cast<IDispatch*>(nameless.Get())), 10, "Dispatch(" + raw_pointer + ") = Integer(7)"});
  // The variant takes over the array it is given, so copies go in where the array is needed again.
  // `cube` is used once and can be moved.
  cases.push_back({Variant::FromArray(vector->Copy()), 10, "Array[0..1] of Variant\r\n[Integer(1), Integer(2)]\r\n"});
  cases.push_back({Variant::FromArray(vector->Copy()), -1, "Array[0..1] of Variant"});
  cases.push_back({Variant::FromArray(matrix->Copy()), 10,
                   "Array[1..2,0..1] of Integer\r\nInteger(1), Integer(2)\r\nInteger(3), Integer(4)\r\n"});
  cases.push_back({Variant::FromArray(std::move(cube)), 10, "Array[1..2,1..2,1..2] of Integer"});
  for (const Case& c : cases) EXPECT_EQ(VariantToDisplayText(c.value, c.depth), c.text) << c.text;

  // Ten levels of a chain that leads back to its object, then the end mark.
  std::string expected;
  // `VariantToText` takes no depth here and is expected to act like depth 10: each step along the
  // chain uses up one level, and level 0 prints the end mark.
  for (int i = 0; i < 10; ++i) expected += "TLoop = ";
  expected += "(recursive expression...)";
  ComPtr<TTestObject> loop = SelfReferencing();
  EXPECT_EQ(VariantToText(Variant(static_cast<IDispatch*>(loop.Get()))), expected);
}

TEST(LateBinding, ScriptArgumentsAndResults) {
  TSymbolTable table;
  TSymbol* n = table.Add(0, "n", "Integer");
  n->SetSymValue(Variant(4));
  ComPtr<IPointerKeeper> keeper;

  // A plain value stays; a native text becomes an OLE string.
  Variant plain(2.5);
  // `keeper` is filled only when something has to be written back after the call; a plain value
  // leaves it null.
  PrepareScriptArgument(plain, keeper);
  EXPECT_EQ(plain.vt(), VT_R8);
  EXPECT_FALSE(keeper);
  Variant narrow = Variant::FromNativeString("t");
  PrepareScriptArgument(narrow, keeper);
  EXPECT_EQ(narrow.vt(), VT_BSTR);

  // A variable passes its value.
  Variant symbol(n->AsDispatch());
  PrepareScriptArgument(symbol, keeper);
  EXPECT_EQ(symbol.vt(), VT_I4);
  EXPECT_EQ(symbol.lVal(), 4);
  EXPECT_FALSE(keeper);

  // A reference to a variable passes a cell that is written back after the call.
  Variant reference = MakeRefOf(n->AsDispatch());
  PrepareScriptArgument(reference, keeper);
  // These two are assertions that stop the test, because the lines after them write through the
  // pointer and call the keeper.
  ASSERT_EQ(reference.vt(), VT_BYREF | VT_I4);
  ASSERT_TRUE(keeper);
  *static_cast<std::int32_t*>(reference.byref()) = 11;
  // Carries the 11 from the cell into the variable, which held 4 before.
  EXPECT_EQ(keeper->WriteBack(), S_OK);
  EXPECT_EQ(n->Value().ToInt(), 11);

  // Arguments of a call, last first.
  Variant args[2] = {Variant(20), Variant(10)};
  // `args[0]` is the call's last argument and `args[1]` its first. The index given to
  // `GetDispParam` counts in this stored order from 0, so 1 yields 10 and 2 is already out of
  // range.
  DISPPARAMS params{args, nullptr, 2, 0};
  Variant got;
  GetDispParam(params, 1, got);
  EXPECT_EQ(got.ToInt(), 10);
  EXPECT_EQ(Message([&] { GetDispParam(params, 2, got); }), "Invalid argument count.");

  // Results: none wanted, a by-reference value kept as it is, the empty text.
  SetVariantResult(nullptr, Variant(1));
  std::int32_t target = 5;
  Variant result;
  SetVariantResult(&result, Variant::ByRef(VT_I4, &target));
  EXPECT_EQ(result.vt(), VT_BYREF | VT_I4);
  // The very same pointer must come back; a copy of the 5 would cut the caller off from `target`.
  EXPECT_EQ(result.byref(), &target);
  SetVariantResult(&result, Variant(""));
  EXPECT_EQ(result.vt(), VT_BSTR);
  ASSERT_NE(result.bstrVal().c_str(), nullptr);
  EXPECT_STREQ(result.bstrVal().c_str(), "");

  Variant missing(3);
  SetOptionalParamMissing(missing);
  EXPECT_TRUE(missing.IsMissing());

  ComPtr<IDispatch> remote;
  EXPECT_EQ(Message([&] { CreateRemoteDispatch("server", GUID_NULL, remote); }), "DCOM not installed.");
}

TEST(LateBinding, NamesAndDefaultProperties) {
  ComPtr<TTestObject> object = MakeComObject<TTestObject>();
  object->Member("Open", [](std::vector<Variant>&, bool) { return Variant(); });
  object->Member("Close", [](std::vector<Variant>&, bool) { return Variant(); });
  // Asked for in the opposite order of their definition: `Open` has id 1 and `Close` id 2, so the
  // ids must follow the list of names and come out as 2, 1.
  std::vector<std::string> names{"Close", "Open"};
  DISPID ids[2] = {0, 0};
  EXPECT_TRUE(GetDispIdsOfNames(object.Get(), names, ids));
  EXPECT_EQ(ids[0], 2);
  EXPECT_EQ(ids[1], 1);
  names.push_back("Nope");
  DISPID three[3];
  // One unknown name makes the whole lookup answer false, even though the other two exist. The id
  // array needs room for each name.
  EXPECT_FALSE(GetDispIdsOfNames(object.Get(), names, three));

  // A symbol holding an object: resolution stops at the first object answering ISymbol.
  TSymbolTable table;
  TSymbol* s = table.Add(0, "s", "Variant");
  ComPtr<TTestObject> leaf = MakeComObject<TTestObject>();
  leaf->Member("", [](std::vector<Variant>&, bool) { return Variant("leaf"); });
  ComPtr<TTestObject> outer = MakeComObject<TTestObject>();
  TSymbol* raw = s;
  // Builds the chain outer, then symbol `s`, then leaf, then the text "leaf". The plain pointer
  // relies on `table` still holding the symbol when the handler runs.
  outer->Member("", [raw](std::vector<Variant>&, bool) { return raw->AsDispatch(); });
  s->SetSymValue(Variant(static_cast<IDispatch*>(leaf.Get())));

  const GUID symbol_only[] = {ISymbol::kIID};
  Variant value(static_cast<IDispatch*>(outer.Get()));
  // One step from `outer` reaches the symbol, which answers ISymbol, so the value stays an object.
  // The call below has no interface to stop at and goes on to the text.
  ResolveDefaultPropertyUntil(value, symbol_only);
  ASSERT_EQ(value.vt(), VT_DISPATCH);
  EXPECT_TRUE(AnswersInterface(value, ISymbol::kIID));
  ResolveDefaultPropertyUntil(value, {});
  EXPECT_EQ(value.ToString(), "leaf");
  Variant nil(static_cast<IDispatch*>(nullptr));
  // A nil object has nothing to ask, so it is left as it is and no exception is raised.
  ResolveDefaultPropertyUntil(nil, symbol_only);
  EXPECT_EQ(nil.vt(), VT_DISPATCH);

  // Nil with and without allow-nil; an object without a default member.
  Variant null_object(static_cast<IDispatch*>(nullptr));
  ResolveDefaultProperty(null_object, true);
  EXPECT_TRUE(null_object.IsNull());
  // A fresh nil is needed because the call above turned the first one into Null.
  Variant again(static_cast<IDispatch*>(nullptr));
  EXPECT_EQ(Message([&] { ResolveDefaultProperty(again, false); }),
            "dispatching nil object.\r\n  occurred in method call '<method/get value of><nil>.<value>'.");
  Variant no_default(static_cast<IDispatch*>(object.Get()));
  // `object` has only `Open` and `Close`. The Try form reports the lack of a default member by its
  // return value instead of throwing.
  EXPECT_FALSE(TryResolveDefaultProperty(no_default, true));
}

// Keeps the raw format text and appends each argument's text after a bar. Placeholders such as %1
// are not replaced, so the test sees exactly how each argument was turned into text.
class TSectionTrace : public ITraceService {
public:
  std::vector<std::string> Sections;
  int NewTimer(std::string_view format, TTraceArgs args) override {
    std::string text(format);
    for (const TTraceArg& arg : args) text += "|" + arg.Text();
    Sections.push_back(text);
    return 1;
  }
  void StopTimer(int, std::string_view, TTraceArgs) override {}
  void AddException(const std::string&) override {}
  void ClearException() override {}
  bool ExceptionPending() const override { return false; }
};

TEST(LateBinding, TraceSectionsShowVariantArgumentsByTheirDisplayText) {
  TSectionTrace trace;
  // The trace service is shared state, and `trace` is a local: the previous service is kept and
  // put back below, before `trace` goes out of scope.
  ITraceService* before = SetDebugging(&trace);
  InstallTraceVariantText();
  TSymbolTable table;
  TSymbol* x = table.Add(0, "x", "Str");
  x->SetSymValue(Variant("ab"));
  { TTraceSection section("Calling %1 with %2", {"Open", x->AsDispatch()}); }
  { TTraceSection section("Value %1", {Variant(5)}); }
  // Both settings are undone before the check, so a failed comparison does not leave them in force
  // for later tests.
  SetTraceVariantText({});
  SetDebugging(before);
  EXPECT_EQ(trace.Sections,
            (std::vector<std::string>{"Calling %1 with %2|Open|Symbol('x') = Str('ab')", "Value %1|Integer(5)"}));
}

TEST(LateBinding, LinesAndOffsets) {
  // CR LF and a lone CR end a line, a lone LF does not. The lines therefore start at 0, 4 and 7,
  // the LF at offset 8 stays inside the third one, and 12 is the length of the text.
  const std::string text = "ab\r\ncd\re\nf\r\n";
  struct Case {
    std::size_t n, start;
  };
  for (const Case& c : std::vector<Case>{{0, 0}, {1, 4}, {2, 7}, {3, 12}, {4, 12}})
    EXPECT_EQ(LineStartOffset(text, c.n), c.start) << c.n;
  // The opposite direction counts the line ends before an offset. Offset 2 still lies in front of
  // the first CR and gives 0; 100 is past the end and gives 3, for all three line ends.
  struct Offset {
    std::size_t n, line;
  };
  // 3: the budget ends right after the CR of the first CR LF, which counts.
  for (const Offset& c : std::vector<Offset>{{0, 0}, {2, 0}, {3, 1}, {4, 1}, {7, 2}, {9, 2}, {100, 3}})
    EXPECT_EQ(LineOfOffset(text, c.n), c.line) << c.n;
}

}  // namespace
}  // namespace qv

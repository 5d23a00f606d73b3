// The number, text and value built-ins.

#include "script/ovra/number_builtins.h"

#include <gtest/gtest.h>

#include "builtin_test_support.h"
#include "platform/com/guid.h"
#include "platform/com/safearray.h"
#include "platform/rtl/format_settings.h"
#include "script/engine/ovra_engine_tlb.h"
#include "script/engine/symbol.h"

namespace qv::ovra::test {
namespace {

TEST(NumberBuiltins, CallsInScriptOrder) {
  CheckTable(NumberBuiltins());
  // Pins the size of the table, so adding or removing a built-in means changing this number as
  // well.
  EXPECT_EQ(NumberBuiltins().size(), 19u);
  // Numbers given as text, such as "7.5", depend on the decimal separator, so the locale is fixed
  // for the whole test.
  const TFormatSettingsOverride locale(TFormatSettings::UsEnglish());
  const struct {
    // Round takes halves away from zero: 2.5 gives 3 and -2.5 gives -3, while 2.4999 gives 2.
    // Trunc and Frac split a number towards zero, so -1.75 has the fraction -0.75. Abs keeps the
    // type it is given, integer or double, and lets Null through.
    const char* name;
    // The string tests look at characters, not at values: "+-" passes as an integer, "12 3" and
    // the empty text do not, and IsFloatStr takes "E" but not "e". ExtractNumber picks a run of
    // digits by an index from 0, which is 0 when left out: "-12.5" holds 12 and 5, without the
    // sign, and "a1b2" has no run at index 2.
    std::vector<Variant> args;
    // The type and value as Describe writes them, or "! " and the error text. FloatCompare gives 0
    // only when the difference is below the tolerance: 1.0 and 1.05 are equal within 0.1, but with
    // a tolerance of 0 even 1.0 and 1.0 are not, and the answer is -1.
    const char* expected;
  } cases[] = {
      {"Round", {Variant(2.5)}, "R8 3"},
      {"Round", {Variant(-2.5)}, "R8 -3"},
      {"Round", {Variant(2.4999)}, "R8 2"},
      {"Round", {Variant("7.5")}, "R8 8"},
      {"Trunc", {Variant(-1.7)}, "R8 -1"},
      {"Trunc", {Variant(1e300)}, "! Arithmetic overflow"},
      {"Frac", {Variant(-1.75)}, "R8 -0.75"},
      {"Abs", {Variant(-4)}, "I4 4"},
      {"Abs", {Variant(2.5)}, "R8 2.5"},
      {"Abs", {Variant(-2.5)}, "R8 2.5"},
      {"Abs", {Variant::Null()}, "Null"},
      {"FloatCompare", {Variant(1.0), Variant(1.05), Variant(0.1)}, "I4 0"},
      {"FloatCompare", {Variant(1.0), Variant(1.2), Variant(0.1)}, "I4 -1"},
      {"FloatCompare", {Variant(1.2), Variant(1.0), Variant(0.1)}, "I4 1"},
      {"FloatCompare", {Variant(1.0), Variant(1.0), Variant(0.0)}, "I4 -1"},
      {"NIL", {}, "Dispatch nil"},
      {"NULL_", {}, "Null"},
      {"Empty", {}, "Empty"},
      {"Error", {}, "Error 0x80020004"},
      {"IsIntegerStr", {Variant("+-")}, "True"},
      {"IsIntegerStr", {Variant("12 3")}, "False"},
      {"IsIntegerStr", {Variant("")}, "False"},
      {"IsIntegerStr", {Variant("-12")}, "True"},
      {"IsFloatStr", {Variant("1.5E+3")}, "True"},
      {"IsFloatStr", {Variant("1.5e3")}, "False"},
      {"Trim", {Variant(" \t ab \r\n")}, "'ab'"},
      {"TrimLeft", {Variant("  ab  ")}, "'ab  '"},
      {"TrimRight", {Variant("  ab  ")}, "'  ab'"},
      {"ExtractNumber", {Variant("-12.5")}, "I4 12"},
      {"ExtractNumber", {Variant("-12.5"), Variant(1)}, "I4 5"},
      {"ExtractNumber", {Variant("no digits")}, "! Non-numeric value found in the string at index 0."},
      {"ExtractNumber", {Variant("a1b2"), Variant(2)}, "! Non-numeric value found in the string at index 2."},
      {"ExtractNumber", {Variant("n 99999999999")}, "! '99999999999' is not a valid integer value"},
      {"VarType", {Variant("x")}, "I4 8"},
      {"VarType", {Variant::Null()}, "I4 1"},
      {"VarType", {Variant(static_cast<IDispatch*>(nullptr))}, "I4 9"},
      {"VarCast", {Variant("12"), Variant(3)}, "I4 12"},
      {"VarCast", {Variant("x"), Variant(5)}, "! Could not convert variant of type (OleStr) into type (Double)"},
      {"SameObject", {Variant(1), Variant(2)}, "! SameObject parameters must both be objects."},
      {"CastInterface",
       {Variant(static_cast<IDispatch*>(nullptr)), Variant("not a guid")},
       "! Invalid interface GUID string."},
      {"CastInterface",
       {Variant(static_cast<IDispatch*>(nullptr)), Variant("{00020400-0000-0000-C000-000000000046}")},
       "! Unable to cast interface."},
  };
  for (const auto& c : cases) {
    // The label names the call with its arguments, since many rows share one member name.
    std::string shown = c.name;
    for (const Variant& a : c.args) shown += " " + Describe(a);
    EXPECT_EQ(Outcome(NumberBuiltins(), c.name, c.args), c.expected) << shown;
  }
  const Variant array = Variant::FromArray(SafeArray::CreateVector(VT_VARIANT, 0, 2));
  // The type number of an array is the array flag plus the element type: 8192 + 12 = 8204 for an
  // array of Variants.
  EXPECT_EQ(Outcome(NumberBuiltins(), "VarType", {array}), "I4 8204");
}

TEST(NumberBuiltins, SameObjectThroughSymbols) {
  TSymbolTable table;
  const ComPtr<TPlainObject> plain = MakeComObject<TPlainObject>();
  const Variant object(static_cast<IDispatch*>(plain.Get()));
  const Variant other(static_cast<IDispatch*>(MakeComObject<TPlainObject>().Get()));
  // A variable holding an object and the object itself.
  TSymbol* holder = table.Add(0, "h", "Variant");
  holder->SetSymValue(object);
  // The symbol is passed as an object in its own right, and SameObject follows it to the object it
  // holds before comparing.
  EXPECT_EQ(Outcome(NumberBuiltins(), "SameObject", {holder->AsDispatch(), object}), "True");
  // The same object, reached through another interface and typed as Unknown. The two pointers need
  // not be equal, so a comparison of raw pointers would not be enough.
  EXPECT_EQ(Outcome(NumberBuiltins(), "SameObject",
                    {object, Variant(static_cast<IUnknown*>(static_cast<ITestPlain*>(plain.Get())))}),
            "True");
  EXPECT_EQ(Outcome(NumberBuiltins(), "SameObject", {holder->AsDispatch(), other}), "False");

  // A symbol whose value leads back to itself is circular.
  TSymbol* loop = table.Add(0, "loop", "Variant");
  // Stores the symbol's own dispatch as its value. Following it arrives at the same symbol again,
  // so the search has to notice the loop instead of going round for ever.
  loop->SetRawValue(loop->AsDispatch());
  EXPECT_EQ(Outcome(NumberBuiltins(), "SameObject", {loop->AsDispatch(), object}),
            "! SameObject parameters are circular references to symbols.");
  // Breaks the loop before the table goes, so the symbol no longer refers to itself.
  loop->SetRawValue(Variant());

  TSymbol* number = table.Add(0, "n", "Variant");
  number->SetSymValue(Variant(3));
  // The symbol leads to the number 3, which has no interface to compare. The error names the
  // argument by its place: objectB for the second, objectA for the first, as the nil object below
  // shows.
  EXPECT_EQ(Outcome(NumberBuiltins(), "SameObject", {object, number->AsDispatch()}),
            "! SameObject cannot get IUnknown interface for objectB.");
  EXPECT_EQ(Outcome(NumberBuiltins(), "SameObject", {Variant(static_cast<IDispatch*>(nullptr)), object}),
            "! SameObject cannot get IUnknown interface for objectA.");
}

TEST(NumberBuiltins, CastInterfaceTypesTheVariantByTheInterface) {
  const ComPtr<TPlainObject> plain = MakeComObject<TPlainObject>();
  const Variant object(static_cast<IDispatch*>(plain.Get()));
  // An interface that does not derive from IDispatch comes as an Unknown Variant.
  const Variant cast = CallRow(NumberBuiltins(), "CastInterface", {object, Variant(GuidToString(ITestPlain::kIID))});
  // Stops the test on a wrong type, because the next line uses the pointer as it stands.
  ASSERT_EQ(cast.vt(), VT_UNKNOWN);
  // The cast through void* takes the pointer unchanged, as the interface pointer that the cast
  // returned. The answer 42 shows that it really is an ITestPlain.
  EXPECT_EQ(static_cast<ITestPlain*>(static_cast<void*>(cast.punkVal()))->Answer(), 42);
  // This GUID is the one of IDispatch itself, so the result comes back as a Dispatch Variant.
  EXPECT_EQ(
      Describe(CallRow(NumberBuiltins(), "CastInterface", {object, Variant("{00020400-0000-0000-C000-000000000046}")})),
      "Dispatch");
  // Well formed, but the object does not have this interface. The text is the same as for a value
  // that is no object at all, and differs from the one for a malformed GUID.
  EXPECT_EQ(Outcome(NumberBuiltins(), "CastInterface", {object, Variant("{00000000-1111-2222-3333-444444444444}")}),
            "! Unable to cast interface.");
  EXPECT_EQ(Outcome(NumberBuiltins(), "CastInterface", {Variant(3), Variant(GuidToString(ITestPlain::kIID))}),
            "! Unable to cast interface.");
}

TEST(NumberBuiltins, DispatchableInterfacesByTheObjectsTypeLibrary) {
  const ComPtr<TPlainObject> object = MakeComObject<TPlainObject>();
  // Without type information only IDispatch itself counts.
  EXPECT_TRUE(InterfaceIsDispatchable(object.Get(), IDispatch::kIID));
  EXPECT_FALSE(InterfaceIsDispatchable(object.Get(), ovra_typelib::ISymbol::kIID));
  // The object's library describes one interface derived from IDispatch and one from IUnknown.
  object->type_info = ovra_typelib::OvraEngineTypeInfo(ovra_typelib::IQvRefOf::kIID);
  ASSERT_TRUE(object->type_info);
  EXPECT_TRUE(InterfaceIsDispatchable(object.Get(), ovra_typelib::ISymbol::kIID));
  EXPECT_FALSE(InterfaceIsDispatchable(object.Get(), ovra_typelib::IOvraEngineObject::kIID));
  // ITestPlain is not described in the library that was attached, and an interface that can't be
  // looked up there does not count as dispatchable.
  EXPECT_FALSE(InterfaceIsDispatchable(object.Get(), ITestPlain::kIID));
}

}  // namespace
}  // namespace qv::ovra::test

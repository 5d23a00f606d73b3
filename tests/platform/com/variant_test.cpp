/*
 * Checks how Variant and BStr own, share, copy and release what they hold, mostly by comparing the
 * short text that Describe gives for a value. Where that text can't tell two values apart, the
 * tests compare pointers, raw decimal fields or the reference count of a test object instead. The
 * tests share no state, but within one test the steps build on each other: a count or a buffer
 * address expected at one line depends on the assignments before it.
 */
#include "platform/com/variant.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/com/safearray.h"
#include "variant_test_util.h"

namespace qv {
namespace {

using testing::Describe;

TEST(VariantCore, ConstructorsGiveTheDocumentedKinds) {
  struct Case {
    Variant value;
    VARTYPE vt;
  };
  const Case cases[] = {
      {Variant(), VT_EMPTY},
      {Variant::Null(), VT_NULL},
      {Variant(true), VT_BOOL},
      {Variant(short{3}), VT_I2},
      {Variant(3), VT_I4},
      {Variant(std::int64_t{3}), VT_I8},
      {Variant(static_cast<unsigned char>(3)), VT_UI1},
      {Variant(2.5f), VT_R4},
      {Variant(2.5), VT_R8},
      {Variant("x"), VT_BSTR},
      {Variant(std::string("x")), VT_BSTR},
      {Variant::FromNativeString("x"), VT_STRING},
      {Variant::FromDate(1.5), VT_DATE},
      {Variant(Currency::FromScaled(1)), VT_CY},
      {Variant(Decimal{}), VT_DECIMAL},
      {Variant::FromError(E_FAIL), VT_ERROR},
      {Variant::FromInt(VT_UI2, 65535), VT_UI2},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value.vt(), c.vt) << Describe(c.value);
  EXPECT_EQ(Variant(true).boolVal(), VARIANT_TRUE);
  EXPECT_TRUE(Variant::Missing().IsMissing());
  EXPECT_EQ(Variant::Missing().scode(), DISP_E_PARAMNOTFOUND);
  // FromInt takes integer kinds only; asking for a floating kind raises instead of converting.
  EXPECT_THROW(Variant::FromInt(VT_R8, 1), EVariantError);
  EXPECT_EQ(sizeof(Variant), 16u);
}

TEST(VariantCore, NullStringsCountAsEmpty) {
  const BStr null_string;
  EXPECT_TRUE(null_string.IsNull());
  EXPECT_EQ(null_string, BStr(""));
  EXPECT_EQ(null_string.view(), "");
  EXPECT_STREQ(null_string.c_str(), "");
  EXPECT_EQ(SysStringLen(null_string), 0u);
  EXPECT_EQ(Variant(null_string).StrView(), "");
  // Copies share the characters.
  const BStr text("h\xC3\xA9llo");
  // The equal data pointers show that no characters were duplicated. The size counts UTF-8 bytes,
  // so the accented letter adds two: 1 + 2 + 3 = 6.
  const BStr copy = text;
  EXPECT_EQ(copy.view().data(), text.view().data());
  EXPECT_EQ(copy.size(), 6u);
}

// The object lives on the stack with a count that starts at 0, and its Release only counts down,
// so the test can still read refs() after the last Variant lets go. It is declared outside the
// inner block so that it outlives each Variant pointing at it.
TEST(VariantCore, CopiesCountObjectReferences) {
  testing::DefaultValueObject object(Variant(1));
  {
    Variant a(static_cast<IDispatch*>(&object));
    EXPECT_EQ(object.refs(), 1u);
    Variant b = a;
    EXPECT_EQ(object.refs(), 2u);
    // A move hands the reference over: the count stays at 2 and the source becomes Empty, so its
    // destructor has nothing to release.
    Variant c = std::move(b);
    EXPECT_EQ(object.refs(), 2u);
    EXPECT_TRUE(b.IsEmpty());
    // Overwriting an object with a plain number must release the old reference, leaving only the
    // one held by a.
    c = Variant(5);
    EXPECT_EQ(object.refs(), 1u);
    a.Clear();
    EXPECT_EQ(object.refs(), 0u);
    EXPECT_TRUE(a.IsEmpty());
    Variant u(static_cast<IUnknown*>(&object));
    u = u;  // self-assignment keeps the reference
    EXPECT_EQ(object.refs(), 1u);
  }
  EXPECT_EQ(object.refs(), 0u);
}

TEST(VariantCore, CopiesKeepEveryKindWholeOverAnyPreviousValue) {
  Decimal decimal{};
  decimal.scale = 4;
  decimal.sign = 0x80;
  decimal.Hi32 = 7;
  decimal.Lo64 = 123456789;
  double target = 1.5;
  const Variant values[] = {Variant(),
                            Variant::Null(),
                            Variant(3),
                            Variant(2.5),
                            Variant(true),
                            Variant::FromDate(45000.25),
                            Variant(Currency::FromScaled(12345)),
                            Variant(decimal),
                            Variant::Missing(),
                            Variant(std::int64_t{-9}),
                            Variant::ByRef(VT_R8, &target),
                            Variant("text"),
                            Variant::FromArray(SafeArray::CreateVector(VT_I4, 1, 2))};
  // Each earlier content leaves something different behind: a decimal with other scale and high
  // bits, a text, an array, or a plain integer. A copy that writes only part of the value would
  // keep remains of it, such as scale 9 where 4 is expected.
  auto previous = [](int kind) {
    switch (kind) {
      case 0: {
        Decimal other{};
        other.scale = 9;
        other.Hi32 = 3;
        return Variant(other);
      }
      case 1: return Variant("old text");
      case 2: return Variant::FromArray(SafeArray::CreateVector(VT_VARIANT, 0, 3));
      default: return Variant(7);
    }
  };
  for (const Variant& value : values) {
    const Variant copied(value);
    EXPECT_EQ(Describe(copied), Describe(value));
    for (int kind = 0; kind < 4; ++kind) {
      Variant assigned = previous(kind);
      assigned = value;
      EXPECT_EQ(Describe(assigned), Describe(value)) << "over previous kind " << kind;
      // The raw fields are compared as well, since scale, sign and the high 32 bits must each
      // arrive unchanged.
      if (value.vt() == VT_DECIMAL) {
        const Decimal d = assigned.decVal();
        EXPECT_EQ(d.scale, 4);
        EXPECT_EQ(d.sign, 0x80);
        EXPECT_EQ(d.Hi32, 7u);
        EXPECT_EQ(d.Lo64, 123456789u);
      }
    }
  }
  // Describe prints just the kind for a reference, so the address itself is checked here; index 10
  // is the ByRef entry of the table.
  EXPECT_EQ(Variant(values[10]).byref(), &target);
}

TEST(VariantCore, AssigningAValueHeldInsideTheTargetCopiesItFirst) {
  // The element lives in the array the assignment releases.
  std::unique_ptr<SafeArray> array = SafeArray::CreateVector(VT_VARIANT, 0, 2);
  Decimal decimal{};
  decimal.scale = 2;
  decimal.Hi32 = 5;
  decimal.Lo64 = 99;
  array->Put({0}, Variant(decimal));
  array->Put({1}, Variant(41));
  Variant holder = Variant::FromArray(std::move(array));
  // This pointer reaches into storage owned by holder and dangles once the next assignment has
  // released the array.
  const Variant* elements = static_cast<const Variant*>(holder.parray()->Data());
  // The source must be copied before the old array is freed; in the other order the decimal would
  // be read from released memory.
  holder = elements[0];
  ASSERT_EQ(holder.vt(), VT_DECIMAL);
  EXPECT_EQ(holder.decVal().Lo64, 99u);
  EXPECT_EQ(holder.decVal().Hi32, 5u);
  EXPECT_EQ(holder.decVal().scale, 2);
}

TEST(VariantCore, ByReferenceValuesPointAtTheirTarget) {
  Variant target(1);
  Variant ref = Variant::ByRef(&target);
  EXPECT_EQ(ref.vt(), VT_BYREF | VT_VARIANT);
  EXPECT_EQ(&ref.Deref(), &target);
  // Deref follows the whole chain, from ref_ref through ref to target, so writing through it
  // changes target and leaves both references in place.
  Variant ref_ref = Variant::ByRef(&ref);
  EXPECT_EQ(&ref_ref.Deref(), &target);
  ref_ref.Deref() = Variant("changed");
  EXPECT_EQ(Describe(target), "BSTR 'changed'");
  // Copying or clearing a reference leaves the target alone.
  Variant copy = ref;
  copy.Clear();
  EXPECT_EQ(Describe(target), "BSTR 'changed'");

  Variant out;
  EXPECT_EQ(VariantCopyInd(out, ref_ref), E_INVALIDARG);  // one level only
  EXPECT_EQ(VariantCopyInd(out, ref), S_OK);
  EXPECT_EQ(Describe(out), "BSTR 'changed'");

  SafeArray* slot = SafeArray::CreateVector(VT_I4, 0, 1).release();
  Variant owner;
  owner = Variant::FromArray(std::unique_ptr<SafeArray>(slot));
  // A by-reference array points at a variable holding the array pointer, hence this local. The
  // array still belongs to owner, and the copy must come back as a separate array, or two Variants
  // would free the same one.
  SafeArray* array_slot = owner.parray();
  EXPECT_EQ(VariantCopyInd(out, Variant::ByRef(VT_ARRAY | VT_I4, &array_slot)), S_OK);
  EXPECT_EQ(out.vt(), VT_ARRAY | VT_I4);
  EXPECT_NE(out.parray(), owner.parray());
}

TEST(VariantCore, KindNamesForMessages) {
  EXPECT_EQ(VarTypeAsText(VT_BSTR), "OleStr");
  EXPECT_EQ(VarTypeAsText(VT_STRING), "String");
  EXPECT_EQ(VarTypeAsText(VT_ARRAY | VT_VARIANT), "Array of Variant");
  EXPECT_EQ(VarTypeAsText(VT_BYREF | VT_I4), "ByRef Integer");
  EXPECT_EQ(EVariantError(DISP_E_BADINDEX).Message(), "Variant or safe array index out of bounds");
}

TEST(VariantCore, AssignTextRewritesOnlyTextsNobodyElseHolds) {
  Variant v(42);
  v.AssignText("first");
  EXPECT_EQ(v.vt(), VT_BSTR);
  EXPECT_EQ(v.StrView(), "first");
  // Kept only to compare addresses. "again" is as long as "first", so the text fits the existing
  // buffer and the address must not change.
  const char* buffer = v.bstrVal().c_str();
  v.AssignText("again");  // fits, unshared: same characters rewritten
  EXPECT_EQ(v.bstrVal().c_str(), buffer);
  EXPECT_EQ(v.StrView(), "again");
  Variant copy = v;
  v.AssignText("third");  // shared: the copy keeps its text
  EXPECT_EQ(copy.StrView(), "again");
  EXPECT_EQ(v.StrView(), "third");
  v.AssignText(std::string(100, 'x'));  // grows
  EXPECT_EQ(v.StrView().size(), 100u);
  v.AssignText("");
  EXPECT_TRUE(v.StrView().empty());
  BStr s("abc");
  // The source view lies inside the buffer being rewritten, so Assign has to cope with overlap:
  // "bc" moves down one byte over "abc".
  s.Assign(s.view().substr(1));  // from its own characters
  EXPECT_EQ(s, "bc");
}

}  // namespace
}  // namespace qv

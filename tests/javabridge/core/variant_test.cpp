// Values between VARIANTs and Java objects: the conversions both ways, script variables, default
// properties and script arrays, the boxes, and OLE dates in the VM's time zone.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "javabridge/core/java_string.h"
#include "javabridge/core/java_stubs.h"
#include "javabridge/core/java_variant.h"
#include "javabridge/core/jni_env.h"
#include "platform/com/com_object.h"
#include "platform/com/safearray.h"
#include "platform/rtl/date_time.h"
#include "script/engine/symbol_interfaces.h"
#include "script/host/ovra_array.h"
#include "tests/javabridge/core/java_test_vm.h"

namespace qv {
namespace {

using test::BindBridgeNativesHere;
using test::TestClass;
using test::TestEnv;

// Sends values across the bridge and compares both ends as text. Describe has the Java class Echo
// render what arrived there, while VarText and ArrayText render the variant that comes back, with
// its kind, so a change of type shows as clearly as a change of value. The fixture looks Echo up
// for each test, opens a frame for local references and sets the VM to UTC. Make fetches Java
// objects by name for the direction that starts in Java, and Raised turns a refusal into its
// message. Small dispatch objects play script variables, script arrays and objects with a default
// property.
std::string KindName(VARTYPE vt) {
  switch (vt) {
    case VT_I4: return "I4";
    case VT_UI1: return "UI1";
    case VT_VARIANT: return "Variant";
    case VT_BSTR: return "Str";
    default: return std::to_string(vt);
  }
}

// Declared ahead because ArrayText and VarText call each other: an array's element may itself be
// an array.
std::string VarText(const Variant& v);

// Writes kind, bounds and elements, as in "Array I4 0..1 [I4 2, I4 3]". An empty vector has its
// upper bound one below the lower, which gives "0..-1 []". Above two dimensions only the bounds
// are written and the brackets stay empty.
std::string ArrayText(const SafeArray& a) {
  std::string text = "Array " + KindName(a.ElementType());
  for (unsigned dim = 1; dim <= a.Dims(); ++dim)
    text += (dim == 1 ? " " : " x ") + std::to_string(a.LBound(dim)) + ".." + std::to_string(a.UBound(dim));
  text += " [";
  if (a.Dims() == 1) {
    for (LONG i = a.LBound(1); i <= a.UBound(1); ++i) text += (i == a.LBound(1) ? "" : ", ") + VarText(a.Get({i}));
  } else if (a.Dims() == 2) {
    // Dimension 1 is the outer loop, so each inner bracket is one row. Both loops start from the
    // array's own lower bounds, which need not be 0.
    for (LONG i = a.LBound(1); i <= a.UBound(1); ++i) {
      text += i == a.LBound(1) ? "[" : ", [";
      for (LONG j = a.LBound(2); j <= a.UBound(2); ++j) text += (j == a.LBound(2) ? "" : ", ") + VarText(a.Get({i, j}));
      text += "]";
    }
  }
  return text + "]";
}

std::string Number(double value) {
  char buffer[64];
  // Ten significant digits without trailing zeros turn 45000.5 into "45000.5". Smaller differences
  // vanish here, so the time zone test compares its doubles directly.
  std::snprintf(buffer, sizeof buffer, "%.10g", value);
  return buffer;
}

std::string VarText(const Variant& v) {
  // Arrays are taken out first because their type carries the VT_ARRAY bit together with the
  // element kind and would match no case below.
  if (v.IsArray()) return v.parray() ? ArrayText(*v.parray()) : "Array nil";
  switch (v.vt()) {
    case VT_EMPTY: return "Empty";
    case VT_NULL: return "Null";
    case VT_I2: return "I2 " + std::to_string(v.iVal());
    case VT_UI1: return "UI1 " + std::to_string(v.bVal());
    case VT_I4: return "I4 " + std::to_string(v.lVal());
    case VT_I8: return "I8 " + std::to_string(v.llVal());
    case VT_R4: return "R4 " + Number(v.fltVal());
    case VT_R8: return "R8 " + Number(v.dblVal());
    case VT_DATE: return "Date " + Number(v.date());
    case VT_BSTR: return "Str \"" + std::string(v.StrView()) + "\"";
    case VT_BOOL: return v.boolVal() ? "Bool true" : "Bool false";
    case VT_ERROR: {
      char buffer[32];
      // The cast prints a negative error code as its eight hexadecimal digits, as in "Error
      // 0x80020004".
      std::snprintf(buffer, sizeof buffer, "Error 0x%08X", static_cast<unsigned>(v.scode()));
      return buffer;
    }
    case VT_UNKNOWN:
    // Both object kinds give the same text, so a test that cares which one it got has to look at
    // vt() itself.
    case VT_DISPATCH: return v.punkVal() ? "Object" : "Object nil";
    default: return "kind " + std::to_string(v.vt());
  }
}

// Builds a vector whose first index is lbound. Items need not have the element's kind: the byte
// rows put int Variants into a VT_UI1 vector. An empty list makes an array without elements.
Variant Array1(VARTYPE vt, LONG lbound, std::initializer_list<Variant> items) {
  auto array = SafeArray::CreateVector(vt, lbound, static_cast<ULONG>(items.size()));
  LONG i = lbound;
  for (const Variant& item : items) array->Put({i++}, item);
  return Variant::FromArray(std::move(array));
}

// A two-dimensional array of rows (dimension 1) from the bounds given.
Variant Array2(VARTYPE vt, LONG lo1, LONG lo2, std::initializer_list<std::initializer_list<Variant>> rows) {
  // The first row sets the width for all, so there must be at least one row and the others must
  // have the same length.
  const auto m = static_cast<ULONG>(rows.begin()->size());
  // Rows come first and columns second, the order in which ArrayText reads them. Two rows of three
  // from bounds 1 and 0 give 1..2 x 0..2.
  auto array = SafeArray::Create(vt, {SAFEARRAYBOUND{static_cast<ULONG>(rows.size()), lo1}, SAFEARRAYBOUND{m, lo2}});
  LONG i = lo1;
  for (const auto& row : rows) {
    LONG j = lo2;
    for (const Variant& item : row) array->Put({i, j++}, item);
    ++i;
  }
  return Variant::FromArray(std::move(array));
}

// A dispatch object whose default property (id 0) answers `value`; optionally a script variable.
template <class Itf>
class TDefaultValue : public TComObject<Itf> {
public:
  // An id other than DISPID_VALUE makes an object without a readable default property: its value
  // then answers only to that id.
  explicit TDefaultValue(Variant value, DISPID id = DISPID_VALUE) : value_(std::move(value)), id_(id) {}
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // No name resolves, so the value can be reached by id alone.
  HRESULT GetIDsOfNames(REFIID, const std::string*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, Variant* result, EXCEPINFO*, UINT*) override {
    // Another id, or a call that does not ask for a property get, is refused. A matching get
    // writes through result, so the caller must pass one.
    if (id != id_ || !(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    *result = value_;
    return S_OK;
  }

private:
  Variant value_;
  DISPID id_;
};

// Every member of ISymbol itself refuses, which leaves the inherited Invoke as the only source of
// the value. A conversion that yields the value must therefore have read the default property.
class TFakeSymbol : public TDefaultValue<ISymbol> {
public:
  using TDefaultValue<ISymbol>::TDefaultValue;
  HRESULT Get_SymValue(const Variant&, const Variant&, const Variant&, Variant*) override { return E_NOTIMPL; }
  HRESULT Set_SymValue(const Variant&, const Variant&, const Variant&, const Variant&) override { return E_NOTIMPL; }
  HRESULT Get_SymName(std::string*) override { return E_NOTIMPL; }
  HRESULT Get_SymTypeName(std::string*) override { return E_NOTIMPL; }
  HRESULT Get_SymVarType(std::int32_t*) override { return E_NOTIMPL; }
  HRESULT IsSymEmpty(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT IsSymGlobal(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT IsSymProperty(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT IsSymVariable(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT SymDelete() override { return E_NOTIMPL; }
  HRESULT Set__SymValue(const Variant&, const Variant&, const Variant&, const Variant&) override { return E_NOTIMPL; }
  HRESULT Get_SymType(std::int32_t*) override { return E_NOTIMPL; }
  HRESULT Inc(const Variant&, std::int32_t*) override { return E_NOTIMPL; }
  HRESULT Dec(const Variant&, std::int32_t*) override { return E_NOTIMPL; }
  HRESULT SetSymEmpty() override { return E_NOTIMPL; }
  HRESULT Get_ClassName_(std::string*) override { return E_NOTIMPL; }
  HRESULT IsSymNull(VARIANT_BOOL*) override { return E_NOTIMPL; }
};

class Values : public ::testing::Test {
protected:
  // GoogleTest runs this once before the first SetUp, so the natives are bound before a test makes
  // its first stub.
  static void SetUpTestSuite() { BindBridgeNativesHere(); }

  void SetUp() override {
    env_ = TestEnv();
    // Local references that a test does not delete itself, such as its stubs and boxes, end with
    // this frame in TearDown.
    ASSERT_EQ(env_->PushLocalFrame(64), JNI_OK);
    // TearDown deletes this as a global reference. It keeps the class loaded, and with it the
    // method ids below stay valid.
    echo_ = TestClass("com/qvi/jnitest/Echo");
    describe_ = env_->GetStaticMethodID(echo_, "describe", "(Ljava/lang/Object;)Ljava/lang/String;");
    make_ = env_->GetStaticMethodID(echo_, "make", "(Ljava/lang/String;)Ljava/lang/Object;");
    ASSERT_TRUE(describe_ && make_);
    // The zone is a default of the whole VM, and the date test changes it, so each test sets it
    // again before converting.
    SetTimeZone("UTC");
  }
  void TearDown() override {
    // An exception left pending would spoil the next JNI calls, so a test that leaves one fails
    // here.
    EXPECT_FALSE(env_->ExceptionCheck());
    env_->DeleteGlobalRef(echo_);
    env_->PopLocalFrame(nullptr);
  }

  void SetTimeZone(const char* id) {
    jstring name = StringToJava(env_, id);
    env_->CallStaticVoidMethod(echo_, env_->GetStaticMethodID(echo_, "setTimeZone", "(Ljava/lang/String;)V"), name);
    ASSERT_FALSE(env_->ExceptionCheck());
    env_->DeleteLocalRef(name);
  }

  // Returns Echo's text for the object; a null reference is allowed and reads "null". The text is
  // copied before its Java string is released.
  std::string Describe(jobject object) {
    auto text = static_cast<jstring>(env_->CallStaticObjectMethod(echo_, describe_, object));
    EXPECT_FALSE(env_->ExceptionCheck());
    std::string result = StringFromJava(env_, text);
    env_->DeleteLocalRef(text);
    return result;
  }

  // Returns a local reference that the caller deletes. The name is only a key for Echo, and the
  // tables use the same string as their trace label.
  jobject Make(const char* name) {
    jstring java_name = StringToJava(env_, name);
    jobject made = env_->CallStaticObjectMethod(echo_, make_, java_name);
    EXPECT_FALSE(env_->ExceptionCheck()) << name;
    env_->DeleteLocalRef(java_name);
    return made;
  }

  // The message of the exception `action` raises, "" when it raises none.
  static std::string Raised(const std::function<void()>& action) {
    // Only Exception and its descendants are turned into text. Anything else passes through and
    // fails the test.
    try {
      action();
    } catch (const Exception& e) {
      return e.Message();
    }
    return "";
  }

  JNIEnv* env_ = nullptr;
  jclass echo_ = nullptr;
  jmethodID describe_ = nullptr;
  jmethodID make_ = nullptr;
};

TEST_F(Values, AVariantCrossesToJavaAndBack) {
  // The two by-reference rows point at these locals, so they are declared ahead of the table and
  // must outlive it.
  std::int32_t by_ref_int = 9;
  Variant by_ref_target(BStr("inner"));
  const Variant nested = Array1(VT_VARIANT, 0, {Variant(1), Array1(VT_I4, 0, {Variant(2), Variant(3)})});
  // Each row holds the value, what Java sees and what returns, and the last two often differ from
  // the first. Short and unsigned byte come back as I4, and single as R8. Currency, signed byte
  // and unsigned int have no Java form here and end as Null. Every error code becomes
  // COMVariant.EMPTY, so E_FAIL returns as 0x80020004.
  const struct {
    const char* name;
    Variant value;
    // The date row counts from 1899-12-30: 45000.5 less 25569 days to 1970 leaves 19431.5 days,
    // times 86400000 is 1678881600000 milliseconds. Java bytes are signed, so 200 shows as -56.
    // Text ends at its first NUL.
    const char* java;
    // Lower bounds are lost: an array from 5 returns as 0..2. A two-dimensional array crosses as
    // an array of rows. Rows of Object[] join into two dimensions again, but int[] and byte[] rows
    // stay separate arrays inside a Variant array.
    const char* back;
  } cases[] = {
      {"empty", Variant(), "COMVariant.UNINITIALIZED", "Empty"},
      {"null", Variant::Null(), "null", "Null"},
      {"short", Variant(static_cast<short>(300)), "Short 300", "I4 300"},
      {"unsigned byte", Variant(static_cast<unsigned char>(200)), "Short 200", "I4 200"},
      {"integer", Variant(-5), "Integer -5", "I4 -5"},
      {"single", Variant(0.5f), "Float 0.5", "R8 0.5"},
      {"double", Variant(2.25), "Double 2.25", "R8 2.25"},
      {"date", Variant::FromDate(45000.5), "Date 1678881600000", "Date 45000.5"},
      {"empty text", Variant(BStr("")), "String \"\"", "Str \"\""},
      {"text with a NUL", Variant(BStr(std::string_view("a\0b", 3))), "String \"a\"", "Str \"a\""},
      {"text beyond the BMP", Variant(BStr("\xC3\xA9\xF0\x9F\x98\x80")), "String \"\xC3\xA9\xF0\x9F\x98\x80\"",
       "Str \"\xC3\xA9\xF0\x9F\x98\x80\""},
      {"missing parameter", Variant::Missing(), "COMVariant.EMPTY", "Error 0x80020004"},
      {"any error code", Variant::FromError(E_FAIL), "COMVariant.EMPTY", "Error 0x80020004"},
      {"true", Variant(true), "Boolean true", "Bool true"},
      {"Boolean 1", Variant::FromInt(VT_BOOL, 1), "Boolean true", "Bool true"},
      {"false", Variant(false), "Boolean false", "Bool false"},
      {"int64", Variant(1ll << 40), "Long 1099511627776", "I8 1099511627776"},
      {"currency", Variant(Currency::FromScaled(15000)), "null", "Null"},
      {"signed byte", Variant(static_cast<signed char>(3)), "null", "Null"},
      {"unsigned int", Variant(7u), "null", "Null"},
      {"by reference", Variant::ByRef(VT_I4, &by_ref_int), "Integer 9", "I4 9"},
      {"by reference variant", Variant::ByRef(&by_ref_target), "String \"inner\"", "Str \"inner\""},
      {"nil object", Variant(static_cast<IDispatch*>(nullptr)), "null", "Null"},
      {"ints from 5", Array1(VT_I4, 5, {Variant(1), Variant(2), Variant(3)}), "int[1, 2, 3]",
       "Array I4 0..2 [I4 1, I4 2, I4 3]"},
      {"bytes", Array1(VT_UI1, 0, {Variant(0), Variant(200), Variant(255)}), "byte[0, -56, -1]",
       "Array UI1 0..2 [UI1 0, UI1 200, UI1 255]"},
      {"variants from 1", Array1(VT_VARIANT, 1, {Variant("x"), Variant(1), Variant::Null()}),
       "Object[String \"x\", Integer 1, null]", "Array Variant 0..2 [Str \"x\", I4 1, Null]"},
      {"texts", Array1(VT_BSTR, 0, {Variant("p"), Variant("q")}), "Object[String \"p\", String \"q\"]",
       "Array Variant 0..1 [Str \"p\", Str \"q\"]"},
      {"empty array", Array1(VT_VARIANT, 0, {}), "Object[]", "Array Variant 0..-1 []"},
      {"nested array", nested, "Object[Integer 1, int[2, 3]]", "Array Variant 0..1 [I4 1, Array I4 0..1 [I4 2, I4 3]]"},
      {"2-D ints", Array2(VT_I4, 1, 0, {{Variant(1), Variant(2), Variant(3)}, {Variant(4), Variant(5), Variant(6)}}),
       "Object[int[1, 2, 3], int[4, 5, 6]]",
       "Array Variant 0..1 [Array I4 0..2 [I4 1, I4 2, I4 3], Array I4 0..2 [I4 4, I4 5, I4 6]]"},
      {"2-D bytes", Array2(VT_UI1, 0, 3, {{Variant(1), Variant(250)}, {Variant(3), Variant(4)}}),
       "Object[byte[1, -6], byte[3, 4]]",
       "Array Variant 0..1 [Array UI1 0..1 [UI1 1, UI1 250], Array UI1 0..1 [UI1 3, UI1 4]]"},
      {"2-D variants", Array2(VT_VARIANT, -1, 2, {{Variant(1), Variant("b")}, {Variant(2.5), Variant::Null()}}),
       "Object[Object[Integer 1, String \"b\"], Object[Double 2.5, null]]",
       "Array Variant 0..1 x 0..1 [[I4 1, Str \"b\"], [R8 2.5, Null]]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    jobject java = VariantToJava(env_, c.value);
    EXPECT_EQ(Describe(java), c.java);
    Variant back;
    VariantFromJava(env_, back, java);
    EXPECT_EQ(VarText(back), c.back);
    // Released per row, so the number of rows does not count against the frame's 64 references.
    env_->DeleteLocalRef(java);
  }
}

TEST_F(Values, AThreeDimensionalArrayIsRefused) {
  // Two elements in each dimension, so the refusal is for the number of dimensions and not for an
  // empty array.
  Variant cube =
      Variant::FromArray(SafeArray::Create(VT_I4, {SAFEARRAYBOUND{2, 0}, SAFEARRAYBOUND{2, 0}, SAFEARRAYBOUND{2, 0}}));
  EXPECT_EQ(Raised([&] { VariantToJava(env_, cube); }), "Only one and two dimensional arrays are supported");
  // Inside a VARIANT array too.
  const Variant outer = Array1(VT_VARIANT, 0, {Variant(1), cube});
  // Elements are converted in turn, so the inner array's error has to come out through the outer
  // conversion with its message unchanged.
  EXPECT_EQ(Raised([&] { VariantToJava(env_, outer); }), "Only one and two dimensional arrays are supported");
}

TEST_F(Values, AJavaObjectBecomesAVariant) {
  // A single Byte keeps its sign and gives I4 -128, while a byte[] gives unsigned UI1 elements.
  // Character is unsigned, up to 65535. Equal rows of Object[] become one two-dimensional array,
  // but with null as the first row the outer array stays one-dimensional and its second row
  // becomes a nested array.
  const struct {
    const char* name;
    const char* back;
  } cases[] = {
      {"null", "Null"},
      {"EMPTY", "Error 0x80020004"},
      {"NULL", "Null"},
      {"UNINITIALIZED", "Empty"},
      {"JSONObject.NULL", "Null"},
      {"Integer", "I4 -7"},
      {"String", "Str \"a\xC3\xA9\xF0\x9F\x98\x80\""},
      {"empty String", "Str \"\""},
      {"Short", "I4 -300"},
      {"Long", "I8 1099511627776"},
      {"Byte", "I4 -128"},
      {"Double", "R8 2.5"},
      {"Character", "I4 65535"},
      {"Boolean", "Bool true"},
      {"Float", "R8 0.25"},
      // The same instant: a Date is a date, a Calendar the number of the date.
      {"Date", "Date 45000.5"},
      {"Calendar", "R8 45000.5"},
      {"byte[]", "Array UI1 0..2 [UI1 0, UI1 255, UI1 127]"},
      {"int[]", "Array I4 0..2 [I4 4, I4 5, I4 6]"},
      {"Object[] empty", "Array Variant 0..-1 []"},
      {"Object[] mixed", "Array Variant 0..2 [Str \"x\", I4 1, Null]"},
      {"Object[][] 2x2", "Array Variant 0..1 x 0..1 [[I4 1, Str \"b\"], [R8 2.5, Null]]"},
      {"null first row", "Array Variant 0..1 [Null, Array Variant 0..1 [I4 1, I4 2]]"},
      {"JSONArray", "Array Variant 0..2 [I4 1, Str \"two\", Null]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    jobject java = Make(c.name);
    Variant value;
    VariantFromJava(env_, value, java);
    EXPECT_EQ(VarText(value), c.back);
    env_->DeleteLocalRef(java);
  }
}

TEST_F(Values, AJavaObjectOfNoKnownKindFailsAndLeavesTheVariant) {
  // A null row is accepted in first place, as the table above shows, but refused in second. Rows
  // of unequal length and a row that is no array are refused as well.
  const struct {
    const char* name;
    const char* message;
  } cases[] = {
      {"StringBuilder", "Invalid argument type: java.lang.StringBuilder sb"},
      {"ragged", "Invalid argument type: [Ljava.lang.Object;"},
      {"row not an array", "Invalid argument type: java.lang.String row"},
      {"null second row", "Invalid argument type: null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    jobject java = Make(c.name);
    // A recognisable value, so the check below shows that a failed conversion leaves its target as
    // it was, not emptied or half filled.
    Variant value(77);
    const std::string message = Raised([&] { VariantFromJava(env_, value, java); });
    // Only the beginning is compared, because the rest can vary: the default text of a Java array,
    // for one, ends in a hash.
    EXPECT_EQ(message.substr(0, std::string(c.message).size()), c.message) << message;
    EXPECT_EQ(VarText(value), "I4 77");
    // The refusal arrives as a C++ exception alone. A Java exception left pending as well would
    // break the calls of the next row.
    EXPECT_FALSE(env_->ExceptionCheck());
    env_->DeleteLocalRef(java);
  }
}

TEST_F(Values, ScriptVariablesAndDefaultPropertiesGiveTheirValues) {
  // A script variable gives its value on the way to Java; any other object its stub.
  const auto symbol = MakeComObject<TFakeSymbol>(Variant(42));
  jobject from_symbol = VariantToJava(env_, Variant(static_cast<IDispatch*>(symbol.Get())));
  // The plain Integer shows that the symbol was read on the way out. The object below has a
  // readable default property too, yet crosses as a stub.
  EXPECT_EQ(Describe(from_symbol), "Integer 42");

  const auto with_default = MakeComObject<TDefaultValue<IDispatch>>(Variant("dflt"));
  jobject stub = VariantToJava(env_, Variant(static_cast<IDispatch*>(with_default.Get())));
  EXPECT_EQ(Describe(stub), "stub COMIDispatch");
  // On the way back a stub of an object with a default property gives the property's value.
  Variant back;
  // The value is read only now, on the way back: the stub leads to the object, whose property 0
  // answers "dflt".
  VariantFromJava(env_, back, stub);
  EXPECT_EQ(VarText(back), "Str \"dflt\"");

  // Without a readable default property the object itself comes back.
  const auto without = MakeComObject<TDefaultValue<IDispatch>>(Variant(1), 5);
  jobject plain_stub = VariantToJava(env_, Variant(static_cast<IDispatch*>(without.Get())));
  VariantFromJava(env_, back, plain_stub);
  // The object left as VT_DISPATCH but returns as VT_UNKNOWN. VarText would show "Object" for
  // both, so the kind is checked here.
  ASSERT_EQ(back.vt(), VT_UNKNOWN);
  ComPtr<IUnknown> identity;
  // COM promises one fixed pointer per object only for IUnknown, so identity is compared through a
  // query for that interface.
  without->QueryInterface(IUnknown::kIID, identity.PutVoid());
  EXPECT_EQ(back.punkVal(), identity.Get());

  // A script array stands for its array.
  const auto script_array =
      MakeComObject<TDefaultValue<IOvraArray>>(Array1(VT_VARIANT, 0, {Variant("s"), Variant(2)}), 4);
  // The array sits under id 4, so property 0 would not yield it. Java still receives the elements
  // and no stub.
  jobject from_array = VariantToJava(env_, Variant(static_cast<IDispatch*>(script_array.Get())));
  EXPECT_EQ(Describe(from_array), "Object[String \"s\", Integer 2]");
}

TEST_F(Values, BoxesCarryTheWholeValue) {
  // The letters are JNI's type signatures, such as J for long and Z for boolean. A row without
  // Java text is checked only by its length and by reading it back.
  struct Row {
    char letter;
    std::int64_t in;  // the bytes of the value, read with the kind's width
    const char* java;
  };
  const double d = -1.5;
  const float f = 3.25f;
  // Both start at 0 because the float fills only four of the eight bytes, and the comparison below
  // covers all eight.
  std::int64_t d_bits = 0, f_bits = 0;
  std::memcpy(&d_bits, &d, sizeof d);
  std::memcpy(&f_bits, &f, sizeof f);
  // The values use the sign bit or the full width where that could go wrong. F0 is 240 unsigned
  // and 240 - 256 = -16 as a Java byte, and 8001 would show a short widened with its sign.
  const Row rows[] = {
      {'B', 0xF0, "byte[-16]"},
      {'S', 0x8001, nullptr},
      {'I', 0x7FFFFFFF, "int[2147483647]"},
      {'J', 0x123456789ABCDEF0, nullptr},
      {'Z', 1, nullptr},
      {'D', d_bits, nullptr},
      {'F', f_bits, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(1, row.letter));
    jarray box = NewPrimitiveBox(env_, row.letter, &row.in);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(env_->GetArrayLength(box), 1);
    if (row.java) {
      EXPECT_EQ(Describe(box), row.java);
    }
    // Starts at 0, so bytes beyond the kind's width still match the row's zeros. A read that
    // writes too much, or extends the sign, fails the comparison.
    std::int64_t out = 0;
    PrimitiveFromJavaBox(env_, row.letter, box, &out);
    EXPECT_EQ(out, row.in);
  }
  const std::int64_t any = 1;
  // This letter has no box here, and the answer is null instead of an exception.
  EXPECT_EQ(NewPrimitiveBox(env_, 'C', &any), nullptr);

  // Null boxes: VT_NULL for a VARIANT, untouched strings and references.
  Variant value(5);
  VariantFromJavaBox(env_, value, nullptr);
  EXPECT_EQ(VarText(value), "Null");
  BStr text("kept");
  WideStringFromJavaBox(env_, nullptr, text);
  WideStringFromJava(env_, nullptr, text);
  EXPECT_EQ(text.view(), "kept");
  const auto object = MakeComObject<TDefaultValue<IDispatch>>(Variant(1));
  ComPtr<IUnknown> reference(static_cast<IDispatch*>(object.Get()));
  InterfaceFromJavaBox(env_, nullptr, reference);
  EXPECT_NE(reference.Get(), nullptr);

  // A VARIANT box and a string box hand their element over.
  jobjectArray variant_box = VariantToJavaBox(env_, Variant(BStr("v")));
  // The box is an Object array of length one, so Java code can replace the element and the caller
  // can read it back.
  EXPECT_EQ(Describe(variant_box), "Object[String \"v\"]");
  VariantFromJavaBox(env_, value, variant_box);
  EXPECT_EQ(VarText(value), "Str \"v\"");
  // An empty string is a value, unlike a null box, so it must replace the text "kept".
  jobjectArray text_box = WideStringToJavaBox(env_, BStr(""));
  WideStringFromJavaBox(env_, text_box, text);
  EXPECT_EQ(text.view(), "");
}

// An OLE date is a local wall-clock time of the VM's default time zone.
TEST_F(Values, DatesAreLocalTimesOfTheVmsTimeZone) {
  // In July New York is four hours behind UTC, so noon there is 16:00 UTC, 1719849600000. In
  // November 01:30 standard time is 06:30 UTC; the first 01:30 of that night would be an hour
  // earlier.
  const struct {
    const char* zone;
    int year, month, day, hour, minute;
    std::int64_t java_millis;
    int back_hour;  // the wall-clock hour the instant gives back
  } cases[] = {
      {"UTC", 2023, 3, 15, 12, 0, 1678881600000, 12},
      {"America/New_York", 2024, 7, 1, 12, 0, 1719849600000, 12},
      // The skipped hour moves forward: 02:30 is 03:30 daylight time.
      {"America/New_York", 2024, 3, 10, 2, 30, 1710055800000, 3},
      // The repeated hour is its second occurrence, in standard time.
      {"America/New_York", 2024, 11, 3, 1, 30, 1730615400000, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.hour));
    SetTimeZone(c.zone);
    // An OLE date carries no zone, so the same number means another instant once the VM's default
    // zone changes.
    const double ole = MakeVariantDateTime(c.year, c.month, c.day, c.hour, c.minute, 0, 0);
    jobject date = VariantToJava(env_, Variant::FromDate(ole));
    EXPECT_EQ(Describe(date), "Date " + std::to_string(c.java_millis));
    Variant back;
    VariantFromJava(env_, back, date);
    ASSERT_EQ(back.vt(), VT_DATE);
    // Compared by wall-clock hour: 02:30 on the skipped morning returns as 03:30, so that trip
    // does not give the original number back. The comparison allows for rounding in the day
    // fraction.
    EXPECT_DOUBLE_EQ(back.date(), MakeVariantDateTime(c.year, c.month, c.day, c.back_hour, c.minute, 0, 0));
    env_->DeleteLocalRef(date);
  }
}

TEST_F(Values, TheDateNativesRefuseValuesOutOfRange) {
  jclass variant = env_->FindClass("com/qvi/jni/COMVariant");
  ASSERT_NE(variant, nullptr);
  // The signature takes three ints for year, month and day; the time variant takes four, down to
  // the millisecond. Both return the OLE value as a double.
  jmethodID make_date = env_->GetStaticMethodID(variant, "makeVariantDate", "(III)D");
  jmethodID make_time = env_->GetStaticMethodID(variant, "makeVariantTime", "(IIII)D");
  const struct {
    const char* name;
    bool date;
    // Date rows use a to c and leave d at 0; time rows use all four.
    jint a, b, c, d;
    const char* message;  // "" for a valid value
  } cases[] = {
      {"9999-12-31", true, 9999, 12, 31, 0, ""},
      {"year 10000", true, 10000, 1, 1, 0, "Invalid argument to date encode"},
      {"month 13", true, 2024, 13, 1, 0, "Invalid argument to date encode"},
      // 67536 is 2000 in its low 16 bits.
      {"year 67536", true, 67536, 1, 1, 0, "Invalid argument to date encode"},
      {"February 30", true, 2024, 2, 30, 0, "Invalid argument to date encode"},
      {"23:59:59.999", false, 23, 59, 59, 999, ""},
      {"hour 24", false, 24, 0, 0, 0, "Invalid argument to time encode"},
      {"hour 65536", false, 65536, 0, 0, 0, "Invalid argument to time encode"},
      {"millisecond 1000", false, 0, 0, 0, 1000, "Invalid argument to time encode"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.date)
      env_->CallStaticDoubleMethod(variant, make_date, c.a, c.b, c.c);
    else
      env_->CallStaticDoubleMethod(variant, make_time, c.a, c.b, c.c, c.d);
    std::string message;
    // Read first, because the next call takes the message and must leave nothing pending: the
    // following row calls Java again.
    const bool thrown = env_->ExceptionCheck();
    CheckJavaException(env_, false, &message);
    // An empty expected message stands for a valid value, so the call must throw exactly where the
    // row has a message.
    EXPECT_EQ(thrown, *c.message != '\0');
    EXPECT_EQ(message, c.message);
  }
  env_->DeleteLocalRef(variant);
}

}  // namespace
}  // namespace qv

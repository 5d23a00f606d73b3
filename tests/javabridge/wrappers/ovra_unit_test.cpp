// The built-in function object's unit against the real VM: every member once in each direction, the
// spellings of its "calling abstract" texts, failures both ways, the lookups of initIds and the
// middle-tier load's out value.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "javabridge/core/com_handles.h"
#include "javabridge/core/java_stubs.h"
#include "javabridge/core/java_units.h"
#include "javabridge/wrappers/qvconfig_manifest.h"
#include "platform/com/font_object.h"
#include "tests/javabridge/wrappers/generated_units.h"

namespace qv {
namespace {

using namespace qvconfig;

// The JNI signature of internalMiddleTierLoad: a String, eight Objects and a one-element Object[]
// for the out value, returning boolean. That makes ten parameters, the size of the argument array
// below, with the out array at index 9. JNI finds methods by the exact text, so any difference
// makes the lookup fail.
constexpr const char* kMiddleTierLoad =
    "(Ljava/lang/String;Ljava/lang/Object;Ljava/lang/Object;Ljava/lang/Object;Ljava/lang/Object;Ljava/lang/Object;"
    "Ljava/lang/Object;Ljava/lang/Object;Ljava/lang/Object;[Ljava/lang/Object;)Z";

// Fixture for the function object's unit. The tests drive it in both directions: COM calls on a
// wrapper of a Java recorder, and JNI calls on a stub of a COM fake. StubFor adds what the usual
// conversion is not used for, a stub whose object may not support the interface at all.
class OvraWrapper : public test::GeneratedUnits {
protected:
  // A stub of the Java class `name` (slashed) for `object`, whatever the object answers.
  jobject StubFor(const char* name, IUnknown* object) {
    // The handle is written straight into the stub's field, with no query for the interface here.
    // A mismatch therefore shows up only when a member is called, which is what the refusal tests
    // rely on.
    jobject stub = Empty(name);
    env_->SetIntField(stub, StubIds().intf, MakeComHandle(object));
    return stub;
  }
};

TEST_F(OvraWrapper, EveryMemberCrossesOnceInEachDirectionInTableOrder) {
  using namespace java_units;
  // The sample positions count from 1, so createObject is member 1 and sendMessage, the last of
  // 202, is member 202. They pin the table order at scattered points, while the sweep itself calls
  // the members in both directions.
  Sweep<test::TFakeIOvra>(kIOvraUnit, 202,
                          {{1, "createObject"},
                           {6, "getWindow_"},
                           {22, "float_"},
                           {31, "pos"},
                           {48, "inc"},
                           {77, "getNIL_"},
                           {104, "getError_"},
                           {117, "getPropertyIcon"},
                           {149, "internalMiddleTierLoad"},
                           {157, "getDebugEval"},
                           {158, "middleTierLoad"},
                           {191, "executeJava"},
                           {202, "sendMessage"}},
                          {}, &IOvraFromJava, &IOvraToJava, &test::CallEveryIOvraMember);

  // Six fixed natives and one per member, the underscores of the Java names mangled.
  for (const TNativeClass& cls : QvConfigNativeClasses()) {
    if (std::string(cls.name) != "com.qvi.qvConfig.IOvra") continue;
    // 6 fixed natives plus 202 members gives 208. A member added to the unit changes this number
    // as well as the counts of 202 elsewhere in these tests.
    EXPECT_EQ(cls.count, 208u);
    std::vector<std::string> symbols;
    for (std::size_t i = 0; i < cls.count; ++i) symbols.push_back(cls.natives[i].symbol);
    // JNI writes an underscore within a Java name as `_1`, so getWindow_ must be exported as
    // getWindow_1. With a plain underscore the VM would not find the native. `pos` has none and
    // stays as it is.
    for (const char* name : {"Java_com_qvi_qvConfig_IOvra_getWindow_1", "Java_com_qvi_qvConfig_IOvra_float_1",
                             "Java_com_qvi_qvConfig_IOvra_double_1", "Java_com_qvi_qvConfig_IOvra_boolean_1",
                             "Java_com_qvi_qvConfig_IOvra_getNIL_1", "Java_com_qvi_qvConfig_IOvra_getSystem_1",
                             "Java_com_qvi_qvConfig_IOvra_pos"})
      EXPECT_NE(std::find(symbols.begin(), symbols.end(), name), symbols.end()) << name;
  }
}

TEST_F(OvraWrapper, AStubOfNothingAnswersEveryNativeWithItsMembersText) {
  // The texts use the COM spelling, which does not follow from the Java name: lo reports `lo_`,
  // inc reports `Inc_`, getActiveWindow reports `ActiveWindow`, and format keeps its small letter.
  SweepStubsOfNothing({{"com.qvi.qvConfig.IOvra", {"IQvOvra", 202}}},
                      {{"IOvra.format", "calling abstract IQvOvra.format"},
                       {"IOvra.length", "calling abstract IQvOvra.length"},
                       {"IOvra.str", "calling abstract IQvOvra.str"},
                       {"IOvra.lo", "calling abstract IQvOvra.lo_"},
                       {"IOvra.hi", "calling abstract IQvOvra.hi_"},
                       {"IOvra.restart", "calling abstract IQvOvra.restart"},
                       {"IOvra.executeJava", "calling abstract IQvOvra.executeJava"},
                       {"IOvra.getActiveWindow", "calling abstract IQvOvra.ActiveWindow"},
                       {"IOvra.getNIL_", "calling abstract IQvOvra.NIL_"},
                       {"IOvra.inc", "calling abstract IQvOvra.Inc_"},
                       {"IOvra.number", "calling abstract IQvOvra.Number_"},
                       {"IOvra.getDebugEval", "calling abstract IQvOvra.DebugEval"},
                       {"IOvra.internalMiddleTierLoad", "calling abstract IQvOvra.InternalMiddleTierLoad"},
                       {"IOvra.sendMessage", "calling abstract IQvOvra.SendMessage"}});
  // RecIOvraProc is not derived from IOvra despite its similar name, so wrapping it must be
  // refused by the class check.
  ExpectFailure([&] { IOvraFromJava(env_, New("com/qvi/qvConfig/RecIOvraProc")); },
                "Java class must be subclass of com.qvi.qvConfig.IOvra");
}

TEST_F(OvraWrapper, FailuresCrossBothWaysAndAReleasedStubIsRefused) {
  // One row describes the same member from both sides: a stub of a failing COM fake called through
  // the JNI name and signature, and a callback that calls Len on a wrapper of a throwing Java
  // recorder. The text and the HRESULT at the end are what has to cross.
  ExpectFailuresCrossBothWays({{"IOvra", StubOfNewFake<test::TFakeIOvra>(&IOvraToJava),
                                [&](jobject rec) {
                                  std::int32_t length = 0;
                                  return IOvraFromJava(env_, rec)->Len(BStr("abc"), &length);
                                },
                                "len", "(Ljava/lang/String;)I"}},
                              "no such function", DISP_E_EXCEPTION);

  // A stub whose object is no function object.
  const ComPtr<test::TFakeIThread> other = MakeComObject<test::TFakeIThread>();
  HRESULT hr = S_OK;
  // The stub claims to be an IOvra, but its handle leads to a thread object, so the call has to
  // fail when the interface is asked for.
  CallWithZeros(StubFor("com/qvi/qvConfig/IOvra", static_cast<IUnknown*>(other.Get())), "len", "(Ljava/lang/String;)I");
  EXPECT_EQ(TakeJavaFailure(&hr), "Interface not supported");
  EXPECT_EQ(hr, E_NOINTERFACE);
  // No recorded call means that the wrong object was turned away before any of its members ran
  // through a foreign vtable layout.
  EXPECT_TRUE(other->calls.empty());
}

TEST_F(OvraWrapper, InitIdsStopsAtTheFirstMissingMemberAndKeepsTheEarlierIds) {
  using namespace java_units;
  std::vector<bool> taken;
  // `pos` is member 31, so 30 ids must be taken before the stop. The second count shows that the
  // lookup really ends there and does not skip the missing name and carry on.
  EXPECT_EQ(InitIdsLacking(kIOvraUnit, {"pos"}, &taken), "Invalid signature IOvra.pos");
  ASSERT_EQ(taken.size(), 202u);
  EXPECT_EQ(std::count(taken.begin(), taken.begin() + 30, true), 30);
  EXPECT_EQ(std::count(taken.begin() + 30, taken.end(), true), 0);
  // Lacking only the last member, the lookup gets as far as it can without succeeding: 201 of 202
  // ids.
  EXPECT_EQ(InitIdsLacking(kIOvraUnit, {"sendMessage"}, &taken), "Invalid signature IOvra.sendMessage");
  EXPECT_EQ(std::count(taken.begin(), taken.end(), true), 201);
}

TEST_F(OvraWrapper, TheMiddleTierLoadsOutValueComesBackOnlyFromTheCalledSide) {
  // COM to Java: what the caller's out VARIANT held never reaches Java; element 0 is what the caller
  // gets back, also when the Java method then throws (the result then holds the call's false).
  for (const bool throws : {false, true}) {
    SCOPED_TRACE(throws);
    jobject rec = New("com/qvi/qvConfig/RecIOvra");
    // The Java method is set to answer true, so the false expected in the throwing case shows that
    // its answer is not used once it fails.
    SetField(rec, "boolResult", "Z", jvalue{.z = JNI_TRUE});
    SetObject(rec, "objectResult", StringToJava(env_, "rows"));
    if (throws) SetField(rec, "throwText", "Ljava/lang/String;", jvalue{.l = StringToJava(env_, "lost")});
    // This text must not show up in the recorded call: Java has to find the uninitialised marker
    // in its array, although the caller's VARIANT held a string.
    Variant out(BStr("caller's"));
    VARIANT_BOOL loaded = VARIANT_FALSE;
    const Variant none;
    EXPECT_EQ(IOvraFromJava(env_, rec)->InternalMiddleTierLoad(BStr("orders"), Variant(1), none, none, none, none, none,
                                                               none, Variant(8), &out, &loaded),
              throws ? E_UNEXPECTED : S_OK);
    // The recorded arguments are the same in both rounds, so the throwing method did run. The 1
    // and the 8 sit at the two ends of the eight values and would reveal a shifted argument.
    EXPECT_EQ(Calls(rec),
              "[internalMiddleTierLoad('orders', 1, COMVariant.UNINITIALIZED, COMVariant.UNINITIALIZED, "
              "COMVariant.UNINITIALIZED, COMVariant.UNINITIALIZED, COMVariant.UNINITIALIZED, COMVariant.UNINITIALIZED, "
              "8, [COMVariant.UNINITIALIZED])]");
    // Checked in the failing round too: the caller's VARIANT holds the text from Java even though
    // the call returned E_UNEXPECTED.
    ASSERT_EQ(out.vt(), VT_BSTR);
    EXPECT_EQ(out.bstrVal().str(), "rows");
    EXPECT_EQ(loaded, throws ? VARIANT_FALSE : VARIANT_TRUE);
  }

  // Java to COM: element 0 never reaches COM; after success it holds the member's value, after a
  // failure it is left alone.
  struct TLoader : test::TFakeIOvra {
    // Starts with a type that the test does not expect, so VT_EMPTY can only come from a call that
    // reached the override.
    VARTYPE out_at_entry = VT_ERROR;
    // Notes the type of the out VARIANT before the base fake writes its own value there, then
    // leaves the result and the chosen failure to the base.
    HRESULT InternalMiddleTierLoad(const BStr& name, const Variant& a, const Variant& b, const Variant& c,
                                   const Variant& d, const Variant& e, const Variant& f, const Variant& g,
                                   const Variant& h, Variant* out, VARIANT_BOOL* result) override {
      out_at_entry = out->vt();
      return test::TFakeIOvra::InternalMiddleTierLoad(name, a, b, c, d, e, f, g, h, out, result);
    }
  };
  const ComPtr<TLoader> fake = MakeComObject<TLoader>();
  jobject stub = IOvraToJava(env_, fake.Get(), false);
  jmethodID load = Method(stub, "internalMiddleTierLoad", kMiddleTierLoad);
  fake->bool_result = 2;  // any non-zero VARIANT_BOOL is true
  fake->variant_result = Variant(BStr("loaded"));
  for (const HRESULT fail : {S_OK, E_ACCESSDENIED}) {
    SCOPED_TRACE(fail);
    fake->fail = fail;
    jobjectArray box = env_->NewObjectArray(1, env_->FindClass("java/lang/Object"), StringToJava(env_, "caller's"));
    // Zeroed entries are null references, so the values between the name and the out array are
    // passed as Java nulls.
    jvalue args[10] = {};
    args[0].l = StringToJava(env_, "orders");
    args[9].l = box;
    const jboolean answer = env_->CallBooleanMethodA(stub, load, args);
    HRESULT hr = S_OK;
    // Must come before the array is read: with an exception pending, JNI allows only a few
    // functions, and GetObjectArrayElement is not among them.
    const std::string failure = TakeJavaFailure(&hr);
    EXPECT_EQ(fake->out_at_entry, VT_EMPTY);
    const std::string element =
        test::JavaText(env_, static_cast<jstring>(Checked(env_->GetObjectArrayElement(box, 0))));
    if (fail == S_OK) {
      EXPECT_EQ(failure, "");
      EXPECT_TRUE(answer);
      EXPECT_EQ(element, "loaded");
    } else {
      EXPECT_EQ(hr, E_ACCESSDENIED);
      EXPECT_FALSE(answer);
      // After a failure the fake's value must not leak into the array, so the caller still finds
      // its own text there.
      EXPECT_EQ(element, "caller's");
    }
  }
}

TEST_F(OvraWrapper, ValueReadersAndArraysTakeTheVariantConversionsForms) {
  // Fetches one of COMVariant's marker objects. The markers are told apart by identity, so the
  // tests compare references with IsSameObject and not contents.
  const auto constant = [&](const char* name) {
    jclass cls = env_->FindClass("com/qvi/jni/COMVariant");
    return env_->GetStaticObjectField(cls, env_->GetStaticFieldID(cls, name, "Ljava/lang/Object;"));
  };
  // Java to COM: VT_NULL is null, VT_EMPTY the uninitialised marker, an omitted value the empty one.
  const ComPtr<test::TFakeIOvra> fake = MakeComObject<test::TFakeIOvra>();
  jobject stub = IOvraToJava(env_, fake.Get(), false);
  // Each reader gets all three kinds of value in turn: the member's name has no influence, only
  // the VARIANT type decides what Java receives.
  for (const char* reader : {"getNIL_", "getNULL_", "getEmpty_", "getError_"}) {
    SCOPED_TRACE(reader);
    jmethodID id = Method(stub, reader, "()Ljava/lang/Object;");
    fake->variant_result = Variant::Null();
    EXPECT_EQ(Checked(env_->CallObjectMethod(stub, id)), nullptr);
    fake->variant_result = Variant();
    EXPECT_TRUE(env_->IsSameObject(Checked(env_->CallObjectMethod(stub, id)), constant("UNINITIALIZED")));
    fake->variant_result = Variant::Missing();
    EXPECT_TRUE(env_->IsSameObject(Checked(env_->CallObjectMethod(stub, id)), constant("EMPTY")));
  }
  // COM to Java: the same three the other way.
  jobject rec = New("com/qvi/qvConfig/RecIOvra");
  const ComPtr<IQvOvra> wrapper = IOvraFromJava(env_, rec);
  // Starts with a text so that VT_NULL below must have been written by the call; each later read
  // then replaces the value of the one before.
  Variant value(BStr("old"));
  SetObject(rec, "objectResult", nullptr);
  EXPECT_EQ(wrapper->get_NIL_(&value), S_OK);
  EXPECT_EQ(value.vt(), VT_NULL);
  // Getter and marker are paired without regard to their names: get_Empty_ returns a missing value
  // here, and get_Error_ further down returns VT_EMPTY.
  SetObject(rec, "objectResult", constant("EMPTY"));
  EXPECT_EQ(wrapper->get_Empty_(&value), S_OK);
  EXPECT_TRUE(value.IsMissing());
  SetObject(rec, "objectResult", constant("UNINITIALIZED"));
  EXPECT_EQ(wrapper->get_Error_(&value), S_OK);
  EXPECT_EQ(value.vt(), VT_EMPTY);

  // createArray: two dimensions become Object[][]; three are refused with the conversion's text.
  jmethodID create = Method(stub, "createArray",
                            "(Ljava/lang/Object;Ljava/lang/Object;Ljava/lang/Object;Ljava/lang/Object;Ljava/lang/"
                            "Object;Ljava/lang/Object;)Ljava/lang/Object;");
  jvalue none[6] = {};
  // Each pair is an element count and a lower bound, so this is a table of 2 by 3. The first
  // dimension becomes the outer Java array, whose length is therefore 2.
  fake->variant_result = Variant::FromArray(SafeArray::Create(VT_VARIANT, {{2, 0}, {3, 0}}));
  jobject table = Checked(env_->CallObjectMethodA(stub, create, none));
  ASSERT_TRUE(env_->IsInstanceOf(table, env_->FindClass("[[Ljava/lang/Object;")));
  EXPECT_EQ(env_->GetArrayLength(static_cast<jarray>(table)), 2);
  fake->variant_result = Variant::FromArray(SafeArray::Create(VT_I4, {{2, 0}, {2, 0}, {2, 0}}));
  // Called without Checked because an exception is expected; the next line takes it and compares
  // its text.
  EXPECT_EQ(env_->CallObjectMethodA(stub, create, none), nullptr);
  EXPECT_EQ(TakeJavaFailure(), "Only one and two dimensional arrays are supported");
}

TEST_F(OvraWrapper, DoublesPassUnchangedAndAnyNonZeroBooleanIsTrue) {
  // Records the doubles exactly as they arrive. Each call replaces the list, so its size tells
  // which member ran last: 1 for Trunc_, 3 for FloatCompare.
  struct TNumbers : test::TFakeIOvra {
    std::vector<double> seen;
    HRESULT Trunc_(double value, double* result) override {
      seen = {value};
      return test::TFakeIOvra::Trunc_(value, result);
    }
    HRESULT FloatCompare(double a, double b, double epsilon, std::int32_t* result) override {
      seen = {a, b, epsilon};
      return test::TFakeIOvra::FloatCompare(a, b, epsilon, result);
    }
  };
  // Compares bit patterns because == cannot: NaN is unequal to itself, and -0.0 equals 0.0, so a
  // lost NaN payload or sign would be misjudged.
  const auto bits = [](double value) { return std::bit_cast<std::uint64_t>(value); };
  const ComPtr<TNumbers> fake = MakeComObject<TNumbers>();
  jobject stub = IOvraToJava(env_, fake.Get(), false);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The value, and it and its negation as Java prints them.
  struct Case {
    double value;
    const char* java;
    const char* negated;
  };
  for (const auto& [value, java, negated] : std::vector<Case>{{nan, "NaN", "NaN"},
                                                              {inf, "Infinity", "-Infinity"},
                                                              {-inf, "-Infinity", "Infinity"},
                                                              {-0.0, "-0.0", "0.0"},
                                                              {2.75, "2.75", "-2.75"}}) {
    SCOPED_TRACE(java);
    fake->double_result = value;
    EXPECT_EQ(bits(Checked(env_->CallDoubleMethod(stub, Method(stub, "trunc", "(D)D"), value))), bits(value));
    ASSERT_EQ(fake->seen.size(), 1u);
    EXPECT_EQ(bits(fake->seen[0]), bits(value));
    // The second argument has the opposite sign, so a call that swapped the first two would be
    // noticed, with zeros and infinities as well.
    Checked(env_->CallIntMethod(stub, Method(stub, "floatCompare", "(DDD)I"), value, -value, value));
    ASSERT_EQ(fake->seen.size(), 3u);
    EXPECT_EQ(bits(fake->seen[0]), bits(value));
    EXPECT_EQ(bits(fake->seen[1]), bits(-value));

    jobject rec = New("com/qvi/qvConfig/RecIOvra");
    const ComPtr<IQvOvra> wrapper = IOvraFromJava(env_, rec);
    SetField(rec, "doubleResult", "D", jvalue{.d = value});
    double back = 0;
    EXPECT_EQ(wrapper->Trunc_(value, &back), S_OK);
    EXPECT_EQ(bits(back), bits(value));
    std::int32_t order = 0;
    // Here the negated value comes last. For 2.75 the record must read `[trunc(2.75),
    // floatCompare(2.75, 2.75, -2.75)]`, and for -0.0 the last argument prints as 0.0.
    EXPECT_EQ(wrapper->FloatCompare(value, value, -value, &order), S_OK);
    EXPECT_EQ(Calls(rec),
              std::string("[trunc(") + java + "), floatCompare(" + java + ", " + java + ", " + negated + ")]");
  }

  // VARIANT_BOOL: any non-zero value is true in Java; a Java true is VARIANT_TRUE in COM.
  jmethodID exists = Method(stub, "fileExists", "(Ljava/lang/String;)Z");
  // 0x100 is the telling case: its low byte is zero, so a plain cast to the 8-bit jboolean would
  // turn this true value into false. The conversion has to compare with zero.
  for (const VARIANT_BOOL answer : {VARIANT_BOOL{1}, VARIANT_BOOL{-1}, VARIANT_BOOL{0x100}}) {
    fake->bool_result = answer;
    EXPECT_TRUE(Checked(env_->CallBooleanMethod(stub, exists, nullptr)));
  }
  fake->bool_result = VARIANT_FALSE;
  EXPECT_FALSE(Checked(env_->CallBooleanMethod(stub, exists, nullptr)));
  jobject rec = New("com/qvi/qvConfig/RecIOvra");
  SetField(rec, "boolResult", "Z", jvalue{.z = JNI_TRUE});
  VARIANT_BOOL there = VARIANT_FALSE;
  EXPECT_EQ(IOvraFromJava(env_, rec)->FileExists(BStr("a.txt"), &there), S_OK);
  // A Java true must become -1, the value of VARIANT_TRUE; passing on JNI's 1 would fail this
  // comparison.
  EXPECT_EQ(there, VARIANT_TRUE);
}

TEST_F(OvraWrapper, SymbolsAndInterfaceResultsCrossAsTheObjectsTheyStandFor) {
  // inc from Java: null is nil, a stub its own COM symbol, a Java symbol a new wrapper of it.
  struct TCounter : test::TFakeIOvra {
    // Keeps the symbol of the last call for inspection; a call with a nil symbol empties it again.
    ComPtr<IUnknown> symbol;
    HRESULT Inc_(IDispatch* value, const Variant& by, std::int32_t* result) override {
      symbol = ComPtr<IUnknown>(value);
      return test::TFakeIOvra::Inc_(value, by, result);
    }
  };
  // COM identity is decided by the pointer an object returns for IUnknown, since other interface
  // pointers of the same object may differ. Two null pointers count as the same.
  const auto same = [](IUnknown* a, IUnknown* b) {
    ComPtr<IUnknown> x, y;
    if (a) a->QueryInterface(IUnknown::kIID, x.PutVoid());
    if (b) b->QueryInterface(IUnknown::kIID, y.PutVoid());
    return x.Get() == y.Get();
  };
  const ComPtr<TCounter> fake = MakeComObject<TCounter>();
  jobject stub = IOvraToJava(env_, fake.Get(), false);
  jmethodID inc = Method(stub, "inc", "(Lcom/qvi/qvConfig/ISymbol;Ljava/lang/Object;)I");
  const ComPtr<test::TFakeISymbol> com_symbol = MakeComObject<test::TFakeISymbol>();
  jobject java_symbol = New("com/qvi/qvConfig/RecISymbol");
  Checked(env_->CallIntMethod(stub, inc, nullptr, nullptr));
  EXPECT_FALSE(fake->symbol);
  Checked(env_->CallIntMethod(stub, inc, ISymbolToJava(env_, com_symbol.Get(), false), nullptr));
  // A stub passed from Java must be unwrapped to the COM object behind it, not wrapped a second
  // time.
  EXPECT_TRUE(same(fake->symbol.Get(), com_symbol.Get()));
  Checked(env_->CallIntMethod(stub, inc, java_symbol, nullptr));
  ASSERT_TRUE(fake->symbol);
  EXPECT_FALSE(same(fake->symbol.Get(), com_symbol.Get()));
  std::int32_t count = 0;
  // Calling a member through the wrapper proves where it leads: the call has to appear in the
  // record of java_symbol. The returned number itself is not checked.
  EXPECT_EQ(fake->symbol.As<ISymbol>()->Get_SymVarType(&count), S_OK);
  EXPECT_EQ(Calls(java_symbol), "[getSymVarType()]");

  // Inc_ from COM: a wrapped Java symbol reaches Java as itself, a COM symbol as a stub.
  jobject rec = New("com/qvi/qvConfig/RecIOvra");
  const ComPtr<IQvOvra> wrapper = IOvraFromJava(env_, rec);
  // The wrapper returned by ISymbolFromJava is a temporary that lives until the end of the full
  // statement, so the raw pointer stays valid for the length of this call.
  EXPECT_EQ(wrapper->Inc_(ISymbolFromJava(env_, java_symbol).Get(), Variant(2), &count), S_OK);
  EXPECT_EQ(wrapper->Inc_(com_symbol.Get(), Variant(3), &count), S_OK);
  EXPECT_EQ(wrapper->Inc_(nullptr, Variant(4), &count), S_OK);
  // The class names tell the cases apart: RecISymbol is the original Java object, ISymbol the stub
  // made for the COM symbol.
  EXPECT_EQ(Calls(rec), "[inc(RecISymbol, 2), inc(ISymbol, 3), inc(null, 4)]");

  // Interface results from Java: a stub gives its object, a Java object a new wrapper of it, null
  // nil, a stub of an object without the interface is refused.
  const ComPtr<test::TFakeINotebook> notebook = MakeComObject<test::TFakeINotebook>();
  const ComPtr<test::TFakeIThread> other = MakeComObject<test::TFakeIThread>();
  jobject java_notebook = New("com/qvi/qvConfig/RecINotebook");
  struct Case {
    const char* what;
    jobject returned;
    HRESULT hr;
    const char* error;
  };
  // The last case needs StubFor: the Java class is right, so only the query on the COM object
  // behind it can reveal that it is a thread.
  for (const Case& c : std::vector<Case>{
           {"stub", INotebookToJava(env_, notebook.Get(), false), S_OK, nullptr},
           {"java", java_notebook, S_OK, nullptr},
           {"null", nullptr, S_OK, nullptr},
           {"stub of another object", StubFor("com/qvi/qvConfig/INotebook", static_cast<IUnknown*>(other.Get())),
            E_NOINTERFACE, "Interface not supported"}}) {
    SCOPED_TRACE(c.what);
    SetObject(rec, "interfaceResult", c.returned);
    ComPtr<IQvNotebook> result;
    const HRESULT hr = wrapper->get_Notebook(result.Put());
    EXPECT_EQ(hr, c.hr);
    // The error case is decided first because its returned object is not null either and would
    // otherwise fall into the branches for valid results.
    if (c.error) {
      EXPECT_EQ(ErrorText(), c.error);
      EXPECT_FALSE(result);
    } else if (!c.returned) {
      EXPECT_FALSE(result);
    } else if (std::string(c.what) == "stub") {
      EXPECT_TRUE(same(result.Get(), notebook.Get()));
    } else {
      ASSERT_TRUE(result);
      // Converting the result back must give the Java notebook itself, which shows that the
      // wrapper refers to the object the recorder returned.
      EXPECT_TRUE(env_->IsSameObject(INotebookToJava(env_, result.Get(), false), java_notebook));
    }
  }
  // BindFile wraps any Java object that is no stub, without a class check.
  SetObject(rec, "interfaceResult", Empty("com/qvi/jni/COMIDispatch"));
  ComPtr<IDispatch> bound;
  EXPECT_EQ(wrapper->BindFile(BStr("x.doc"), bound.Put()), S_OK);
  EXPECT_TRUE(bound);

  // A font result is asked for IFontDisp: the font object itself, never a wrapper; a picture
  // result that is no picture is refused.
  const ComPtr<IFontDisp> font = CreateFontObject(TFontDesc{});
  SetObject(rec, "interfaceResult", UnknownToJava(env_, font.Get(), true));
  ComPtr<IDispatch> font_back;
  EXPECT_EQ(wrapper->GetPropertyFont(Variant(), font_back.Put()), S_OK);
  EXPECT_TRUE(same(font_back.Get(), font.Get()));
  ComPtr<IDispatch> picture;
  // The recorder still returns the font set above. As GetPropertyIcon asks for a picture, the same
  // object that passed as a font must now fail, leaving the out pointer nil.
  EXPECT_EQ(wrapper->GetPropertyIcon(Variant(), picture.Put()), E_NOINTERFACE);
  EXPECT_EQ(ErrorText(), "Interface not supported");
  EXPECT_FALSE(picture);

  // getOvraObject of a wrapped Java function object gives that Java object.
  jobject java_ovra = New("com/qvi/qvConfig/RecIOvra");
  // The fake hands out a COM wrapper of a Java object. On its way back to Java it must be
  // unwrapped, so the caller gets java_ovra and not a stub around the wrapper.
  fake->object_result = ComPtr<IUnknown>(IOvraFromJava(env_, java_ovra).Get());
  jobject got = Checked(env_->CallObjectMethod(stub, Method(stub, "getOvraObject", "()Lcom/qvi/qvConfig/IOvra;")));
  EXPECT_TRUE(env_->IsSameObject(got, java_ovra));
}

}  // namespace
}  // namespace qv

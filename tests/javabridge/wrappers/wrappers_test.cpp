// The generated wrapper units against the real VM: the test unit ITestKinds (one member per kind)
// and the family's units, in both directions, with the recording fakes TFake<X> (COM side) and
// Rec<X> (Java side) the generator writes for the tests.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "javabridge/core/com_handles.h"
#include "javabridge/core/java_class_registry.h"
#include "javabridge/core/java_string.h"
#include "javabridge/core/java_stubs.h"
#include "javabridge/core/java_units.h"
#include "javabridge/core/jni_env.h"
#include "javabridge/wrappers/qvconfig_manifest.h"
#include "platform/com/error_info.h"
#include "tests/javabridge/core/java_test_vm.h"
#include "tests/javabridge/wrappers/family_natives.h"
#include "tests/javabridge/wrappers/generated_units.h"
#include "tests/javabridge/wrappers/qvconfig_test_fakes.h"
#include "tests/javabridge/wrappers/qvconfig_test_manifest.h"

namespace qv {
namespace {

using qvconfig::IQvAutoObject;
using qvconfig::IQvComponent;
using qvconfig_test::IQvTestKinds;

// All sixteen bytes are nonzero and differ from each other, so a swapped field, a wrong byte order
// or a dropped half changes both the comparison and the printed text.
constexpr GUID kSample = MakeGuid("{0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}");

using test::GeneratedUnits;

// ------------------------------------------------------------------------------------------ COM to Java

TEST_F(GeneratedUnits, ValuesCrossFromJavaResultsIntoComOutValues) {
  // A COM call on `kinds` enters the wrapper, which calls the matching Java getter of `rec`. The
  // getter answers from a *Result field, and the wrapper converts that answer into the COM out
  // value. One recorder serves the whole table, so fields set by earlier cases keep their values:
  // intResult is still -42 after the first case.
  jobject rec = Rec();
  const ComPtr<IQvTestKinds> kinds = ITestKindsFromJava(env_, rec);
  ASSERT_TRUE(kinds);
  // Both steps are closures over `rec` and `kinds`, so a case's Java objects are made when the
  // loop reaches it and not while the table is built.
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::function<void()> check;
  };
  const std::vector<Case> cases = {
      {"long", [&] { SetField(rec, "intResult", "I", jvalue{.i = -42}); },
       [&] {
         std::int32_t v = 0;
         EXPECT_EQ(kinds->get_Long(&v), S_OK);
         EXPECT_EQ(v, -42);
       }},
      {"VARIANT_BOOL true is -1", [&] { SetField(rec, "boolResult", "Z", jvalue{.z = JNI_TRUE}); },
       [&] {
         // Starts at 1, which is nonzero but is not VARIANT_TRUE (-1). The comparison therefore
         // fails if the getter leaves the variable alone, and also if it stores Java's JNI_TRUE
         // (1) unconverted.
         VARIANT_BOOL v = 1;
         EXPECT_EQ(kinds->get_Bool(&v), S_OK);
         EXPECT_EQ(v, VARIANT_TRUE);
       }},
      {"BSTR keeps every character", [&] { SetObject(rec, "textResult", StringToJava(env_, "Zoë 𝄞")); },
       [&] {
         // The last character lies outside the 16-bit range: the five characters take six UTF-16
         // units, and JNI's modified UTF-8 writes that character differently from standard UTF-8.
         // A conversion that mixes up the two encodings breaks here, while plain accented text
         // would still pass.
         BStr v("old");
         EXPECT_EQ(kinds->get_Text(&v), S_OK);
         EXPECT_EQ(v.str(), "Zoë 𝄞");
       }},
      {"null String is the empty text", [&] { SetObject(rec, "textResult", nullptr); },
       [&] {
         // Starts with text in it, so an empty result shows that the getter replaced the value and
         // did not merely return S_OK.
         BStr v("old");
         EXPECT_EQ(kinds->get_Text(&v), S_OK);
         EXPECT_EQ(v.str(), "");
       }},
      {"double", [&] { SetField(rec, "doubleResult", "D", jvalue{.d = 2.5}); },
       [&] {
         // Both getters answer from the same doubleResult. A DATE is itself a double, so 2.5 must
         // come through get_When unchanged, with no calendar conversion.
         double v = 0;
         EXPECT_EQ(kinds->get_Number(&v), S_OK);
         EXPECT_EQ(v, 2.5);
         DATE d = 0;
         EXPECT_EQ(kinds->get_When(&d), S_OK);
         EXPECT_EQ(d, 2.5);
       }},
      {"unsigned char above 127", [&] { SetField(rec, "byteResult", "B", jvalue{.b = static_cast<jbyte>(200)}); },
       [&] {
         // A Java byte is signed, so 200 is held as 200 - 256 = -56. It has to come back as the
         // unsigned 200, without sign extension.
         std::uint8_t v = 0;
         EXPECT_EQ(kinds->get_Byte(&v), S_OK);
         EXPECT_EQ(v, 200);
       }},
      {"VARIANT", [&] { SetObject(rec, "objectResult", StringToJava(env_, "text")); },
       [&] {
         // Starts as an integer VARIANT, so both the type tag and the content must be replaced. A
         // Java String arrives as VT_BSTR.
         Variant v(7);
         EXPECT_EQ(kinds->get_Value(&v), S_OK);
         EXPECT_EQ(v.vt(), VT_BSTR);
         EXPECT_EQ(v.bstrVal().str(), "text");
       }},
      {"GUID", [&] { SetObject(rec, "guidResult", Guid("{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}")); },
       [&] {
         // The Java GUID was made from lower-case text and is compared by value, so the case of
         // the digits plays no part.
         GUID v = GUID_NULL;
         EXPECT_EQ(kinds->get_Id(&v), S_OK);
         EXPECT_EQ(v, kSample);
       }},
      {"null GUID is GUID_NULL", [&] { SetObject(rec, "guidResult", nullptr); },
       [&] {
         // Starts as a real GUID, so that GUID_NULL has to be written by the getter.
         GUID v = kSample;
         EXPECT_EQ(kinds->get_Id(&v), S_OK);
         EXPECT_EQ(v, GUID_NULL);
       }},
      {"a stub gives its COM object",
       [&] {
         // This ComPtr ends with the closure, so by the time of the check the object lives through
         // the stub stored in `rec`. The stub refers to the fake itself, which is why long_result
         // may still be set after the stub is made.
         const ComPtr<test::TFakeITestKinds> fake = MakeComObject<test::TFakeITestKinds>();
         SetObject(rec, "interfaceResult", ITestKindsToJava(env_, fake.Get(), false));
         fake->long_result = 99;
       },
       [&] {
         ComPtr<IQvTestKinds> v;
         EXPECT_EQ(kinds->get_Kinds(v.Put()), S_OK);
         ASSERT_TRUE(v);
         // 99 can come only from the fake. Had the getter wrapped a Java recorder instead, the
         // answer would have come from that object's intResult.
         std::int32_t n = 0;
         EXPECT_EQ(v->get_Long(&n), S_OK);
         EXPECT_EQ(n, 99);
       }},
      {"a pure Java object gives a new strong wrapper", [&] { SetObject(rec, "interfaceResult", Rec()); },
       [&] {
         // The result is a second recorder with no COM object behind it, so a wrapper must be made
         // for it, distinct from the one `kinds` points to. The downcast to TWrapITestKinds is
         // valid because the object is known to be such a wrapper; it must not be applied to a
         // fake. The strong reference keeps the Java object from being collected while the wrapper
         // has it.
         ComPtr<IQvTestKinds> v;
         EXPECT_EQ(kinds->get_Kinds(v.Put()), S_OK);
         ASSERT_TRUE(v);
         EXPECT_NE(static_cast<IUnknown*>(v.Get()), static_cast<IUnknown*>(kinds.Get()));
         EXPECT_TRUE(static_cast<TWrapITestKinds*>(v.Get())->Refs().HasStrong());
       }},
      {"null interface is nil", [&] { SetObject(rec, "interfaceResult", nullptr); },
       [&] {
         ComPtr<IQvTestKinds> v;
         EXPECT_EQ(kinds->get_Kinds(v.Put()), S_OK);
         EXPECT_FALSE(v);
       }},
      {"IUnknown of a pure Java object: the FromJava of its class",
       [&] { SetObject(rec, "interfaceResult", New("com/qvi/qvConfig/RecIAutoObject")); },
       [&] {
         // An IUnknown pointer alone does not tell which wrapper class was chosen, so the test
         // queries for the interface of the Java object's own class.
         ComPtr<IUnknown> v;
         EXPECT_EQ(kinds->get_Unknown(v.Put()), S_OK);
         ComPtr<IQvAutoObject> auto_object;
         ASSERT_EQ(v->QueryInterface(IQvAutoObject::kIID, auto_object.PutVoid()), S_OK);
       }},
      {"IDispatch of a Java object that stands for nothing",
       [&] { SetObject(rec, "interfaceResult", Empty("com/qvi/jni/COMIDispatch")); },
       [&] {
         // A COMIDispatch stub with handle 0 still gives an object here, whereas the IPictureDisp
         // case with an empty COMIUnknown stub gives nil.
         ComPtr<IDispatch> v;
         EXPECT_EQ(kinds->get_Dispatch(v.Put()), S_OK);
         EXPECT_TRUE(v);
       }},
      {"IPictureDisp of a stub of an object that is none is refused",
       [&] {
         const ComPtr<test::TFakeITestKinds> fake = MakeComObject<test::TFakeITestKinds>();
         SetObject(rec, "interfaceResult", UnknownToJava(env_, static_cast<IUnknown*>(fake.Get()), true));
       },
       [&] {
         // The stub does hold a live object, so the refusal comes from its interfaces and not from
         // a missing handle. The failure carries its error text, and the out pointer stays nil.
         ComPtr<IDispatch> v;
         EXPECT_EQ(kinds->get_Picture(v.Put()), E_NOINTERFACE);
         EXPECT_EQ(ErrorText(), "Interface not supported");
         EXPECT_FALSE(v);
       }},
      {"IPictureDisp of a Java object that stands for no COM object is nil",
       [&] { SetObject(rec, "interfaceResult", Empty("com/qvi/jni/COMIUnknown")); },
       [&] {
         ComPtr<IDispatch> v;
         EXPECT_EQ(kinds->get_Picture(v.Put()), S_OK);
         EXPECT_FALSE(v);
       }},
  };
  // `arrange` must run before `check`. A failed ASSERT inside a closure returns from that closure
  // alone, so the later cases still run, and the trace names the case that failed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    c.check();
  }
}

// The recorder writes each call with its arguments as text, so comparing one string at the end
// checks the converted values, the order of the calls and that no extra call was made.
TEST_F(GeneratedUnits, ComArgumentsReachJavaAsTheirJavaValues) {
  jobject rec = Rec();
  const ComPtr<IQvTestKinds> kinds = ITestKindsFromJava(env_, rec);
  const ComPtr<test::TFakeITestKinds> fake = MakeComObject<test::TFakeITestKinds>();
  // The byte 250 is printed as -6, since 250 - 256 = -6 in Java's signed byte.
  EXPECT_EQ(kinds->Take(-7, VARIANT_TRUE, BStr("é"), 1.5, 3.25, 250, Variant(12), kSample), S_OK);
  // Edge values: 5 is neither VARIANT_TRUE nor VARIANT_FALSE and arrives as true. An empty BSTR
  // arrives as '' and not as null, an empty VARIANT as COMVariant.UNINITIALIZED, and GUID_NULL as
  // a Java null.
  EXPECT_EQ(kinds->Take(0, 5, BStr(), 0, 0, 0, Variant(), GUID_NULL), S_OK);
  // Nil interfaces arrive as null. The fake has no Java object of its own, so it arrives as a
  // stub, which the recorder prints by its class name, ITestKinds.
  EXPECT_EQ(kinds->TakeObjects(nullptr, nullptr, nullptr, fake.Get(), nullptr), S_OK);
  EXPECT_EQ(kinds->put_Text(BStr("set")), S_OK);
  EXPECT_EQ(Calls(rec),
            "[take(-7, true, 'é', 1.5, 3.25, -6, 12, {0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}), "
            "take(0, true, '', 0.0, 0.0, 0, COMVariant.UNINITIALIZED, null), takeObjects(null, null, null, ITestKinds, "
            "null), "
            "setText('set')]");
}

// A by-reference COM parameter crosses as a one-element Java array. The caller's value goes in as
// the element, and the element is copied back into the caller's variable after the call.
TEST_F(GeneratedUnits, ForwarderBoxesCarryValuesBothWaysAndOutBoxesStartCleared) {
  jobject rec = Rec();
  const ComPtr<IQvTestKinds> kinds = ITestKindsFromJava(env_, rec);
  SetField(rec, "intResult", "I", jvalue{.i = 8});
  SetField(rec, "boolResult", "Z", jvalue{.z = JNI_FALSE});
  SetObject(rec, "textResult", StringToJava(env_, "back"));
  SetObject(rec, "objectResult", StringToJava(env_, "v"));
  SetField(rec, "byteResult", "B", jvalue{.b = 3});
  // The values going in differ from the results set above (5 against 8, "in" against "back", 9
  // against 3), so a value that failed to cross in either direction shows up.
  std::int32_t l = 5;
  VARIANT_BOOL b = 1;  // any nonzero is true
  BStr s("in");
  Variant v(4);
  std::uint8_t c = 9;
  EXPECT_EQ(kinds->Boxes(&l, &b, &s, &v, &c), S_OK);
  EXPECT_EQ(l, 8);
  EXPECT_EQ(b, VARIANT_FALSE);
  EXPECT_EQ(s.str(), "back");
  EXPECT_EQ(v.bstrVal().str(), "v");
  EXPECT_EQ(c, 3);
  // The variables now hold the results of the first call. The recorded line shows what an out-only
  // box starts with: the numbers and the boolean still appear as 8, false and 3, while the text
  // and the VARIANT are shown empty and not as "back" and "v".
  EXPECT_EQ(kinds->OutBoxes(&l, &b, &s, &v, &c), S_OK);
  EXPECT_EQ(Calls(rec),
            "[boxes([5], [true], ['in'], [4], [9]), outBoxes([8], [false], [''], [COMVariant.UNINITIALIZED], [3])]");

  // An interface box element that is a pure Java object comes back as a wrapper, not as nil.
  SetObject(rec, "interfaceResult", Rec());
  ComPtr<IQvTestKinds> element;
  ComPtr<IUnknown> unknown;
  EXPECT_EQ(kinds->ObjectBoxes(element.Put(), unknown.Put()), S_OK);
  EXPECT_TRUE(element);
  EXPECT_TRUE(unknown);
}

// A Java exception must not cross into COM callers. The wrapper turns it into an HRESULT and
// leaves the message as the thread's error description. ErrorText clears that description as it
// reads it, so each failing call is checked before the next one is made.
TEST_F(GeneratedUnits, ForwarderFailuresAreHResultsWithTheirText) {
  jobject rec = Rec();
  const ComPtr<IQvTestKinds> kinds = ITestKindsFromJava(env_, rec);
  // A result is prepared as well, so the failure below comes from the throw and not from a missing
  // value.
  SetObject(rec, "textResult", StringToJava(env_, "keep"));
  jvalue text;
  text.l = StringToJava(env_, "x");
  // While throwText is not null, the recorder throws with that message instead of answering;
  // setting it back to null ends this.
  SetField(rec, "throwText", "Ljava/lang/String;", text);
  BStr s("old");
  EXPECT_EQ(kinds->get_Text(&s), E_UNEXPECTED);
  EXPECT_EQ(ErrorText(), "x");
  // A member with an HRESULT of its own: Java's int, and a bridge failure is a failure HRESULT.
  EXPECT_EQ(kinds->Status(1), E_UNEXPECTED);
  // The description was cleared by the previous read, so finding "x" again proves that Status
  // reported its own failure.
  EXPECT_EQ(ErrorText(), "x");
  SetField(rec, "throwText", "Ljava/lang/String;", jvalue{.l = nullptr});
  // 0x80070057 does not fit a positive jint. The cast keeps the bits and gives -2147024809, which
  // must come back as the same HRESULT.
  SetField(rec, "intResult", "I", jvalue{.i = static_cast<jint>(0x80070057)});
  EXPECT_EQ(kinds->Status(1), static_cast<HRESULT>(0x80070057));
  // 1 is S_FALSE, a success code other than S_OK. It must reach the caller as it is and not be
  // flattened to S_OK.
  SetField(rec, "intResult", "I", jvalue{.i = 1});
  EXPECT_EQ(kinds->Status(1), S_FALSE);

  // A stub whose COM object does not answer the result's interface.
  const ComPtr<test::TFakeIAutoObject> other = MakeComObject<test::TFakeIAutoObject>();
  // The Java class of this stub is the right one, but its handle belongs to an object with a
  // different interface. A check of the Java class would pass, so the mismatch has to be found by
  // asking the COM object.
  jobject stub = Empty("com/qvi/qvConfig/ITestKinds");
  SetStubHandle(env_, stub, MakeComHandle(other.Get()));
  SetObject(rec, "interfaceResult", stub);
  ComPtr<IQvTestKinds> v;
  EXPECT_EQ(kinds->get_Kinds(v.Put()), E_NOINTERFACE);
  EXPECT_EQ(ErrorText(), "Interface not supported");
  EXPECT_FALSE(v);
}

// The wrapper is built for ITestKinds but called through a pointer to its base interface. The
// base's slots must therefore lead to the Java methods of the same object.
TEST_F(GeneratedUnits, ADerivedWrapperServesItsBasesSlotsThroughTheirUnits) {
  jobject rec = Rec();
  SetObject(rec, "textResult", StringToJava(env_, "Kinds"));
  const ComPtr<IQvTestKinds> kinds = ITestKindsFromJava(env_, rec);
  IQvAutoObject* as_base = kinds.Get();
  BStr name;
  EXPECT_EQ(as_base->get_ClassName_(&name), S_OK);
  EXPECT_EQ(name.str(), "Kinds");
  // The eight VARIANTs are arguments. The ninth parameter is the COM result, which becomes the
  // Java return value and so does not appear in the recorded argument list.
  Variant eight[8];
  Variant result;
  EXPECT_EQ(
      as_base->GenericMethod(eight[0], eight[1], eight[2], eight[3], eight[4], eight[5], eight[6], eight[7], &result),
      S_OK);
  EXPECT_EQ(Calls(rec),
            "[getClassName_(), genericMethod(COMVariant.UNINITIALIZED, COMVariant.UNINITIALIZED, "
            "COMVariant.UNINITIALIZED, COMVariant.UNINITIALIZED, "
            "COMVariant.UNINITIALIZED, COMVariant.UNINITIALIZED, COMVariant.UNINITIALIZED, COMVariant.UNINITIALIZED)]");
}

// A late-bound caller first turns a name into a DISPID and then invokes that number with its
// arguments in a DISPPARAMS, without using the interface's own slots.
TEST_F(GeneratedUnits, LateBoundCallersReachTheJavaMethodsThroughTheFamilysDescription) {
  jobject rec = Rec();
  SetObject(rec, "textResult", StringToJava(env_, "Late"));
  const ComPtr<IQvTestKinds> kinds = ITestKindsFromJava(env_, rec);
  struct Case {
    const char* name;
    WORD flags;
    std::vector<Variant> args;  // last first
    const char* calls;
  };
  // The recorder is shared and never cleared, so each expected text includes the calls of the
  // cases before it. Adding or reordering a case changes the texts that follow.
  const std::vector<Case> cases = {
      {"ClassName_", DISPATCH_PROPERTYGET, {}, "[getClassName_()]"},
      {"Text", DISPATCH_PROPERTYGET, {}, "[getClassName_(), getText()]"},
      {"Status", DISPATCH_METHOD, {Variant(3)}, "[getClassName_(), getText(), status(3)]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    DISPID id = 0;
    ASSERT_EQ(kinds->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), S_OK);
    // Ids from kFirstForwardedDispid upwards form a separate range. Staying below it shows that
    // the name was found in the family's description.
    EXPECT_LT(id, kFirstForwardedDispid);
    // rgvarg needs a pointer to non-const VARIANTs and the case is const, so the arguments are
    // copied. The copy must outlive the Invoke call below.
    std::vector<Variant> args = c.args;
    DISPPARAMS params;
    // A call without arguments passes a null array together with a count of 0.
    params.rgvarg = args.empty() ? nullptr : args.data();
    params.cArgs = static_cast<UINT>(args.size());
    Variant result;
    EXCEPINFO excep{};
    UINT arg_err = 0;
    EXPECT_EQ(kinds->Invoke(id, GUID_NULL, 0, c.flags, &params, &result, &excep, &arg_err), S_OK);
    EXPECT_EQ(Calls(rec), c.calls);
  }
}

// An IUnknown result that is a plain Java object comes back as a wrapper. That wrapper, and not
// the field the object was read from, has to keep the object usable for the COM caller.
TEST_F(GeneratedUnits, AnIUnknownResultThatIsAPureJavaObjectOutlivesItsJavaReferences) {
  jobject rec = New("com/qvi/qvConfig/RecIComponent");
  const ComPtr<IQvComponent> component = IComponentFromJava(env_, rec);
  SetObject(rec, "interfaceResult", New("com/qvi/qvConfig/RecIAutoObject"));
  ComPtr<IUnknown> enumerator;
  ASSERT_EQ(component->get__NewEnum(enumerator.Put()), S_OK);
  // Takes the object out of the recorder's field before the collector runs, so the field no longer
  // holds it.
  SetObject(rec, "interfaceResult", nullptr);
  jclass system = env_->FindClass("java/lang/System");
  for (int i = 0; i < 3; ++i)
    env_->CallStaticVoidMethod(system, env_->GetStaticMethodID(system, "gc", "()V")), Checked();
  ComPtr<IQvAutoObject> auto_object;
  ASSERT_EQ(enumerator->QueryInterface(IQvAutoObject::kIID, auto_object.PutVoid()), S_OK);
  BStr name("old");
  // Checks just the status: S_OK means the wrapper could still call its Java object. No textResult
  // was set on that object, so the name itself is of no interest.
  EXPECT_EQ(auto_object->get_ClassName_(&name), S_OK);
}

// ------------------------------------------------------------------------------------------ Java to COM

TEST_F(GeneratedUnits, NativesCallTheComMemberAndConvertItsResult) {
  // The opposite direction: a Java call on the stub enters a native, which finds the COM object
  // through the stub's handle, calls the member and converts the result. The fake answers from its
  // *_result fields and notes each call as text.
  const ComPtr<test::TFakeITestKinds> fake = MakeComObject<test::TFakeITestKinds>();
  jobject stub = ITestKindsToJava(env_, fake.Get(), false);
  ASSERT_NE(stub, nullptr);
  fake->long_result = 41;
  // Neither 1 nor VARIANT_TRUE, so the native must treat nonzero as true for Java to see JNI_TRUE.
  fake->bool_result = 5;
  fake->text_result = BStr("Zoë");
  fake->double_result = 0.5;
  fake->byte_result = 200;
  fake->variant_result = Variant(3);
  fake->guid_result = kSample;
  EXPECT_EQ(Checked(env_->CallIntMethod(stub, Method(stub, "getLong", "()I"))), 41);
  EXPECT_EQ(Checked(env_->CallBooleanMethod(stub, Method(stub, "getBool", "()Z"))), JNI_TRUE);
  EXPECT_EQ(test::JavaText(env_, static_cast<jstring>(Checked(
                                     env_->CallObjectMethod(stub, Method(stub, "getText", "()Ljava/lang/String;"))))),
            "Zoë");
  EXPECT_EQ(Checked(env_->CallDoubleMethod(stub, Method(stub, "getWhen", "()D"))), 0.5);
  // Java receives 200 as the signed byte -56; the cast back to an unsigned byte recovers 200.
  EXPECT_EQ(static_cast<std::uint8_t>(Checked(env_->CallByteMethod(stub, Method(stub, "getByte", "()B")))), 200);
  jobject value = Checked(env_->CallObjectMethod(stub, Method(stub, "getValue", "()Ljava/lang/Object;")));
  jclass integer = env_->FindClass("java/lang/Integer");
  EXPECT_TRUE(env_->IsInstanceOf(value, integer));
  jobject id = Checked(env_->CallObjectMethod(stub, Method(stub, "getId", "()Lcom/qvi/jni/GUID;")));
  ASSERT_NE(id, nullptr);
  GUID back = GUID_NULL;
  // Converts the Java GUID back, so the comparison is between values and does not depend on how
  // Java prints a GUID.
  java_units::TGuid::FromJava(env_, id, back);
  EXPECT_EQ(back, kSample);
  // A secret member never asks COM for its value.
  EXPECT_EQ(test::JavaText(env_, static_cast<jstring>(Checked(
                                     env_->CallObjectMethod(stub, Method(stub, "getSecret", "()Ljava/lang/String;"))))),
            "");
  // Java arguments reach COM; a null String is the empty text, null GUID is GUID_NULL.
  env_->CallVoidMethod(stub, Method(stub, "take", "(IZLjava/lang/String;DDBLjava/lang/Object;Lcom/qvi/jni/GUID;)V"), 3,
                       JNI_TRUE, nullptr, 1.0, 2.0, static_cast<jbyte>(-1), nullptr,
                       Guid(GuidToString(kSample).c_str())),
      Checked();
  // `new` is a Java keyword and `clone` a method of java.lang.Object, so the Java names have a
  // trailing underscore. The fake must still see the COM members New and Clone.
  env_->CallVoidMethod(stub, Method(stub, "new_", "()V")), Checked();
  env_->CallVoidMethod(stub, Method(stub, "clone_", "()V")), Checked();
  EXPECT_EQ(TakeJavaFailure(), "");
  // getSecret has no entry here, although it was called between getId and take: its empty answer
  // was given without COM. In the Take entry, the Java byte -1 is 255, the null String prints as
  // nothing and the null Object as "null".
  const std::vector<std::string> expected = {
      "get_Long()", "get_Bool()",
      "get_Text()", "get_When()",
      "get_Byte()", "get_Value()",
      "get_Id()",   "Take(3, true, , 1, 2, 255, null, {0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D})",
      "New()",      "Clone()"};
  EXPECT_EQ(fake->calls, expected);
}

TEST_F(GeneratedUnits, NativeBoxesAreWrittenBackOnlyWhenTheMemberSucceeds) {
  const ComPtr<test::TFakeITestKinds> fake = MakeComObject<test::TFakeITestKinds>();
  jobject stub = ITestKindsToJava(env_, fake.Get(), false);
  jmethodID boxes = Method(stub, "boxes", "([I[Z[Ljava/lang/String;[Ljava/lang/Object;[B)V");
  // Makes a fresh set of one-element arrays for each call, so values written back by one call
  // cannot be mistaken for those of another. The boolean and byte elements start at zero.
  auto make = [&](jint l, const char* s) {
    jintArray ints = env_->NewIntArray(1);
    env_->SetIntArrayRegion(ints, 0, 1, &l);
    jbooleanArray bools = env_->NewBooleanArray(1);
    jobjectArray texts = env_->NewObjectArray(1, env_->FindClass("java/lang/String"), StringToJava(env_, s));
    jobjectArray objects = env_->NewObjectArray(1, env_->FindClass("java/lang/Object"), nullptr);
    jbyteArray bytes = env_->NewByteArray(1);
    return std::make_tuple(ints, bools, texts, objects, bytes);
  };
  auto element = [&](jintArray ints) {
    jint v = 0;
    env_->GetIntArrayRegion(ints, 0, 1, &v);
    return v;
  };
  fake->long_result = 77;
  fake->text_result = BStr("new");
  auto [i1, b1, s1, o1, y1] = make(5, "old");
  env_->CallVoidMethod(stub, boxes, i1, b1, s1, o1, y1), Checked();
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_EQ(element(i1), 77);
  EXPECT_EQ(test::JavaText(env_, static_cast<jstring>(env_->GetObjectArrayElement(s1, 0))), "new");

  // The fake's results are still 77 and "new". Finding 5 and "old" in the arrays afterwards shows
  // that a failing member leaves the Java caller's boxes untouched.
  fake->fail = static_cast<HRESULT>(0x80070057);
  auto [i2, b2, s2, o2, y2] = make(5, "old");
  env_->CallVoidMethod(stub, boxes, i2, b2, s2, o2, y2), Checked();
  HRESULT hr = 0;
  EXPECT_EQ(TakeJavaFailure(&hr), "fake failure");
  EXPECT_EQ(hr, static_cast<HRESULT>(0x80070057));
  EXPECT_EQ(element(i2), 5);
  EXPECT_EQ(test::JavaText(env_, static_cast<jstring>(env_->GetObjectArrayElement(s2, 0))), "old");

  // An array of no element is refused before COM is called.
  fake->fail = S_OK;
  // Forgets the two earlier calls, so that an empty list at the end means this last call never
  // reached the fake.
  fake->calls.clear();
  // One array of the five is replaced by an empty one and the others stay valid. A single box
  // without an element is enough to refuse the whole call.
  auto [i3, b3, s3, o3, y3] = make(5, "old");
  jobjectArray empty = env_->NewObjectArray(0, env_->FindClass("java/lang/String"), nullptr);
  env_->CallVoidMethod(stub, boxes, i3, b3, empty, o3, y3), Checked();
  EXPECT_EQ(TakeJavaFailure(&hr), "The by-reference array holds no element");
  EXPECT_EQ(hr, E_FAIL);
  EXPECT_TRUE(fake->calls.empty());
}

TEST_F(GeneratedUnits, NativeFailuresReachJavaAsCOMExceptions) {
  // The COM member's own failure, with its error info.
  const ComPtr<test::TFakeITestKinds> fake = MakeComObject<test::TFakeITestKinds>();
  jobject stub = ITestKindsToJava(env_, fake.Get(), false);
  fake->fail = static_cast<HRESULT>(0x80070057);
  // The 0 carries no information: the failure travels as the pending exception, which holds the
  // HRESULT and the description set by the COM member.
  EXPECT_EQ(Checked(env_->CallIntMethod(stub, Method(stub, "getLong", "()I"))), 0);
  HRESULT hr = 0;
  EXPECT_EQ(TakeJavaFailure(&hr), "fake failure");
  EXPECT_EQ(hr, static_cast<HRESULT>(0x80070057));
  // A member with an HRESULT of its own answers it and raises nothing.
  fake->fail = S_OK;
  // The failure code is placed in long_result while `fail` stays S_OK, because Status returns its
  // HRESULT as its value. Java gets the code as an int, so the caller has to test it, as no
  // exception is raised.
  fake->long_result = static_cast<std::int32_t>(0x80004001);
  EXPECT_EQ(Checked(env_->CallIntMethod(stub, Method(stub, "status", "(I)I"), 2)), static_cast<jint>(0x80004001));
  EXPECT_EQ(TakeJavaFailure(), "");

  struct Case {
    const char* name;
    std::function<void()> call;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"a stub standing for nothing",
       [&] {
         // The message uses the COM names, so Java's getClassName_ is reported as
         // IQvAutoObject.ClassName_.
         jobject empty = Empty("com/qvi/qvConfig/IAutoObject");
         Checked(env_->CallObjectMethod(empty, Method(empty, "getClassName_", "()Ljava/lang/String;")));
       },
       "calling abstract IQvAutoObject.ClassName_"},
      {"an inherited member of a stub standing for nothing",
       [&] {
         // The stub is an ITestKinds, but the message names IQvAutoObject, the interface that
         // declares the member. The property is named without its "set" prefix.
         jobject empty = Empty("com/qvi/qvConfig/ITestKinds");
         env_->CallVoidMethod(empty, Method(empty, "setProperty_", "(Ljava/lang/String;Ljava/lang/Object;)V"), nullptr,
                              nullptr),
             Checked();
       },
       "calling abstract IQvAutoObject.Property_"},
      {"a Java object of another class", [&] { IAutoObjectFromJava(env_, StringToJava(env_, "not one")); },
       "Java class must be subclass of com.qvi.qvConfig.IAutoObject"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectFailure(c.call, c.message);
  }
}

// A fake whose int getter frees the handle it is called through (as a callback or another thread
// may) and then goes on with its own state.
class TReleasingKinds : public test::TFakeITestKinds {
public:
  // Lives outside the fake, so the flags can still be read after the fake is destroyed. It must
  // outlive the object that points to it.
  struct TSeen {
    bool gone = false;
    bool alive_after_release = false;
  };
  explicit TReleasingKinds(TSeen* seen) : seen_(seen) {}
  ~TReleasingKinds() override { seen_->gone = true; }
  // Frees the handle in the middle of the call made through it. The exchange sets the member to 0
  // before the release, so a second call does not free the same handle again. The base getter then
  // still reads the object's own fields, which works only if the caller holds a reference of its
  // own for the length of the call.
  HRESULT get_Long(std::int32_t* result) override {
    if (handle != 0) ReleaseComHandle(std::exchange(handle, 0));
    seen_->alive_after_release = !seen_->gone;
    return test::TFakeITestKinds::get_Long(result);
  }
  // 0 means there is nothing to free. The test fills it in once the stub exists, since the handle
  // is made together with the stub.
  TComHandle handle = 0;

private:
  // Borrowed from the test and not deleted here.
  TSeen* seen_;
};

TEST_F(GeneratedUnits, AStubsObjectLastsUntilTheEndOfACallThatFreesItsHandle) {
  // The stub's own handle (made for the unit's interface), and one of the object's identity that
  // the native casts first.
  for (const bool identity : {false, true}) {
    SCOPED_TRACE(identity ? "a handle of the identity" : "the stub's own handle");
    // Declared outside the inner block, so it outlives the fake, and made anew in each round, so
    // the flags of the first do not leak into the second.
    TReleasingKinds::TSeen seen;
    jobject stub = nullptr;
    {
      // This reference ends with the block, which leaves the stub's handle as the holder of the
      // object. If the ComPtr lived longer, the object could not disappear at the end of the call.
      const ComPtr<TReleasingKinds> fake = MakeComObject<TReleasingKinds>(&seen);
      fake->long_result = 9;
      stub = ITestKindsToJava(env_, fake.Get(), false);
      if (identity) {
        // The old handle is saved before SetStubHandle overwrites the field, and released
        // afterwards. Were it left live, it would go on holding the object and `seen.gone` would
        // stay false after the call.
        const TComHandle own = env_->GetIntField(stub, StubIds().intf);
        SetStubHandle(env_, stub, MakeComHandle(IdentityOf(fake.Get()).Get()));
        ReleaseComHandle(own);
      }
      // Read after the possible swap, so the getter frees the handle that the call really goes
      // through.
      fake->handle = env_->GetIntField(stub, StubIds().intf);
    }
    ASSERT_FALSE(seen.gone) << "the stub's handle holds the object";
    jmethodID get_long = Method(stub, "getLong", "()I");
    EXPECT_EQ(Checked(env_->CallIntMethod(stub, get_long)), 9);
    EXPECT_EQ(TakeJavaFailure(), "");
    // Together with the next check this fixes the order: the handle is freed, the object is still
    // alive for the rest of the getter, and it is gone once the call has returned.
    EXPECT_TRUE(seen.alive_after_release);
    EXPECT_TRUE(seen.gone) << "the call's end gives the last reference back";
    // The handle is stale now: refused, never followed.
    EXPECT_EQ(Checked(env_->CallIntMethod(stub, get_long)), 0);
    HRESULT hr = 0;
    EXPECT_EQ(TakeJavaFailure(&hr), "Object probably already freed. Invalid COM handle");
    EXPECT_EQ(hr, E_HANDLE);
  }
}

TEST_F(GeneratedUnits, InitIdsNamesTheMethodItCannotFind) {
  // The signature is wrong on purpose: the Java method returns a String, not an int. JNI looks a
  // method up by name and signature together, so it is not found although the name exists.
  static const java_units::TMemberSpec members[] = {{"get_ClassName_", "getClassName_", "()I", "ClassName_"}};
  static jmethodID ids[1] = {};
  java_units::TJavaUnit unit{
      "IAutoObject", "IQvAutoObject", IQvAutoObject::kIID, IQvAutoObject::kIID, members, 1, nullptr, 0, ids, nullptr};
  jclass cls = env_->FindClass("com/qvi/qvConfig/IAutoObject");
  java_units::InitIds(env_, cls, unit);
  // The message names the Java class and method, which tells a maintainer which entry of the
  // unit's table does not match the class.
  EXPECT_EQ(TakeJavaFailure(), "Invalid signature IAutoObject.getClassName_");
}

// ------------------------------------------------------------------------------------------ fixed natives

TEST_F(GeneratedUnits, BuildInterfaceMakesANewWrapperAndStubEachTime) {
  // `rec` is the Java implementation. buildInterface puts a COM wrapper around it and returns a
  // stub of that wrapper, so a call on the stub goes from Java to COM and back to `rec`.
  jobject rec = Rec();
  jmethodID build = Method(rec, "buildInterface", "()Lcom/qvi/qvConfig/ITestKinds;");
  jobject first = Checked(env_->CallObjectMethod(rec, build));
  jobject second = Checked(env_->CallObjectMethod(rec, build));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(env_->IsSameObject(first, second));
  // Two COM pointers tell whether they belong to one object only when both are its identity
  // IUnknown, so the identities are compared and not the stubs' interface pointers.
  const ComPtr<IUnknown> a = IdentityOf(GetStubInterface(env_, first).Get());
  const ComPtr<IUnknown> b = IdentityOf(GetStubInterface(env_, second).Get());
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.Get(), b.Get());
  // The stub's calls reach the implementation through its wrapper.
  SetField(rec, "intResult", "I", jvalue{.i = 12});
  EXPECT_EQ(Checked(env_->CallIntMethod(first, Method(first, "getLong", "()I"))), 12);

  // setInterface(0) on a stub of a wrapper makes the wrapper weak and leaves the stub bound.
  ComPtr<IQvTestKinds> wrapped;
  // `a` came from a stub that buildInterface made, so the object is known to be a wrapper and the
  // downcast below is valid. `a` and `wrapped` also keep the wrapper alive after its Java
  // reference turns weak.
  ASSERT_EQ(a->QueryInterface(IQvTestKinds::kIID, wrapped.PutVoid()), S_OK);
  auto* wrapper = static_cast<TWrapITestKinds*>(wrapped.Get());
  EXPECT_TRUE(wrapper->Refs().HasStrong());
  EXPECT_EQ(Checked(env_->CallBooleanMethod(first, Method(first, "setInterface", "(I)Z"), 0)), JNI_TRUE);
  EXPECT_FALSE(wrapper->Refs().HasStrong());
  EXPECT_EQ(IdentityOf(GetStubInterface(env_, first).Get()).Get(), a.Get());
}

TEST_F(GeneratedUnits, SetInterfaceTakesAHandleAndRefusesAnObjectOfAnotherInterface) {
  const ComPtr<test::TFakeITestKinds> fake = MakeComObject<test::TFakeITestKinds>();
  const ComPtr<test::TFakeIAutoObject> other = MakeComObject<test::TFakeIAutoObject>();
  jobject stub = Empty("com/qvi/qvConfig/ITestKinds");
  jmethodID set = Method(stub, "setInterface", "(I)Z");
  const TComHandle handle = MakeComHandle(fake.Get());
  EXPECT_EQ(Checked(env_->CallBooleanMethod(stub, set, handle)), JNI_TRUE);
  // The stub makes a handle of its own instead of taking over the one it was given. The two
  // numbers differ, and the caller must still release its own.
  const jint field = env_->GetIntField(stub, StubIds().intf);
  EXPECT_TRUE(IsLiveComHandle(field));
  EXPECT_NE(field, handle);
  ReleaseComHandle(handle);
  const TComHandle other_handle = MakeComHandle(other.Get());
  // A refused object does not leave the stub as it was. The call answers false, the field becomes
  // 0 and the earlier handle is no longer live, so the caller cannot count on the previous
  // binding.
  EXPECT_EQ(Checked(env_->CallBooleanMethod(stub, set, other_handle)), JNI_FALSE);
  EXPECT_EQ(env_->GetIntField(stub, StubIds().intf), 0);
  EXPECT_FALSE(IsLiveComHandle(field));
  ReleaseComHandle(other_handle);
  // A field holding a stale handle stands for nothing and takes the new one.
  SetStubHandle(env_, stub, field);
  const TComHandle again = MakeComHandle(fake.Get());
  EXPECT_EQ(Checked(env_->CallBooleanMethod(stub, set, again)), JNI_TRUE);
  EXPECT_TRUE(IsLiveComHandle(env_->GetIntField(stub, StubIds().intf)));
  ReleaseComHandle(again);
  // A forged handle is refused.
  Checked(env_->CallBooleanMethod(stub, set, 0x7FFF1234));
  HRESULT hr = 0;
  // Taking the failure also clears it; a pending exception would make TearDown report an error.
  TakeJavaFailure(&hr);
  EXPECT_EQ(hr, E_HANDLE);
}

TEST_F(GeneratedUnits, ConnectToWithoutAConnectionPointAnswersZeroAndCreateInterfaceMakesNothing) {
  const ComPtr<test::TFakeIAutoObject> source = MakeComObject<test::TFakeIAutoObject>();
  jobject rec = Rec();
  jobject source_stub = IAutoObjectToJava(env_, source.Get(), false);
  // The fake source offers no connection point. That is not treated as an error: the answer is 0
  // and no exception is raised.
  EXPECT_EQ(Checked(env_->CallIntMethod(rec, Method(rec, "connectTo", "(Lcom/qvi/jni/COMIUnknown;)I"), source_stub)),
            0);
  EXPECT_EQ(TakeJavaFailure(), "");
  // Passing the 0 back is accepted quietly, so Java code may disconnect without first checking
  // whether the connection was made.
  env_->CallVoidMethod(rec, Method(rec, "disconnectFrom", "(Lcom/qvi/jni/COMIUnknown;I)V"), source_stub, 0), Checked();
  EXPECT_EQ(TakeJavaFailure(), "");

  // The ComPtr is a temporary that ends with this statement, so from here on the stub's handle
  // keeps the fake alive.
  jobject stub = ITestKindsToJava(env_, MakeComObject<test::TFakeITestKinds>().Get(), false);
  testing::internal::CaptureStdout();
  env_->CallVoidMethod(stub, Method(stub, "createInterface", "()V")), Checked();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ITestKinds is not implemented yet. Please implement.\n");
  // The stub was bound before the call, so the 0 shows that createInterface also drops the
  // existing binding.
  EXPECT_EQ(env_->GetIntField(stub, StubIds().intf), 0);
}

TEST_F(GeneratedUnits, AWrapperHandedBackToJavaIsItsOwnJavaObjectUnlessUnwrappingIsSuppressed) {
  jobject rec = Rec();
  const ComPtr<IQvTestKinds> kinds = ITestKindsFromJava(env_, rec);
  // Passing false lets the bridge recognise its own wrapper and return the Java object inside it.
  // Passing true, as below, gives a stub even for such a wrapper.
  EXPECT_TRUE(env_->IsSameObject(ITestKindsToJava(env_, kinds.Get(), false), rec));
  jobject stub = ITestKindsToJava(env_, kinds.Get(), true);
  EXPECT_FALSE(env_->IsSameObject(stub, rec));
  jclass cls = env_->FindClass("com/qvi/qvConfig/ITestKinds");
  EXPECT_TRUE(env_->IsInstanceOf(stub, cls));
  // Null maps to null in both directions, without a failure.
  EXPECT_EQ(ITestKindsToJava(env_, nullptr, false), nullptr);
  EXPECT_FALSE(ITestKindsFromJava(env_, nullptr));
}

// ------------------------------------------------------------------------------------------ components

TEST_F(GeneratedUnits, AComponentFlagWrapperAnswersForIQvComponent) {
  jobject grid = New("com/qvi/qvConfig/RecIGrid");
  const ComPtr<qvconfig::IQvGrid> wrapper = IGridFromJava(env_, grid);
  ASSERT_TRUE(wrapper);
  // The wrapper was made by the grid unit but is handed to the component unit, which must still
  // recognise it and return the original grid object instead of a new stub.
  EXPECT_TRUE(env_->IsSameObject(IComponentToJava(env_, wrapper.Get(), false), grid));
  // A component wrapper of a grid serves the component members through the component unit.
  jvalue count;
  count.i = 6;
  SetField(grid, "intResult", "I", count);
  std::int32_t related = 0;
  // RelatedCount belongs to the component interface. The 6 set on the Java grid shows that the
  // inherited slot reaches that same object.
  EXPECT_EQ(wrapper->get_RelatedCount(&related), S_OK);
  EXPECT_EQ(related, 6);
  // The automation object's wrapper has no component flag.
  jobject plain = New("com/qvi/qvConfig/RecIComponent");
  const ComPtr<IQvComponent> component = IComponentFromJava(env_, plain);
  EXPECT_TRUE(env_->IsSameObject(IComponentToJava(env_, component.Get(), false), plain));
  jobject auto_object = New("com/qvi/qvConfig/RecIAutoObject");
  const ComPtr<IQvAutoObject> auto_wrapper = IAutoObjectFromJava(env_, auto_object);
  jobject stub = IComponentToJava(env_, reinterpret_cast<IQvComponent*>(auto_wrapper.Get()), false);
  EXPECT_FALSE(env_->IsSameObject(stub, auto_object));
}

TEST_F(GeneratedUnits, AggregateCrossesInNeitherDirectionAndEnumTypeCarriesItsGuid) {
  jobject rec = New("com/qvi/qvConfig/RecIComponent");
  const ComPtr<IQvComponent> component = IComponentFromJava(env_, rec);
  // Aggregate answers S_OK without calling Java, which is why the recorded list below holds
  // enumType alone.
  EXPECT_EQ(component->Aggregate(kSample), S_OK);
  ComPtr<IUnknown> enumerator;
  EXPECT_EQ(component->EnumType(kSample, enumerator.Put()), S_OK);
  EXPECT_EQ(Calls(rec), "[enumType({0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D})]");

  const ComPtr<test::TFakeIComponent> fake = MakeComObject<test::TFakeIComponent>();
  jobject stub = IComponentToJava(env_, fake.Get(), false);
  env_->CallVoidMethod(stub, Method(stub, "aggregate", "(Lcom/qvi/jni/GUID;)V"), Guid(GuidToString(kSample).c_str())),
      Checked();
  Checked(env_->CallObjectMethod(stub, Method(stub, "enumType", "(Lcom/qvi/jni/GUID;)Lcom/qvi/qvConfig/IEnumVARIANT;"),
                                 Guid(GuidToString(kSample).c_str())));
  EXPECT_EQ(TakeJavaFailure(), "");
  // The same holds in the other direction: the aggregate native raised nothing and did not reach
  // the fake.
  EXPECT_EQ(fake->calls, std::vector<std::string>{"EnumType({0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D})"});
  jobject empty = Empty("com/qvi/qvConfig/IComponent");
  // On a stub standing for nothing, aggregate fails like other members, so the missing object is
  // noticed even though the member is not forwarded.
  env_->CallVoidMethod(empty, Method(empty, "aggregate", "(Lcom/qvi/jni/GUID;)V"), nullptr), Checked();
  EXPECT_EQ(TakeJavaFailure(), "calling abstract IQvComponent.Aggregate");
  // The Java name is "get" followed by the COM name _NewEnum, so the message keeps the leading
  // underscore.
  Checked(env_->CallObjectMethod(empty, Method(empty, "get_NewEnum", "()Lcom/qvi/jni/COMIUnknown;")));
  EXPECT_EQ(TakeJavaFailure(), "calling abstract IQvComponent._NewEnum");
}

TEST_F(GeneratedUnits, TheCrystalAliasIsAnAutomationObjectWithNoMembersOfItsOwn) {
  jobject alias = New("com/qvi/qvConfig/RecICrystalAlias");
  SetObject(alias, "textResult", StringToJava(env_, "Alias"));
  const ComPtr<qvconfig::IQvCrystalAlias> wrapper = ICrystalAliasFromJava(env_, alias);
  // The name is read through the inherited get_ClassName_, which shows that the alias wrapper
  // serves the members of its base.
  BStr name;
  EXPECT_EQ(wrapper->get_ClassName_(&name), S_OK);
  EXPECT_EQ(name.str(), "Alias");
  EXPECT_FALSE(IsComponentInterface(qvconfig::IQvCrystalAlias::kIID));
  jobject other = New("com/qvi/qvConfig/RecIAutoObject");
  // Called directly from C++, the conversion reports a wrong class as a C++ exception. An object
  // of the base class is not enough: the Java object must be an ICrystalAlias itself.
  try {
    ICrystalAliasFromJava(env_, other);
    ADD_FAILURE() << "an automation object that is no alias was wrapped";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Java class must be subclass of com.qvi.qvConfig.ICrystalAlias");
  }
}

// ------------------------------------------------------------------------------------------ manifest

TEST_F(GeneratedUnits, EveryNativeIsExportedAndEveryClassInitialisesInOneVm) {
  // RTLD_NOW resolves the library's undefined functions at once, so a missing one fails here with
  // the text of dlerror. RTLD_LOCAL keeps its symbols out of the global scope, so they are looked
  // up through this handle.
  void* library = dlopen(QV_BRIDGE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  std::vector<std::string> symbols;
  for (const java_units::TNativeClass& cls : java_units::QvConfigNativeClasses()) {
    for (std::size_t i = 0; i < cls.count; ++i) {
      symbols.push_back(cls.natives[i].symbol);
      EXPECT_NE(dlsym(library, cls.natives[i].symbol), nullptr) << cls.natives[i].symbol;
    }
    // Loads the class and drops the returned reference at once, so that the number of classes does
    // not fill the test's local frame.
    env_->DeleteLocalRef(LoadJavaClass(env_, cls.name));
    EXPECT_FALSE(env_->ExceptionCheck()) << cls.name;
  }
  // The test classes add their symbols to the list but are not looked up in the bridge library.
  for (const java_units::TNativeClass& cls : java_units::QvConfigTestNativeClasses()) {
    for (std::size_t i = 0; i < cls.count; ++i) symbols.push_back(cls.natives[i].symbol);
    env_->DeleteLocalRef(LoadJavaClass(env_, cls.name));
  }
  // JNI writes an underscore within a Java name as "_1", since a plain underscore separates
  // package, class and method. So get_NewEnum becomes get_1NewEnum and new_ becomes new_1, while
  // GITUnregister stays as it is.
  for (const char* name :
       {"Java_com_qvi_qvConfig_IComponent_get_1NewEnum", "Java_com_qvi_qvConfig_IAutoObject_GITUnregister",
        "Java_com_qvi_qvConfig_IAutoObject_getClassName_1", "Java_com_qvi_qvConfig_ITestKinds_new_1",
        "Java_com_qvi_qvConfig_ITestKinds_clone_1"})
    EXPECT_NE(std::find(symbols.begin(), symbols.end(), name), symbols.end()) << name;
  // The alias has no members of its own, yet it still needs the fixed natives such as
  // buildInterface.
  EXPECT_NE(dlsym(library, "Java_com_qvi_qvConfig_ICrystalAlias_buildInterface"), nullptr);
  dlclose(library);
}

}  // namespace
}  // namespace qv

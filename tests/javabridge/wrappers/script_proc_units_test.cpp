// The script procedure, snippet, script site and configuration script units against the real VM:
// every member once in each direction, and the members whose crossing goes beyond the type rules
// (raw values as handles, the exception record that crosses in neither direction, the internal run,
// the engine's GUID by reference, boxes).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "javabridge/core/com_handles.h"
#include "javabridge/core/java_stubs.h"
#include "javabridge/core/java_units.h"
#include "tests/javabridge/wrappers/generated_units.h"

namespace qv {
namespace {

using namespace qvconfig;

// The code expected next to the text "Invalid COM handle" when a raw value handle is refused. The
// literal is too large for a positive signed 32-bit number, so it is cast; as an HRESULT it is
// negative, which is what marks it as a failure.
constexpr HRESULT kInvalidHandle = static_cast<HRESULT>(0x80070006);
// This ID and the next keep two kinds of object apart in the tests: an object built to answer one
// of them refuses the other, so asking for the wrong interface shows up as E_NOINTERFACE instead
// of passing unnoticed.
constexpr GUID kProcessDebugManager = MakeGuid("{51973C2F-CB0C-11D0-B5C9-00A0244A0E7A}");
constexpr GUID kActiveScript = MakeGuid("{BB1A2AE1-A4F9-11CF-8F20-00805F2CD064}");

// An object that answers one more IID than IUnknown, as the engines and debugger objects are asked.
class TAnswering : public TComObject<IUnknown> {
public:
  // The ID given here is fixed for the object's life. MakeComObject passes it on, so one class can
  // play an engine, a debugger object or a script site.
  explicit TAnswering(const GUID& iid) : iid_(iid) {}

protected:
  // Answers the extra ID with the plain IUnknown pointer, because the object has no further
  // members. That is enough for interface checks and identity comparisons, but a test must not
  // call a member of the interface the object claims to be.
  HRESULT QueryOtherInterface(REFIID iid, void** object) override {
    // An ID that does not match is refused before the out pointer is written or a reference taken,
    // so a failed query leaves nothing to release.
    if (!(iid == iid_)) return E_NOINTERFACE;
    *object = static_cast<IUnknown*>(this);
    // The pointer handed out carries its own reference, which the asker releases. Without this the
    // asker's Release would take away a reference held by the test's ComPtr and destroy the object
    // too early.
    AddRef();
    return S_OK;
  }

private:
  GUID iid_;
};

// A script object that keeps what InitEngine and CallExternal-like members were given.
class TEngineConfig : public test::TFakeIConfigOvra {
public:
  // What InitEngine gives back as its thread; null stands for nil. InitEngine casts this pointer
  // by way of void, without a query or an adjustment, so it must come from an object whose
  // IUnknown pointer is also its IThread pointer.
  ComPtr<IUnknown> thread;
  // What InitEngine gives back as its engine; null stands for nil. It is handed out as plain
  // IUnknown, so any COM object can be used here.
  ComPtr<IUnknown> engine;
  HRESULT InitEngine(const BStr& language, IUnknown* site, const GUID& clsid, qvconfig::IThread** out_thread,
                     IUnknown** out_engine) override {
    // The call is recorded before the out values are overwritten below, so the text shows what the
    // bridge put in them on entry. Recording later would show this object's own answers instead.
    calls.push_back("InitEngine(" + std::string(language.view()) + ", " + (site ? "site" : "null") + ", " +
                    GuidToString(clsid) + ", " + (*out_thread ? "thread" : "null") + ", " +
                    (*out_engine ? "engine" : "null") + ")");
    *out_thread = static_cast<qvconfig::IThread*>(static_cast<void*>(thread.Get()));
    // The caller receives a reference of its own, while the field keeps the one it holds. The same
    // goes for the engine below; null is passed on without AddRef.
    if (*out_thread) (*out_thread)->AddRef();
    *out_engine = engine.Get();
    if (*out_engine) (*out_engine)->AddRef();
    return Answer();
  }
};

// Adds to the generated-unit fixture what these tests need to look inside Java objects: boxed
// integers, fields read and written by name, and one-element arrays standing for by-reference
// arguments. Classes and IDs are looked up afresh on each call, so nothing is kept from one test
// to the next.
class ScriptProcWrappers : public test::GeneratedUnits {
protected:
  // Boxes through Integer.valueOf, which may return a shared object for small numbers. Tests
  // therefore compare what IntValue reads, not whether two references are the same object.
  jobject Integer(jint value) {
    jclass cls = env_->FindClass("java/lang/Integer");
    return Checked(
        env_->CallStaticObjectMethod(cls, env_->GetStaticMethodID(cls, "valueOf", "(I)Ljava/lang/Integer;"), value));
  }
  // The method ID belongs to Integer, so the argument has to be one. The handle tests check with
  // IsInteger before they read a field's value through this.
  jint IntValue(jobject integer) {
    jclass cls = env_->FindClass("java/lang/Integer");
    return Checked(env_->CallIntMethod(integer, env_->GetMethodID(cls, "intValue", "()I")));
  }
  // The null check is needed because JNI's IsInstanceOf answers true for a null reference with any
  // class. Without it a field that was never filled would pass as an Integer.
  bool IsInteger(jobject value) { return value && env_->IsInstanceOf(value, env_->FindClass("java/lang/Integer")); }
  // Looks the field up from the object's runtime class, which also finds inherited fields. The
  // signature has to be the declared type of the field, not the type of the object it holds at the
  // moment: a field declared Object is asked for as Object even when it holds an Integer.
  jobject Field(jobject object, const char* name, const char* signature) {
    return env_->GetObjectField(object, env_->GetFieldID(env_->GetObjectClass(object), name, signature));
  }
  void SetObjectField(jobject object, const char* name, const char* signature, jobject value) {
    env_->SetObjectField(object, env_->GetFieldID(env_->GetObjectClass(object), name, signature), value);
  }
  // Goes through Object.toString, so it takes a string, an Integer or another object alike. A null
  // reference becomes "(null)" and can be compared like the rest without a call on null.
  std::string Text(jobject value) {
    if (!value) return "(null)";
    jclass object_class = env_->FindClass("java/lang/Object");
    auto text = static_cast<jstring>(
        Checked(env_->CallObjectMethod(value, env_->GetMethodID(object_class, "toString", "()Ljava/lang/String;"))));
    return test::JavaText(env_, text);
  }
  // Makes the one-element array by which Java passes an object by reference. The element must fit
  // the element class, or JNI raises an ArrayStoreException, which the check catches here and not
  // in a later call; a null element gives an empty box.
  jobjectArray Box(const char* element_class, jobject element) {
    jobjectArray box = env_->NewObjectArray(1, env_->FindClass(element_class), element);
    EXPECT_FALSE(env_->ExceptionCheck());
    return box;
  }
  // JNI copies the number into the array, so the box does not depend on the local value. IntAt
  // copies it out again and has to be called after the crossing to see what was written back.
  jintArray IntBox(jint value) {
    jintArray box = env_->NewIntArray(1);
    env_->SetIntArrayRegion(box, 0, 1, &value);
    return box;
  }
  jint IntAt(jintArray box) {
    jint value = 0;
    env_->GetIntArrayRegion(box, 0, 1, &value);
    return value;
  }

  // Method finds a Java method by name and signature, so these strings have to agree with the Java
  // declarations to the letter. Here the first two objects are the raw values and the third is the
  // variant.
  static constexpr const char* kCallExternal =
      "(Ljava/lang/Object;Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/Object;";
  static constexpr const char* kCreateWrapper = "(Ljava/lang/Object;)Lcom/qvi/qvConfig/IOvraProc;";
  // The last parameter is an int array although COM takes the number by value: the box is read on
  // the way in and nothing is written back to it.
  static constexpr const char* kInternalDoOvra =
      "(Lcom/qvi/qvConfig/IOvraProc;Lcom/qvi/qvConfig/IComponent;Ljava/lang/String;Ljava/lang/String;"
      "Lcom/qvi/jni/COMIDispatch;Lcom/qvi/qvConfig/IColumn;Lcom/qvi/qvConfig/IGrid;Ljava/lang/Object;[I)"
      "Ljava/lang/Object;";
  // The method returns nothing. Thread and engine come back in element 0 of the two arrays, while
  // the site and the GUID go in as plain objects.
  static constexpr const char* kInitEngine =
      "(Ljava/lang/String;Lcom/qvi/jni/COMIUnknown;Lcom/qvi/jni/GUID;[Lcom/qvi/qvConfig/IThread;"
      "[Lcom/qvi/jni/COMIUnknown;)V";
};

// ------------------------------------------------------------------------------------------ every unit

TEST_F(ScriptProcWrappers, EveryMemberCrossesOnceInEachDirectionInTableOrder) {
  using namespace java_units;
  // The positions in these lists count from 1: the configuration's setXMLParameters is listed as
  // 58 and is element 57 of the vector in the InitIds test. They pin a few members to their place,
  // so an insertion or a swap in a unit's table is noticed here.
  Sweep<test::TFakeIOvraSnippet>(kIOvraSnippetUnit, 43,
                                 {{1, "compile"}, {16, "getName"}, {39, "dispatch"}, {43, "setFullName"}}, {},
                                 &IOvraSnippetFromJava, &IOvraSnippetToJava, &test::CallEveryIOvraSnippetMember);
  Sweep<test::TFakeIOvraProc>(
      kIOvraProcUnit, 27,
      {{1, "getCode"}, {19, "getInherited"}, {20, "setInherited"}, {26, "callExternal"}, {27, "partialShutdown"}}, {},
      &IOvraProcFromJava, &IOvraProcToJava, &test::CallEveryIOvraProcMember);
  // Note that at 58 and 59 the write comes before the read, the reverse of the procedure's
  // getInherited at 19 and setInherited at 20. The InitIds test depends on this order.
  Sweep<test::TFakeIConfigOvra>(kIConfigOvraUnit, 69,
                                {{1, "getTopWorksheet"},
                                 {11, "internalDoOvra"},
                                 {43, "initEngine"},
                                 {58, "setXMLParameters"},
                                 {59, "getXMLParameters"},
                                 {69, "createOvraProcWrapper"}},
                                {}, &IConfigOvraFromJava, &IConfigOvraToJava, &test::CallEveryIConfigOvraMember);

  // The script site's FillException reaches neither side; every other member crosses once.
  SCOPED_TRACE("IOvraProcSite");
  // An assertion and not an expectation, because the steps below rely on the count: one name is
  // erased at a fixed index and the answers are compared with a list of 19.
  ASSERT_EQ(kIOvraProcSiteUnit.member_count, 19u);
  // JavaAt counts from 0, unlike the positions given to Sweep, so index 4 is the fifth member. It
  // is the same index that is erased from the expected names below.
  EXPECT_EQ(JavaAt(kIOvraProcSiteUnit, 4), "fillException");
  std::vector<std::string> java = JavaNames(kIOvraProcSiteUnit);
  java.erase(java.begin() + 4);
  jobject rec = New("com/qvi/qvConfig/RecIOvraProcSite");
  // Nineteen calls give nineteen S_OK, but Java records eighteen names: FillException succeeds
  // towards its COM caller without reaching Java. The temporary wrapper lives until the end of the
  // full expression, so it outlasts the calls.
  EXPECT_EQ(test::CallEveryIOvraProcSiteMember(IOvraProcSiteFromJava(env_, rec).Get()), std::vector<HRESULT>(19, S_OK));
  EXPECT_EQ(RecordedJava(rec), java);
  const ComPtr<test::TFakeIOvraProcSite> fake = MakeComObject<test::TFakeIOvraProcSite>();
  // In this direction, too, the stub's fillException is called along with the others, and its name
  // is then left out of what COM is expected to have recorded.
  CallEveryNative(IOvraProcSiteToJava(env_, fake.Get(), false), kIOvraProcSiteUnit);
  EXPECT_EQ(RecordedCom(*fake), ComNames(kIOvraProcSiteUnit, {"FillException"}));
}

TEST_F(ScriptProcWrappers, FailuresCrossBothWaysAndAReleasedStubIsRefused) {
  // One member stands for each unit. The four chosen have a single plain number or flag as their
  // out value, so there is no object to release after a failure. Each row pairs the native call on
  // a Java object with the name and signature of the same member on a stub.
  ExpectFailuresCrossBothWays({{"IOvraProcSite", StubOfNewFake<test::TFakeIOvraProcSite>(&IOvraProcSiteToJava),
                                [&](jobject rec) {
                                  VARIANT_BOOL global = 0;
                                  return IOvraProcSiteFromJava(env_, rec)->get_GlobalSite(&global);
                                },
                                "getGlobalSite", "()Z"},
                               {"IOvraSnippet", StubOfNewFake<test::TFakeIOvraSnippet>(&IOvraSnippetToJava),
                                [&](jobject rec) {
                                  std::int32_t context = 0;
                                  return IOvraSnippetFromJava(env_, rec)->get_Context(&context);
                                },
                                "getContext", "()I"},
                               {"IOvraProc", StubOfNewFake<test::TFakeIOvraProc>(&IOvraProcToJava),
                                [&](jobject rec) {
                                  VARIANT_BOOL compiled = 0;
                                  return IOvraProcFromJava(env_, rec)->Compile(&compiled);
                                },
                                "compile", "()Z"},
                               {"IConfigOvra", StubOfNewFake<test::TFakeIConfigOvra>(&IConfigOvraToJava),
                                [&](jobject rec) {
                                  std::int32_t count = 0;
                                  return IConfigOvraFromJava(env_, rec)->get_ScriptCount(&count);
                                },
                                "getScriptCount", "()I"}},
                              "the engine stopped", DISP_E_EXCEPTION);
}

TEST_F(ScriptProcWrappers, StubsOfNothingAndOtherClassesAreRefusedWithTheUnitsTexts) {
  // The first list pairs the Java class with the COM name and member count of its unit. The second
  // shows that the texts use the COM member's name: getEngine is reported as Engine, and
  // getInherited and setInherited both as Inherited, so the text does not tell a read from a
  // write.
  SweepStubsOfNothing({{"com.qvi.qvConfig.IOvraProcSite", {"IQvOvraProcSite", 19}},
                       {"com.qvi.qvConfig.IOvraSnippet", {"IQvOvraSnippet", 43}},
                       {"com.qvi.qvConfig.IOvraProc", {"IQvOvraProc", 27}},
                       {"com.qvi.qvConfig.IConfigOvra", {"IQvConfigOvra", 69}}},
                      {{"IOvraProcSite.fillException", "calling abstract IQvOvraProcSite.FillException"},
                       {"IOvraProcSite.getEngine", "calling abstract IQvOvraProcSite.Engine"},
                       {"IOvraSnippet.getName", "calling abstract IQvOvraSnippet.name"},
                       {"IOvraSnippet.dispatch", "calling abstract IQvOvraSnippet.Dispatch"},
                       {"IOvraProc.getInherited", "calling abstract IQvOvraProc.Inherited"},
                       {"IOvraProc.setInherited", "calling abstract IQvOvraProc.Inherited"},
                       {"IOvraProc.callExternal", "calling abstract IQvOvraProc.CallExternal"},
                       {"IConfigOvra.setXMLParameters", "calling abstract IQvConfigOvra.XMLParameters"},
                       {"IConfigOvra.getXMLParameters", "calling abstract IQvConfigOvra.XMLParameters"},
                       {"IConfigOvra.doOvraSandboxCatch", "calling abstract IQvConfigOvra.DoOvraSandboxCatch"},
                       {"IConfigOvra.internalDoOvra", "calling abstract IQvConfigOvra.InternalDoOvra"},
                       {"IConfigOvra.createOvraProcWrapper", "calling abstract IQvConfigOvra.CreateOvraProcWrapper"}});
  // Each conversion is given a recording object of another unit. A RecIOvraProc offered as a
  // configuration, for example, has to fail with "Java class must be subclass of
  // com.qvi.qvConfig.IConfigOvra": the text names the class that was wanted, not the one that was
  // given.
  for (const auto& [from_java, name] : std::vector<std::pair<std::function<void()>, const char*>>{
           {[&] { IConfigOvraFromJava(env_, New("com/qvi/qvConfig/RecIOvraProc")); }, "IConfigOvra"},
           {[&] { IOvraProcFromJava(env_, New("com/qvi/qvConfig/RecIConfigOvra")); }, "IOvraProc"},
           {[&] { IOvraSnippetFromJava(env_, New("com/qvi/qvConfig/RecIOvraProcSite")); }, "IOvraSnippet"},
           {[&] { IOvraProcSiteFromJava(env_, New("com/qvi/qvConfig/RecIOvraSnippet")); }, "IOvraProcSite"}}) {
    SCOPED_TRACE(name);
    ExpectFailure(from_java, std::string("Java class must be subclass of com.qvi.qvConfig.") + name);
  }
}

TEST_F(ScriptProcWrappers, InitIdsLooksTheParametersReadUpBeforeItsWrite) {
  using namespace java_units;
  std::vector<bool> taken;
  // InitIdsLacking runs the lookup as if the named method did not exist. It returns the failure
  // text and sets one flag in taken for each slot whose ID was found before the lookup stopped.
  EXPECT_EQ(InitIdsLacking(kIConfigOvraUnit, {"setXMLParameters"}, &taken),
            "Invalid signature IConfigOvra.setXMLParameters");
  // Slot 58 (the write) is missing; every member before it and the read in slot 59 have their ids.
  EXPECT_EQ(std::count(taken.begin(), taken.end(), true), 58);
  // The vector counts from 0, so 57 is slot 58 and 58 is slot 59. The total is the 57 slots before
  // the write plus the read; a lookup in plain table order would stop at 57 and leave the read's
  // flag false.
  EXPECT_FALSE(taken[57]);
  EXPECT_TRUE(taken[58]);
  // partialShutdown is the last of 27 members and no pair is reordered around it, so the 26 before
  // it are found.
  EXPECT_EQ(InitIdsLacking(kIOvraProcUnit, {"partialShutdown"}, &taken), "Invalid signature IOvraProc.partialShutdown");
  EXPECT_EQ(std::count(taken.begin(), taken.end(), true), 26);
  // fillException crosses in neither direction, yet the class must have it.
  EXPECT_EQ(InitIdsLacking(kIOvraProcSiteUnit, {"fillException"}, &taken),
            "Invalid signature IOvraProcSite.fillException");
  // fillException stands at index 4, so the four members before it have their IDs when the lookup
  // stops.
  EXPECT_EQ(std::count(taken.begin(), taken.end(), true), 4);

  // Slots 58 and 59 reach setXMLParameters and getXMLParameters.
  jobject rec = New("com/qvi/qvConfig/RecIConfigOvra");
  // The lookup order above differs from the table order, so the IDs could end up in each other's
  // slots. The calls below show that the write still reaches the setter and the read the getter.
  const ComPtr<IQvConfigOvra> config = IConfigOvraFromJava(env_, rec);
  jobject list = New("com/qvi/qvConfig/RecIOvraStrings");
  const ComPtr<IOvraStrings> strings = IOvraStringsFromJava(env_, list);
  EXPECT_EQ(config->put_XMLParameters(strings.Get()), S_OK);
  // The recording object returns this field from members that answer with an interface, so it has
  // to be set before the read below.
  SetObject(rec, "interfaceResult", list);
  IOvraStrings* got = nullptr;
  EXPECT_EQ(config->get_XMLParameters(&got), S_OK);
  ASSERT_NE(got, nullptr);
  // The list went out to COM as a wrapper and comes back as the very same Java object, not as a
  // stub around the wrapper. The false passed here allows that unwrapping.
  EXPECT_TRUE(env_->IsSameObject(IOvraStringsToJava(env_, got, false), list));
  // The getter hands over a reference that the caller owns, and a raw pointer does not release it
  // by itself. The assertion above keeps this line from running on null.
  got->Release();
  EXPECT_EQ(Calls(rec), "[setXMLParameters(RecIOvraStrings), getXMLParameters()]");
}

// ------------------------------------------------------------------------------------------ raw values

TEST_F(ScriptProcWrappers, RawValuesCrossAsHandlesLiveForTheCallOnly) {
  // A COM caller's two values reach Java as Integer handles, and Java handing them on reaches COM
  // with the very values.
  const ComPtr<test::TFakeIOvraProc> far = MakeComObject<test::TFakeIOvraProc>();
  // The end of the chain. A call on proc goes to the Java object, from there to a stub and from
  // the stub to this fake, so one call tests both directions.
  far->variant_result = Variant(BStr("external"));
  jobject forwarding = New("com/qvi/jnitest/ForwardingProc");
  SetObjectField(forwarding, "target", "Lcom/qvi/qvConfig/IOvraProc;", IOvraProcToJava(env_, far.Get(), false));
  const ComPtr<IQvOvraProc> proc = IOvraProcFromJava(env_, forwarding);
  // The first value needs more than 32 bits and could not fit into a Java int; the second is
  // negative, so a lost or wrongly extended sign would show. Cutting either down to its low half
  // would change the text recorded at the far end.
  constexpr std::int64_t kFirst = 0x00007F1234567890;
  constexpr std::int64_t kSecond = -2;
  Variant result;
  EXPECT_EQ(proc->CallExternal(kFirst, kSecond, Variant(3), &result), S_OK);
  EXPECT_EQ(result.bstrVal().str(), "external");
  EXPECT_EQ(far->calls, (std::vector<std::string>{"CallExternal(" + std::to_string(kFirst) + ", " +
                                                  std::to_string(kSecond) + ", 3)"}));
  jobject first = Field(forwarding, "first", "Ljava/lang/Object;");
  jobject second = Field(forwarding, "second", "Ljava/lang/Object;");
  ASSERT_TRUE(IsInteger(first) && IsInteger(second));
  // Two values in the same call must have different handles, or the way back could not tell them
  // apart.
  EXPECT_NE(IntValue(first), IntValue(second));
  // Neither is the value itself, nor a COM handle.
  EXPECT_NE(static_cast<std::int64_t>(IntValue(first)), kFirst);
  // Raw values and COM objects are told apart although both reach Java as integers. The last part
  // of this test checks the other side: a COM object's handle is no raw value.
  EXPECT_FALSE(IsLiveComHandle(IntValue(first)));

  // 0 is null both ways.
  SetObjectField(forwarding, "target", "Lcom/qvi/qvConfig/IOvraProc;", nullptr);
  // The target was taken away first, so this call looks only at what Java received. The fields
  // still held the handles of the earlier call, and finding null in them shows that they were
  // written again.
  EXPECT_EQ(proc->CallExternal(0, 0, Variant(), &result), S_OK);
  EXPECT_EQ(Field(forwarding, "first", "Ljava/lang/Object;"), nullptr);
  EXPECT_EQ(Field(forwarding, "second", "Ljava/lang/Object;"), nullptr);
  jobject stub = IOvraProcToJava(env_, far.Get(), false);
  jmethodID call_external = Method(stub, "callExternal", kCallExternal);
  far->calls.clear();
  EXPECT_EQ(Text(Checked(env_->CallObjectMethod(stub, call_external, nullptr, nullptr, nullptr))), "external");
  EXPECT_EQ(far->calls, (std::vector<std::string>{"CallExternal(0, 0, null)"}));

  // Kept past the call, forged, of another kind or a COM object's handle: refused before COM.
  const ComPtr<test::TFakeIOvraProc> other = MakeComObject<test::TFakeIOvraProc>();
  // The test owns this handle until ReleaseComHandle. It has to be live while it is offered below,
  // so that it is refused for its kind and not because it no longer exists.
  const TComHandle com_handle = MakeComHandle(static_cast<IUnknown*>(static_cast<IDispatch*>(other.Get())));
  struct Refused {
    const char* name;
    jobject value;
  };
  // The first entry was a valid handle during the call that made it, and its neighbour is a
  // plausible guess. Zero as an Integer is refused as well: only a null reference stands for 0.
  // The text looks like a number but is not parsed.
  for (const Refused& r :
       {Refused{"a handle kept past its call", first}, Refused{"a forged number", Integer(IntValue(first) + 1)},
        Refused{"a small number", Integer(7)}, Refused{"zero as a number", Integer(0)},
        Refused{"a COM object's handle", Integer(com_handle)}, Refused{"a text", StringToJava(env_, "0x7f1234567890")},
        Refused{"a Java object", New("com/qvi/qvConfig/RecIOvraProc")}}) {
    SCOPED_TRACE(r.name);
    // Emptied on every round, so that the check at the end of the round speaks for this value
    // alone.
    far->calls.clear();
    // The doubtful value goes in second place, between a null and a valid Integer, so the refusal
    // can come from nothing else. The null result is just what JNI gives with an exception
    // pending; the failure itself is taken below.
    EXPECT_EQ(Checked(env_->CallObjectMethod(stub, call_external, nullptr, r.value, Integer(1))), nullptr);
    HRESULT hr = S_OK;
    EXPECT_EQ(TakeJavaFailure(&hr), "Invalid COM handle");
    EXPECT_EQ(hr, kInvalidHandle);
    EXPECT_TRUE(far->calls.empty());
  }
  // Being refused must not use up the handle: the object is still registered and the test releases
  // it itself.
  EXPECT_TRUE(IsLiveComHandle(com_handle));
  ReleaseComHandle(com_handle);

  // The configuration's procedure wrapper: its one value the same way, its procedure converted.
  const ComPtr<test::TFakeIConfigOvra> config = MakeComObject<test::TFakeIConfigOvra>();
  const ComPtr<test::TFakeIOvraProc> made = MakeComObject<test::TFakeIOvraProc>();
  config->object_result = ComPtr<IUnknown>(static_cast<IUnknown*>(static_cast<IDispatch*>(made.Get())));
  jobject config_forwarding = New("com/qvi/jnitest/ForwardingConfigOvra");
  SetObjectField(config_forwarding, "target", "Lcom/qvi/qvConfig/IConfigOvra;",
                 IConfigOvraToJava(env_, config.Get(), false));
  const ComPtr<IQvConfigOvra> wrapper = IConfigOvraFromJava(env_, config_forwarding);
  IQvOvraProc* procedure = nullptr;
  // The wrapper calls Java, Java calls the stub and the stub calls the fake, as with the procedure
  // above. The handle given to Java ends with this call, which is why offering it again below is
  // refused.
  EXPECT_EQ(wrapper->CreateOvraProcWrapper(kFirst, &procedure), S_OK);
  // Identities are compared and not the pointers themselves, because COM promises equal pointers
  // only for IUnknown. Equality here means the stub Java returned was opened to its COM object and
  // not wrapped a second time.
  EXPECT_EQ(IdentityOf(procedure).Get(), IdentityOf(made.Get()).Get());
  if (procedure) procedure->Release();
  EXPECT_EQ(config->calls, (std::vector<std::string>{"CreateOvraProcWrapper(" + std::to_string(kFirst) + ")"}));
  jobject given = Field(config_forwarding, "given", "Ljava/lang/Object;");
  ASSERT_TRUE(IsInteger(given));
  jobject config_stub = IConfigOvraToJava(env_, config.Get(), false);
  jmethodID create = Method(config_stub, "createOvraProcWrapper", kCreateWrapper);
  config->calls.clear();
  EXPECT_EQ(Checked(env_->CallObjectMethod(config_stub, create, given)), nullptr);
  HRESULT hr = S_OK;
  EXPECT_EQ(TakeJavaFailure(&hr), "Invalid COM handle");
  EXPECT_EQ(hr, kInvalidHandle);
  EXPECT_TRUE(config->calls.empty());
  // Null passes where the expired handle was refused, and reaches COM as 0. The call still makes a
  // procedure, which comes back as a stub.
  jobject null_made = Checked(env_->CallObjectMethod(config_stub, create, nullptr));
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_EQ(IdentityOf(GetStubInterface(env_, null_made).Get()).Get(), IdentityOf(made.Get()).Get());
  EXPECT_EQ(config->calls, (std::vector<std::string>{"CreateOvraProcWrapper(0)"}));
}

TEST_F(ScriptProcWrappers, ALateBoundCallerOfCallExternalHandsOverItsValuesAsHandlesToo) {
  // Through IDispatch the two values are 64-bit integers of the description; Java still sees
  // handles, and Java handing them on gives COM the caller's values.
  const ComPtr<test::TFakeIOvraProc> far = MakeComObject<test::TFakeIOvraProc>();
  jobject forwarding = New("com/qvi/jnitest/ForwardingProc");
  SetObjectField(forwarding, "target", "Lcom/qvi/qvConfig/IOvraProc;", IOvraProcToJava(env_, far.Get(), false));
  const ComPtr<IQvOvraProc> proc = IOvraProcFromJava(env_, forwarding);
  const std::string name = "CallExternal";
  DISPID id = 0;
  // Invoke below needs the number found here, so the test stops if the name is unknown to the
  // description.
  ASSERT_EQ(proc->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), S_OK);
  // In call order the arguments are 0x7F0011223344, -2 and the text. The first takes 47 bits, so
  // the late-bound path has to keep it as a 64-bit integer all the way; going through a 32-bit
  // long would change the recorded number.
  Variant args[] = {Variant(BStr("value")), Variant(static_cast<long long>(-2)),
                    Variant(static_cast<long long>(0x7F0011223344))};  // the last argument first
  // Three arguments and no named ones, hence the null in second place.
  DISPPARAMS params{args, nullptr, 3, 0};
  Variant result;
  EXPECT_EQ(proc->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(far->calls,
            (std::vector<std::string>{"CallExternal(" + std::to_string(0x7F0011223344) + ", -2, 'value')"}));
  EXPECT_TRUE(IsInteger(Field(forwarding, "first", "Ljava/lang/Object;")));
  EXPECT_TRUE(IsInteger(Field(forwarding, "second", "Ljava/lang/Object;")));
}

// ------------------------------------------------------------------------------------------ script sites

TEST_F(ScriptProcWrappers, FillExceptionDoesNoWorkInEitherDirection) {
  // From COM: the record's texts come back empty and the answer is false, whatever Java would do.
  jobject rec = New("com/qvi/qvConfig/RecIOvraProcSite");
  // The Java object is prepared to answer true and to throw. Either would show in the result if
  // the call got through to it.
  SetField(rec, "boolResult", "Z", jvalue{.z = JNI_TRUE});
  SetField(rec, "throwText", "Ljava/lang/String;", jvalue{.l = StringToJava(env_, "never thrown")});
  const ComPtr<IQvOvraProcSite> site = IOvraProcSiteFromJava(env_, rec);
  EXCEPINFO info;
  info.bstrSource = BStr("source");
  info.bstrDescription = BStr("description");
  info.bstrHelpFile = BStr("help");
  info.scode = E_FAIL;
  // Starts as true so that the false expected below must have been written by the call, and is not
  // just the initial value.
  VARIANT_BOOL filled = VARIANT_TRUE;
  EXPECT_EQ(site->FillException(&info, &filled), S_OK);
  EXPECT_EQ(filled, VARIANT_FALSE);
  EXPECT_TRUE(info.bstrSource.empty());
  EXPECT_TRUE(info.bstrDescription.empty());
  EXPECT_TRUE(info.bstrHelpFile.empty());
  EXPECT_EQ(Calls(rec), "[]");

  // From Java: on a stub of a wrapper false, nothing called; on the Java implementation itself the
  // stub check fails.
  jobject stub = IOvraProcSiteToJava(env_, site.Get(), true);
  jmethodID fill = Method(stub, "fillException", "(I)Z");
  // The stub here stands around a wrapper of a Java object, yet the call goes no further than the
  // stub. Nothing in this test goes by the number 1234, and getting false without a failure shows
  // that it is not looked up.
  EXPECT_EQ(Checked(env_->CallBooleanMethod(stub, fill, 1234)), JNI_FALSE);
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_EQ(Calls(rec), "[]");
  // The native itself, on the Java implementation (its own override set aside).
  jclass site_class = env_->FindClass("com/qvi/qvConfig/IOvraProcSite");
  // An ordinary call would be dispatched to the recording class's own override. The nonvirtual
  // call runs the method of IOvraProcSite on the same object; that object has no COM object behind
  // it, which is what the failure text reports.
  EXPECT_EQ(Checked(env_->CallNonvirtualBooleanMethod(rec, site_class, fill, 0)), JNI_FALSE);
  EXPECT_EQ(TakeJavaFailure(), "calling abstract IQvOvraProcSite.FillException");
  const ComPtr<test::TFakeIOvraProcSite> fake = MakeComObject<test::TFakeIOvraProcSite>();
  // The fake would answer true if it were called, so false is a sign that the stub did not ask it.
  fake->bool_result = VARIANT_TRUE;
  jobject fake_stub = IOvraProcSiteToJava(env_, fake.Get(), false);
  EXPECT_EQ(Checked(env_->CallBooleanMethod(fake_stub, fill, 0)), JNI_FALSE);
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_TRUE(fake->calls.empty());
}

TEST_F(ScriptProcWrappers, EnginesAndDebuggerObjectsAreTheirInterfacesOrRefused) {
  const ComPtr<TAnswering> engine = MakeComObject<TAnswering>(kActiveScript);
  const ComPtr<TAnswering> manager = MakeComObject<TAnswering>(kProcessDebugManager);
  // COM to Java: a stub's object answering the interface is given; a Java object that is no stub,
  // or a stub of an object that does not answer, is refused.
  jobject site_rec = New("com/qvi/qvConfig/RecIOvraProcSite");
  const ComPtr<IQvOvraProcSite> site = IOvraProcSiteFromJava(env_, site_rec);
  jobject config_rec = New("com/qvi/qvConfig/RecIConfigOvra");
  const ComPtr<IQvConfigOvra> config = IConfigOvraFromJava(env_, config_rec);
  struct Case {
    const char* name;
    jobject answer;
    IUnknown* expected;
    HRESULT hr;
  };
  // The object is asked for the interface, not just accepted as some COM object. A Java object can
  // be wrapped for COM but does not answer the engine's ID, and the manager answers a different
  // one. Null is not asked at all and crosses as null with S_OK.
  for (const Case& c :
       {Case{"an engine's stub", UnknownToJava(env_, engine.Get(), true), engine.Get(), S_OK},
        Case{"a Java object", New("com/qvi/qvConfig/RecIOvraProc"), nullptr, E_NOINTERFACE},
        Case{"a stub of something else", UnknownToJava(env_, manager.Get(), true), nullptr, E_NOINTERFACE},
        Case{"null", nullptr, nullptr, S_OK}}) {
    SCOPED_TRACE(c.name);
    SetObject(site_rec, "interfaceResult", c.answer);
    IUnknown* got = nullptr;
    EXPECT_EQ(site->get_Engine(&got), c.hr);
    // IdentityOf gives null for null, so the same line serves the refused cases, where no pointer
    // may come back.
    EXPECT_EQ(IdentityOf(got).Get(), IdentityOf(c.expected).Get());
    if (got) got->Release();
    if (FAILED(c.hr)) {
      EXPECT_EQ(ErrorText(), "Interface not supported");
    }
  }
  SetObject(config_rec, "interfaceResult", New("com/qvi/qvConfig/RecIOvraProc"));
  IUnknown* got = nullptr;
  // The same rule for the debugger object. The out pointer stays null on refusal, which matters
  // because it is used again for the accepted case below.
  EXPECT_EQ(config->get_ProcessDebugManager(&got), E_NOINTERFACE);
  EXPECT_EQ(ErrorText(), "Interface not supported");
  EXPECT_EQ(got, nullptr);
  SetObject(config_rec, "interfaceResult", UnknownToJava(env_, manager.Get(), true));
  EXPECT_EQ(config->get_ProcessDebugManager(&got), S_OK);
  EXPECT_EQ(IdentityOf(got).Get(), IdentityOf(manager.Get()).Get());
  if (got) got->Release();

  // Java to COM: a type library that a Java object cannot be, an engine stub passed on.
  const ComPtr<test::TFakeIOvraProcSite> fake = MakeComObject<test::TFakeIOvraProcSite>();
  jobject stub = IOvraProcSiteToJava(env_, fake.Get(), false);
  // CallVoidMethod has no result to pass through Checked as the other calls do, so the comma runs
  // the check directly after the call. The same form is used for the void calls further on.
  env_->CallVoidMethod(stub, Method(stub, "typeLibLoaded", "(Lcom/qvi/jni/COMIUnknown;)V"),
                       New("com/qvi/qvConfig/RecIOvraProc")),
      Checked();
  HRESULT hr = S_OK;
  EXPECT_EQ(TakeJavaFailure(&hr), "Interface not supported");
  EXPECT_TRUE(fake->calls.empty());
  const ComPtr<test::TFakeIConfigOvra> config_fake = MakeComObject<test::TFakeIConfigOvra>();
  jobject config_stub = IConfigOvraToJava(env_, config_fake.Get(), false);
  jmethodID add = Method(config_stub, "addTypeLibs", "(Lcom/qvi/jni/COMIUnknown;)V");
  // Of the two objects offered, only one gets through: the failure taken after them and the single
  // recorded call belong together. A refused argument leaves no trace in the fake.
  env_->CallVoidMethod(config_stub, add, UnknownToJava(env_, engine.Get(), true)), Checked();
  env_->CallVoidMethod(config_stub, add, UnknownToJava(env_, manager.Get(), true)), Checked();
  EXPECT_EQ(TakeJavaFailure(), "Interface not supported");
  EXPECT_EQ(config_fake->calls, (std::vector<std::string>{"AddTypeLibs(object)"}));

  // IgnoreErrors: true is -1 towards COM, any nonzero answer true towards Java.
  jmethodID ignore = Method(stub, "ignoreErrors", "(Z)Z");
  fake->bool_result = 1;
  EXPECT_EQ(Checked(env_->CallBooleanMethod(stub, ignore, JNI_TRUE)), JNI_TRUE);
  EXPECT_EQ(fake->calls.back(), "IgnoreErrors(true)");
  // The recorded text says just "true" and cannot tell -1 from 1. This fake keeps the number
  // itself, then lets the base record and answer as usual.
  struct TIgnoring : test::TFakeIOvraProcSite {
    VARIANT_BOOL given = 0;
    HRESULT IgnoreErrors(VARIANT_BOOL value, VARIANT_BOOL* result) override {
      given = value;
      return test::TFakeIOvraProcSite::IgnoreErrors(value, result);
    }
  };
  const ComPtr<TIgnoring> ignoring = MakeComObject<TIgnoring>();
  jobject ignoring_stub = IOvraProcSiteToJava(env_, ignoring.Get(), false);
  Checked(env_->CallBooleanMethod(ignoring_stub, ignore, JNI_TRUE));
  EXPECT_EQ(ignoring->given, VARIANT_TRUE);
}

// ------------------------------------------------------------------------------------------ boxes

TEST_F(ScriptProcWrappers, TheSnippetsDispatchCarriesItsNumberBothWays) {
  // COM to Java: what Java stored reaches the caller although it then threw.
  jobject rec = New("com/qvi/qvConfig/RecIOvraSnippet");
  // The recording object writes this number into the box it is given and throws afterwards, so the
  // call has both a stored value and a failure.
  SetField(rec, "intResult", "I", jvalue{.i = 7});
  SetField(rec, "throwText", "Ljava/lang/String;", jvalue{.l = StringToJava(env_, "dispatch failed")});
  const ComPtr<IQvOvraSnippet> snippet = IOvraSnippetFromJava(env_, rec);
  std::int32_t number = 3;
  IDispatch* dispatch = nullptr;
  // A Java exception that carries no HRESULT of its own arrives as E_UNEXPECTED, with its message
  // as the error text. The box is copied back even so: number goes from 3 to 7, while the object
  // result stays null.
  EXPECT_EQ(snippet->Dispatch(&number, &dispatch), E_UNEXPECTED);
  EXPECT_EQ(ErrorText(), "dispatch failed");
  EXPECT_EQ(number, 7);
  EXPECT_EQ(dispatch, nullptr);
  EXPECT_EQ(Calls(rec), "[dispatch([3])]");

  // Java to COM: 3 by reference, the number COM stored back in element 0, its dispatch object.
  const ComPtr<test::TFakeIOvraSnippet> fake = MakeComObject<test::TFakeIOvraSnippet>();
  const ComPtr<test::TFakeIOvra> object = MakeComObject<test::TFakeIOvra>();
  // The fake stores this in the by-reference number, so a box that goes in as 3 must come out as
  // 11. The recorded call still shows 3, because it is the value on entry.
  fake->long_result = 11;
  fake->object_result = ComPtr<IUnknown>(static_cast<IUnknown*>(static_cast<IDispatch*>(object.Get())));
  jobject stub = IOvraSnippetToJava(env_, fake.Get(), false);
  jintArray box = IntBox(3);
  jobject got = Checked(env_->CallObjectMethod(stub, Method(stub, "dispatch", "([I)Lcom/qvi/jni/COMIDispatch;"), box));
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_EQ(fake->calls, (std::vector<std::string>{"Dispatch(3)"}));
  // The same array object is read again: the result is written into the caller's box, not into a
  // new one.
  EXPECT_EQ(IntAt(box), 11);
  EXPECT_EQ(IdentityOf(GetStubInterface(env_, got).Get()).Get(), IdentityOf(object.Get()).Get());
}

TEST_F(ScriptProcWrappers, ScriptBoxesCarryFlagsIndexesAndProceduresAsListed) {
  const ComPtr<test::TFakeIOvraProc> com_proc = MakeComObject<test::TFakeIOvraProc>();
  // Java to COM, getScriptAndProc: the procedure in the box is not passed; COM's comes back, or null.
  const ComPtr<test::TFakeIConfigOvra> fake = MakeComObject<test::TFakeIConfigOvra>();
  jobject stub = IConfigOvraToJava(env_, fake.Get(), false);
  jmethodID get_script =
      Method(stub, "getScriptAndProc", "(Ljava/lang/String;[Z[Lcom/qvi/qvConfig/IOvraProc;)Ljava/lang/String;");
  fake->text_result = BStr("code");
  // The second entry is cast so that both have the same pointer type, which the list in the loop
  // needs. The round with null shows that the box is emptied and does not keep what Java had put
  // there.
  for (IUnknown* answer :
       {static_cast<IUnknown*>(static_cast<IDispatch*>(com_proc.Get())), static_cast<IUnknown*>(nullptr)}) {
    SCOPED_TRACE(answer ? "a procedure" : "nil");
    fake->calls.clear();
    fake->object_result = ComPtr<IUnknown>(answer);
    fake->bool_result = answer ? VARIANT_TRUE : VARIANT_FALSE;
    jbooleanArray flag = env_->NewBooleanArray(1);
    const jboolean given = JNI_TRUE;
    env_->SetBooleanArrayRegion(flag, 0, 1, &given);
    // The box goes in holding a Java procedure. COM records this argument as "out", and afterwards
    // the element is COM's answer, so the one given here is gone in both rounds.
    jobjectArray proc_box = Box("com/qvi/qvConfig/IOvraProc", New("com/qvi/qvConfig/RecIOvraProc"));
    EXPECT_EQ(test::JavaText(env_, static_cast<jstring>(Checked(env_->CallObjectMethod(
                                       stub, get_script, StringToJava(env_, "OnOpen"), flag, proc_box)))),
              "code");
    EXPECT_EQ(TakeJavaFailure(), "");
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"GetScriptAndProc(OnOpen, true, out)"}));
    jboolean back = JNI_FALSE;
    env_->GetBooleanArrayRegion(flag, 0, 1, &back);
    EXPECT_EQ(back, answer ? JNI_TRUE : JNI_FALSE);
    jobject element = env_->GetObjectArrayElement(proc_box, 0);
    EXPECT_EQ(IdentityOf(GetStubInterface(env_, element).Get()).Get(), IdentityOf(answer).Get());
  }

  // Java to COM, findScriptIndex: 7 in, COM's index back whatever the answer.
  jmethodID find = Method(stub, "findScriptIndex", "(Ljava/lang/String;[I)Z");
  fake->long_result = 12;
  // The index must be written back even when the answer is false. With found false the box still
  // goes from 7 to 12, so Java cannot take an unchanged index as a sign that nothing was found.
  for (const VARIANT_BOOL found : {VARIANT_TRUE, VARIANT_FALSE}) {
    fake->calls.clear();
    fake->bool_result = found;
    jintArray index = IntBox(7);
    EXPECT_EQ(Checked(env_->CallBooleanMethod(stub, find, StringToJava(env_, "OnSave"), index)),
              found ? JNI_TRUE : JNI_FALSE);
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"FindScriptIndex(OnSave, 7)"}));
    EXPECT_EQ(IntAt(index), 12);
  }

  // COM to Java, GetScriptAndProc: the flag as 1, an empty procedure box; a stub Java puts there
  // is its COM object, a Java implementation comes back wrapped.
  jobject rec = New("com/qvi/qvConfig/RecIConfigOvra");
  const ComPtr<IQvConfigOvra> config = IConfigOvraFromJava(env_, rec);
  jobject java_proc = New("com/qvi/qvConfig/RecIOvraProc");
  struct Case {
    const char* name;
    jobject put;
    bool wrapped;
  };
  // The three things Java can leave in the box: a stub, which is opened to its COM object; an
  // implementation in Java, which gets a wrapper; and null.
  for (const Case& c : {Case{"a stub", IOvraProcToJava(env_, com_proc.Get(), false), false},
                        Case{"a Java procedure", java_proc, true}, Case{"null", nullptr, false}}) {
    SCOPED_TRACE(c.name);
    SetObject(rec, "interfaceResult", c.put);
    SetField(rec, "boolResult", "Z", jvalue{.z = JNI_FALSE});
    // Neither VARIANT_TRUE nor 1, but still nonzero, so Java has to see [true]. Java then stores
    // false, and the check below sees the flag written back as exactly VARIANT_FALSE.
    VARIANT_BOOL flag = 2;
    // The pointer is deliberately one that is not an object. Passing it to Java or releasing it
    // would go wrong at once; Java must see [null] instead, and the call must overwrite it, since
    // the lines below use and release what it holds.
    IQvOvraProc* procedure = reinterpret_cast<IQvOvraProc*>(&flag);  // an out value holds no reference
    BStr text("old");
    EXPECT_EQ(config->GetScriptAndProc(BStr("OnOpen"), &flag, &procedure, &text), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);
    if (c.wrapped) {
      ASSERT_NE(procedure, nullptr);
      // Converting the wrapper back gives the original Java object, which shows that the wrapper
      // stands for it and not for a copy.
      EXPECT_TRUE(env_->IsSameObject(IOvraProcToJava(env_, procedure, false), java_proc));
    } else {
      EXPECT_EQ(IdentityOf(procedure).Get(), c.put ? IdentityOf(com_proc.Get()).Get() : nullptr);
    }
    if (procedure) procedure->Release();
  }
  EXPECT_EQ(Calls(rec),
            "[getScriptAndProc('OnOpen', [true], [null]), getScriptAndProc('OnOpen', [true], [null]), "
            "getScriptAndProc('OnOpen', [true], [null])]");
}

TEST_F(ScriptProcWrappers, InitEngineTakesTheGuidByReferenceAndGivesBackThreadAndEngine) {
  const ComPtr<TEngineConfig> fake = MakeComObject<TEngineConfig>();
  const ComPtr<test::TFakeIThread> thread = MakeComObject<test::TFakeIThread>();
  const ComPtr<TAnswering> engine = MakeComObject<TAnswering>(kActiveScript);
  const ComPtr<TAnswering> site = MakeComObject<TAnswering>(MakeGuid("{DB01A1E3-A42B-11CF-8F20-00805F2CD064}"));
  jobject stub = IConfigOvraToJava(env_, fake.Get(), false);
  jmethodID init = Method(stub, "initEngine", kInitEngine);
  // The same GUID in two forms: the text for the Java object and the recorded calls, the structure
  // for the COM call at the end.
  const char* kClsid = "{F414C260-6AC0-11CF-B6D1-00AA00BBBB58}";
  constexpr GUID kClsidGuid = MakeGuid("{F414C260-6AC0-11CF-B6D1-00AA00BBBB58}");
  struct Case {
    const char* name;
    bool answers;
  };
  // The second round repeats the call with nothing to give back. The boxes are filled before each
  // call, so null in them afterwards means that they were cleared.
  for (const Case& c : {Case{"a thread and an engine", true}, Case{"nil for both", false}}) {
    SCOPED_TRACE(c.name);
    fake->calls.clear();
    fake->thread = c.answers ? ComPtr<IUnknown>(static_cast<IUnknown*>(thread.Get())) : nullptr;
    fake->engine = c.answers ? ComPtr<IUnknown>(engine.Get()) : nullptr;
    // What the boxes hold on the way in is not passed on.
    jobjectArray thread_box = Box("com/qvi/qvConfig/IThread", IThreadToJava(env_, thread.Get(), false));
    jobjectArray engine_box = Box("com/qvi/jni/COMIUnknown", UnknownToJava(env_, engine.Get(), true));
    // The fake is expected to record null for both out values although the boxes hold a thread and
    // an engine. It also sees the GUID's contents, which shows that the Java object was read and
    // turned into the structure COM takes by reference.
    env_->CallVoidMethod(stub, init, StringToJava(env_, "VBScript"), UnknownToJava(env_, site.Get(), true),
                         Guid(kClsid), thread_box, engine_box),
        Checked();
    EXPECT_EQ(TakeJavaFailure(), "");
    EXPECT_EQ(fake->calls,
              (std::vector<std::string>{std::string("InitEngine(VBScript, site, ") + kClsid + ", null, null)"}));
    jobject thread_back = env_->GetObjectArrayElement(thread_box, 0);
    jobject engine_back = env_->GetObjectArrayElement(engine_box, 0);
    if (c.answers) {
      EXPECT_TRUE(env_->IsInstanceOf(thread_back, env_->FindClass("com/qvi/qvConfig/IThread")));
      EXPECT_EQ(IdentityOf(GetStubInterface(env_, thread_back).Get()).Get(), IdentityOf(thread.Get()).Get());
      EXPECT_EQ(IdentityOf(GetStubInterface(env_, engine_back).Get()).Get(), IdentityOf(engine.Get()).Get());
    } else {
      EXPECT_EQ(thread_back, nullptr);
      EXPECT_EQ(engine_back, nullptr);
    }
  }
  // A malformed GUID text and a site Java cannot be are refused before COM.
  fake->calls.clear();
  // A well-formed GUID object is made first and its text replaced afterwards, so the bad text is
  // first met when the call crosses.
  jobject bad = Guid("{00000000-0000-0000-0000-000000000001}");
  env_->SetObjectField(bad, env_->GetFieldID(env_->GetObjectClass(bad), "value", "Ljava/lang/String;"),
                       StringToJava(env_, "{not a guid}"));
  env_->CallVoidMethod(stub, init, StringToJava(env_, "VBScript"), nullptr, bad,
                       Box("com/qvi/qvConfig/IThread", nullptr), Box("com/qvi/jni/COMIUnknown", nullptr)),
      Checked();
  HRESULT hr = S_OK;
  // The failure must be taken before the next call, since JNI allows few calls while an exception
  // is pending. Here the code is what matters, so the text is not compared.
  TakeJavaFailure(&hr);
  EXPECT_EQ(hr, E_INVALIDARG);
  // The GUID is good this time and the site is a Java object that does not answer the site's
  // interface, so the refusal comes from the site alone.
  env_->CallVoidMethod(stub, init, StringToJava(env_, "VBScript"), New("com/qvi/qvConfig/RecIOvraProc"), Guid(kClsid),
                       Box("com/qvi/qvConfig/IThread", nullptr), Box("com/qvi/jni/COMIUnknown", nullptr)),
      Checked();
  EXPECT_EQ(TakeJavaFailure(), "Interface not supported");
  EXPECT_TRUE(fake->calls.empty());

  // COM to Java: the GUID as com.qvi.jni.GUID, empty boxes, a thread and an engine back.
  jobject rec = New("com/qvi/qvConfig/RecIConfigOvra");
  const ComPtr<IQvConfigOvra> config = IConfigOvraFromJava(env_, rec);
  qvconfig::IThread* out_thread = nullptr;
  IUnknown* out_engine = nullptr;
  // The recording object leaves both boxes as it got them. Empty boxes after a successful call
  // give null out pointers, not a failure.
  EXPECT_EQ(config->InitEngine(BStr("VBScript"), site.Get(), kClsidGuid, &out_thread, &out_engine), S_OK);
  EXPECT_EQ(out_thread, nullptr);
  EXPECT_EQ(out_engine, nullptr);
  EXPECT_EQ(Calls(rec), std::string("[initEngine('VBScript', COMIUnknown, ") + kClsid + ", [null], [null])]");
}

TEST_F(ScriptProcWrappers, InternalDoOvraCallsThroughWithItsNineArgumentsAndItsBox) {
  const ComPtr<test::TFakeIOvraProc> proc = MakeComObject<test::TFakeIOvraProc>();
  const ComPtr<test::TFakeIComponent> component = MakeComObject<test::TFakeIComponent>();
  const ComPtr<test::TFakeIOvra> dispatch = MakeComObject<test::TFakeIOvra>();
  const ComPtr<test::TFakeIColumn> column = MakeComObject<test::TFakeIColumn>();
  const ComPtr<test::TFakeIGrid> grid = MakeComObject<test::TFakeIGrid>();

  // COM to Java: the procedure's current value as a plain argument, the long in a box.
  jobject rec = New("com/qvi/qvConfig/RecIConfigOvra");
  SetObject(rec, "objectResult", StringToJava(env_, "ran"));
  const ComPtr<IQvConfigOvra> config = IConfigOvraFromJava(env_, rec);
  // A plain pointer without a reference of its own; proc keeps the object alive. The procedure is
  // passed by address, but Java gets it as an ordinary argument and has no way to replace it, so
  // the pointer must be unchanged after the call.
  IQvOvraProc* current = proc.Get();
  Variant result;
  EXPECT_EQ(config->InternalDoOvra(&current, component.Get(), BStr("x := 1"), BStr("where"), dispatch.Get(),
                                   column.Get(), grid.Get(), Variant(5), 42, &result),
            S_OK);
  EXPECT_EQ(result.bstrVal().str(), "ran");
  EXPECT_EQ(current, proc.Get());
  EXPECT_EQ(Calls(rec),
            "[internalDoOvra(IOvraProc, IComponent, 'x := 1', 'where', COMIDispatch, IColumn, IGrid, 5, [42])]");

  // Java to COM: every argument reaches COM, the box is read and left as it was.
  const ComPtr<test::TFakeIConfigOvra> fake = MakeComObject<test::TFakeIConfigOvra>();
  fake->variant_result = Variant(BStr("done"));
  jobject stub = IConfigOvraToJava(env_, fake.Get(), false);
  jmethodID run = Method(stub, "internalDoOvra", kInternalDoOvra);
  jintArray box = IntBox(42);
  // The dispatch object is passed as null here, and it is the null in fifth place of the recorded
  // call. The boxed 5 arrives as a variant and the 42 is taken out of the array and passed by
  // value.
  jobject answer = Checked(env_->CallObjectMethod(
      stub, run, IOvraProcToJava(env_, proc.Get(), false), IComponentToJava(env_, component.Get(), false),
      StringToJava(env_, "x := 1"), StringToJava(env_, "where"), nullptr, IColumnToJava(env_, column.Get(), false),
      IGridToJava(env_, grid.Get(), false), Integer(5), box));
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_EQ(Text(answer), "done");
  EXPECT_EQ(fake->calls, (std::vector<std::string>{"InternalDoOvra(object, object, x := 1, where, null, object, "
                                                   "object, 5, 42)"}));
  EXPECT_EQ(IntAt(box), 42);
  // A null box is refused before COM.
  fake->calls.clear();
  // Null is accepted for an object argument, as the dispatch object above shows, but not for the
  // box, which has to be read to get the number. E_POINTER tells this refusal from the
  // E_NOINTERFACE of an object that does not fit.
  Checked(env_->CallObjectMethod(stub, run, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr));
  HRESULT hr = S_OK;
  TakeJavaFailure(&hr);
  EXPECT_EQ(hr, E_POINTER);
  EXPECT_TRUE(fake->calls.empty());
}

}  // namespace
}  // namespace qv

// Java stubs of COM objects: their handles, the natives of COMIUnknown and COMIDispatch, the
// registry of stub classes and the loading of classes, against a real VM whose bridge natives are
// bound to this process's copy of the bridge.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "javabridge/core/com_handles.h"
#include "javabridge/core/java_class_registry.h"
#include "javabridge/core/java_stubs.h"
#include "javabridge/core/jni_env.h"
#include "platform/com/class_info.h"
#include "platform/com/error_info.h"
#include "platform/com/typelib/dual_dispatch.h"
#include "tests/javabridge/core/bridge_probe.h"
#include "tests/javabridge/core/java_test_vm.h"

namespace qv {
namespace {

using test::BindBridgeNativesHere;
using test::LoadClassUninitialised;
using test::TestEnv;

// The COM object behind most stubs here. The constructor's flag decides whether it can describe
// its coclass, which in turn decides the Java class DispatchToJava picks for it.
class TBridgeProbe : public TDualDispatch<qvtest::IBridgeProbe, IProvideClassInfo> {
public:
  explicit TBridgeProbe(bool with_class_info = true) : with_class_info_(with_class_info) {}

  HRESULT Twice(std::int32_t value, std::int32_t* result) override {
    *result = 2 * value;
    return S_OK;
  }
  // When refused, `info` is left as it was. Otherwise the caller receives a reference to the
  // coclass's type information.
  HRESULT GetClassInfo(ITypeInfo** info) override {
    if (!with_class_info_) return E_NOTIMPL;
    return qvtest::QvBridgeProbeTypeInfo(qvtest::CLSID_BridgeProbe).CopyTo(info);
  }

  // Goes through IBridgeProbe so that one fixed IUnknown address is used. The cases compare raw
  // pointers with it, and another base could give a different address for the same object.
  IUnknown* Unknown() { return static_cast<qvtest::IBridgeProbe*>(this); }

  // The references held on the object besides the caller's.
  ULONG Others() {
    // Release answers the count that is left, so the pair reads the count without changing it.
    // With two references it goes 2, 3, 2 and the answer is 1. The caller must hold a reference of
    // its own, or the subtraction would wrap around.
    AddRef();
    return Release() - 1;
  }

private:
  bool with_class_info_;
};

// A plain object without IDispatch.
class TPlain : public TComObject<IUnknown> {};

// Stands in for the native method `register` of ProbeOtherStub. It files that class, with the
// factory that makes its stubs, under the interface id of IBridgeProbeOther.
void JNICALL RegisterProbeOtherStub(JNIEnv* env, jclass stub_class) {
  JniNative(env, "ProbeOtherStub.register", [&] {
    jmethodID make_stub = env->GetStaticMethodID(stub_class, "makeStub", "(I)Lcom/qvi/jnitest/ProbeOtherStub;");
    // GetStaticMethodID leaves a Java exception pending when the method does not exist, so this is
    // checked before make_stub is handed on.
    CheckJavaException(env, true);
    RegisterJavaClass(env, qvtest::IBridgeProbeOther::kIID, "com/qvi/jnitest/ProbeOtherStub", stub_class, make_stub);
  });
}

class Stubs : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    BindBridgeNativesHere();
    JNIEnv* env = TestEnv();
    // The class is loaded without running its static initialiser, so the native can be bound
    // first. An initialiser that called `register` before that would fail with an
    // UnsatisfiedLinkError.
    jclass other = LoadClassUninitialised("com.qvi.jnitest.ProbeOtherStub");
    JNINativeMethod registration{const_cast<char*>("register"), const_cast<char*>("()V"),
                                 reinterpret_cast<void*>(&RegisterProbeOtherStub)};
    ASSERT_EQ(env->RegisterNatives(other, &registration, 1), JNI_OK);
    env->DeleteLocalRef(other);
  }

  void SetUp() override {
    env_ = TestEnv();
    ASSERT_EQ(env_->PushLocalFrame(64), JNI_OK);
    stubs_ = env_->FindClass("com/qvi/jnitest/Stubs");
    ASSERT_NE(stubs_, nullptr);
  }
  void TearDown() override { env_->PopLocalFrame(nullptr); }

  // Reads the raw handle without touching the object's count. The field is looked up on
  // COMIUnknown, so it works for stubs of the derived classes too.
  TComHandle Intf(jobject stub) {
    jclass unknown = env_->FindClass("com/qvi/jni/COMIUnknown");
    return env_->GetIntField(stub, env_->GetFieldID(unknown, "intf", "I"));
  }

  // The HRESULT of the COMException that Stubs.<method>(argument) answers.
  jint CallInt(const char* method, const char* signature, jvalue argument) {
    // The address of the single argument serves as the argument array, so `method` must take
    // exactly one parameter. The caller has to fill the union member that matches the signature.
    jint answer = env_->CallStaticIntMethodA(stubs_, env_->GetStaticMethodID(stubs_, method, signature), &argument);
    EXPECT_FALSE(env_->ExceptionCheck());
    return answer;
  }

  JNIEnv* env_ = nullptr;
  jclass stubs_ = nullptr;
};

TEST_F(Stubs, AStubHoldsAHandleOfItsOwnNeverTheAddress) {
  const ComPtr<TBridgeProbe> probe = MakeComObject<TBridgeProbe>(false);
  // The count before any stub exists. The later checks are relative to it, so they hold whatever
  // references the object starts with.
  const ULONG alone = probe->Others();
  jobject stub = UnknownToJava(env_, probe->Unknown(), false);
  ASSERT_NE(stub, nullptr);
  EXPECT_EQ(probe->Others(), alone + 1) << "the stub's handle holds one reference";
  const TComHandle intf = Intf(stub);
  EXPECT_TRUE(IsLiveComHandle(intf));
  // Handles are 32 bits wide, so the address is cut to the same width before comparing. A
  // truncated address passed off as a handle would be caught here.
  EXPECT_NE(static_cast<std::uint32_t>(intf),
            static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(probe->Unknown())));
  EXPECT_EQ(GetStubInterface(env_, stub).Get(), probe->Unknown());

  // addRef and release change the handle's count by one, answering one above what is left.
  jclass unknown = env_->FindClass("com/qvi/jni/COMIUnknown");
  const jint after_add = env_->CallIntMethod(stub, env_->GetMethodID(unknown, "addRef", "()I"));
  ASSERT_FALSE(env_->ExceptionCheck());
  EXPECT_EQ(probe->Others(), alone + 2);
  // With `alone` at 0 this is 4: two references of the handle, one of `probe`, and one that the
  // call holds on the object while it runs.
  EXPECT_EQ(static_cast<ULONG>(after_add), alone + 2 + 1 + 1) << "ours, the handle's two and the call's own";
  const jint after_release = env_->CallIntMethod(stub, env_->GetMethodID(unknown, "release", "()I"));
  ASSERT_FALSE(env_->ExceptionCheck());
  EXPECT_EQ(probe->Others(), alone + 1);
  // The handle is down to one reference, so with `alone` at 0 the answer is 3, although the call's
  // own reference is gone once it returns.
  EXPECT_EQ(static_cast<ULONG>(after_release), alone + 1 + 1 + 1);

  // With autoRelease the next reader takes the stub's reference over.
  env_->SetBooleanField(stub, env_->GetFieldID(unknown, "autoRelease", "Z"), JNI_TRUE);
  {
    // The inner block limits the life of `taken`. Ownership moves without a change in the count,
    // and the reference goes when the block ends, which the check after it shows.
    const ComPtr<IUnknown> taken = GetStubInterface(env_, stub);
    EXPECT_EQ(taken.Get(), probe->Unknown());
    EXPECT_EQ(probe->Others(), alone + 1) << "the stub's reference, now the caller's";
    EXPECT_EQ(Intf(stub), 0);
    EXPECT_FALSE(env_->GetBooleanField(stub, env_->GetFieldID(unknown, "autoRelease", "Z")));
    EXPECT_FALSE(IsLiveComHandle(intf));
  }
  EXPECT_EQ(probe->Others(), alone);
  // The emptied stub holds 0 and gives a null pointer without throwing. A stub whose handle is
  // stale behaves differently, as the next case shows.
  EXPECT_EQ(GetStubInterface(env_, stub).Get(), nullptr);
}

// A handle is looked up before it is used, so a number that is no longer live, or was not handed
// out, gives E_HANDLE and is not followed as a pointer.
TEST_F(Stubs, ReleasedAndForgedHandlesReachJavaAsInvalidHandle) {
  const ComPtr<TBridgeProbe> probe = MakeComObject<TBridgeProbe>(false);
  const ULONG alone = probe->Others();
  jobject stub = UnknownToJava(env_, probe->Unknown(), false);
  jclass unknown = env_->FindClass("com/qvi/jni/COMIUnknown");
  // This frees the handle but leaves its number in the stub, so the stub is now stale and not
  // empty.
  env_->CallIntMethod(stub, env_->GetMethodID(unknown, "release", "()I"));
  ASSERT_FALSE(env_->ExceptionCheck());
  EXPECT_EQ(probe->Others(), alone) << "the handle's last reference went";

  jvalue argument;
  argument.l = stub;
  EXPECT_EQ(CallInt("addRefFailure", "(Lcom/qvi/jni/COMIUnknown;)I", argument), E_HANDLE) << "released stub";
  try {
    // Native readers get a C++ exception for the stale handle, where Java callers see a
    // COMException with the same code.
    GetStubInterface(env_, stub);
    ADD_FAILURE() << "a stale handle was read";
  } catch (const EOleSysError& error) {
    EXPECT_EQ(error.ErrorCode(), E_HANDLE);
    EXPECT_STREQ(error.what(), "Object probably already freed. Invalid COM handle");
  }
  // The numbers cover a small value, a negative one and the largest jint, none of which was issued
  // as a handle.
  for (jint forged : {12345, -7, 0x7FFFFFFF}) {
    SCOPED_TRACE(forged);
    argument.i = forged;
    EXPECT_EQ(CallInt("makeFrom", "(I)I", argument), E_HANDLE);
  }
  argument.i = 0;
  EXPECT_EQ(CallInt("makeFrom", "(I)I", argument), 0) << "0 stands for no object";
  EXPECT_EQ(probe->Others(), alone);
}

TEST_F(Stubs, ADispatchStubRefusesAnObjectWithoutIDispatch) {
  const ComPtr<TBridgeProbe> probe = MakeComObject<TBridgeProbe>(false);
  const ComPtr<TPlain> plain = MakeComObject<TPlain>();
  jobject stub = DispatchToJava(env_, probe.Get(), false);
  jclass dispatch = env_->FindClass("com/qvi/jni/COMIDispatch");
  ASSERT_TRUE(env_->IsInstanceOf(stub, dispatch));
  const TComHandle plain_handle = MakeComHandle(plain.Get());
  jmethodID set_interface = env_->GetMethodID(dispatch, "setInterface", "(I)Z");
  // The object is asked for IDispatch before it is accepted. On refusal the stub also loses the
  // object it held, so it ends up empty and does not keep its old target.
  EXPECT_FALSE(env_->CallBooleanMethod(stub, set_interface, plain_handle));
  ASSERT_FALSE(env_->ExceptionCheck());
  EXPECT_EQ(Intf(stub), 0);
  // The handle was made by this case and the refusing stub did not take it over, so it is released
  // here.
  ReleaseComHandle(plain_handle);
}

TEST_F(Stubs, DispatchToJavaTakesTheClassOfTheLastListedInterfaceAndFilesTheCoclass) {
  // Files a name without a class. The class is loaded when an object first needs it, which is why
  // `register` had to be bound in advance.
  RegisterJavaClassName(qvtest::IBridgeProbeOther::kIID, "com/qvi/jnitest/ProbeOtherStub");
  jclass found_class = nullptr;
  jmethodID found_factory = nullptr;
  // This relies on no earlier case having passed a probe with class information to DispatchToJava,
  // since that files the coclass. The other cases in this file create theirs with `false`.
  EXPECT_EQ(FindRegisteredClass(env_, qvtest::CLSID_BridgeProbe, &found_class, &found_factory), nullptr);

  const ComPtr<TBridgeProbe> probe = MakeComObject<TBridgeProbe>();
  jobject stub = DispatchToJava(env_, probe.Get(), false);
  jclass other = env_->FindClass("com/qvi/jnitest/ProbeOtherStub");
  EXPECT_TRUE(env_->IsInstanceOf(stub, other));
  // The lookup through the type information is done once per coclass. Its result is stored under
  // the class id, where later objects of that coclass can find it directly.
  const TRegistryItem* item = FindRegisteredClass(env_, qvtest::CLSID_BridgeProbe, &found_class, &found_factory);
  ASSERT_NE(item, nullptr) << "the coclass is filed now";
  EXPECT_EQ(item->class_name, "com/qvi/jnitest/ProbeOtherStub");
  EXPECT_TRUE(env_->IsSameObject(found_class, other));
  EXPECT_NE(found_factory, nullptr);

  // An object without class information becomes a plain COMIDispatch.
  const ComPtr<TBridgeProbe> bare = MakeComObject<TBridgeProbe>(false);
  jobject plain_stub = DispatchToJava(env_, bare.Get(), false);
  EXPECT_FALSE(env_->IsInstanceOf(plain_stub, other));
  EXPECT_TRUE(env_->IsInstanceOf(plain_stub, env_->FindClass("com/qvi/jni/COMIDispatch")));

  // Its class interface is that of its type information.
  jclass unknown = env_->FindClass("com/qvi/jni/COMIUnknown");
  // The Java class came from IBridgeProbeOther, yet the id reported here is that of IBridgeProbe.
  // The two answers have different sources and need not agree.
  auto text = static_cast<jstring>(
      env_->CallObjectMethod(stub, env_->GetMethodID(unknown, "getComClass", "()Ljava/lang/String;")));
  ASSERT_FALSE(env_->ExceptionCheck());
  EXPECT_EQ(test::JavaText(env_, text), GuidToString(qvtest::IBridgeProbe::kIID));
}

TEST_F(Stubs, ARegisteredEntryKeepsItsNameAndGainsItsClassOnce) {
  // No other case here uses this id, so the entry starts out empty.
  constexpr GUID kIid = MakeGuid("{3C8E5A10-7F42-4B9D-8E21-6A0F5D3B9C20}");
  jclass probe_class = env_->FindClass("com/qvi/jnitest/Stubs");
  jmethodID factory = env_->GetStaticMethodID(probe_class, "emptyStub", "()Lcom/qvi/jni/COMIUnknown;");
  RegisterJavaClassName(kIid, "com/qvi/jnitest/Stubs");
  // The entry has a name but no class yet, so the class and factory are filled in while the name
  // "Other" is ignored. The third call finds the entry complete and changes nothing.
  RegisterJavaClass(env_, kIid, "com/qvi/jnitest/Other", probe_class, factory);
  RegisterJavaClassName(kIid, "com/qvi/jnitest/Third");
  jclass found_class = nullptr;
  jmethodID found_factory = nullptr;
  const TRegistryItem* item = FindRegisteredClass(env_, kIid, &found_class, &found_factory);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->class_name, "com/qvi/jnitest/Stubs") << "the first name stays";
  EXPECT_TRUE(env_->IsSameObject(found_class, probe_class));
  EXPECT_EQ(found_factory, factory);
  // The id differs in its last digit alone. A miss also resets found_class, so a caller cannot go
  // on with the class of an earlier lookup.
  EXPECT_EQ(FindRegisteredClass(env_, MakeGuid("{3C8E5A10-7F42-4B9D-8E21-6A0F5D3B9C21}"), &found_class, &found_factory),
            nullptr);
  EXPECT_EQ(found_class, nullptr);
}

TEST_F(Stubs, LoadJavaClassInitialisesTheBridgeBaseClassesFirst) {
  // The state before the first load can be seen once per process, so this case does its work when
  // it runs before anything else has loaded the bridge classes, for example when run alone.
  if (IsBridgeClassKnown(bcUnknown)) GTEST_SKIP() << "another case of this process loaded the bridge classes";
  for (TBridgeBaseClass base : {bcVariant, bcDispatch}) EXPECT_FALSE(IsBridgeClassKnown(base));
  jclass loaded = LoadJavaClass(env_, "com.qvi.jnitest.ProbeOtherStub");
  EXPECT_NE(loaded, nullptr);
  for (TBridgeBaseClass base : {bcUnknown, bcVariant, bcDispatch}) EXPECT_TRUE(IsBridgeClassKnown(base));
  jclass dispatch_class = nullptr;
  jmethodID make_stub = nullptr;
  // Loading the dispatch base class ran its initialiser, which registered a class and factory for
  // IDispatch without a call from this case.
  ASSERT_NE(FindRegisteredClass(env_, IDispatch::kIID, &dispatch_class, &make_stub), nullptr)
      << "COMIDispatch filed itself for IDispatch";
  EXPECT_NE(make_stub, nullptr);

  try {
    // The failure arrives as a C++ exception whose message is the class name in the dotted form
    // that was passed in. The Java exception behind it must be cleared, as the last check
    // confirms.
    LoadJavaClass(env_, "com.qvi.jnitest.Missing");
    ADD_FAILURE() << "a missing class loaded";
  } catch (const Exception& error) {
    EXPECT_STREQ(error.what(), "com.qvi.jnitest.Missing");
  }
  EXPECT_FALSE(env_->ExceptionCheck());
}

TEST_F(Stubs, AnUnreachableStubIsReleasedOnTheMainThread) {
  int argc = 1;
  char name[] = "test_javabridge_core";
  char* argv[] = {name, nullptr};
  // QCoreApplication keeps references to argc and argv, so both are declared before it and outlive
  // it. The event loop is not run here, which leaves the queue alone until RunQueuedReleases is
  // called.
  QCoreApplication app(argc, argv);
  const ComPtr<TBridgeProbe> probe = MakeComObject<TBridgeProbe>(false);
  const ULONG alone = probe->Others();
  // Dropping the only local reference makes the stub unreachable in Java, while its handle still
  // holds the COM object.
  env_->DeleteLocalRef(UnknownToJava(env_, probe->Unknown(), false));
  EXPECT_EQ(probe->Others(), alone + 1);
  jmethodID collect = env_->GetStaticMethodID(stubs_, "collect", "()V");
  // Garbage collection gives no promise of when a cleaner runs, so collection is requested until a
  // release is queued, up to 500 times. The bound turns a cleaner that does not run into a failure
  // and not a hang.
  for (int round = 0; round < 500 && QueuedReleaseCount() == 0; ++round) {
    env_->CallStaticVoidMethod(stubs_, collect);
    ASSERT_FALSE(env_->ExceptionCheck());
  }
  ASSERT_EQ(QueuedReleaseCount(), 1u) << "the cleaner queued the stub's release";
  EXPECT_EQ(probe->Others(), alone + 1) << "not released on the cleaner's thread";
  // Releasing is left to this call because a COM object may be tied to the thread that uses it.
  // The count drops here, on the thread running the case.
  RunQueuedReleases();
  EXPECT_EQ(probe->Others(), alone);
  EXPECT_EQ(QueuedReleaseCount(), 0u);
}

}  // namespace
}  // namespace qv

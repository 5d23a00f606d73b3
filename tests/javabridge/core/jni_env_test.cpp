// The JNI run time against a real VM in the test process: the env of each thread, the attachment
// of threads the VM does not know, and failures crossing between the native side and Java.
#include "javabridge/core/jni_env.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "javabridge/core/java_string.h"
#include "javabridge/core/java_wrapper.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "tests/javabridge/core/java_test_vm.h"

namespace qv {
namespace {

using test::JavaText;
using test::TestClass;
using test::TestEnv;
using test::TestJavaVM;

// Runs `work` on a new thread and waits for it.
template <class Work>
void OnNewThread(Work&& work) {
  // A fresh thread starts unattached and leaves the test's own thread as it was. Joining before
  // returning lets work capture locals by reference. A failed ASSERT inside work leaves only work,
  // not the test.
  std::thread thread(std::forward<Work>(work));
  thread.join();
}

// Whether the VM knows the calling thread.
bool Attached(JavaVM* vm) {
  // GetEnv does not attach, so asking does not alter the state under test.
  void* env = nullptr;
  return vm->GetEnv(&env, kBridgeJniVersion) == JNI_OK;
}

// The name Java gives the calling thread.
std::string JavaThreadName(JNIEnv* env) {
  // The calling thread must be attached already, since env is used as it is. The text is copied to
  // a std::string before its local reference goes.
  jclass probe = env->FindClass("com/qvi/jnitest/Probe");
  jmethodID name = env->GetStaticMethodID(probe, "threadName", "()Ljava/lang/String;");
  auto text = static_cast<jstring>(env->CallStaticObjectMethod(probe, name));
  EXPECT_FALSE(env->ExceptionCheck());
  std::string result = JavaText(env, text);
  env->DeleteLocalRef(text);
  env->DeleteLocalRef(probe);
  return result;
}

TEST(JniEnv, WithoutAVmThereIsNoEnvAndNothingIsAttached) {
  jsize count = 0;
  // With a buffer of length 0 the call only reports how many VMs exist, and it works without one.
  JNI_GetCreatedJavaVMs(nullptr, 0, &count);
  if (count != 0) GTEST_SKIP() << "another case of this process made the VM; this one needs a process without";
  EXPECT_EQ(GetJNIEnv(), nullptr);
  // An arbitrary pointer that is compared and never dereferenced: a failed attach must leave the
  // caller's variable alone, not set it to null.
  auto* const untouched = reinterpret_cast<JNIEnv*>(0x1234);
  JNIEnv* env = untouched;
  EXPECT_FALSE(AttachJNIEnv(env));
  EXPECT_EQ(env, untouched);
  // Must simply return although nothing was attached.
  DetachJNIEnv();
}

TEST(JniEnv, AThreadTheVmNeverSawGetsNoEnvAndStaysUnattached) {
  // The VM is made on the test's thread first; made inside the lambda, it would attach the very
  // thread that has to be unknown to it.
  JavaVM* vm = TestJavaVM();
  OnNewThread([&] {
    try {
      GetJNIEnv();
      ADD_FAILURE() << "GetJNIEnv answered on a thread the VM does not know";
    } catch (const COMException& error) {
      EXPECT_STREQ(error.what(), "Unable to get JNI Env.");
    }
    // The failed lookup must not have attached the thread as a side effect.
    EXPECT_FALSE(Attached(vm));

    // A COM member of a wrapper reports it as E_UNEXPECTED with the text as error info.
    constexpr GUID kIid = MakeGuid("{B6E22038-F0A2-11D1-BC8D-00104B226CE4}");
    HRESULT hr = S_OK;
    try {
      GetJNIEnv();
    } catch (...) {
      // The handler receives only the interface id, so it has to be called inside the catch block,
      // while the exception is still the current one.
      hr = HandleWrapperException(kIid);
    }
    EXPECT_EQ(hr, E_UNEXPECTED);
    ComPtr<IErrorInfo> info;
    // COM keeps error info per thread, so it is read on the thread that failed. The check is fatal
    // because info is dereferenced next.
    ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
    std::string description;
    GUID guid{};
    info->GetDescription(&description);
    info->GetGUID(&guid);
    EXPECT_EQ(description, "Unable to get JNI Env.");
    EXPECT_EQ(guid, kIid);
    EXPECT_FALSE(Attached(vm));
  });
}

TEST(JniEnv, AttachingAForeignThreadNamesItTemporaryUntilDetached) {
  JavaVM* vm = TestJavaVM();
  OnNewThread([&] {
    JNIEnv* env = nullptr;
    // True means this call attached the thread, and a detach is due. The second call below finds
    // the thread attached, answers false with the same env, and so owes none: one DetachJNIEnv
    // ends it.
    ASSERT_TRUE(AttachJNIEnv(env));
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(JavaThreadName(env), "Temporary");
    // The env is the thread's own now: found without asking the VM again.
    EXPECT_EQ(GetJNIEnv(), env);
    JNIEnv* again = nullptr;
    EXPECT_FALSE(AttachJNIEnv(again));
    EXPECT_EQ(again, env);

    DetachJNIEnv();
    EXPECT_FALSE(Attached(vm));
    // The remembered env must go with the attachment; otherwise GetJNIEnv would hand out a pointer
    // the VM no longer honours.
    EXPECT_THROW(GetJNIEnv(), COMException);
  });
}

TEST(JniEnv, AThreadTheVmKnowsIsNeitherAttachedNorDetached) {
  JavaVM* vm = TestJavaVM();
  OnNewThread([&] {
    JavaVMAttachArgs args{kBridgeJniVersion, const_cast<char*>("Known"), nullptr};
    void* own = nullptr;
    // Attached through the VM directly, under another name. AttachJNIEnv must then answer false
    // yet still supply the env, and the name must stay Known instead of turning into Temporary.
    ASSERT_EQ(vm->AttachCurrentThread(&own, &args), JNI_OK);
    JNIEnv* env = nullptr;
    EXPECT_FALSE(AttachJNIEnv(env));
    EXPECT_EQ(env, own);
    EXPECT_EQ(JavaThreadName(env), "Known");
    EXPECT_TRUE(Attached(vm));
    // GetJNIEnv finds it through the VM and keeps it.
    EXPECT_EQ(GetJNIEnv(), own);
    vm->DetachCurrentThread();
    // The detach went past DetachJNIEnv, so the env that GetJNIEnv stored for this thread is
    // cleared by hand.
    StoreJNIEnv(nullptr);
  });
}

// What the native Probe.raise does for each kind.
enum TRaiseKind : jint {
  // The values travel through Java as plain ints, from 0 here to 7 for rkWrapUndescribed. Both the
  // sender and the switch use the names, so they stay in step.
  rkSysError,
  rkOleException,
  rkBridgeError,
  rkStdError,
  rkInFrame,
  rkFramePushFails,
  rkSuccessCode,
  rkWrapUndescribed,
};

void JNICALL ProbeRaise(JNIEnv* env, jclass /*probe*/, jint kind, jint code, jstring message) {
  // A C++ exception must not unwind into the VM. JniNative ends it here and leaves a Java
  // exception in its place, which catchRaise returns to the test as an object. Reading the message
  // inside the lambda covers a failure there too.
  JniNative(env, "Probe.raise", [&] {
    const std::string text = StringFromJava(env, message);
    switch (kind) {
      case rkSysError: throw EOleSysError(text, static_cast<HRESULT>(code));
      case rkOleException: throw EOleException(text, static_cast<HRESULT>(code), "Source");
      case rkBridgeError: throw COMException(text);
      case rkStdError: throw std::runtime_error(text);
      case rkInFrame: {
        TLocalFrame frame(env, 8);
        // The eight strings use up the frame's requested capacity and are not deleted. The throw
        // then pops the frame on its way out, before the Java exception is made.
        for (int i = 0; i < 8; ++i) StringToJava(env, "local");
        throw EOleSysError(text, static_cast<HRESULT>(code));
      }
      case rkFramePushFails: {
        // Asks for 16,777,216 local references, which the VM is expected to refuse. The throw
        // below is reached only if it grants them, and its text then fails the comparison with
        // "Out of memory".
        TLocalFrame frame(env, 1 << 24);
        throw EOleSysError("pushed a frame the VM should have refused", E_UNEXPECTED);
      }
      case rkSuccessCode: throw EOleSysError(text, static_cast<HRESULT>(code));
      case rkWrapUndescribed:
        // Create is expected to throw; the line after it runs only if a wrapper was made after
        // all.
        TJavaWrapper::Create(MakeGuid("{3C8E5A10-7F42-4B9D-8E21-6A0F5D3B9CFE}"), nullptr, env);
        throw COMException("a wrapper of an undescribed interface was made");
    }
  });
}

class JniFailures : public ::testing::Test {
protected:
  // Runs once for the suite: the VM, then the class, then the native that the class declares.
  // probe_ is a global reference, so the tests can share it.
  static void SetUpTestSuite() {
    TestJavaVM();
    probe_ = TestClass("com/qvi/jnitest/Probe");
    JNINativeMethod raise{const_cast<char*>("raise"), const_cast<char*>("(IILjava/lang/String;)V"),
                          reinterpret_cast<void*>(&ProbeRaise)};
    ASSERT_EQ(TestEnv()->RegisterNatives(probe_, &raise, 1), JNI_OK);
  }

  static jclass probe_;
};

jclass JniFailures::probe_ = nullptr;

// code is what the native side throws with, expected_hresult what Java must see. Kinds whose
// exception carries no code list S_OK and expect E_FAIL; the S_FALSE case expects E_FAIL as well,
// since a success code cannot describe a failure.
struct TRaiseCase {
  const char* name;
  TRaiseKind kind;
  HRESULT code;
  const char* message;
  HRESULT expected_hresult;
  const char* expected_message;
};

TEST_F(JniFailures, ANativeFailureReachesJavaAsCOMException) {
  const TRaiseCase cases[] = {
      {"COM system error", rkSysError, MakeHResult(0x80070005), "Access is denied", MakeHResult(0x80070005),
       "Access is denied"},
      {"described COM error", rkOleException, DISP_E_EXCEPTION, "Grid is read-only", DISP_E_EXCEPTION,
       "Grid is read-only"},
      {"bridge error", rkBridgeError, S_OK, "Out of memory", E_FAIL, "Out of memory"},
      {"other exception", rkStdError, S_OK, "bad thing", E_FAIL, "bad thing"},
      {"text beyond ASCII", rkSysError, E_HANDLE, "Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x98\x80", E_HANDLE,
       "Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"raised inside a local frame", rkInFrame, E_HANDLE, "in frame", E_HANDLE, "in frame"},
      {"frame refused", rkFramePushFails, S_OK, "", E_FAIL, "Out of memory"},
      {"error with a success code", rkSuccessCode, S_FALSE, "no failure code", E_FAIL, "no failure code"},
      {"wrapper of an undescribed interface", rkWrapUndescribed, S_OK, "", TYPE_E_ELEMENTNOTFOUND,
       "Element not found: the type libraries do not describe {3C8E5A10-7F42-4B9D-8E21-6A0F5D3B9CFE}"},
  };
  JNIEnv* env = TestEnv();
  jmethodID catch_raise =
      env->GetStaticMethodID(probe_, "catchRaise", "(IILjava/lang/String;)Lcom/qvi/jni/COMException;");
  jclass com_exception = env->FindClass("com/qvi/jni/COMException");
  jfieldID hresult = env->GetFieldID(com_exception, "hresult", "I");
  jmethodID get_message = env->GetMethodID(com_exception, "getMessage", "()Ljava/lang/String;");
  for (const TRaiseCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own frame, so the strings and exceptions it creates are released at the
    // end of the round.
    TLocalFrame frame(env, 8);
    jobject thrown = env->CallStaticObjectMethod(probe_, catch_raise, static_cast<jint>(c.kind),
                                                 static_cast<jint>(c.code), StringToJava(env, c.message));
    // Fatal, because the JNI calls that follow are not allowed while an exception is pending.
    ASSERT_FALSE(env->ExceptionCheck());
    ASSERT_NE(thrown, nullptr);
    // Java's int is signed: 0x80070005 arrives as -2147024891, and the cast back keeps the bits,
    // so the codes compare equal.
    EXPECT_EQ(static_cast<HRESULT>(env->GetIntField(thrown, hresult)), c.expected_hresult);
    auto message = static_cast<jstring>(env->CallObjectMethod(thrown, get_message));
    ASSERT_FALSE(env->ExceptionCheck());
    EXPECT_EQ(JavaText(env, message), c.expected_message);
  }
  env->DeleteLocalRef(com_exception);
}

TEST_F(JniFailures, AJavaExceptionBecomesANativeOneWithItsMessage) {
  JNIEnv* env = TestEnv();
  jmethodID throw_illegal_state = env->GetStaticMethodID(probe_, "throwIllegalState", "(Ljava/lang/String;)V");
  struct TCase {
    const char* name;
    const char* message;  // null: an exception without message
    bool raise;
    const char* expected_text;
  };
  const TCase cases[] = {
      {"with message, raised", "x", true, "x"},
      {"with message, collected", "x", false, "x"},
      {"without message, raised", nullptr, true, ""},
      {"without message, collected", nullptr, false, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TLocalFrame frame(env, 4);
    // Leaves the Java exception pending on purpose; CheckJavaException has to find it.
    env->CallStaticVoidMethod(probe_, throw_illegal_state, c.message ? StringToJava(env, c.message) : nullptr);
    // A marker that must be gone afterwards, which shows that the text is written in both modes
    // and even when the exception has no message.
    std::string text = "unchanged";
    if (c.raise) {
      try {
        CheckJavaException(env, true, &text);
        ADD_FAILURE() << "the Java exception was not raised";
      } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), c.expected_text);
      }
    } else {
      CheckJavaException(env, false, &text);
    }
    EXPECT_EQ(text, c.expected_text);
    // Both modes must clear the exception, or the next round would call JNI with one still
    // pending.
    EXPECT_FALSE(env->ExceptionCheck());
  }
  std::string text = "unchanged";
  // With nothing pending, the request to raise must not throw, but the text is still overwritten.
  CheckJavaException(env, true, &text);
  EXPECT_EQ(text, "") << "nothing pending";
}

TEST_F(JniFailures, TheBridgeClassesLoadTheBridgeLibraryAndBindItsNatives) {
  JNIEnv* env = TestEnv();
  for (const char* name : {"com/qvi/jni/COMIUnknown", "com/qvi/jni/COMIDispatch"}) {
    SCOPED_TRACE(name);
    // FindClass initialises the class, so its static initialiser loads the bridge library here and
    // a failure in it shows up as a pending exception.
    jclass loaded = env->FindClass(name);
    if (env->ExceptionCheck()) env->ExceptionDescribe();
    EXPECT_NE(loaded, nullptr);
    env->DeleteLocalRef(loaded);
  }
  test::NoteBridgeClassesInitialised();
  // The bridge library's own failure protocol is initialised now; this copy's still works.
  jclass probe = probe_;
  jmethodID catch_raise =
      env->GetStaticMethodID(probe, "catchRaise", "(IILjava/lang/String;)Lcom/qvi/jni/COMException;");
  TLocalFrame frame(env, 4);
  // The exception is raised by ProbeRaise, which is registered from this program, so it runs
  // through this copy's failure handling and not the library's.
  jobject thrown =
      env->CallStaticObjectMethod(probe, catch_raise, static_cast<jint>(rkBridgeError), 0, StringToJava(env, "after"));
  EXPECT_FALSE(env->ExceptionCheck());
  EXPECT_NE(thrown, nullptr);
}

}  // namespace
}  // namespace qv

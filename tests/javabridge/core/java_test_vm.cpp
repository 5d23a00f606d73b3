/*
 * Makes the Java VM of a test process on first use and gives tests its env, classes and strings.
 * Whatever the VM prints passes through VmPrint, which turns a warning of the JNI checker into a
 * failure of the running test. BindBridgeNativesHere loads the bridge classes without running
 * their initialisers and registers the functions linked into this program, so it has to come
 * before anything that initialises those classes. Where that order cannot be kept, a flag set
 * beforehand makes it fill the cached identifiers itself.
 */
#include "tests/javabridge/core/java_test_vm.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "com_qvi_jni_COMIDispatch.h"
#include "com_qvi_jni_COMIUnknown.h"
#include "com_qvi_jni_COMVariant.h"
#include "com_qvi_jni_ISequentialStream.h"
#include "com_qvi_jni_IStream.h"
#include "javabridge/core/java_streams.h"
#include "javabridge/core/java_string.h"
#include "javabridge/core/java_stubs.h"
#include "javabridge/core/java_variant.h"
#include "javabridge/core/jni_env.h"

namespace qv::test {

namespace {

// Everything the VM prints goes through here: to standard error, and a warning of -Xcheck:jni
// ("WARNING in native method: ...") fails the test that caused it.
jint JNICALL VmPrint(FILE* stream, const char* format, va_list args) {
  // Formatting uses up a va_list, so it works on a copy and the caller's args stay unread.
  va_list copy;
  va_copy(copy, args);
  // Longer output is cut to 2047 characters, which limits the search, the printed text and the
  // returned count alike.
  char buffer[2048];
  std::vsnprintf(buffer, sizeof buffer, format, copy);
  va_end(copy);
  const std::string text = buffer;
  // ADD_FAILURE neither throws nor returns, so the warning is still printed and the VM gets its
  // answer.
  if (text.find("WARNING in native method") != std::string::npos) ADD_FAILURE() << "JNI check: " << text;
  // The text is already formatted, so it goes out with fputs; a percent sign in it must not be
  // read as a format again.
  return std::fputs(buffer, stream ? stream : stderr) >= 0 ? static_cast<jint>(text.size()) : -1;
}

// Further jars of a test program's own (":a.jar:b.jar"), after the bridge's.
#ifndef QV_TEST_EXTRA_CLASSPATH
#define QV_TEST_EXTRA_CLASSPATH ""
#endif

// Answers null when the VM cannot be created, and the bridge learns of the VM only after success.
JavaVM* MakeVm() {
  // QV_TEST_EXTRA_CLASSPATH brings its own leading colon, so none is added before it.
  std::vector<std::string> texts = {
      std::string("-Djava.class.path=") + QV_BRIDGE_JAR + ":" + QV_BRIDGE_TESTS_JAR + ":" + QV_JSON_JAR +
          QV_TEST_EXTRA_CLASSPATH,
      std::string("-Dqv.bridge.lib=") + QV_BRIDGE_LIBRARY,
      // The program keeps its own handling of SIGTERM, SIGINT and SIGHUP.
      "-Xrs",
  };
  // A small, quick VM: one collector thread, no optimising compiler. QV_TEST_VM_AS_STARTED
  // leaves collector, heap and compilers to the VM's defaults, as the report engine's own start
  // does (it passes the class path only): benchmarks whose cost is the VM's allocation use it.
  if (!std::getenv("QV_TEST_VM_AS_STARTED")) {
    for (const char* option : {"-XX:+UseSerialGC", "-XX:TieredStopAtLevel=1", "-Xmx128m"}) texts.emplace_back(option);
  }
  // Benchmarks time the VM without the JNI checker, which multiplies the cost of every call.
  if (!std::getenv("QV_TEST_VM_UNCHECKED")) texts.push_back("-Xcheck:jni");
  std::vector<JavaVMOption> options;
  // The options point into the strings of texts. Every push to texts must therefore come before
  // this loop, since a reallocation would move the characters, and texts must live until
  // JNI_CreateJavaVM returns. The loop takes references for the same reason: a copy would die with
  // each round.
  for (std::string& text : texts) options.push_back({text.data(), nullptr});
  // JNI defines the option name vfprintf as the print hook, with the function passed in extraInfo.
  options.push_back({const_cast<char*>("vfprintf"), reinterpret_cast<void*>(&VmPrint)});
  JavaVMInitArgs args{};
  args.version = JNI_VERSION_1_8;
  args.nOptions = static_cast<jint>(options.size());
  args.options = options.data();
  // An option the VM does not know makes creation fail instead of being dropped unnoticed.
  args.ignoreUnrecognized = JNI_FALSE;
  JavaVM* vm = nullptr;
  void* env = nullptr;
  // The creating thread becomes attached, which is why TestEnv works on it without attaching; the
  // env itself is not kept here.
  if (JNI_CreateJavaVM(&vm, &env, &args) != JNI_OK) return nullptr;
  SetJavaVM(vm);
  return vm;
}

}  // namespace

JavaVM* TestJavaVM() {
  // The static is initialised once, even when threads race for it. A failure is kept as well:
  // later calls do not try again, but each records a test failure and answers null.
  static JavaVM* const vm = MakeVm();
  if (!vm) ADD_FAILURE() << "the Java VM could not be made";
  return vm;
}

JNIEnv* TestEnv() {
  void* env = nullptr;
  // GetEnv only looks the thread up and never attaches it; an unattached thread records a failure
  // and gets null.
  if (TestJavaVM()->GetEnv(&env, JNI_VERSION_1_8) != JNI_OK) ADD_FAILURE() << "the thread is not attached";
  return static_cast<JNIEnv*>(env);
}

jclass TestClass(const char* name) {
  JNIEnv* env = TestEnv();
  jclass local = env->FindClass(name);
  if (!local) {
    // Besides printing it, ExceptionDescribe clears the pending exception, so the JNI calls that
    // follow are permitted again.
    env->ExceptionDescribe();
    ADD_FAILURE() << name << " is not on the class path";
    return nullptr;
  }
  // A global reference outlives local frames and may be used on other threads. It belongs to the
  // caller, and nothing here deletes it.
  auto global = static_cast<jclass>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  return global;
}

namespace {

// The class of `name` ("com.qvi.jni.COMIUnknown"), loaded but not initialised.
jclass LoadUninitialised(JNIEnv* env, const char* name) {
  // FindClass would initialise the class and so run its static initialiser; Class.forName with a
  // false second argument loads it only. That method takes the dotted name, not the form with
  // slashes.
  jclass class_class = env->FindClass("java/lang/Class");
  jclass loader_class = env->FindClass("java/lang/ClassLoader");
  jmethodID for_name =
      env->GetStaticMethodID(class_class, "forName", "(Ljava/lang/String;ZLjava/lang/ClassLoader;)Ljava/lang/Class;");
  jmethodID system_loader = env->GetStaticMethodID(loader_class, "getSystemClassLoader", "()Ljava/lang/ClassLoader;");
  // The loader has to be passed explicitly: for this overload null means the bootstrap loader,
  // which does not see the class path.
  jobject loader = env->CallStaticObjectMethod(loader_class, system_loader);
  EXPECT_FALSE(env->ExceptionCheck());
  jstring java_name = env->NewStringUTF(name);
  auto loaded = static_cast<jclass>(env->CallStaticObjectMethod(class_class, for_name, java_name, JNI_FALSE, loader));
  if (env->ExceptionCheck()) {
    env->ExceptionDescribe();
    ADD_FAILURE() << name << " does not load";
  }
  // A thread that does not return to Java keeps its local references until they are deleted, so
  // the helpers go here; the loaded class is left to the caller.
  env->DeleteLocalRef(java_name);
  env->DeleteLocalRef(loader);
  env->DeleteLocalRef(loader_class);
  env->DeleteLocalRef(class_class);
  return loaded;
}

// Whether a case initialised the bridge classes bound to the library's natives.
bool g_initialised_elsewhere = false;

// JNINativeMethod has fields of type char* and void*, so the casts drop both constness and the
// function's type. The compiler therefore cannot compare a signature such as "(I)V" with its
// function; the two must be kept in step by hand.
#define QV_NATIVE(name, signature, function) \
  JNINativeMethod { const_cast<char*>(name), const_cast<char*>(signature), reinterpret_cast<void*>(&function) }

}  // namespace

// The flag is read only while BindBridgeNativesHere does its work the first time, so a note made
// after that changes nothing.
void NoteBridgeClassesInitialised() { g_initialised_elsewhere = true; }

void BindBridgeNativesHere() {
  // The lambda is the initialiser of a static, so the binding happens once per process and later
  // calls do nothing; the value true has no other use.
  static const bool bound = [] {
    JNIEnv* env = TestEnv();
    const JNINativeMethod unknown[] = {
        QV_NATIVE("initIds", "()V", Java_com_qvi_jni_COMIUnknown_initIds),
        QV_NATIVE("releaseInterface", "(I)V", Java_com_qvi_jni_COMIUnknown_releaseInterface),
        QV_NATIVE("coInitialize", "()V", Java_com_qvi_jni_COMIUnknown_coInitialize),
        QV_NATIVE("coInitializeEx", "(I)V", Java_com_qvi_jni_COMIUnknown_coInitializeEx),
        QV_NATIVE("coUninitialize", "()V", Java_com_qvi_jni_COMIUnknown_coUninitialize),
        QV_NATIVE("addRef", "()I", Java_com_qvi_jni_COMIUnknown_addRef),
        QV_NATIVE("release", "()I", Java_com_qvi_jni_COMIUnknown_release),
        QV_NATIVE("getComClass", "()Ljava/lang/String;", Java_com_qvi_jni_COMIUnknown_getComClass),
        QV_NATIVE("createInterface", "()V", Java_com_qvi_jni_COMIUnknown_createInterface),
        QV_NATIVE("setInterface", "(I)Z", Java_com_qvi_jni_COMIUnknown_setInterface),
        QV_NATIVE("clearReference", "(I)V", Java_com_qvi_jni_COMIUnknown_clearReference),
        QV_NATIVE("makeStrong", "()V", Java_com_qvi_jni_COMIUnknown_makeStrong),
        QV_NATIVE("makeWeak", "()V", Java_com_qvi_jni_COMIUnknown_makeWeak),
        QV_NATIVE("linkObject", "()V", Java_com_qvi_jni_COMIUnknown_linkObject),
        QV_NATIVE("unlinkObject", "()V", Java_com_qvi_jni_COMIUnknown_unlinkObject),
    };
    const JNINativeMethod dispatch[] = {
        QV_NATIVE("initIds", "()V", Java_com_qvi_jni_COMIDispatch_initIds),
        QV_NATIVE("setInterface", "(I)Z", Java_com_qvi_jni_COMIDispatch_setInterface),
    };
    const JNINativeMethod variant[] = {
        QV_NATIVE("initIds", "()V", Java_com_qvi_jni_COMVariant_initIds),
        QV_NATIVE("makeVariantTime", "(IIII)D", Java_com_qvi_jni_COMVariant_makeVariantTime),
        QV_NATIVE("makeVariantDate", "(III)D", Java_com_qvi_jni_COMVariant_makeVariantDate),
        QV_NATIVE("makeVariantDateTime", "(IIIIIII)D", Java_com_qvi_jni_COMVariant_makeVariantDateTime),
        QV_NATIVE("variantTime2JavaTime", "(D)J", Java_com_qvi_jni_COMVariant_variantTime2JavaTime),
    };
    // In "([BI[I)I" the parameters are a byte array, an int and an int array, and the result is an
    // int.
    const JNINativeMethod sequential[] = {
        QV_NATIVE("initIds", "()V", Java_com_qvi_jni_ISequentialStream_initIds),
        QV_NATIVE("buildInterface", "()Lcom/qvi/jni/ISequentialStream;",
                  Java_com_qvi_jni_ISequentialStream_buildInterface),
        QV_NATIVE("setInterface", "(I)Z", Java_com_qvi_jni_ISequentialStream_setInterface),
        QV_NATIVE("createInterface", "()V", Java_com_qvi_jni_ISequentialStream_createInterface),
        QV_NATIVE("read", "([BI[I)I", Java_com_qvi_jni_ISequentialStream_read),
        QV_NATIVE("write", "([BI[I)I", Java_com_qvi_jni_ISequentialStream_write),
    };
    // The Java name clone_ ends in an underscore, which JNI writes as _1 in function names, hence
    // clone_1.
    const JNINativeMethod stream[] = {
        QV_NATIVE("initIds", "()V", Java_com_qvi_jni_IStream_initIds),
        QV_NATIVE("buildInterface", "()Lcom/qvi/jni/IStream;", Java_com_qvi_jni_IStream_buildInterface),
        QV_NATIVE("setInterface", "(I)Z", Java_com_qvi_jni_IStream_setInterface),
        QV_NATIVE("createInterface", "()V", Java_com_qvi_jni_IStream_createInterface),
        QV_NATIVE("seek", "(JI[J)I", Java_com_qvi_jni_IStream_seek),
        QV_NATIVE("setSize", "(J)I", Java_com_qvi_jni_IStream_setSize),
        QV_NATIVE("copyTo", "(Lcom/qvi/jni/IStream;J[J[J)I", Java_com_qvi_jni_IStream_copyTo),
        QV_NATIVE("commit", "(I)I", Java_com_qvi_jni_IStream_commit),
        QV_NATIVE("revert", "()I", Java_com_qvi_jni_IStream_revert),
        QV_NATIVE("lockRegion", "(JJI)I", Java_com_qvi_jni_IStream_lockRegion),
        QV_NATIVE("unlockRegion", "(JJI)I", Java_com_qvi_jni_IStream_unlockRegion),
        QV_NATIVE("stat", "([JI)I", Java_com_qvi_jni_IStream_stat),
        QV_NATIVE("clone_", "([Lcom/qvi/jni/IStream;)I", Java_com_qvi_jni_IStream_clone_1),
    };
    // The tables differ in length, so the row counts are taken here, where the array types are
    // still known, and kept beside plain pointers.
    const struct {
      const char* name;
      const JNINativeMethod* methods;
      jint count;
    } classes[] = {
        {"com.qvi.jni.COMIUnknown", unknown, static_cast<jint>(std::size(unknown))},
        {"com.qvi.jni.COMIDispatch", dispatch, static_cast<jint>(std::size(dispatch))},
        {"com.qvi.jni.COMVariant", variant, static_cast<jint>(std::size(variant))},
        {"com.qvi.jni.ISequentialStream", sequential, static_cast<jint>(std::size(sequential))},
        {"com.qvi.jni.IStream", stream, static_cast<jint>(std::size(stream))},
    };
    for (const auto& entry : classes) {
      jclass cls = LoadUninitialised(env, entry.name);
      // RegisterNatives matches by name and signature, so a row without such a native method in
      // the class makes the whole call fail.
      EXPECT_EQ(env->RegisterNatives(cls, entry.methods, entry.count), JNI_OK) << entry.name;
      env->DeleteLocalRef(cls);
    }
    // Covers the exceptions, COMIUnknown and COMIDispatch, the latter two being the classes that
    // jni_env_test.cpp initialises before it sets the flag.
    if (g_initialised_elsewhere) {
      CacheExceptionIds(env);
      CacheUnknownIds(env);
      CacheDispatchIds(env);
    }
    return true;
  }();
  (void)bound;
}

jclass LoadClassUninitialised(const char* name) { return LoadUninitialised(TestEnv(), name); }

std::string JavaText(JNIEnv* env, jstring text) { return StringFromJava(env, text); }

}  // namespace qv::test

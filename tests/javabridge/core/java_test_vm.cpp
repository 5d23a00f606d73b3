#include "tests/javabridge/core/java_test_vm.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "javabridge/core/java_string.h"
#include "javabridge/core/jni_env.h"

namespace qv::test {

namespace {

// Everything the VM prints goes through here: to standard error, and a warning of -Xcheck:jni
// ("WARNING in native method: ...") fails the test that caused it.
jint JNICALL VmPrint(FILE* stream, const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  char buffer[2048];
  std::vsnprintf(buffer, sizeof buffer, format, copy);
  va_end(copy);
  const std::string text = buffer;
  if (text.find("WARNING in native method") != std::string::npos) ADD_FAILURE() << "JNI check: " << text;
  return std::fputs(buffer, stream ? stream : stderr) >= 0 ? static_cast<jint>(text.size()) : -1;
}

JavaVM* MakeVm() {
  std::vector<std::string> texts = {
      std::string("-Djava.class.path=") + QV_BRIDGE_JAR + ":" + QV_BRIDGE_TESTS_JAR,
      std::string("-Dqv.bridge.lib=") + QV_BRIDGE_LIBRARY,
      "-Xcheck:jni",
      // The program keeps its own handling of SIGTERM, SIGINT and SIGHUP.
      "-Xrs",
      // A small, quick VM: one collector thread, no optimising compiler.
      "-XX:+UseSerialGC",
      "-XX:TieredStopAtLevel=1",
      "-Xmx128m",
  };
  std::vector<JavaVMOption> options;
  for (std::string& text : texts) options.push_back({text.data(), nullptr});
  options.push_back({const_cast<char*>("vfprintf"), reinterpret_cast<void*>(&VmPrint)});
  JavaVMInitArgs args{};
  args.version = JNI_VERSION_1_8;
  args.nOptions = static_cast<jint>(options.size());
  args.options = options.data();
  args.ignoreUnrecognized = JNI_FALSE;
  JavaVM* vm = nullptr;
  void* env = nullptr;
  if (JNI_CreateJavaVM(&vm, &env, &args) != JNI_OK) return nullptr;
  SetJavaVM(vm);
  return vm;
}

}  // namespace

JavaVM* TestJavaVM() {
  static JavaVM* const vm = MakeVm();
  if (!vm) ADD_FAILURE() << "the Java VM could not be made";
  return vm;
}

JNIEnv* TestEnv() {
  void* env = nullptr;
  if (TestJavaVM()->GetEnv(&env, JNI_VERSION_1_8) != JNI_OK) ADD_FAILURE() << "the thread is not attached";
  return static_cast<JNIEnv*>(env);
}

jclass TestClass(const char* name) {
  JNIEnv* env = TestEnv();
  jclass local = env->FindClass(name);
  if (!local) {
    env->ExceptionDescribe();
    ADD_FAILURE() << name << " is not on the class path";
    return nullptr;
  }
  auto global = static_cast<jclass>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  return global;
}

std::string JavaText(JNIEnv* env, jstring text) { return StringFromJava(env, text); }

}  // namespace qv::test

#pragma once
// What the bridge benchmarks share: the test VM with this process's natives bound, the cell text
// both sides of a read benchmark answer, and a C++ fake reached from a Java loop class.

#include <jni.h>
#include <stdlib.h>

#include "javabridge/core/jni_env.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/com/variant.h"
#include "tests/javabridge/core/java_test_vm.h"
#include "tests/javabridge/wrappers/family_natives.h"

namespace qv::bench_support {

// KindsLoop.empty: the floor of a Java-to-native call.
inline jint JNICALL EmptyNative(JNIEnv*, jclass) { return 1; }

// The test VM, unchecked, with the bridge's and the family's natives (and KindsLoop.empty) bound
// to this process's copy of the bridge; made by the first benchmark that asks.
inline JNIEnv* BenchEnv() {
  static JNIEnv* const env = [] {
    setenv("QV_TEST_VM_UNCHECKED", "1", 1);
    test::BindBridgeNativesHere();
    test::BindFamilyNativesHere(&EmptyNative);
    JNIEnv* made = test::TestEnv();
    StoreJNIEnv(made);
    return made;
  }();
  return env;
}

// The cell both sides of a read benchmark answer: ten characters.
inline const Variant& BenchCell() {
  static const Variant cell(BStr("0123456789"));
  return cell;
}

// A fake of the family that records nothing and answers BenchCell, a global reference to its
// stub, and the Java loop class that calls it, with its hand-written native bound.
template <class Fake>
struct TFakeFromJava {
  ComPtr<Fake> fake;
  jobject stub = nullptr;
  jclass loop = nullptr;
};

template <class Fake, class Itf>
TFakeFromJava<Fake> MakeFakeFromJava(jobject (*to_java)(JNIEnv*, Itf*, bool), const char* loop_class,
                                     const JNINativeMethod& hand) {
  JNIEnv* env = BenchEnv();
  TFakeFromJava<Fake> made;
  made.fake = MakeComObject<Fake>();
  made.fake->record = false;
  made.fake->variant_result = BenchCell();
  made.stub = env->NewGlobalRef(to_java(env, made.fake.Get(), false));
  made.loop = static_cast<jclass>(env->NewGlobalRef(env->FindClass(loop_class)));
  env->RegisterNatives(made.loop, &hand, 1);
  return made;
}

}  // namespace qv::bench_support

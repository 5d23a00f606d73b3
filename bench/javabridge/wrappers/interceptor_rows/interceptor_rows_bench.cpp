// A Java result interceptor is called once per row: a million rows of Next plus
// getFieldByIndexString (a 10-character text) from C++ through the generated wrapper of a Java
// result, held strongly (as made) and held weakly (after MakeWeak, each call dereferencing the
// weak reference), beside the anchor in the same run: a bare CallBooleanMethodA plus
// CallObjectMethodA of the same two Java methods with cached ids on the same object. Items per
// second are rows.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/javabridge/wrappers/bench_bridge.h"
#include "javabridge/core/java_wrapper_intf.h"
#include "javabridge/core/jni_env.h"
#include "tests/javabridge/wrappers/qvconfig_test_fakes.h"

namespace qv {
namespace {

constexpr int kRows = 1'000'000;

using bench_support::BenchEnv;

struct TJavaResult {
  jobject java = nullptr;  // a global reference: the Java result outlives the weak wrapper's use
  ComPtr<qvconfig::IQvIntercepterResult> strong;
  ComPtr<qvconfig::IQvIntercepterResult> weak;
  jmethodID next = nullptr;
  jmethodID text = nullptr;
};

const TJavaResult& JavaResult() {
  static const TJavaResult result = [] {
    JNIEnv* env = BenchEnv();
    TJavaResult made;
    jclass cls = env->FindClass("com/qvi/jnitest/FastResult");
    made.java = env->NewGlobalRef(env->NewObject(cls, env->GetMethodID(cls, "<init>", "()V")));
    made.strong = IIntercepterResultFromJava(env, made.java);
    made.weak = IIntercepterResultFromJava(env, made.java);
    ComPtr<IJavaWrapper> wrapper;
    if (made.weak->QueryInterface(IJavaWrapper::kIID, wrapper.PutVoid()) != S_OK || wrapper->MakeWeak(env) != S_OK)
      std::abort();
    made.next = env->GetMethodID(cls, "next", "()Z");
    made.text = env->GetMethodID(cls, "getFieldByIndexString", "(I)Ljava/lang/String;");
    return made;
  }();
  return result;
}

void ReadRows(benchmark::State& state, qvconfig::IQvIntercepterResult* result) {
  for (auto _ : state) {
    BStr text;
    for (int row = 0; row < kRows; ++row) {
      VARIANT_BOOL more = VARIANT_FALSE;
      if (result->Next(&more) != S_OK || !more || result->getFieldByIndexString(1, &text) != S_OK) {
        state.SkipWithError("the Java result failed");
        return;
      }
    }
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_RowsThroughStronglyHeldWrapper(benchmark::State& state) { ReadRows(state, JavaResult().strong.Get()); }
BENCHMARK(BM_RowsThroughStronglyHeldWrapper)->Unit(benchmark::kMillisecond);

void BM_RowsThroughWeaklyHeldWrapper(benchmark::State& state) { ReadRows(state, JavaResult().weak.Get()); }
BENCHMARK(BM_RowsThroughWeaklyHeldWrapper)->Unit(benchmark::kMillisecond);

void BM_RowsBareCallBooleanAndCallObjectMethodA(benchmark::State& state) {
  JNIEnv* env = BenchEnv();
  const TJavaResult& result = JavaResult();
  jvalue index[1];
  index[0].i = 1;
  for (auto _ : state) {
    for (int row = 0; row < kRows; ++row) {
      const jboolean more = env->CallBooleanMethodA(result.java, result.next, nullptr);
      jobject text = env->CallObjectMethodA(result.java, result.text, index);
      if (!more || !text) {
        state.SkipWithError("the Java result failed");
        return;
      }
      env->DeleteLocalRef(text);
    }
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RowsBareCallBooleanAndCallObjectMethodA)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv

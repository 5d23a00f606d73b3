// Bulk values across the bridge, each beside its anchor in the same run:
// - a 10,000 x 20 VARIANT array of texts and numbers to Java and back, against the same
//   Object[][] built with NewObjectArray, NewString and Integer.valueOf and read back with bare
//   JNI calls;
// - 1 MB of VT_UI1 to byte[] and back, against memcpy of the bytes plus SetByteArrayRegion and
//   GetByteArrayRegion.
// Items per second are elements (bytes for the second pair).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "javabridge/core/java_string.h"
#include "javabridge/core/java_variant.h"
#include "platform/com/safearray.h"
#include "tests/javabridge/core/java_test_vm.h"

namespace qv {
namespace {

constexpr int kRows = 10000;
constexpr int kColumns = 20;
constexpr int kBytes = 1 << 20;

// The setup runs once, on the first call, with the variable set and the natives bound before
// TestEnv is asked for its environment. A JNIEnv is valid only on its own thread, so the
// benchmarks using this pointer have to stay on the thread that called first.
JNIEnv* Env() {
  static JNIEnv* const env = [] {
    setenv("QV_TEST_VM_UNCHECKED", "1", 1);
    test::BindBridgeNativesHere();
    return test::TestEnv();
  }();
  return env;
}

std::string CellText(int row, int column) { return "row " + std::to_string(row) + " col " + std::to_string(column); }

// Built on first use and kept for the whole run, so a benchmark that fetches it before its loop
// doesn't time the filling.
const Variant& Table() {
  static const Variant table = [] {
    auto array = SafeArray::Create(VT_VARIANT, {SAFEARRAYBOUND{kRows, 0}, SAFEARRAYBOUND{kColumns, 0}});
    auto* data = static_cast<Variant*>(array->Data());
    for (int j = 0; j < kColumns; ++j)
      for (int i = 0; i < kRows; ++i)
        data[i + j * kRows] = j % 2 == 0 ? Variant(CellText(i, j)) : Variant(i * kColumns + j);
    return Variant::FromArray(std::move(array));
  }();
  return table;
}

void BM_VariantTableToJavaAndBack(benchmark::State& state) {
  JNIEnv* env = Env();
  const Variant& table = Table();
  for (auto _ : state) {
    // The loop never returns to Java between iterations, so local references would pile up without
    // a frame to drop them. The 16 is the capacity ensured, not a limit on the references made.
    env->PushLocalFrame(16);
    jobject java = VariantToJava(env, table);
    // Declared inside the loop, so freeing the array that came back is timed too.
    Variant back;
    VariantFromJava(env, back, java);
    benchmark::DoNotOptimize(back);
    env->PopLocalFrame(nullptr);
  }
  // An element counts once though it travels both ways: 200,000 per iteration.
  state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}
BENCHMARK(BM_VariantTableToJavaAndBack)->Unit(benchmark::kMillisecond);

void BM_AnchorBareJniTable(benchmark::State& state) {
  JNIEnv* env = Env();
  // The texts are turned into UTF-16 before the timing starts, row by row and for the even columns
  // only. With ten to a row, row 2, column 4 is entry 2 * 10 + 2 = 22; the building loop below
  // must visit cells in this same order, as it finds its text by a running index.
  std::vector<std::u16string> texts;
  for (int i = 0; i < kRows; ++i)
    for (int j = 0; j < kColumns; j += 2) texts.push_back(Utf8ToUtf16(CellText(i, j)));
  // These class references are made outside the frame pushed in the loop, so popping that frame
  // leaves them valid for the next iteration.
  jclass object = env->FindClass("java/lang/Object");
  jclass object_array = env->FindClass("[Ljava/lang/Object;");
  jclass integer = env->FindClass("java/lang/Integer");
  jclass string = env->FindClass("java/lang/String");
  jmethodID value_of = env->GetStaticMethodID(integer, "valueOf", "(I)Ljava/lang/Integer;");
  jmethodID int_value = env->GetMethodID(integer, "intValue", "()I");
  std::vector<std::u16string> text_back(texts.size());
  // Room for the odd columns, 100,000 numbers; the halving is exact only while kColumns is even.
  std::vector<int> numbers_back(static_cast<std::size_t>(kRows) * kColumns / 2);
  for (auto _ : state) {
    env->PushLocalFrame(16);
    jobjectArray outer = env->NewObjectArray(kRows, object_array, nullptr);
    std::size_t t = 0;
    for (int i = 0; i < kRows; ++i) {
      jobjectArray row = env->NewObjectArray(kColumns, object, nullptr);
      for (int j = 0; j < kColumns; ++j) {
        jobject cell = j % 2 == 0 ? static_cast<jobject>(env->NewString(reinterpret_cast<const jchar*>(texts[t].data()),
                                                                        static_cast<jsize>(texts[t].size())))
                                  : env->CallStaticObjectMethod(integer, value_of, i * kColumns + j);
        // Checked before the cell is stored, since most JNI functions must not be called with an
        // exception pending.
        if (env->ExceptionCheck()) return state.SkipWithError("Integer.valueOf failed");
        if (j % 2 == 0) ++t;
        env->SetObjectArrayElement(row, j, cell);
        // Dropped at once, or the frame would gather 200,000 cell references before it is popped.
        env->DeleteLocalRef(cell);
      }
      env->SetObjectArrayElement(outer, i, row);
      env->DeleteLocalRef(row);
    }
    // From here t is the write position in text_back, which has one slot per source text, and n is
    // the one in numbers_back.
    t = 0;
    std::size_t n = 0;
    for (int i = 0; i < kRows; ++i) {
      auto row = static_cast<jobjectArray>(env->GetObjectArrayElement(outer, i));
      for (int j = 0; j < kColumns; ++j) {
        jobject cell = env->GetObjectArrayElement(row, j);
        // The element's own class decides how it is read, not the parity of its column, so the
        // type test is part of the measured cost.
        if (env->IsInstanceOf(cell, string)) {
          auto text = static_cast<jstring>(cell);
          std::u16string& into = text_back[t++];
          // Sized first, because GetStringRegion copies into a buffer the caller provides. The
          // strings outlive the iteration, so later rounds can reuse their storage.
          into.resize(static_cast<std::size_t>(env->GetStringLength(text)));
          env->GetStringRegion(text, 0, static_cast<jsize>(into.size()), reinterpret_cast<jchar*>(into.data()));
        } else {
          numbers_back[n++] = env->CallIntMethod(cell, int_value);
          if (env->ExceptionCheck()) return state.SkipWithError("intValue failed");
        }
        env->DeleteLocalRef(cell);
      }
      env->DeleteLocalRef(row);
    }
    benchmark::DoNotOptimize(text_back.data());
    benchmark::DoNotOptimize(numbers_back.data());
    env->PopLocalFrame(nullptr);
  }
  state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}
BENCHMARK(BM_AnchorBareJniTable)->Unit(benchmark::kMillisecond);

const Variant& Bytes() {
  static const Variant bytes = [] {
    auto array = SafeArray::CreateVector(VT_UI1, 0, kBytes);
    auto* data = static_cast<std::uint8_t*>(array->Data());
    // The cast keeps the low eight bits: i = 37 gives 259, stored as 3. The largest product is
    // about 7.3 million, well within an int.
    for (int i = 0; i < kBytes; ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    return Variant::FromArray(std::move(array));
  }();
  return bytes;
}

void BM_BytesToJavaAndBack(benchmark::State& state) {
  JNIEnv* env = Env();
  const Variant& bytes = Bytes();
  for (auto _ : state) {
    jobject java = VariantToJava(env, bytes);
    Variant back;
    VariantFromJava(env, back, java);
    benchmark::DoNotOptimize(back);
    // The one reference held here is deleted by hand, so this loop needs no local frame.
    env->DeleteLocalRef(java);
  }
  // One megabyte per iteration, counted once for the round trip, as in the anchor, so that the two
  // rates compare directly.
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_BytesToJavaAndBack)->Unit(benchmark::kMicrosecond);

void BM_AnchorMemcpyAndByteArrayRegion(benchmark::State& state) {
  JNIEnv* env = Env();
  // Points into the array held by the static in Bytes, so it stays valid through the loop.
  const auto* source = static_cast<const jbyte*>(Bytes().parray()->Data());
  // Both buffers are allocated before the timing, while the Java array is made anew in each
  // iteration.
  std::vector<jbyte> copy(kBytes), back(kBytes);
  for (auto _ : state) {
    std::memcpy(copy.data(), source, kBytes);
    jbyteArray java = env->NewByteArray(kBytes);
    env->SetByteArrayRegion(java, 0, kBytes, copy.data());
    env->GetByteArrayRegion(java, 0, kBytes, back.data());
    benchmark::DoNotOptimize(back.data());
    env->DeleteLocalRef(java);
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_AnchorMemcpyAndByteArrayRegion)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv

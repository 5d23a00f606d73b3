// The data server's hot paths across the bridge, each beside its anchor in the same run:
// - A cell read (getValue of a column and a record, a 10-character text): a Java loop of 10^6
//   reads through a stub of a C++ fake server, against the same loop over a hand-written native
//   doing the same conversions (the column VARIANT, the record, the text result) without the
//   wrapper's steps. Items per second are reads.
// - A SQL result of 10^4 rows of 100 cells (VT_VARIANT holding VT_I4) read by sqlResult into an
//   Object[][], against building the same Object[][] of the same cells from a flat Java array in
//   pure Java. Items per second are cells.
// The VM and the natives are the bridge benchmarks' one set-up (bench_bridge.h), made by the first
// benchmark that runs.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/javabridge/wrappers/bench_bridge.h"
#include "javabridge/core/java_variant.h"
#include "javabridge/core/jni_env.h"
#include "platform/com/safearray.h"
#include "tests/javabridge/wrappers/qvconfig_test_fakes.h"

namespace qv {
namespace {

constexpr int kReads = 1000000;
constexpr int kRows = 10000;
constexpr int kColumns = 100;

using bench_support::BenchCell;
using bench_support::BenchEnv;

jobject JNICALL HandValue(JNIEnv* env, jclass, jobject column, jint record) {
  Variant c;
  VariantFromJava(env, c, column);
  benchmark::DoNotOptimize(record);
  const Variant value = BenchCell();
  return VariantToJava(env, value);
}

// The server whose value both sides read (BenchCell), and its SQL result's loops.
struct TServerSide : bench_support::TFakeFromJava<test::TFakeIDBServer> {
  jmethodID value_loop = nullptr;
  jmethodID hand_loop = nullptr;
  jmethodID result_once = nullptr;
  jmethodID build_once = nullptr;
  jobject column = nullptr;
  jobject sql = nullptr;
};

const TServerSide& ServerSide() {
  static const TServerSide side = [] {
    JNIEnv* env = BenchEnv();
    TServerSide made;
    const JNINativeMethod hand{const_cast<char*>("handValue"),
                               const_cast<char*>("(Ljava/lang/Object;I)Ljava/lang/Object;"),
                               reinterpret_cast<void*>(&HandValue)};
    static_cast<bench_support::TFakeFromJava<test::TFakeIDBServer>&>(made) =
        bench_support::MakeFakeFromJava<test::TFakeIDBServer>(&IDBServerToJava, "com/qvi/jnitest/ServerValueLoop",
                                                              hand);
    made.value_loop =
        env->GetStaticMethodID(made.loop, "valueLoop", "(Lcom/qvi/qvConfig/IDBServer;Ljava/lang/Object;I)I");
    made.hand_loop = env->GetStaticMethodID(made.loop, "handLoop", "(Ljava/lang/Object;I)I");
    made.result_once =
        env->GetStaticMethodID(made.loop, "resultOnce", "(Lcom/qvi/qvConfig/IDBServer;Ljava/lang/String;)I");
    made.build_once = env->GetStaticMethodID(made.loop, "buildOnce", "([Ljava/lang/Object;II)I");
    made.column = env->NewGlobalRef(VariantToJava(env, Variant(BStr("NAME"))));
    made.sql = env->NewGlobalRef(StringToJava(env, "select * from MATTERS"));
    return made;
  }();
  return side;
}

void BM_DBServerValueJavaToComGeneratedNative(benchmark::State& state) {
  JNIEnv* env = BenchEnv();
  const TServerSide& side = ServerSide();
  side.fake->variant_result = BenchCell();
  for (auto _ : state) {
    jint sum = env->CallStaticIntMethod(side.loop, side.value_loop, side.stub, side.column, kReads);
    if (sum != 10 * kReads) state.SkipWithError("the loop did not reach COM");
  }
  state.SetItemsProcessed(state.iterations() * kReads);
}
BENCHMARK(BM_DBServerValueJavaToComGeneratedNative)->Unit(benchmark::kMillisecond);

void BM_DBServerValueJavaToComHandNative(benchmark::State& state) {
  JNIEnv* env = BenchEnv();
  const TServerSide& side = ServerSide();
  for (auto _ : state) {
    jint sum = env->CallStaticIntMethod(side.loop, side.hand_loop, side.column, kReads);
    if (sum != 10 * kReads) state.SkipWithError("the hand native failed");
  }
  state.SetItemsProcessed(state.iterations() * kReads);
}
BENCHMARK(BM_DBServerValueJavaToComHandNative)->Unit(benchmark::kMillisecond);

// The SQL result's cells: row i, column j holds i * 100 + j.
Variant ResultTable() {
  std::unique_ptr<SafeArray> table = SafeArray::Create(
      VT_VARIANT, {SAFEARRAYBOUND{static_cast<ULONG>(kRows), 0}, SAFEARRAYBOUND{static_cast<ULONG>(kColumns), 0}});
  auto* data = static_cast<Variant*>(table->Data());
  for (int i = 0; i < kRows; ++i)
    for (int j = 0; j < kColumns; ++j)
      data[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * kRows] = Variant(i * kColumns + j);
  return Variant::FromArray(std::move(table));
}

void BM_DBServerSqlResultJavaToComGeneratedNative(benchmark::State& state) {
  JNIEnv* env = BenchEnv();
  const TServerSide& side = ServerSide();
  side.fake->variant_result = ResultTable();
  for (auto _ : state) {
    jint cells = env->CallStaticIntMethod(side.loop, side.result_once, side.stub, side.sql);
    if (cells != kRows * kColumns) state.SkipWithError("sqlResult did not give the table");
  }
  side.fake->variant_result = BenchCell();
  state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}
BENCHMARK(BM_DBServerSqlResultJavaToComGeneratedNative)->Unit(benchmark::kMillisecond);

void BM_DBServerSqlResultPureJavaFromFlatArray(benchmark::State& state) {
  JNIEnv* env = BenchEnv();
  const TServerSide& side = ServerSide();
  // The same cells as Java objects, made once: what the anchor arranges into rows.
  jclass integer = env->FindClass("java/lang/Integer");
  jmethodID value_of = env->GetStaticMethodID(integer, "valueOf", "(I)Ljava/lang/Integer;");
  jobjectArray cells = env->NewObjectArray(kRows * kColumns, env->FindClass("java/lang/Object"), nullptr);
  for (jint k = 0; k < kRows * kColumns; ++k) {
    jobject cell = env->CallStaticObjectMethod(integer, value_of, k);
    env->SetObjectArrayElement(cells, k, cell);
    env->DeleteLocalRef(cell);
  }
  for (auto _ : state) {
    jint made = env->CallStaticIntMethod(side.loop, side.build_once, cells, kRows, kColumns);
    if (made != kRows * kColumns) state.SkipWithError("the Java table was not built");
  }
  env->DeleteLocalRef(cells);
  state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}
BENCHMARK(BM_DBServerSqlResultPureJavaFromFlatArray)->Unit(benchmark::kMillisecond);

// The same, with Java making the cells too: each boxed from a flat int[] of their values.
void BM_DBServerSqlResultPureJavaBoxingFlatValues(benchmark::State& state) {
  JNIEnv* env = BenchEnv();
  const TServerSide& side = ServerSide();
  jmethodID box_once = env->GetStaticMethodID(side.loop, "boxOnce", "([III)I");
  std::vector<jint> flat(static_cast<std::size_t>(kRows) * kColumns);
  for (std::size_t k = 0; k < flat.size(); ++k) flat[k] = static_cast<jint>(k);
  jintArray values = env->NewIntArray(kRows * kColumns);
  env->SetIntArrayRegion(values, 0, kRows * kColumns, flat.data());
  for (auto _ : state) {
    jint made = env->CallStaticIntMethod(side.loop, box_once, values, kRows, kColumns);
    if (made != kRows * kColumns) state.SkipWithError("the Java table was not built");
  }
  env->DeleteLocalRef(values);
  state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}
BENCHMARK(BM_DBServerSqlResultPureJavaBoxingFlatValues)->Unit(benchmark::kMillisecond);

// Where the result's time goes: the bridge's VARIANT conversion of the same table alone (no stub,
// no fake, no copy of the table), and the fake's copy of the table alone.
void BM_DBServerSqlResultVariantToJavaOnly(benchmark::State& state) {
  JNIEnv* env = BenchEnv();
  const Variant table = ResultTable();
  for (auto _ : state) {
    jobject rows = VariantToJava(env, table);
    env->DeleteLocalRef(rows);
  }
  state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}
BENCHMARK(BM_DBServerSqlResultVariantToJavaOnly)->Unit(benchmark::kMillisecond);

void BM_DBServerSqlResultTableCopyOnly(benchmark::State& state) {
  const Variant table = ResultTable();
  for (auto _ : state) {
    Variant copy = table;
    benchmark::DoNotOptimize(copy);
  }
  state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}
BENCHMARK(BM_DBServerSqlResultTableCopyOnly)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv

// One call of an int getter across the generated units, each beside its anchor in the same run:
// - COM to Java: get_Long of a generated wrapper of a Java object, against a bare CallIntMethodA
//   of the same Java method with a cached id on the same object;
// - Java to COM: a Java loop of 1,000 getLong calls on a stub through the generated native,
//   against the same loop over an empty static native, with the direct C++ virtual call of the
//   same getter as the floor.
// Items per second are calls.
// - A grid cell read (getItem of a row and a column, a 10-character text): from Java through a
//   stub of a C++ fake grid, against a hand-written native doing the same two VARIANT conversions
//   and string copy without the wrapper's steps; from C++ through a wrapper of a Java grid,
//   against a bare CallObjectMethodA of the same Java method with its arguments made beforehand,
//   and against the same upcall with the conversions a hand-written caller makes (the two
//   VARIANTs to Java objects, the result back to a VARIANT).
// - A provider packet of 4 MB (VT_ARRAY|VT_UI1) through GetRecords: from Java through a stub of a
//   C++ provider, and from C++ through a wrapper of a Java provider, against memcpy plus
//   SetByteArrayRegion of the same bytes; beside them what a new Java array of the packet's size
//   costs. Bytes per second are the packet's. With QV_TEST_VM_AS_STARTED set the VM runs with
//   the collector and heap the report engine's own start gives it (the VM's defaults).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/javabridge/wrappers/bench_bridge.h"
#include "javabridge/core/java_variant.h"
#include "javabridge/core/jni_env.h"
#include "platform/com/safearray.h"
#include "platform/rtl/unicode_text.h"
#include "tests/javabridge/wrappers/qvconfig_test_fakes.h"

namespace qv {
namespace {

constexpr int kLoop = 1000;

using bench_support::BenchCell;
using bench_support::BenchEnv;

// The Java implementation and its generated wrapper.
struct TJavaSide {
  jobject java = nullptr;
  ComPtr<qvconfig_test::IQvTestKinds> wrapper;
  jmethodID get_long = nullptr;
};

const TJavaSide& JavaSide() {
  static const TJavaSide side = [] {
    JNIEnv* env = BenchEnv();
    TJavaSide made;
    jclass cls = env->FindClass("com/qvi/jnitest/FastKinds");
    made.java = env->NewGlobalRef(env->NewObject(cls, env->GetMethodID(cls, "<init>", "()V")));
    made.wrapper = ITestKindsFromJava(env, made.java);
    made.get_long = env->GetMethodID(cls, "getLong", "()I");
    return made;
  }();
  return side;
}

void BM_ComToJavaGeneratedWrapper(benchmark::State& state) {
  const TJavaSide& side = JavaSide();
  std::int32_t value = 0;
  for (auto _ : state) {
    side.wrapper->get_Long(&value);
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComToJavaGeneratedWrapper);

void BM_ComToJavaBareCallIntMethodA(benchmark::State& state) {
  JNIEnv* env = BenchEnv();
  const TJavaSide& side = JavaSide();
  for (auto _ : state) {
    jint value = env->CallIntMethodA(side.java, side.get_long, nullptr);
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComToJavaBareCallIntMethodA);

struct TComSide {
  ComPtr<test::TFakeITestKinds> fake;
  jobject stub = nullptr;
  jclass loop = nullptr;
  jmethodID get_long_loop = nullptr;
  jmethodID empty_loop = nullptr;
};

const TComSide& ComSide() {
  static const TComSide side = [] {
    JNIEnv* env = BenchEnv();
    TComSide made;
    made.fake = MakeComObject<test::TFakeITestKinds>();
    made.fake->record = false;
    made.fake->long_result = 1;
    made.stub = env->NewGlobalRef(ITestKindsToJava(env, made.fake.Get(), false));
    made.loop = static_cast<jclass>(env->NewGlobalRef(env->FindClass("com/qvi/jnitest/KindsLoop")));
    made.get_long_loop = env->GetStaticMethodID(made.loop, "getLongLoop", "(Lcom/qvi/qvConfig/ITestKinds;I)I");
    made.empty_loop = env->GetStaticMethodID(made.loop, "emptyLoop", "(I)I");
    return made;
  }();
  return side;
}

void BM_JavaToComGeneratedNative(benchmark::State& state) {
  JNIEnv* env = BenchEnv();
  const TComSide& side = ComSide();
  for (auto _ : state) {
    jint sum = env->CallStaticIntMethod(side.loop, side.get_long_loop, side.stub, kLoop);
    if (sum != kLoop) state.SkipWithError("the loop did not reach COM");
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kLoop);
}
BENCHMARK(BM_JavaToComGeneratedNative);

void BM_JavaToComEmptyStaticNative(benchmark::State& state) {
  JNIEnv* env = BenchEnv();
  const TComSide& side = ComSide();
  for (auto _ : state) {
    jint sum = env->CallStaticIntMethod(side.loop, side.empty_loop, kLoop);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kLoop);
}
BENCHMARK(BM_JavaToComEmptyStaticNative);

void BM_DirectVirtualCall(benchmark::State& state) {
  const TComSide& side = ComSide();
  qvconfig_test::IQvTestKinds* kinds = side.fake.Get();
  std::int32_t value = 0;
  for (auto _ : state) {
    kinds->get_Long(&value);
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectVirtualCall);

constexpr std::size_t kPacket = 4 << 20;

Variant MakePacket() {
  std::unique_ptr<SafeArray> array = SafeArray::CreateVector(VT_UI1, 0, kPacket);
  std::memset(array->Data(), 0x5A, kPacket);
  return Variant::FromArray(std::move(array));
}

void BM_PacketJavaToComThroughStub(benchmark::State& state) {
  JNIEnv* env = BenchEnv();
  const ComPtr<test::TFakeIProvider> fake = MakeComObject<test::TFakeIProvider>();
  fake->record = false;
  fake->variant_result = MakePacket();
  jobject stub = env->NewGlobalRef(IProviderToJava(env, fake.Get(), false));
  jmethodID get_records = env->GetMethodID(env->GetObjectClass(stub), "getRecords", "(I[II)Ljava/lang/Object;");
  jintArray count = env->NewIntArray(1);
  for (auto _ : state) {
    jobject packet = env->CallObjectMethod(stub, get_records, 10, count, 0);
    if (env->ExceptionCheck() || !packet) {
      state.SkipWithError("getRecords failed");
      break;
    }
    env->DeleteLocalRef(packet);
  }
  env->DeleteLocalRef(count);
  env->DeleteGlobalRef(stub);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPacket));
}
BENCHMARK(BM_PacketJavaToComThroughStub);

void BM_PacketComToJavaThroughWrapper(benchmark::State& state) {
  JNIEnv* env = BenchEnv();
  jclass cls = env->FindClass("com/qvi/jnitest/PacketProvider");
  jobject java = env->NewGlobalRef(env->NewObject(cls, env->GetMethodID(cls, "<init>", "()V")));
  jbyteArray bytes = env->NewByteArray(static_cast<jsize>(kPacket));
  std::vector<jbyte> source(kPacket, 0x5A);
  env->SetByteArrayRegion(bytes, 0, static_cast<jsize>(kPacket), source.data());
  env->SetObjectField(java, env->GetFieldID(cls, "packet", "[B"), bytes);
  env->DeleteLocalRef(bytes);
  const ComPtr<qvconfig::IQvProvider> provider = IProviderFromJava(env, java);
  for (auto _ : state) {
    std::int32_t count = 0;
    Variant packet;
    if (FAILED(provider->GetRecords(10, &count, 0, &packet))) {
      state.SkipWithError("GetRecords failed");
      break;
    }
    benchmark::DoNotOptimize(packet);
  }
  env->DeleteGlobalRef(java);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPacket));
}
BENCHMARK(BM_PacketComToJavaThroughWrapper);

// The anchor: the bytes copied once in C++ and once into a Java array.
void BM_PacketMemcpyAndSetByteArrayRegion(benchmark::State& state) {
  JNIEnv* env = BenchEnv();
  std::vector<std::uint8_t> from(kPacket, 0x5A), to(kPacket);
  jbyteArray bytes = env->NewByteArray(static_cast<jsize>(kPacket));
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kPacket);
    env->SetByteArrayRegion(bytes, 0, static_cast<jsize>(kPacket), reinterpret_cast<const jbyte*>(to.data()));
    benchmark::ClobberMemory();
  }
  env->DeleteLocalRef(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPacket));
}
BENCHMARK(BM_PacketMemcpyAndSetByteArrayRegion);

// What the VM alone charges for a fresh array of the packet's size: allocating and zeroing it.
void BM_PacketNewByteArrayOnly(benchmark::State& state) {
  JNIEnv* env = BenchEnv();
  for (auto _ : state) {
    jbyteArray bytes = env->NewByteArray(static_cast<jsize>(kPacket));
    benchmark::DoNotOptimize(bytes);
    env->DeleteLocalRef(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPacket));
}
BENCHMARK(BM_PacketNewByteArrayOnly);

// What the Java side of a packet result costs by itself: a new Java array of the packet's bytes.
void BM_PacketNewByteArrayAndSetByteArrayRegion(benchmark::State& state) {
  JNIEnv* env = BenchEnv();
  std::vector<std::uint8_t> from(kPacket, 0x5A), to(kPacket);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kPacket);
    jbyteArray bytes = env->NewByteArray(static_cast<jsize>(kPacket));
    env->SetByteArrayRegion(bytes, 0, static_cast<jsize>(kPacket), reinterpret_cast<const jbyte*>(to.data()));
    env->DeleteLocalRef(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPacket));
}
BENCHMARK(BM_PacketNewByteArrayAndSetByteArrayRegion);

jobject JNICALL HandItem(JNIEnv* env, jclass, jobject row, jobject column) {
  Variant r, c;
  VariantFromJava(env, r, row);
  VariantFromJava(env, c, column);
  const Variant value = BenchCell();
  return VariantToJava(env, value);
}

// The grid cell both sides read (BenchCell) at a row and a column.
struct TGridSide : bench_support::TFakeFromJava<test::TFakeIGrid> {
  jmethodID item_loop = nullptr;
  jmethodID hand_loop = nullptr;
  jobject row = nullptr;
  jobject column = nullptr;
};

const TGridSide& GridSide() {
  static const TGridSide side = [] {
    JNIEnv* env = BenchEnv();
    TGridSide made;
    const JNINativeMethod hand{const_cast<char*>("handItem"),
                               const_cast<char*>("(Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/Object;"),
                               reinterpret_cast<void*>(&HandItem)};
    static_cast<bench_support::TFakeFromJava<test::TFakeIGrid>&>(made) =
        bench_support::MakeFakeFromJava<test::TFakeIGrid>(&IGridToJava, "com/qvi/jnitest/GridCellLoop", hand);
    made.item_loop = env->GetStaticMethodID(made.loop, "itemLoop",
                                            "(Lcom/qvi/qvConfig/IGrid;Ljava/lang/Object;Ljava/lang/Object;I)I");
    made.hand_loop = env->GetStaticMethodID(made.loop, "handLoop", "(Ljava/lang/Object;Ljava/lang/Object;I)I");
    made.row = env->NewGlobalRef(VariantToJava(env, Variant(3)));
    made.column = env->NewGlobalRef(VariantToJava(env, Variant(BStr("NAME"))));
    return made;
  }();
  return side;
}

void BM_GridCellJavaToComGeneratedNative(benchmark::State& state) {
  JNIEnv* env = BenchEnv();
  const TGridSide& side = GridSide();
  for (auto _ : state) {
    jint sum = env->CallStaticIntMethod(side.loop, side.item_loop, side.stub, side.row, side.column, kLoop);
    if (sum != 10 * kLoop) state.SkipWithError("the loop did not reach COM");
  }
  state.SetItemsProcessed(state.iterations() * kLoop);
}
BENCHMARK(BM_GridCellJavaToComGeneratedNative);

void BM_GridCellJavaToComHandNative(benchmark::State& state) {
  JNIEnv* env = BenchEnv();
  const TGridSide& side = GridSide();
  for (auto _ : state) {
    jint sum = env->CallStaticIntMethod(side.loop, side.hand_loop, side.row, side.column, kLoop);
    if (sum != 10 * kLoop) state.SkipWithError("the hand native failed");
  }
  state.SetItemsProcessed(state.iterations() * kLoop);
}
BENCHMARK(BM_GridCellJavaToComHandNative);

struct TJavaGrid {
  jobject java = nullptr;
  ComPtr<qvconfig::IQvGrid> wrapper;
  jmethodID get_item = nullptr;
};

const TJavaGrid& JavaGrid() {
  static const TJavaGrid grid = [] {
    JNIEnv* env = BenchEnv();
    TJavaGrid made;
    jclass cls = env->FindClass("com/qvi/jnitest/FastGrid");
    made.java = env->NewGlobalRef(env->NewObject(cls, env->GetMethodID(cls, "<init>", "()V")));
    made.wrapper = IGridFromJava(env, made.java);
    made.get_item = env->GetMethodID(cls, "getItem", "(Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/Object;");
    return made;
  }();
  return grid;
}

void BM_GridCellComToJavaGeneratedWrapper(benchmark::State& state) {
  const TJavaGrid& grid = JavaGrid();
  const Variant row(3), column(BStr("NAME"));
  for (auto _ : state) {
    Variant value;
    grid.wrapper->get_Item(row, column, &value);
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GridCellComToJavaGeneratedWrapper);

void BM_GridCellComToJavaBareCallObjectMethodA(benchmark::State& state) {
  JNIEnv* env = BenchEnv();
  const TJavaGrid& grid = JavaGrid();
  const TGridSide& side = GridSide();
  jvalue args[2];
  args[0].l = side.row;
  args[1].l = side.column;
  for (auto _ : state) {
    jobject value = env->CallObjectMethodA(grid.java, grid.get_item, args);
    env->DeleteLocalRef(value);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GridCellComToJavaBareCallObjectMethodA);

// What a hand-written caller of the Java method must do with the same inputs: each VARIANT
// argument told by its kind and made a Java object (Integer.valueOf, a String of its UTF-16
// text), the upcall, the exception check, and the result told by its class and made a VARIANT.
struct THandIds {
  jclass integer = nullptr;
  jclass string = nullptr;
  jmethodID value_of = nullptr;
  jmethodID int_value = nullptr;
};

const THandIds& HandIds() {
  static const THandIds ids = [] {
    JNIEnv* env = BenchEnv();
    THandIds made;
    made.integer = static_cast<jclass>(env->NewGlobalRef(env->FindClass("java/lang/Integer")));
    made.string = static_cast<jclass>(env->NewGlobalRef(env->FindClass("java/lang/String")));
    made.value_of = env->GetStaticMethodID(made.integer, "valueOf", "(I)Ljava/lang/Integer;");
    made.int_value = env->GetMethodID(made.integer, "intValue", "()I");
    return made;
  }();
  return ids;
}

jobject HandToJava(JNIEnv* env, const THandIds& ids, const Variant& value) {
  switch (value.vt()) {
    case VT_I4: {
      jvalue arg;
      arg.i = value.lVal();
      return env->CallStaticObjectMethodA(ids.integer, ids.value_of, &arg);
    }
    case VT_BSTR: {
      const std::u16string wide = Utf8ToUtf16(value.bstrVal().view());
      return env->NewString(reinterpret_cast<const jchar*>(wide.data()), static_cast<jsize>(wide.size()));
    }
    default: return nullptr;
  }
}

void HandFromJava(JNIEnv* env, const THandIds& ids, jobject object, Variant& value) {
  if (!object) {
    value = Variant::Null();
    return;
  }
  jclass cls = env->GetObjectClass(object);
  if (env->IsSameObject(cls, ids.string)) {
    auto text = static_cast<jstring>(object);
    std::u16string wide(static_cast<std::size_t>(env->GetStringLength(text)), u'\0');
    env->GetStringRegion(text, 0, static_cast<jsize>(wide.size()), reinterpret_cast<jchar*>(wide.data()));
    value = Variant(BStr(Utf16ToUtf8(wide)));
  } else if (env->IsSameObject(cls, ids.integer)) {
    value = Variant(static_cast<int>(env->CallIntMethod(object, ids.int_value)));
  }
  env->DeleteLocalRef(cls);
}

void BM_GridCellComToJavaHandConversionsAndCallObjectMethodA(benchmark::State& state) {
  JNIEnv* env = BenchEnv();
  const TJavaGrid& grid = JavaGrid();
  const THandIds& ids = HandIds();
  const Variant row(3), column(BStr("NAME"));
  for (auto _ : state) {
    jvalue args[2];
    args[0].l = HandToJava(env, ids, row);
    args[1].l = HandToJava(env, ids, column);
    jobject result = env->CallObjectMethodA(grid.java, grid.get_item, args);
    env->DeleteLocalRef(args[0].l);
    env->DeleteLocalRef(args[1].l);
    if (env->ExceptionCheck()) {
      env->ExceptionClear();
      state.SkipWithError("getItem threw");
      break;
    }
    Variant value;
    HandFromJava(env, ids, result, value);
    env->DeleteLocalRef(result);
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GridCellComToJavaHandConversionsAndCallObjectMethodA);

}  // namespace
}  // namespace qv

#include "javabridge/core/java_streams.h"

#include <atomic>
#include <climits>
#include <mutex>
#include <vector>

#include "javabridge/core/com_handles.h"
#include "javabridge/core/java_class_registry.h"
#include "javabridge/core/java_stubs.h"
#include "javabridge/core/java_variant.h"
#include "javabridge/core/jni_env.h"
#include "platform/com/error_info.h"

namespace qv {

namespace {

struct TStreamIds {
  jclass sequential = nullptr;  // com/qvi/jni/ISequentialStream
  jmethodID sequential_init = nullptr;
  jmethodID read = nullptr, write = nullptr;
  jclass stream = nullptr;  // com/qvi/jni/IStream
  jmethodID stream_init = nullptr;
  jmethodID seek = nullptr, set_size = nullptr, copy_to = nullptr, commit = nullptr, revert = nullptr,
            lock_region = nullptr, unlock_region = nullptr, stat = nullptr, clone = nullptr;
};

std::mutex g_mutex;
TStreamIds g_ids;
std::atomic<bool> g_sequential_known{false};
std::atomic<bool> g_stream_known{false};

inline void Check(JNIEnv* env) {
  if (env->ExceptionCheck()) CheckJavaException(env, true);
}

jmethodID MemberId(JNIEnv* env, jclass cls, const char* unit, const char* name, const char* signature) {
  jmethodID id = env->GetMethodID(cls, name, signature);
  if (!id) {
    env->ExceptionClear();
    throw COMException(std::string("Invalid signature ") + unit + "." + name);
  }
  return id;
}

jclass GlobalClass(JNIEnv* env, const char* name) {
  jclass local = env->FindClass(name);
  Check(env);
  auto global = static_cast<jclass>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  return global;
}

const TStreamIds& SequentialIds(JNIEnv* env) {
  if (!g_sequential_known.load(std::memory_order_acquire)) {
    env->DeleteLocalRef(LoadJavaClass(env, "com.qvi.jni.ISequentialStream"));
    if (!g_sequential_known.load(std::memory_order_acquire)) CacheSequentialStreamIds(env);
  }
  return g_ids;
}

const TStreamIds& StreamIds(JNIEnv* env) {
  if (!g_stream_known.load(std::memory_order_acquire)) {
    env->DeleteLocalRef(LoadJavaClass(env, "com.qvi.jni.IStream"));
    if (!g_stream_known.load(std::memory_order_acquire)) CacheStreamIds(env);
  }
  return g_ids;
}

// A new stub of `cls` for `object`: the constructor's setInterface takes the stub's own handle,
// the one made here only lends the object for the call.
jobject NewStreamStub(JNIEnv* env, jclass cls, jmethodID init, IUnknown* object) {
  const TComHandle borrowed = MakeComHandle(object);
  jobject stub = env->NewObject(cls, init, borrowed);
  ReleaseComHandle(borrowed);
  Check(env);
  return stub;
}

// The COM stream a stub stands for (with a reference); raises when it stands for none.
template <class Itf>
ComPtr<Itf> StubStream(JNIEnv* env, jobject self) {
  const ComPtr<IUnknown> object = GetStubInterface(env, self);
  ComPtr<Itf> stream;
  if (!object || FAILED(object->QueryInterface(Itf::kIID, stream.PutVoid())) || !stream)
    throw EOleSysError("The stub stands for no stream", E_FAIL);
  return stream;
}

// The elements [0, count) of `buffer`: E_INVALIDARG when the array holds fewer.
void CheckCount(JNIEnv* env, jbyteArray buffer, jint count) {
  if (count < 0 || (count > 0 && !buffer) || (buffer && count > env->GetArrayLength(buffer)))
    throw EOleSysError("The count is larger than the array", E_INVALIDARG);
}

void SetBox(JNIEnv* env, jintArray box, jint value) {
  if (!box) return;
  env->SetIntArrayRegion(box, 0, 1, &value);
  Check(env);
}

void SetBox(JNIEnv* env, jlongArray box, jlong value) {
  if (!box) return;
  env->SetLongArrayRegion(box, 0, 1, &value);
  Check(env);
}

jlong GetBox(JNIEnv* env, jlongArray box) {
  jlong value = 0;
  if (!box) return value;
  env->GetLongArrayRegion(box, 0, 1, &value);
  Check(env);
  return value;
}

jint Int(JNIEnv* env, jint value) {
  Check(env);
  return value;
}

}  // namespace

// The COM to Java direction.

template <class Itf>
TWrapSequentialStreamImpl<Itf>::~TWrapSequentialStreamImpl() {
  this->Refs().ReleaseAll();
  this->listener_ = nullptr;
}

template <class Itf>
template <class Body>
HRESULT TWrapSequentialStreamImpl<Itf>::Member(Body&& body) noexcept {
  JNIEnv* env = nullptr;
  try {
    env = GetJNIEnv();
    if (!env) throw COMException("Unable to access Java VM");
    TLocalFrame frame(env, 8);
    jobject self = this->Refs().GetJavaObject(env, false);
    return body(env, self);
  } catch (...) {
    // The caller is native code: nothing may stay pending on the thread.
    if (env && env->ExceptionCheck()) env->ExceptionClear();
    HandleWrapperException(this->Refs().Iid());
    return E_FAIL;
  }
}

template <class Itf>
HRESULT TWrapSequentialStreamImpl<Itf>::Read(void* buffer, ULONG count, ULONG* read) {
  return Member([&](JNIEnv* env, jobject self) -> HRESULT {
    if (count > static_cast<ULONG>(INT_MAX)) throw EOleSysError("The count is too large", E_INVALIDARG);
    const TStreamIds& ids = SequentialIds(env);
    const auto cb = static_cast<jint>(count);
    jbyteArray bytes = env->NewByteArray(cb);
    Check(env);
    const jint zero = 0;
    auto box = static_cast<jintArray>(NewPrimitiveBox(env, 'I', &zero));
    const jint result = env->CallIntMethod(self, ids.read, bytes, cb, box);
    CheckJavaException(env, true);
    jint done = 0;
    PrimitiveFromJavaBox(env, 'I', box, &done);
    // -1 is the end of the stream; more than asked for is never copied.
    if (done < 0) done = 0;
    if (done > cb) done = cb;
    if (done > 0) {
      env->GetByteArrayRegion(bytes, 0, done, static_cast<jbyte*>(buffer));
      Check(env);
    }
    if (read) *read = static_cast<ULONG>(done);
    return result;
  });
}

template <class Itf>
HRESULT TWrapSequentialStreamImpl<Itf>::Write(const void* buffer, ULONG count, ULONG* written) {
  return Member([&](JNIEnv* env, jobject self) -> HRESULT {
    if (count > static_cast<ULONG>(INT_MAX)) throw EOleSysError("The count is too large", E_INVALIDARG);
    const TStreamIds& ids = SequentialIds(env);
    const auto cb = static_cast<jint>(count);
    jbyteArray bytes = env->NewByteArray(cb);
    Check(env);
    if (cb > 0) env->SetByteArrayRegion(bytes, 0, cb, static_cast<const jbyte*>(buffer));
    const jint zero = 0;
    auto box = static_cast<jintArray>(NewPrimitiveBox(env, 'I', &zero));
    const jint result = env->CallIntMethod(self, ids.write, bytes, cb, box);
    CheckJavaException(env, true);
    jint done = 0;
    PrimitiveFromJavaBox(env, 'I', box, &done);
    if (written) *written = static_cast<ULONG>(done < 0 ? 0 : done);
    return result;
  });
}

template class TWrapSequentialStreamImpl<ISequentialStream>;
template class TWrapSequentialStreamImpl<IStream>;

ComPtr<TWrapISequentialStream> TWrapISequentialStream::Create(JNIEnv* env, jobject java_object) {
  ComPtr<TWrapISequentialStream> wrapper = MakeComObject<TWrapISequentialStream>();
  wrapper->Refs().SetJavaRef(env, java_object);
  return wrapper;
}

jobject TWrapISequentialStream::MakeOrphanStub(JNIEnv* env) {
  return ISequentialStreamToJava(env, static_cast<ISequentialStream*>(this));
}

ComPtr<TWrapIStream> TWrapIStream::Create(JNIEnv* env, jobject java_object) {
  ComPtr<TWrapIStream> wrapper = MakeComObject<TWrapIStream>();
  wrapper->Refs().SetJavaRef(env, java_object);
  return wrapper;
}

jobject TWrapIStream::MakeOrphanStub(JNIEnv* env) { return IStreamToJava(env, static_cast<IStream*>(this)); }

HRESULT TWrapIStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* new_position) {
  return Member([&](JNIEnv* env, jobject self) -> HRESULT {
    const TStreamIds& ids = StreamIds(env);
    const jlong start = new_position ? static_cast<jlong>(*new_position) : 0;
    auto box = static_cast<jlongArray>(NewPrimitiveBox(env, 'J', &start));
    const jint result = env->CallIntMethod(self, ids.seek, static_cast<jlong>(move), static_cast<jint>(origin), box);
    CheckJavaException(env, true);
    jlong position = start;
    PrimitiveFromJavaBox(env, 'J', box, &position);
    if (new_position) *new_position = static_cast<ULARGE_INTEGER>(position);
    return result;
  });
}

HRESULT TWrapIStream::SetSize(ULARGE_INTEGER size) {
  return Member([&](JNIEnv* env, jobject self) -> HRESULT {
    const jint result = env->CallIntMethod(self, StreamIds(env).set_size, static_cast<jlong>(size));
    CheckJavaException(env, true);
    return result;
  });
}

HRESULT TWrapIStream::CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written) {
  return Member([&](JNIEnv* env, jobject self) -> HRESULT {
    const TStreamIds& ids = StreamIds(env);
    jobject java_target = IStreamToJava(env, target);
    const jlong read_start = read ? static_cast<jlong>(*read) : 0;
    const jlong written_start = written ? static_cast<jlong>(*written) : 0;
    auto read_box = static_cast<jlongArray>(NewPrimitiveBox(env, 'J', &read_start));
    auto written_box = static_cast<jlongArray>(NewPrimitiveBox(env, 'J', &written_start));
    const jint result =
        env->CallIntMethod(self, ids.copy_to, java_target, static_cast<jlong>(count), read_box, written_box);
    CheckJavaException(env, true);
    jlong read_count = read_start;
    jlong written_count = written_start;
    PrimitiveFromJavaBox(env, 'J', read_box, &read_count);
    PrimitiveFromJavaBox(env, 'J', written_box, &written_count);
    if (read) *read = static_cast<ULARGE_INTEGER>(read_count);
    if (written) *written = static_cast<ULARGE_INTEGER>(written_count);
    return result;
  });
}

HRESULT TWrapIStream::Commit(DWORD flags) {
  return Member([&](JNIEnv* env, jobject self) -> HRESULT {
    return Int(env, env->CallIntMethod(self, StreamIds(env).commit, static_cast<jint>(flags)));
  });
}

HRESULT TWrapIStream::Revert() {
  return Member(
      [&](JNIEnv* env, jobject self) -> HRESULT { return Int(env, env->CallIntMethod(self, StreamIds(env).revert)); });
}

HRESULT TWrapIStream::LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lock_type) {
  return Member([&](JNIEnv* env, jobject self) -> HRESULT {
    return Int(env, env->CallIntMethod(self, StreamIds(env).lock_region, static_cast<jlong>(offset),
                                       static_cast<jlong>(count), static_cast<jint>(lock_type)));
  });
}

HRESULT TWrapIStream::UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lock_type) {
  return Member([&](JNIEnv* env, jobject self) -> HRESULT {
    return Int(env, env->CallIntMethod(self, StreamIds(env).unlock_region, static_cast<jlong>(offset),
                                       static_cast<jlong>(count), static_cast<jint>(lock_type)));
  });
}

HRESULT TWrapIStream::Stat(STATSTG* stat, DWORD flags) {
  if (!stat) return E_POINTER;
  return Member([&](JNIEnv* env, jobject self) -> HRESULT {
    const jlong zero = 0;
    auto box = static_cast<jlongArray>(NewPrimitiveBox(env, 'J', &zero));
    const jint result = env->CallIntMethod(self, StreamIds(env).stat, box, static_cast<jint>(flags));
    CheckJavaException(env, true);
    jlong size = 0;
    PrimitiveFromJavaBox(env, 'J', box, &size);
    *stat = STATSTG{};
    stat->type = STGTY_STREAM;
    stat->cbSize = static_cast<ULARGE_INTEGER>(size < 0 ? 0 : size);
    return result;
  });
}

HRESULT TWrapIStream::Clone(IStream** stream) {
  if (!stream) return E_POINTER;
  *stream = nullptr;
  return Member([&](JNIEnv* env, jobject self) -> HRESULT {
    const TStreamIds& ids = StreamIds(env);
    jobjectArray box = env->NewObjectArray(1, ids.stream, nullptr);
    Check(env);
    const jint result = env->CallIntMethod(self, ids.clone, box);
    CheckJavaException(env, true);
    jobject element = env->GetObjectArrayElement(box, 0);
    Check(env);
    const ComPtr<IUnknown> object = GetStubInterface(env, element);
    if (object) object->QueryInterface(IStream::kIID, reinterpret_cast<void**>(stream));
    return result;
  });
}

// Converters.

jobject IStreamToJava(JNIEnv* env, IStream* stream) {
  if (!stream) return nullptr;
  const TStreamIds& ids = StreamIds(env);
  return NewStreamStub(env, ids.stream, ids.stream_init, stream);
}

jobject ISequentialStreamToJava(JNIEnv* env, ISequentialStream* stream) {
  if (!stream) return nullptr;
  const TStreamIds& ids = SequentialIds(env);
  return NewStreamStub(env, ids.sequential, ids.sequential_init, stream);
}

ComPtr<IStream> IStreamFromJava(JNIEnv* env, jobject java_object) {
  const ComPtr<TWrapIStream> wrapper = TWrapIStream::Create(env, java_object);
  return ComPtr<IStream>(static_cast<IStream*>(wrapper.Get()));
}

ComPtr<IStream> LinkedIStreamFromJava(JNIEnv* env, jobject java_object) {
  const ComPtr<TWrapIStream> wrapper = TWrapIStream::Create(env, java_object);
  if (java_object) wrapper->Refs().TakeStrong(env, java_object);
  return ComPtr<IStream>(static_cast<IStream*>(wrapper.Get()));
}

// The Java to COM direction.

void CacheSequentialStreamIds(JNIEnv* env) {
  std::lock_guard lock(g_mutex);
  if (g_sequential_known.load()) return;
  jclass cls = GlobalClass(env, "com/qvi/jni/ISequentialStream");
  g_ids.sequential_init = MemberId(env, cls, "ISequentialStream", "<init>", "(I)V");
  g_ids.read = MemberId(env, cls, "ISequentialStream", "read", "([BI[I)I");
  g_ids.write = MemberId(env, cls, "ISequentialStream", "write", "([BI[I)I");
  g_ids.sequential = cls;
  g_sequential_known.store(true);
}

void CacheStreamIds(JNIEnv* env) {
  CacheSequentialStreamIds(env);
  std::lock_guard lock(g_mutex);
  if (g_stream_known.load()) return;
  jclass cls = GlobalClass(env, "com/qvi/jni/IStream");
  constexpr const char* kUnit = "IStream";
  g_ids.stream_init = MemberId(env, cls, kUnit, "<init>", "(I)V");
  g_ids.seek = MemberId(env, cls, kUnit, "seek", "(JI[J)I");
  g_ids.set_size = MemberId(env, cls, kUnit, "setSize", "(J)I");
  g_ids.copy_to = MemberId(env, cls, kUnit, "copyTo", "(Lcom/qvi/jni/IStream;J[J[J)I");
  g_ids.commit = MemberId(env, cls, kUnit, "commit", "(I)I");
  g_ids.revert = MemberId(env, cls, kUnit, "revert", "()I");
  g_ids.lock_region = MemberId(env, cls, kUnit, "lockRegion", "(JJI)I");
  g_ids.unlock_region = MemberId(env, cls, kUnit, "unlockRegion", "(JJI)I");
  g_ids.stat = MemberId(env, cls, kUnit, "stat", "([JI)I");
  g_ids.clone = MemberId(env, cls, kUnit, "clone_", "([Lcom/qvi/jni/IStream;)I");
  g_ids.stream = cls;
  g_stream_known.store(true);
}

jobject StreamBuildInterface(JNIEnv* env, jobject self, bool as_stream) {
  if (as_stream) {
    const ComPtr<TWrapIStream> wrapper = TWrapIStream::Create(env, self);
    return IStreamToJava(env, static_cast<IStream*>(wrapper.Get()));
  }
  const ComPtr<TWrapISequentialStream> wrapper = TWrapISequentialStream::Create(env, self);
  return ISequentialStreamToJava(env, static_cast<ISequentialStream*>(wrapper.Get()));
}

jboolean StreamSetInterface(JNIEnv* env, jobject self, jint handle, bool as_stream) {
  const TStubIds& ids = StubIds();
  const TComHandle old_handle = env->GetIntField(self, ids.intf);
  jboolean result = JNI_TRUE;
  TComHandle new_handle = 0;
  if (handle != 0) {
    const ComPtr<IUnknown> given = ComHandleObject(handle);
    ComPtr<IUnknown> face;
    if (SUCCEEDED(given->QueryInterface(as_stream ? IStream::kIID : ISequentialStream::kIID, face.PutVoid())) && face)
      new_handle = MakeComHandle(face.Get());
    else
      result = JNI_FALSE;
  }
  SetStubHandle(env, self, new_handle);
  if (old_handle != 0) ReleaseStubHandle(old_handle);
  return result;
}

void StreamCreateInterface(JNIEnv* env, jobject self) {
  // No COM stream can be made from Java: the stub stands for nothing.
  const TComHandle old_handle = env->GetIntField(self, StubIds().intf);
  SetStubHandle(env, self, 0);
  if (old_handle != 0) ReleaseStubHandle(old_handle);
}

jint StreamRead(JNIEnv* env, jobject self, jbyteArray buffer, jint count, jintArray box) {
  CheckCount(env, buffer, count);
  const ComPtr<ISequentialStream> stream = StubStream<ISequentialStream>(env, self);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
  ULONG done = 0;
  const HRESULT result = stream->Read(bytes.data(), static_cast<ULONG>(count), &done);
  if (done > static_cast<ULONG>(count)) done = static_cast<ULONG>(count);
  if (done > 0) {
    env->SetByteArrayRegion(buffer, 0, static_cast<jsize>(done), reinterpret_cast<const jbyte*>(bytes.data()));
    Check(env);
  }
  SetBox(env, box, static_cast<jint>(done));
  return result;
}

jint StreamWrite(JNIEnv* env, jobject self, jbyteArray buffer, jint count, jintArray box) {
  CheckCount(env, buffer, count);
  const ComPtr<ISequentialStream> stream = StubStream<ISequentialStream>(env, self);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
  if (count > 0) {
    env->GetByteArrayRegion(buffer, 0, count, reinterpret_cast<jbyte*>(bytes.data()));
    Check(env);
  }
  ULONG done = 0;
  const HRESULT result = stream->Write(bytes.data(), static_cast<ULONG>(count), &done);
  SetBox(env, box, static_cast<jint>(done));
  return result;
}

jint StreamSeek(JNIEnv* env, jobject self, jlong move, jint origin, jlongArray position) {
  const ComPtr<IStream> stream = StubStream<IStream>(env, self);
  ULARGE_INTEGER new_position = static_cast<ULARGE_INTEGER>(GetBox(env, position));
  const HRESULT result = stream->Seek(move, static_cast<DWORD>(origin), &new_position);
  if (SUCCEEDED(result)) SetBox(env, position, static_cast<jlong>(new_position));
  return result;
}

jint StreamSetSize(JNIEnv* env, jobject self, jlong size) {
  return StubStream<IStream>(env, self)->SetSize(static_cast<ULARGE_INTEGER>(size));
}

jint StreamCopyTo(JNIEnv* env, jobject self, jobject target, jlong count, jlongArray read, jlongArray written) {
  const ComPtr<IStream> stream = StubStream<IStream>(env, self);
  ComPtr<IStream> target_stream;
  if (target) {
    const ComPtr<IUnknown> object = GetStubInterface(env, target);
    if (object)
      object->QueryInterface(IStream::kIID, target_stream.PutVoid());
    else
      target_stream = IStreamFromJava(env, target);
  }
  ULARGE_INTEGER read_count = static_cast<ULARGE_INTEGER>(GetBox(env, read));
  ULARGE_INTEGER written_count = static_cast<ULARGE_INTEGER>(GetBox(env, written));
  const HRESULT result =
      stream->CopyTo(target_stream.Get(), static_cast<ULARGE_INTEGER>(count), &read_count, &written_count);
  SetBox(env, read, static_cast<jlong>(read_count));
  SetBox(env, written, static_cast<jlong>(written_count));
  return result;
}

jint StreamCommit(JNIEnv* env, jobject self, jint flags) {
  return StubStream<IStream>(env, self)->Commit(static_cast<DWORD>(flags));
}

jint StreamRevert(JNIEnv* env, jobject self) { return StubStream<IStream>(env, self)->Revert(); }

jint StreamLockRegion(JNIEnv* env, jobject self, jlong offset, jlong count, jint type, bool unlock) {
  const ComPtr<IStream> stream = StubStream<IStream>(env, self);
  const auto from = static_cast<ULARGE_INTEGER>(offset);
  const auto length = static_cast<ULARGE_INTEGER>(count);
  return unlock ? stream->UnlockRegion(from, length, static_cast<DWORD>(type))
                : stream->LockRegion(from, length, static_cast<DWORD>(type));
}

jint StreamStat(JNIEnv* env, jobject self, jlongArray size, jint flag) {
  const ComPtr<IStream> stream = StubStream<IStream>(env, self);
  STATSTG stat;
  const HRESULT result = stream->Stat(&stat, static_cast<DWORD>(flag));
  if (SUCCEEDED(result)) SetBox(env, size, static_cast<jlong>(stat.cbSize));
  return result;
}

jint StreamClone(JNIEnv* env, jobject self, jobjectArray box) {
  const ComPtr<IStream> stream = StubStream<IStream>(env, self);
  ComPtr<IStream> clone;
  const HRESULT result = stream->Clone(clone.Put());
  if (SUCCEEDED(result) && box) {
    jobject java_clone = IStreamToJava(env, clone.Get());
    env->SetObjectArrayElement(box, 0, java_clone);
    env->DeleteLocalRef(java_clone);
    Check(env);
  }
  return result;
}

}  // namespace qv

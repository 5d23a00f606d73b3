#pragma once
// Streams across the bridge. A COM stream reaches Java as a stub of com.qvi.jni.IStream (or
// ISequentialStream) whose natives call it; a Java object that implements one of those classes
// reaches COM as a TWrapIStream (TWrapISequentialStream) whose members call its Java methods.
// Both directions answer the stream's HRESULT as the Java methods' int; out values cross in
// one-element arrays.

#include <jni.h>

#include "javabridge/core/java_wrapper.h"
#include "platform/com/stream.h"

namespace qv {

// Read and Write for both wrapper classes. A member that fails in the bridge (no env, the Java
// object collected, a Java exception) sets error info and answers E_FAIL; no Java exception is
// left pending on the thread.
template <class Itf>
class TWrapSequentialStreamImpl : public TJavaWrapperBase<Itf> {
public:
  HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
  HRESULT Write(const void* buffer, ULONG count, ULONG* written) override;

protected:
  explicit TWrapSequentialStreamImpl(REFIID iid) : TJavaWrapperBase<Itf>(iid, false) {}
  ~TWrapSequentialStreamImpl() override;

  // Runs a member: the env, a local frame, the Java object; failures as above.
  template <class Body>
  HRESULT Member(Body&& body) noexcept;
};

class TWrapISequentialStream final : public TWrapSequentialStreamImpl<ISequentialStream> {
public:
  // A wrapper holding `java_object` weakly.
  static ComPtr<TWrapISequentialStream> Create(JNIEnv* env, jobject java_object);
  TWrapISequentialStream() : TWrapSequentialStreamImpl<ISequentialStream>(ISequentialStream::kIID) {}

protected:
  jobject MakeOrphanStub(JNIEnv* env) override;
};

class TWrapIStream final : public TWrapSequentialStreamImpl<IStream> {
public:
  static ComPtr<TWrapIStream> Create(JNIEnv* env, jobject java_object);
  TWrapIStream() : TWrapSequentialStreamImpl<IStream>(IStream::kIID) {}

  // The Java method's new position is written back when `new_position` is given.
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* new_position) override;
  HRESULT SetSize(ULARGE_INTEGER size) override;
  HRESULT CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override;
  HRESULT Commit(DWORD flags) override;
  HRESULT Revert() override;
  HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lock_type) override;
  HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lock_type) override;
  // A stream element with the size the Java method gives.
  HRESULT Stat(STATSTG* stat, DWORD flags) override;
  HRESULT Clone(IStream** stream) override;

protected:
  jobject MakeOrphanStub(JNIEnv* env) override;
};

// A new stub of com.qvi.jni.IStream (ISequentialStream) for `stream`; null for null. Never
// unwraps a stream that stands for a Java object.
jobject IStreamToJava(JNIEnv* env, IStream* stream);
jobject ISequentialStreamToJava(JNIEnv* env, ISequentialStream* stream);
// A new TWrapIStream holding `java_object` weakly; for a Java object that is no stub.
ComPtr<IStream> IStreamFromJava(JNIEnv* env, jobject java_object);
// A new TWrapIStream that also holds `java_object` strongly, for a stream a COM callee receives
// as a value and may keep: the Java stream lives as long as the wrapper, whatever Java drops.
ComPtr<IStream> LinkedIStreamFromJava(JNIEnv* env, jobject java_object);

// The bodies of the natives of com.qvi.jni.ISequentialStream and com.qvi.jni.IStream ("self" is
// the stub; `as_stream` chooses the IStream class).
void CacheSequentialStreamIds(JNIEnv* env);
void CacheStreamIds(JNIEnv* env);
jobject StreamBuildInterface(JNIEnv* env, jobject self, bool as_stream);
jboolean StreamSetInterface(JNIEnv* env, jobject self, jint handle, bool as_stream);
void StreamCreateInterface(JNIEnv* env, jobject self);
jint StreamRead(JNIEnv* env, jobject self, jbyteArray buffer, jint count, jintArray box);
jint StreamWrite(JNIEnv* env, jobject self, jbyteArray buffer, jint count, jintArray box);
jint StreamSeek(JNIEnv* env, jobject self, jlong move, jint origin, jlongArray position);
jint StreamSetSize(JNIEnv* env, jobject self, jlong size);
jint StreamCopyTo(JNIEnv* env, jobject self, jobject target, jlong count, jlongArray read, jlongArray written);
jint StreamCommit(JNIEnv* env, jobject self, jint flags);
jint StreamRevert(JNIEnv* env, jobject self);
jint StreamLockRegion(JNIEnv* env, jobject self, jlong offset, jlong count, jint type, bool unlock);
jint StreamStat(JNIEnv* env, jobject self, jlongArray size, jint flag);
jint StreamClone(JNIEnv* env, jobject self, jobjectArray box);

}  // namespace qv

// The JNI entry points of libqvsuiteReport.so: JNI_OnLoad and the natives of the bridge classes.
// None of the natives of COMIUnknown and COMIDispatch stores its env: they use the one they get.
#include "com_qvi_jni_COMIDispatch.h"
#include "com_qvi_jni_COMIUnknown.h"
#include "com_qvi_jni_COMVariant.h"
#include "com_qvi_jni_ISequentialStream.h"
#include "com_qvi_jni_IStream.h"
#include "javabridge/core/java_streams.h"
#include "javabridge/core/java_stubs.h"
#include "javabridge/core/java_variant.h"
#include "javabridge/core/jni_env.h"

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
  qv::SetJavaVM(vm);
  return qv::kBridgeJniVersion;
}

JNIEXPORT void JNICALL Java_com_qvi_jni_COMIUnknown_initIds(JNIEnv* env, jclass /*clazz*/) {
  qv::JniNative(env, "COMIUnknown.initIds", [&] {
    qv::CacheExceptionIds(env);
    qv::CacheUnknownIds(env);
  });
}

JNIEXPORT void JNICALL Java_com_qvi_jni_COMIUnknown_releaseInterface(JNIEnv* env, jclass /*clazz*/, jint intf) {
  qv::JniNative(env, "COMIUnknown.releaseInterface", [&] { qv::ReleaseStubHandle(intf); });
}

// The object layer has no apartments: the program's objects live on its main thread, and other
// threads reach them through main-thread calls. Setting up an apartment changes nothing.
JNIEXPORT void JNICALL Java_com_qvi_jni_COMIUnknown_coInitialize(JNIEnv* /*env*/, jclass /*clazz*/) {}

JNIEXPORT void JNICALL Java_com_qvi_jni_COMIUnknown_coInitializeEx(JNIEnv* /*env*/, jclass /*clazz*/, jint /*flags*/) {}

JNIEXPORT void JNICALL Java_com_qvi_jni_COMIUnknown_coUninitialize(JNIEnv* /*env*/, jclass /*clazz*/) {}

JNIEXPORT jint JNICALL Java_com_qvi_jni_COMIUnknown_addRef(JNIEnv* env, jobject self) {
  return qv::JniNative(env, "COMIUnknown.addRef", [&] {
    qv::RunQueuedReleases();
    return qv::StubAddRef(env, self);
  });
}

JNIEXPORT jint JNICALL Java_com_qvi_jni_COMIUnknown_release(JNIEnv* env, jobject self) {
  return qv::JniNative(env, "COMIUnknown.release", [&] {
    qv::RunQueuedReleases();
    return qv::StubRelease(env, self);
  });
}

JNIEXPORT jstring JNICALL Java_com_qvi_jni_COMIUnknown_getComClass(JNIEnv* env, jobject self) {
  return qv::JniNative(env, "COMIUnknonw.getComClass", [&] {
    qv::RunQueuedReleases();
    return qv::StubGetComClass(env, self);
  });
}

JNIEXPORT void JNICALL Java_com_qvi_jni_COMIUnknown_createInterface(JNIEnv* /*env*/, jobject /*self*/) {}

JNIEXPORT jboolean JNICALL Java_com_qvi_jni_COMIUnknown_setInterface(JNIEnv* env, jobject self, jint intf) {
  return qv::JniNative(env, "COMIUnknown.setInterface", [&] {
    qv::RunQueuedReleases();
    return qv::StubSetInterface(env, self, intf, false);
  });
}

JNIEXPORT void JNICALL Java_com_qvi_jni_COMIUnknown_clearReference(JNIEnv* env, jclass /*clazz*/, jint intf) {
  qv::JniNative(env, "COMIUnknown.clearReference", [&] {
    qv::RunQueuedReleases();
    qv::StubClearReference(env, intf);
  });
}

JNIEXPORT void JNICALL Java_com_qvi_jni_COMIUnknown_makeStrong(JNIEnv* env, jobject self) {
  qv::JniNative(env, "COMIUnknown.makeStrong", [&] {
    qv::RunQueuedReleases();
    qv::StubWrapperStep(env, self, qv::wsMakeStrong);
  });
}

JNIEXPORT void JNICALL Java_com_qvi_jni_COMIUnknown_makeWeak(JNIEnv* env, jobject self) {
  qv::JniNative(env, "COMIUnknown.makeWeak", [&] {
    qv::RunQueuedReleases();
    qv::StubWrapperStep(env, self, qv::wsMakeWeak);
  });
}

JNIEXPORT void JNICALL Java_com_qvi_jni_COMIUnknown_linkObject(JNIEnv* env, jobject self) {
  qv::JniNative(env, "COMIUnknown.linkObject", [&] {
    qv::RunQueuedReleases();
    qv::StubWrapperStep(env, self, qv::wsLinkObject);
  });
}

JNIEXPORT void JNICALL Java_com_qvi_jni_COMIUnknown_unlinkObject(JNIEnv* env, jobject self) {
  qv::JniNative(env, "COMIUnknown.unlinkObject", [&] {
    qv::RunQueuedReleases();
    qv::StubWrapperStep(env, self, qv::wsUnlinkObject);
  });
}

JNIEXPORT void JNICALL Java_com_qvi_jni_COMIDispatch_initIds(JNIEnv* env, jclass /*clazz*/) {
  qv::JniNative(env, "COMIUnknown.initIds", [&] { qv::CacheDispatchIds(env); });
}

JNIEXPORT jboolean JNICALL Java_com_qvi_jni_COMIDispatch_setInterface(JNIEnv* env, jobject self, jint intf) {
  return qv::JniNative(env, "COMIDispatch.setInterface", [&] {
    qv::RunQueuedReleases();
    return qv::StubSetInterface(env, self, intf, true);
  });
}

// COMVariant

JNIEXPORT void JNICALL Java_com_qvi_jni_COMVariant_initIds(JNIEnv* env, jclass /*clazz*/) {
  qv::JniNative(env, "COMVariant.initIds", [&] { qv::CacheVariantIds(env); });
}

JNIEXPORT jdouble JNICALL Java_com_qvi_jni_COMVariant_makeVariantTime(JNIEnv* env, jclass /*clazz*/, jint hour,
                                                                      jint minute, jint second, jint ms) {
  return qv::JniNative(env, "COMVariant.makeVariantTime",
                       [&] { return qv::MakeVariantTime(hour, minute, second, ms); });
}

JNIEXPORT jdouble JNICALL Java_com_qvi_jni_COMVariant_makeVariantDate(JNIEnv* env, jclass /*clazz*/, jint year,
                                                                      jint month, jint day) {
  return qv::JniNative(env, "COMVariant.makeVariantDate", [&] { return qv::MakeVariantDate(year, month, day); });
}

JNIEXPORT jdouble JNICALL Java_com_qvi_jni_COMVariant_makeVariantDateTime(JNIEnv* env, jclass /*clazz*/, jint year,
                                                                          jint month, jint day, jint hour, jint minute,
                                                                          jint second, jint ms) {
  return qv::JniNative(env, "COMVariant.makeVariantDateTime",
                       [&] { return qv::MakeVariantDateTime(year, month, day, hour, minute, second, ms); });
}

JNIEXPORT jlong JNICALL Java_com_qvi_jni_COMVariant_variantTime2JavaTime(JNIEnv* env, jclass /*clazz*/,
                                                                         jdouble ole_date) {
  return qv::JniNative(env, "COMVariant.variantTime2JavaTime",
                       [&] { return qv::VariantTimeToJavaTime(env, ole_date); });
}

// ISequentialStream

JNIEXPORT void JNICALL Java_com_qvi_jni_ISequentialStream_initIds(JNIEnv* env, jclass /*clazz*/) {
  qv::JniNative(env, "ISequentialStream.initIds", [&] { qv::CacheSequentialStreamIds(env); });
}

JNIEXPORT jobject JNICALL Java_com_qvi_jni_ISequentialStream_buildInterface(JNIEnv* env, jobject self) {
  return qv::JniNative(env, "ISequentialStream.buildInterface", [&] {
    qv::RunQueuedReleases();
    return qv::StreamBuildInterface(env, self, false);
  });
}

JNIEXPORT jboolean JNICALL Java_com_qvi_jni_ISequentialStream_setInterface(JNIEnv* env, jobject self, jint intf) {
  return qv::JniNative(env, "ISequentialStream.setInterface", [&] {
    qv::RunQueuedReleases();
    return qv::StreamSetInterface(env, self, intf, false);
  });
}

JNIEXPORT void JNICALL Java_com_qvi_jni_ISequentialStream_createInterface(JNIEnv* env, jobject self) {
  qv::JniNative(env, "ISequentialStream.createInterface", [&] { qv::StreamCreateInterface(env, self); });
}

JNIEXPORT jint JNICALL Java_com_qvi_jni_ISequentialStream_read(JNIEnv* env, jobject self, jbyteArray buffer, jint count,
                                                               jintArray box) {
  return qv::JniNative(env, "ISequentialStream.Read", [&] {
    qv::RunQueuedReleases();
    return qv::StreamRead(env, self, buffer, count, box);
  });
}

JNIEXPORT jint JNICALL Java_com_qvi_jni_ISequentialStream_write(JNIEnv* env, jobject self, jbyteArray buffer,
                                                                jint count, jintArray box) {
  return qv::JniNative(env, "ISequentialStream.Write", [&] {
    qv::RunQueuedReleases();
    return qv::StreamWrite(env, self, buffer, count, box);
  });
}

// IStream: a native failure answers E_FAIL besides the Java exception.

namespace {

template <class Body>
jint StreamNative(JNIEnv* env, std::string_view context, Body&& body) noexcept {
  try {
    qv::RunQueuedReleases();
    return body();
  } catch (...) {
    qv::ThrowCOMException(env, context);
    return static_cast<jint>(qv::E_FAIL);
  }
}

}  // namespace

JNIEXPORT void JNICALL Java_com_qvi_jni_IStream_initIds(JNIEnv* env, jclass /*clazz*/) {
  qv::JniNative(env, "IStream.initIds", [&] { qv::CacheStreamIds(env); });
}

JNIEXPORT jobject JNICALL Java_com_qvi_jni_IStream_buildInterface(JNIEnv* env, jobject self) {
  return qv::JniNative(env, "IStream.buildInterface", [&] {
    qv::RunQueuedReleases();
    return qv::StreamBuildInterface(env, self, true);
  });
}

JNIEXPORT jboolean JNICALL Java_com_qvi_jni_IStream_setInterface(JNIEnv* env, jobject self, jint intf) {
  return qv::JniNative(env, "IStream.setInterface", [&] {
    qv::RunQueuedReleases();
    return qv::StreamSetInterface(env, self, intf, true);
  });
}

JNIEXPORT void JNICALL Java_com_qvi_jni_IStream_createInterface(JNIEnv* env, jobject self) {
  qv::JniNative(env, "IStream.createInterface", [&] { qv::StreamCreateInterface(env, self); });
}

JNIEXPORT jint JNICALL Java_com_qvi_jni_IStream_seek(JNIEnv* env, jobject self, jlong move, jint origin,
                                                     jlongArray position) {
  return StreamNative(env, "IStream.Seek", [&] { return qv::StreamSeek(env, self, move, origin, position); });
}

JNIEXPORT jint JNICALL Java_com_qvi_jni_IStream_setSize(JNIEnv* env, jobject self, jlong size) {
  return StreamNative(env, "IStream.SetSize", [&] { return qv::StreamSetSize(env, self, size); });
}

JNIEXPORT jint JNICALL Java_com_qvi_jni_IStream_copyTo(JNIEnv* env, jobject self, jobject target, jlong count,
                                                       jlongArray read, jlongArray written) {
  return StreamNative(env, "IStream.CopyTo", [&] { return qv::StreamCopyTo(env, self, target, count, read, written); });
}

JNIEXPORT jint JNICALL Java_com_qvi_jni_IStream_commit(JNIEnv* env, jobject self, jint flags) {
  return StreamNative(env, "IStream.Commit", [&] { return qv::StreamCommit(env, self, flags); });
}

JNIEXPORT jint JNICALL Java_com_qvi_jni_IStream_revert(JNIEnv* env, jobject self) {
  return StreamNative(env, "IStream.Revert", [&] { return qv::StreamRevert(env, self); });
}

JNIEXPORT jint JNICALL Java_com_qvi_jni_IStream_lockRegion(JNIEnv* env, jobject self, jlong offset, jlong count,
                                                           jint type) {
  return StreamNative(env, "IStream.LockRegion",
                      [&] { return qv::StreamLockRegion(env, self, offset, count, type, false); });
}

JNIEXPORT jint JNICALL Java_com_qvi_jni_IStream_unlockRegion(JNIEnv* env, jobject self, jlong offset, jlong count,
                                                             jint type) {
  return StreamNative(env, "IStream.UnlockRegion",
                      [&] { return qv::StreamLockRegion(env, self, offset, count, type, true); });
}

JNIEXPORT jint JNICALL Java_com_qvi_jni_IStream_stat(JNIEnv* env, jobject self, jlongArray size, jint flag) {
  return StreamNative(env, "IStream.Stat", [&] { return qv::StreamStat(env, self, size, flag); });
}

JNIEXPORT jint JNICALL Java_com_qvi_jni_IStream_clone_1(JNIEnv* env, jobject self, jobjectArray box) {
  return StreamNative(env, "IStream.Clone", [&] { return qv::StreamClone(env, self, box); });
}

// The JNI entry points of libqvsuiteReport.so: JNI_OnLoad and the natives of the bridge classes.
// None of the natives of COMIUnknown and COMIDispatch stores its env: they use the one they get.
#include "com_qvi_jni_COMIDispatch.h"
#include "com_qvi_jni_COMIUnknown.h"
#include "javabridge/core/java_stubs.h"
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

// The JNI entry points of libqvsuiteReport.so: JNI_OnLoad and the natives of the bridge classes.
#include "com_qvi_jni_COMIDispatch.h"
#include "com_qvi_jni_COMIUnknown.h"
#include "javabridge/core/jni_env.h"

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
  qv::SetJavaVM(vm);
  return qv::kBridgeJniVersion;
}

JNIEXPORT void JNICALL Java_com_qvi_jni_COMIUnknown_initIds(JNIEnv* env, jclass /*clazz*/) {
  qv::JniNative(env, "COMIUnknown.initIds", [&] { qv::CacheExceptionIds(env); });
}

JNIEXPORT void JNICALL Java_com_qvi_jni_COMIDispatch_initIds(JNIEnv* env, jclass /*clazz*/) {
  qv::JniNative(env, "COMIUnknown.initIds", [&] { qv::CacheExceptionIds(env); });
}

// The natives of COMIUnknown for late-bound calls, type-library prototypes and creation by ProgID.
#include "com_qvi_jni_COMIUnknown.h"
#include "javabridge/core/java_prototypes.h"
#include "javabridge/core/java_stubs.h"
#include "javabridge/core/jni_env.h"
#include "javabridge/core/prog_id_creation.h"

// The local frame belongs to the lambda, so on a failure it unwinds before JniNative's handler
// makes the Java exception in the caller's frame.
JNIEXPORT jobject JNICALL Java_com_qvi_jni_COMIUnknown_invoke(JNIEnv* env, jobject self, jint dispid, jint flags,
                                                              jobjectArray args) {
  return qv::JniNative(env, "COMIUnknown.invoke", [&] {
    qv::RunQueuedReleases();
    qv::TLocalFrame frame(env, 16);
    // Pop moves the one result reference into the caller's frame. Returned without it, the
    // reference would already be freed by the frame's destructor.
    return frame.Pop(qv::StubInvoke(env, self, dispid, flags, args));
  });
}

JNIEXPORT jboolean JNICALL Java_com_qvi_jni_COMIUnknown_createPrototypes(JNIEnv* env, jobject self) {
  return qv::JniNative(env, "COMIUnknown.createPrototypes", [&] {
    qv::RunQueuedReleases();
    qv::TLocalFrame frame(env, 16);
    // The answer is a jboolean and no reference has to survive, so the frame's destructor does the
    // popping.
    return qv::StubCreatePrototypes(env, self);
  });
}

JNIEXPORT jobject JNICALL Java_com_qvi_jni_COMIUnknown_qvCreateObject(JNIEnv* env, jobject /*self*/, jstring prog_id) {
  return qv::JniNative(env, "COMIUnknown.qvCreateObject", [&] {
    qv::RunQueuedReleases();
    qv::TLocalFrame frame(env, 16);
    return frame.Pop(qv::QvCreateObject(env, prog_id));
  });
}

// A Java runtime library whose VM can be neither made nor joined: JNI_CreateJavaVM refuses and
// JNI_GetCreatedJavaVMs finds none. Built without QV_FAKE_RUNTIME_COMPLETE it also lacks
// JNI_GetCreatedJavaVMs.
#include <jni.h>

#define QV_FAKE_EXPORT extern "C" __attribute__((visibility("default")))

QV_FAKE_EXPORT jint JNI_GetDefaultJavaVMInitArgs(void*) { return JNI_ERR; }
QV_FAKE_EXPORT jint JNI_CreateJavaVM(JavaVM**, void**, void*) { return JNI_ERR; }
#ifdef QV_FAKE_RUNTIME_COMPLETE
QV_FAKE_EXPORT jint JNI_GetCreatedJavaVMs(JavaVM**, jsize, jsize* count) {
  *count = 0;
  return JNI_OK;
}
#endif

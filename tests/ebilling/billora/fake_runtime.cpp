// A Java runtime library that lacks JNI_GetCreatedJavaVMs: the two other invocation entry
// points, which answer failure.
#include <jni.h>

extern "C" __attribute__((visibility("default"))) jint JNI_GetDefaultJavaVMInitArgs(void*) { return JNI_ERR; }
extern "C" __attribute__((visibility("default"))) jint JNI_CreateJavaVM(JavaVM**, void**, void*) { return JNI_ERR; }

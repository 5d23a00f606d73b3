#pragma once
// Binds the natives of the family's classes and of the test unit to this process's copy of the
// bridge before any of the classes initialises (as BindBridgeNativesHere does for the bridge
// classes), and KindsLoop.empty to `empty`.

#include <jni.h>

namespace qv::test {

void BindFamilyNativesHere(jint(JNICALL* empty)(JNIEnv*, jclass) = nullptr);

}  // namespace qv::test

#pragma once
// The Java VM of a bridge test process: made on first use, with the bridge classes and the test
// classes on its class path, the bridge library named for COMIUnknown to load, -Xcheck:jni (left
// out when the process sets QV_TEST_VM_UNCHECKED, as benchmarks do), and a hook that fails the
// running test on every warning of the JNI checker. A VM cannot be made twice in one process;
// each test case runs in a process of its own, and those that use no VM see none.

#include <jni.h>

#include <string>

namespace qv::test {

// The VM, made on the first call; the bridge knows it too (SetJavaVM).
JavaVM* TestJavaVM();

// The env of the calling thread, which must be attached.
JNIEnv* TestEnv();

// A global reference to a class of the class path ("com/qvi/jnitest/Probe").
jclass TestClass(const char* name);

// Binds the natives of COMIUnknown and COMIDispatch to this process's copy of the bridge (the one
// the test calls) instead of the copy in libqvsuiteReport.so, before the classes initialise: so
// that handles, stubs and registry seen by the test are those the natives use. Call before any
// bridge class initialises.
void BindBridgeNativesHere();

// Tells the harness that a case initialised the bridge classes with their natives in
// libqvsuiteReport.so; a later BindBridgeNativesHere in the same process then fills this copy's
// identifiers itself, since the classes' initialisers do not run again.
void NoteBridgeClassesInitialised();

// The class of dotted name `name`, loaded but not initialised (a local reference).
jclass LoadClassUninitialised(const char* name);

// The text of a Java string.
std::string JavaText(JNIEnv* env, jstring text);

}  // namespace qv::test

#pragma once
// The registry of Java stub classes by interface: which Java class stands for a COM object of a
// given interface (or coclass), and its static makeStub factory. Every generated unit files its
// class name when the library initialises, and its class and factory when the Java class
// initialises (its initIds). Also the loading of Java classes by name, bridge base classes first.

#include <jni.h>

#include <string>
#include <string_view>

#include "platform/com/guid.h"

namespace qv {

// One entry: filed under one or more GUIDs, never removed.
struct TRegistryItem {
  jclass java_class = nullptr;  // global reference, null until the class initialised
  jmethodID make_stub = nullptr;
  std::string class_name;  // slash form: "com/qvi/qvConfig/IGrid"
};

// Files a class name for `iid` unless the IID has an entry already.
void RegisterJavaClassName(REFIID iid, std::string_view class_name);

// Gives the entry of `iid` its class and factory (making the entry when there is none; an
// existing entry keeps its name). `java_class` is any reference; the registry keeps a global one.
void RegisterJavaClass(JNIEnv* env, REFIID iid, std::string_view class_name, jclass java_class, jmethodID make_stub);

// Files the entry of `filed` under `another` too (a coclass found through its interface).
void RegisterJavaClassAlias(REFIID another, REFIID filed);

// The entry of `iid`, null when the IID is not registered. An entry without its class yet has
// its class found by name, which initialises it (raising a Java failure as a native exception).
// The outputs are the entry's class and factory (null when the class did not register them).
const TRegistryItem* FindRegisteredClass(JNIEnv* env, REFIID iid, jclass* java_class, jmethodID* make_stub);

// Loads and initialises the class of dotted name `name` (after the bridge base classes
// com.qvi.jni.COMIUnknown, COMVariant and COMIDispatch, those not yet known); answers a local
// reference. A class that cannot be loaded raises its Java message after the stack trace.
jclass LoadJavaClass(JNIEnv* env, std::string_view name);

// The bridge base classes whose loading LoadJavaClass can skip.
enum TBridgeBaseClass { bcUnknown, bcVariant, bcDispatch };
void MarkBridgeClassKnown(TBridgeBaseClass base_class);
bool IsBridgeClassKnown(TBridgeBaseClass base_class);

}  // namespace qv

#pragma once
// Late-bound calls from Java and the publication of type libraries to Java: the bodies of the
// natives COMIUnknown.invoke and COMIUnknown.createPrototypes. A library is published as one
// com.qvi.jni.PrivatePrototype per interface (its members with their dispatch ids and argument
// classes) and one PrivatePrototype.addConstant per constant of its enumerations. Without that
// class on the class path nothing is published.

#include <jni.h>

#include "javabridge/core/type_model.h"

namespace qv {

// The body of COMIUnknown.invoke: calls member `dispid` of the object `self` stands for.
// Element i of `args` is the call's argument i, so Java callers pass them last first. Flags 4
// (a property put) name the argument DISPID_PROPERTYPUT; flags 1 without arguments call with
// flags 3. Raises COMException "Invoke called on nil Object" for a stub of nothing, "Interface
// not supported" for an object without IDispatch, and EOleException DISP_E_EXCEPTION with the
// member's description when the member raised.
jobject StubInvoke(JNIEnv* env, jobject self, jint dispid, jint flags, jobjectArray args);

// The body of COMIUnknown.createPrototypes: loads the library of the object's type information
// (its class's, when it tells one) and publishes it. Always false.
jboolean StubCreatePrototypes(JNIEnv* env, jobject self);

// Creates the Java prototypes of `model`; false (and nothing done) when the VM has no
// PrivatePrototype class.
bool PublishPrototypes(JNIEnv* env, const TClassList& model);

// The class a prototype names for an argument or result: the box class of a primitive letter
// ("java/lang/Integer" for "I"), "java/lang/Object" for no type, "" (null) for a class signature.
const char* PrototypeClassName(const TFuncArg* arg);

}  // namespace qv

#pragma once
// The creation back-end of the Java interfaces whose COM side the bridge does not build: it tells
// the developer on standard output and makes nothing.

#include <jni.h>

#include <string_view>

namespace qv {

// Writes "<class> is not implemented yet. Please implement." to standard output (write errors
// are ignored) and answers null. `java_class` is the interface's Java class name ("IGrid").
void* CreateNotImplemented(std::string_view java_class, JNIEnv* env, jobject java_object) noexcept;

}  // namespace qv

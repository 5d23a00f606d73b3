#pragma once
// Text between the bridge (UTF-8) and Java strings (UTF-16). The characters reach the other side
// unchanged, including those outside the Basic Multilingual Plane and U+0000, which JNI's
// modified UTF-8 functions would not carry; malformed input becomes U+FFFD.

#include <jni.h>

#include <string>
#include <string_view>

#include "platform/rtl/unicode_text.h"  // the conversions themselves: Utf8ToUtf16, Utf16ToUtf8

namespace qv {

// A new local reference to a Java string of `text`; raises EOutOfMemory when the VM cannot make
// it.
jstring StringToJava(JNIEnv* env, std::string_view text);

// The text of a Java string; "" for null.
std::string StringFromJava(JNIEnv* env, jstring text);

}  // namespace qv

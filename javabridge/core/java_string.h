#pragma once
// Text between the bridge (UTF-8) and Java strings (UTF-16). The characters reach the other side
// unchanged, including those outside the Basic Multilingual Plane and U+0000, which JNI's
// modified UTF-8 functions would not carry; malformed input becomes U+FFFD.

#include <jni.h>

#include <array>
#include <string>
#include <string_view>

#include "platform/rtl/unicode_text.h"  // the conversions themselves: Utf8ToUtf16, Utf16ToUtf8

namespace qv {

// A new local reference to a Java string of `text`; raises EOutOfMemory when the VM cannot make
// it.
jstring StringToJava(JNIEnv* env, std::string_view text);

// The text of a Java string; "" for null.
std::string StringFromJava(JNIEnv* env, jstring text);

// Texts up to this many characters cross through buffers on the stack (a cell, a name, a key);
// longer ones through the heap.
inline constexpr std::size_t kShortJavaText = 128;

// The text of a Java string handed to `take` (a std::string_view, valid during the call only; ""
// for null): a short ASCII text is narrowed on the stack, so that the caller's holder is the only
// copy made.
template <class Take>
void ReadJavaString(JNIEnv* env, jstring text, Take&& take) {
  if (!text) {
    take(std::string_view());
    return;
  }
  const jsize length = env->GetStringLength(text);
  const auto n = static_cast<std::size_t>(length);
  if (n <= kShortJavaText) {
    std::array<jchar, kShortJavaText> wide;
    if (n > 0) env->GetStringRegion(text, 0, length, wide.data());
    std::array<char, kShortJavaText> narrow;
    std::size_t i = 0;
    for (; i < n && wide[i] < 0x80; ++i) narrow[i] = static_cast<char>(wide[i]);
    if (i == n) {
      take(std::string_view(narrow.data(), n));
    } else {
      static_assert(sizeof(jchar) == sizeof(char16_t));
      take(std::string_view(Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), n))));
    }
    return;
  }
  std::u16string wide(n, u'\0');
  env->GetStringRegion(text, 0, length, reinterpret_cast<jchar*>(wide.data()));
  take(std::string_view(Utf16ToUtf8(wide)));
}

}  // namespace qv

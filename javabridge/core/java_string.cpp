#include "javabridge/core/java_string.h"

#include <array>

#include "platform/rtl/exceptions.h"

namespace qv {

namespace {

jstring Made(JNIEnv* env, jstring result) {
  if (!result) {
    if (env->ExceptionCheck()) env->ExceptionClear();
    throw EOutOfMemory();
  }
  return result;
}

}  // namespace

jstring StringToJava(JNIEnv* env, std::string_view text) {
  static_assert(sizeof(jchar) == sizeof(char16_t));
  if (text.size() <= kShortJavaText) {
    // Most texts are short and ASCII: widened in place, without decoding.
    std::array<jchar, kShortJavaText> wide;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (byte >= 0x80) break;
      wide[i] = byte;
    }
    if (i == text.size()) return Made(env, env->NewString(wide.data(), static_cast<jsize>(i)));
  }
  const std::u16string wide = Utf8ToUtf16(text);
  return Made(env, env->NewString(reinterpret_cast<const jchar*>(wide.data()), static_cast<jsize>(wide.size())));
}

std::string StringFromJava(JNIEnv* env, jstring text) {
  std::string result;
  ReadJavaString(env, text, [&](std::string_view view) { result.assign(view); });
  return result;
}

}  // namespace qv

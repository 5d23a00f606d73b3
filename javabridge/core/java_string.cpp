#include "javabridge/core/java_string.h"

#include "platform/rtl/exceptions.h"

namespace qv {

jstring StringToJava(JNIEnv* env, std::string_view text) {
  const std::u16string wide = Utf8ToUtf16(text);
  static_assert(sizeof(jchar) == sizeof(char16_t));
  jstring result = env->NewString(reinterpret_cast<const jchar*>(wide.data()), static_cast<jsize>(wide.size()));
  if (!result) {
    if (env->ExceptionCheck()) env->ExceptionClear();
    throw EOutOfMemory();
  }
  return result;
}

std::string StringFromJava(JNIEnv* env, jstring text) {
  if (!text) return {};
  const jsize length = env->GetStringLength(text);
  std::u16string wide(static_cast<std::size_t>(length), u'\0');
  if (length > 0) env->GetStringRegion(text, 0, length, reinterpret_cast<jchar*>(wide.data()));
  return Utf16ToUtf8(wide);
}

}  // namespace qv

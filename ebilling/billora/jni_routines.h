#pragma once
// The Java runtime of the e-billing network's client: where the runtime library is, its loading
// (once per process) with the three invocation entry points, and the JNI argument values of a
// call's native arguments.

#include <jni.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "javabridge/core/report_vm_start.h"

namespace qv::billora {

// The machine hive's key that names the Java runtime: its "CurrentVersion" names a sub-key whose
// "RuntimeLib" is the runtime library.
inline constexpr const char* kJavaRuntimeKey = "\\SOFTWARE\\JavaSoft\\Java Runtime Environment";
// The runtime library by its bare name, found through the library search path.
inline constexpr const char* kBareRuntimeLib = "libjvm.so";

// The invocation entry points of the loaded runtime.
struct TJavaRuntime {
  using TGetDefaultJavaVMInitArgs = jint (*)(void*);
  void* library = nullptr;  // null while no runtime is loaded
  TGetDefaultJavaVMInitArgs GetDefaultJavaVMInitArgs = nullptr;
  report_vm::TCreateJavaVM CreateJavaVM = nullptr;
  report_vm::TGetCreatedJavaVMs GetCreatedJavaVMs = nullptr;
};

// The runtime library's path. When the machine hive's kJavaRuntimeKey names a "CurrentVersion"
// whose key exists, that key's "RuntimeLib" ("" when it has none, which makes loading fail).
// Otherwise the VM library of the Java home the report library uses (the program's "java"
// folder, the registry's JavaHome, JAVAHOME, JAVA_HOME, Debian's default JDK); "libjvm.so" when
// none gives one.
std::string FindJavaRuntimeLib();

// Loads the runtime and binds its entry points in the order JNI_GetDefaultJavaVMInitArgs,
// JNI_CreateJavaVM, JNI_GetCreatedJavaVMs; does nothing when a runtime is loaded. The path comes
// from FindJavaRuntimeLib the first time and is kept for the process. Raises Exception
// "<loader's message>: <path>" when the library cannot be loaded, and "<loader's message>:
// <entry point>" when it lacks an entry point (it is then freed again and counts as not
// loaded). A later call tries again. Thread-safe.
void LoadJVM();

// The loaded runtime (a null library while none is loaded).
TJavaRuntime JavaRuntime();

// The path LoadJVM loads from: "" until it first needed one.
std::string JavaRuntimePath();

// The kinds of native argument a call can be given.
enum class TArgKind {
  Integer,     // 32-bit integer: i
  Pointer,     // a Java object reference (a Java string made already): l
  Boolean,     // z
  AnsiChar,    // 8-bit character: c, zero-extended
  WideChar,    // UTF-16 character: c
  Extended,    // extended-precision float: d
  AnsiString,  // 8-bit (UTF-8) text: l, a new Java string
  WideString,  // UTF-16 text: l, a new Java string
  Int64,       // j
  // Kinds a native caller may hold that have no JNI value.
  Currency,
  Variant,
  Interface,
};

// One native argument: its kind and the field of that kind.
struct TNativeArg {
  explicit TNativeArg(TArgKind of, std::int64_t value = 0) : kind(of), integer(value) {}
  static TNativeArg Int(std::int32_t value) { return TNativeArg(TArgKind::Integer, value); }
  static TNativeArg Text(std::string_view value) {
    TNativeArg arg(TArgKind::AnsiString);
    arg.text = value;
    return arg;
  }

  TArgKind kind;
  std::int64_t integer;  // Integer, Boolean, Int64, Currency (scaled by 10,000)
  jobject reference = nullptr;
  char16_t character = 0;  // AnsiChar (0-255), WideChar
  long double extended = 0;
  std::string text;
  std::u16string wide_text;
};

// The JNI values of a call's arguments, one per argument in order, and the Java strings made for
// them, deleted with this object.
class TJValues {
public:
  explicit TJValues(JNIEnv* env) : env_(env) {}
  ~TJValues();
  TJValues(TJValues&& other) noexcept;
  TJValues(const TJValues&) = delete;
  TJValues& operator=(const TJValues&) = delete;
  TJValues& operator=(TJValues&&) = delete;

  const jvalue* data() const { return values_.data(); }
  std::size_t size() const { return values_.size(); }
  const jvalue& operator[](std::size_t i) const { return values_[i]; }
  // The Java strings made (local references of `env`).
  const std::vector<jobject>& Made() const { return made_; }

private:
  friend TJValues ArgsToJValues(JNIEnv* env, const std::vector<TNativeArg>& args);
  JNIEnv* env_;
  std::vector<jvalue> values_;
  std::vector<jobject> made_;
};

// The JNI values of `args`. Texts of either width become Java strings through UTF-16, so that
// the program's UTF-8 text reaches Java unchanged. Raises Exception "Unsupported argument type"
// for a kind without JNI value, EOutOfMemory when the VM cannot make a string.
TJValues ArgsToJValues(JNIEnv* env, const std::vector<TNativeArg>& args);

// A new Java string of UTF-16 `text` (an empty text gives an empty string).
jstring JavaStringFromUtf16(JNIEnv* env, std::u16string_view text);

}  // namespace qv::billora

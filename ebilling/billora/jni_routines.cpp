/*
 * Loads the Java runtime library into the process and turns a call's native arguments into JNI
 * values. LoadJVM fills one mutex-guarded state, which JavaRuntime and JavaRuntimePath hand out as
 * copies, so the entry points are null until a LoadJVM has succeeded. ArgsToJValues does not touch
 * that state: it works on the env it is given, and the TJValues it returns deletes its strings
 * through that same env, so it has to be destroyed on the same thread while the env is still
 * valid.
 */
#include "ebilling/billora/jni_routines.h"

#include <dlfcn.h>

#include <mutex>

#include "javabridge/core/java_string.h"
#include "platform/registry/registry.h"
#include "platform/rtl/exceptions.h"
#include "reports/report_library.h"

namespace qv::billora {

namespace {

struct TRuntimeState {
  std::mutex lock;
  std::string path;  // kept once set
  TJavaRuntime runtime;
};

TRuntimeState& State() {
  static TRuntimeState state;
  return state;
}

// The loader's message of its latest failure.
std::string LoaderMessage() {
  const char* text = dlerror();
  return text ? text : "unknown error";
}

// The machine hive's runtime library, when its key names a version that has a key of its own.
bool RuntimeLibOfRegistry(std::string& path) {
  TRegistry registry;
  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  if (!registry.OpenKeyReadOnly(kJavaRuntimeKey)) return false;
  std::string version;
  if (registry.GetDataType("CurrentVersion") == rdString) version = registry.ReadString("CurrentVersion");
  registry.CloseKey();
  if (version.empty() || !registry.OpenKeyReadOnly(std::string(kJavaRuntimeKey) + "\\" + version)) return false;
  const TRegDataType kind = registry.GetDataType("RuntimeLib");
  // A version key without a textual RuntimeLib still returns true with an empty path, so
  // FindJavaRuntimeLib does not go on to search the Java home.
  path = kind == rdString || kind == rdExpandString ? registry.ReadString("RuntimeLib") : std::string();
  return true;
}

template <class F>
F Bind(void* library, const char* name) {
  // Clears an older error, so that the message read after a failed dlsym belongs to this name.
  dlerror();
  void* address = dlsym(library, name);
  if (!address) throw Exception(LoaderMessage() + ": " + name);
  return reinterpret_cast<F>(address);
}

}  // namespace

std::string FindJavaRuntimeLib() {
  std::string path;
  if (RuntimeLibOfRegistry(path)) return path;
  path = report_vm::FindJvmLibrary(FindJavaHome(ProgramFolder()));
  return path.empty() ? std::string(kBareRuntimeLib) : path;
}

void LoadJVM() {
  TRuntimeState& state = State();
  const std::lock_guard<std::mutex> guard(state.lock);
  if (state.runtime.library) return;
  // An empty path is not kept, so the next call searches again; a non-empty one is reused even
  // after its load failed.
  if (state.path.empty()) state.path = FindJavaRuntimeLib();
  void* library = state.path.empty() ? nullptr : dlopen(state.path.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (!library) {
    const std::string message = state.path.empty() ? std::string("no runtime library") : LoaderMessage();
    throw Exception(message + ": " + state.path);
  }
  // Filled locally and published only after all three binds, so a missing entry point leaves the
  // shared state unloaded.
  TJavaRuntime runtime;
  runtime.library = library;
  try {
    runtime.GetDefaultJavaVMInitArgs =
        Bind<TJavaRuntime::TGetDefaultJavaVMInitArgs>(library, "JNI_GetDefaultJavaVMInitArgs");
    runtime.CreateJavaVM = Bind<report_vm::TCreateJavaVM>(library, "JNI_CreateJavaVM");
    runtime.GetCreatedJavaVMs = Bind<report_vm::TGetCreatedJavaVMs>(library, "JNI_GetCreatedJavaVMs");
  } catch (...) {
    dlclose(library);
    throw;
  }
  state.runtime = runtime;
}

TJavaRuntime JavaRuntime() {
  TRuntimeState& state = State();
  const std::lock_guard<std::mutex> guard(state.lock);
  return state.runtime;
}

std::string JavaRuntimePath() {
  TRuntimeState& state = State();
  const std::lock_guard<std::mutex> guard(state.lock);
  return state.path;
}

TJValues::~TJValues() {
  for (jobject made : made_) env_->DeleteLocalRef(made);
}

TJValues::TJValues(TJValues&& other) noexcept
    : env_(other.env_), values_(std::move(other.values_)), made_(std::move(other.made_)) {
  // Emptied so that the moved-from object's destructor cannot delete references that now belong to
  // this one.
  other.made_.clear();
}

jstring JavaStringFromUtf16(JNIEnv* env, std::u16string_view text) {
  static_assert(sizeof(jchar) == sizeof(char16_t));
  jstring made = env->NewString(reinterpret_cast<const jchar*>(text.data()), static_cast<jsize>(text.size()));
  if (!made) {
    // A failed NewString leaves a Java exception pending, which has to be cleared before most
    // other JNI calls on this env.
    env->ExceptionClear();
    throw EOutOfMemory();
  }
  return made;
}

TJValues ArgsToJValues(JNIEnv* env, const std::vector<TNativeArg>& args) {
  // Holds each string as soon as it is made, so a throw at a later argument deletes the earlier
  // ones.
  TJValues values(env);
  values.values_.reserve(args.size());
  const auto made = [&](jstring text) {
    values.made_.push_back(text);
    return static_cast<jobject>(text);
  };
  for (const TNativeArg& arg : args) {
    jvalue value{};
    switch (arg.kind) {
      case TArgKind::Integer: value.i = static_cast<jint>(arg.integer); break;
      case TArgKind::Pointer: value.l = arg.reference; break;
      case TArgKind::Boolean: value.z = arg.integer != 0 ? JNI_TRUE : JNI_FALSE; break;
      // The mask keeps the low byte only: 0x0141 gives 0x41.
      case TArgKind::AnsiChar: value.c = static_cast<jchar>(arg.character & 0xFF); break;
      case TArgKind::WideChar: value.c = static_cast<jchar>(arg.character); break;
      case TArgKind::Extended: value.d = static_cast<jdouble>(arg.extended); break;
      case TArgKind::AnsiString: value.l = made(StringToJava(env, arg.text)); break;
      case TArgKind::WideString: value.l = made(JavaStringFromUtf16(env, arg.wide_text)); break;
      case TArgKind::Int64: value.j = static_cast<jlong>(arg.integer); break;
      default: throw Exception("Unsupported argument type");
    }
    values.values_.push_back(value);
  }
  return values;
}

}  // namespace qv::billora

// Joining the process's running Java VM, or starting it, for the report engine and the other
// users of the bridge: the parts of the VM start that call the VM.

#include <cstdlib>
#include <string>
#include <vector>

#include "javabridge/core/jni_env.h"
#include "javabridge/core/report_vm_start.h"
#include "platform/rtl/exceptions.h"

namespace qv::report_vm {

namespace {

[[noreturn]] void RaiseVmError(jint code) {
  throw Exception("Error loading JavaVM, error code = " + std::to_string(code));
}

}  // namespace

JNIEnv* JoinRunningVm(TGetCreatedJavaVMs created) {
  JavaVM* vm = nullptr;
  jsize count = 0;
  if (created(&vm, 1, &count) != JNI_OK || count <= 0 || !vm) return nullptr;
  void* env = nullptr;
  jint result = vm->GetEnv(&env, kBridgeJniVersion);
  if (result == JNI_EDETACHED) result = vm->AttachCurrentThread(&env, nullptr);
  if (result != JNI_OK) RaiseVmError(result);
  SetJavaVM(vm);
  return static_cast<JNIEnv*>(env);
}

JNIEnv* StartVm(TCreateJavaVM create, const TVmStart& start) {
  const std::size_t slash = start.bridge_library.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string("./") : start.bridge_library.substr(0, slash + 1);
  std::string class_path = BuildClassPath(folder + "lib", std::getenv("CLASSPATH"));
  for (const std::string& entry : start.more_class_path) {
    if (entry.empty()) continue;
    if (!class_path.empty()) class_path += ':';
    class_path += entry;
  }
  // An empty class path would read as the working directory: the library's own lib folder
  // stands in, which holds no classes then.
  if (class_path.empty()) class_path = folder + "lib";
  std::vector<std::string> texts = StartOptions(class_path, start.bridge_library);
  texts.insert(texts.end(), start.more_options.begin(), start.more_options.end());
  std::vector<JavaVMOption> options(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) options[i].optionString = texts[i].data();
  JavaVMInitArgs args{};
  args.version = start.version;
  args.nOptions = static_cast<jint>(options.size());
  args.options = options.data();
  args.ignoreUnrecognized = JNI_FALSE;
  JavaVM* vm = nullptr;
  void* env = nullptr;
  const jint result = create(&vm, &env, &args);
  if (result < 0) RaiseVmError(result);
  SetJavaVM(vm);
  return static_cast<JNIEnv*>(env);
}

}  // namespace qv::report_vm

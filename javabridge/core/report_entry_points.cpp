// The report library's entry points: the program starts a Java VM in its own process through
// them, starts the report engine in it and asks the engine for designs and finished reports.
// Everything runs on the program's main thread, the thread that started the VM.

#include <dlfcn.h>
#include <jni.h>

#include <filesystem>
#include <string>
#include <vector>

#include "javabridge/core/com_handles.h"
#include "javabridge/core/java_string.h"
#include "javabridge/core/jni_env.h"
#include "javabridge/core/report_vm_start.h"
#include "javabridge/core/server_type_lib.h"
#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/rtl/exceptions.h"
#include "reports/report_library_exports.h"

namespace qv {

namespace {

constexpr const char* kEngineClass = "com/qvi/qvsuite/report/BirtReport";
constexpr const char* kNotAvailable = "The reporting system is not available.";

// The process-wide state of the entry points: kept until the process ends.
struct TReporting {
  JNIEnv* env = nullptr;       // the report environment: set while reporting is available
  jclass engine = nullptr;     // global reference to the engine class
  jobject instance = nullptr;  // global reference to the current report instance
  jmethodID cancel = nullptr;
};

TReporting& Reporting() {
  static TReporting reporting;
  return reporting;
}

// The failure message handed back to the caller; valid until the next call on this thread.
const char* Failure(const std::string& message) {
  thread_local std::string text;
  text = message;
  return text.c_str();
}

// The file of this library and its folder with a trailing "/".
std::string ThisLibrary() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ReportingAvailable), &info) == 0 || !info.dli_fname) return {};
  std::error_code error;
  const std::filesystem::path path = std::filesystem::weakly_canonical(info.dli_fname, error);
  return error ? std::string(info.dli_fname) : path.string();
}

std::string FolderOf(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string("./") : file.substr(0, slash + 1);
}

// Binds one invocation function of the VM library.
template <class F>
F BindVm(void* library, const char* name, const std::string& path) {
  auto* function = reinterpret_cast<F>(dlsym(library, name));
  if (!function) throw Exception("GetProcAddress failed to locate " + std::string(name) + " in library " + path);
  return function;
}

// The VM of this process: one the process already runs (reused), else a new one.
JNIEnv* StartVm(const std::string& jvm_library) {
  void* library = dlopen(jvm_library.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (!library) throw Exception("LoadLibrary failed trying to load " + jvm_library);
  report_vm::TCreateJavaVM create = nullptr;
  report_vm::TGetCreatedJavaVMs created = nullptr;
  try {
    create = BindVm<report_vm::TCreateJavaVM>(library, "JNI_CreateJavaVM", jvm_library);
    BindVm<void (*)()>(library, "JNI_GetDefaultJavaVMInitArgs", jvm_library);
    created = BindVm<report_vm::TGetCreatedJavaVMs>(library, "JNI_GetCreatedJavaVMs", jvm_library);
  } catch (...) {
    dlclose(library);
    throw;
  }
  // A VM is running in this process already (there is only ever one): the engine runs in it.
  if (JNIEnv* env = report_vm::JoinRunningVm(created)) return env;
  report_vm::TVmStart start;
  start.bridge_library = ThisLibrary();
  return report_vm::StartVm(create, start);
}

// Raises the pending Java exception as this library's failure.
void Check(JNIEnv* env) { CheckJavaException(env, true); }

jmethodID StaticMethod(JNIEnv* env, jclass engine, const char* name, const char* signature, const char* shown) {
  jmethodID id = env->GetStaticMethodID(engine, name, signature);
  if (!id) {
    env->ExceptionClear();
    throw Exception(std::string("Could not get method ") + shown);
  }
  return id;
}

jmethodID InstanceMethod(JNIEnv* env, jclass engine, const char* name, const char* signature) {
  jmethodID id = env->GetMethodID(engine, name, signature);
  if (!id) {
    env->ExceptionClear();
    throw Exception(std::string("Could not get method ") + name);
  }
  return id;
}

void InitReportingOrRaise(const char* java_home) {
  TReporting& reporting = Reporting();
  if (!java_home || !*java_home) throw Exception("No Java home specified");
  const std::string home = java_home;
  const std::string jvm_library = report_vm::FindJvmLibrary(home);
  if (jvm_library.empty()) throw Exception("Could not find the JVM");
  const report_vm::TJavaVersion version = report_vm::ReadJavaVersion(home);
  if (!report_vm::IsAcceptedVersion(version)) throw Exception(report_vm::VersionRefusal(version));

  JNIEnv* env = StartVm(jvm_library);
  reporting.env = env;
  StoreJNIEnv(env);
  TLocalFrame frame(env, 8);
  jclass engine = env->FindClass(kEngineClass);
  if (!engine) {
    env->ExceptionClear();
    throw Exception("Could not load class com.qvi.qvsuite.report.BirtReport");
  }
  reporting.engine = static_cast<jclass>(env->NewGlobalRef(engine));
  jmethodID last_error = StaticMethod(env, engine, "getLastClassError", "()Ljava/lang/String;", "getLastClassError");
  jmethodID init = StaticMethod(env, engine, "initReportEngine", "(Ljava/lang/String;)Z", "initReportEngine");
  const jboolean started = env->CallStaticBooleanMethod(engine, init, StringToJava(env, FolderOf(ThisLibrary())));
  if (!started || env->ExceptionCheck()) {
    std::string thrown;
    CheckJavaException(env, false, &thrown);
    auto text = static_cast<jstring>(env->CallStaticObjectMethod(engine, last_error));
    std::string reason;
    CheckJavaException(env, false, &reason);
    if (text) reason = StringFromJava(env, text);
    if (reason.empty()) reason = thrown;
    throw Exception("problem initializing the reporting engine: " + reason);
  }
  Check(env);
}

// The engine instance for a Generate export, after the application was handed over. The
// application reaches Java as a handle, which the engine's stub takes its own reference on; the
// handle goes when the export returns.
class TApplicationHandle {
public:
  explicit TApplicationHandle(IDispatch* application) : handle_(application ? MakeComHandle(application) : 0) {}
  ~TApplicationHandle() {
    if (handle_ != 0) ReleaseComHandle(handle_);
  }
  TApplicationHandle(const TApplicationHandle&) = delete;
  TApplicationHandle& operator=(const TApplicationHandle&) = delete;
  TComHandle handle() const { return handle_; }

private:
  TComHandle handle_;
};

jobject EngineInstance(JNIEnv* env, jclass engine, TComHandle application) {
  jmethodID set_application = StaticMethod(env, engine, "setReportApplication", "(I)V", "setReportApplication");
  env->CallStaticVoidMethod(engine, set_application, application);
  Check(env);
  jmethodID get_instance =
      StaticMethod(env, engine, "getInstance", "()Lcom/qvi/qvsuite/report/BirtReport;", "getInstanceID");
  jobject instance = env->CallStaticObjectMethod(engine, get_instance);
  Check(env);
  if (!instance) throw Exception("Could not get method getInstanceID");
  return instance;
}

jstring DesignOf(JNIEnv* env, jclass engine, jobject instance, const char* options) {
  jmethodID get_design = InstanceMethod(env, engine, "getReportDesign", "(Ljava/lang/String;)Ljava/lang/String;");
  auto design =
      static_cast<jstring>(env->CallObjectMethod(instance, get_design, StringToJava(env, options ? options : "")));
  Check(env);
  return design;
}

void MakeCurrent(JNIEnv* env, jobject instance) {
  TReporting& reporting = Reporting();
  if (reporting.instance) env->DeleteGlobalRef(reporting.instance);
  reporting.instance = env->NewGlobalRef(instance);
}

void Run(JNIEnv* env, jclass engine, jobject instance, jstring design, const char* output_file, const char* format,
         const char* user_name) {
  jmethodID run = InstanceMethod(env, engine, "runReport",
                                 "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V");
  env->CallVoidMethod(instance, run, design, StringToJava(env, output_file ? output_file : ""),
                      StringToJava(env, format ? format : ""), StringToJava(env, user_name ? user_name : ""));
  Check(env);
}

// Runs `body` in a local frame of the report environment; its failure becomes the message.
template <class Body>
const char* Guarded(Body&& body) noexcept {
  try {
    TReporting& reporting = Reporting();
    if (!reporting.env) return Failure(kNotAvailable);
    TLocalFrame frame(reporting.env, 16);
    body(reporting.env, reporting.engine);
    return nullptr;
  } catch (const std::exception& error) {
    return Failure(error.what());
  } catch (...) {
    return Failure("The report engine failed.");
  }
}

}  // namespace

}  // namespace qv

extern "C" {

__attribute__((visibility("default"))) void SetQvReportingTypeLib(qv::ITypeLib* type_lib) {
  qv::SetServerTypeLib(type_lib);
}

__attribute__((visibility("default"))) const char* InitReporting(const char* java_home, int /*standalone*/) {
  qv::TReporting& reporting = qv::Reporting();
  if (reporting.env) return nullptr;
  try {
    qv::InitReportingOrRaise(java_home);
    return nullptr;
  } catch (const std::exception& error) {
    if (reporting.env && reporting.engine) reporting.env->DeleteGlobalRef(reporting.engine);
    reporting.engine = nullptr;
    reporting.env = nullptr;
    return qv::Failure(error.what());
  }
}

__attribute__((visibility("default"))) int ReportingAvailable() { return qv::Reporting().env ? 1 : 0; }

__attribute__((visibility("default"))) const char* SetLogoInfo(const char* logo_file, int width, int height) {
  if (!qv::Reporting().env || !logo_file || !*logo_file) return nullptr;
  return qv::Guarded([&](JNIEnv* env, jclass engine) {
    jmethodID set_logo = qv::StaticMethod(env, engine, "setLogoInfo", "(Ljava/lang/String;II)V", "setLogoInfo");
    env->CallStaticVoidMethod(engine, set_logo, qv::StringToJava(env, logo_file), width, height);
    qv::Check(env);
  });
}

__attribute__((visibility("default"))) const char* GenerateDesignAndRunReport(const char* options,
                                                                              qv::IDispatch* application,
                                                                              const char* output_file,
                                                                              const char* format,
                                                                              const char* user_name) {
  return qv::Guarded([&](JNIEnv* env, jclass engine) {
    qv::TApplicationHandle handle(application);
    jobject instance = qv::EngineInstance(env, engine, handle.handle());
    qv::MakeCurrent(env, instance);
    jstring design = qv::DesignOf(env, engine, instance, options);
    qv::InstanceMethod(env, engine, "runReport",
                       "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V");
    qv::Reporting().cancel = qv::InstanceMethod(env, engine, "cancel", "()V");
    qv::Run(env, engine, instance, design, output_file, format, user_name);
  });
}

__attribute__((visibility("default"))) const char* GenerateReport(const char* report, qv::IDispatch* application,
                                                                  const char* output_file, const char* format,
                                                                  const char* user_name) {
  return qv::Guarded([&](JNIEnv* env, jclass engine) {
    qv::TApplicationHandle handle(application);
    jobject instance = qv::EngineInstance(env, engine, handle.handle());
    qv::MakeCurrent(env, instance);
    qv::Run(env, engine, instance, qv::StringToJava(env, report ? report : ""), output_file, format, user_name);
  });
}

__attribute__((visibility("default"))) const char* GenerateDesign(const char* options, qv::IDispatch* application,
                                                                  qv::BStr* design) {
  return qv::Guarded([&](JNIEnv* env, jclass engine) {
    qv::TApplicationHandle handle(application);
    jobject instance = qv::EngineInstance(env, engine, handle.handle());
    jstring text = qv::DesignOf(env, engine, instance, options);
    if (text && design) design->Assign(qv::StringFromJava(env, text));
  });
}

__attribute__((visibility("default"))) void CancelReport() {
  qv::TReporting& reporting = qv::Reporting();
  if (!reporting.env || !reporting.instance || !reporting.cancel) return;
  reporting.env->CallVoidMethod(reporting.instance, reporting.cancel);
  // A failure to cancel leaves the report running; nothing is raised from here.
  if (reporting.env->ExceptionCheck()) reporting.env->ExceptionClear();
}

}  // extern "C"

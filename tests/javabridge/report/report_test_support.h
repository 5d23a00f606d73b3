#pragma once
// The report library as the program loads it (dlopen, the eight entry points bound by name), and
// calls into the VM it started, for the tests of the entry points and report runs.

#include <dlfcn.h>
#include <jni.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "reports/report_library_exports.h"

namespace qv::test {

struct TReportLibrary {
  void* handle = nullptr;
  TSetQvReportingTypeLibFn SetQvReportingTypeLib = nullptr;
  TInitReportingFn InitReporting = nullptr;
  TReportingAvailableFn ReportingAvailable = nullptr;
  TSetLogoInfoFn SetLogoInfo = nullptr;
  TGenerateDesignAndRunReportFn GenerateDesignAndRunReport = nullptr;
  TGenerateReportFn GenerateReport = nullptr;
  TGenerateDesignFn GenerateDesign = nullptr;
  TCancelReportFn CancelReport = nullptr;

  explicit TReportLibrary(const std::string& file = QV_SUITE_REPORT_LIBRARY) {
    handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw std::runtime_error(dlerror());
    Bind("SetQvReportingTypeLib", SetQvReportingTypeLib);
    Bind("InitReporting", InitReporting);
    Bind("ReportingAvailable", ReportingAvailable);
    Bind("SetLogoInfo", SetLogoInfo);
    Bind("GenerateDesignAndRunReport", GenerateDesignAndRunReport);
    Bind("GenerateReport", GenerateReport);
    Bind("GenerateDesign", GenerateDesign);
    Bind("CancelReport", CancelReport);
  }
  // The VM stays in the process: the library is never unloaded.

  template <class F>
  void Bind(const char* name, F& slot) {
    slot = reinterpret_cast<F>(dlsym(handle, name));
    if (!slot) throw std::runtime_error(std::string("no entry point ") + name);
  }
};

// The failure an entry point answered, "" for success.
inline std::string Failure(const char* message) { return message ? message : ""; }

// The process's Java VM (the one the library started) and the calling thread's env.
inline JNIEnv* ProcessEnv() {
  using TGetCreated = jint (*)(JavaVM**, jsize, jsize*);
  auto created = reinterpret_cast<TGetCreated>(dlsym(RTLD_DEFAULT, "JNI_GetCreatedJavaVMs"));
  if (!created) throw std::runtime_error("no Java VM library in the process");
  JavaVM* vm = nullptr;
  jsize count = 0;
  if (created(&vm, 1, &count) != JNI_OK || count == 0) throw std::runtime_error("no Java VM in the process");
  void* env = nullptr;
  if (vm->GetEnv(&env, JNI_VERSION_1_2) != JNI_OK) vm->AttachCurrentThread(&env, nullptr);
  return static_cast<JNIEnv*>(env);
}

// Calls the static `name` of the test class com.qvi.reporttest.ReportProbe.
inline std::string ProbeText(const char* name, const char* argument = nullptr) {
  JNIEnv* env = ProcessEnv();
  jclass probe = env->FindClass("com/qvi/reporttest/ReportProbe");
  if (!probe) {
    env->ExceptionDescribe();
    throw std::runtime_error("ReportProbe is not on the class path");
  }
  jstring result;
  if (argument) {
    jmethodID method = env->GetStaticMethodID(probe, name, "(Ljava/lang/String;)Ljava/lang/String;");
    result = static_cast<jstring>(env->CallStaticObjectMethod(probe, method, env->NewStringUTF(argument)));
  } else {
    jmethodID method = env->GetStaticMethodID(probe, name, "()Ljava/lang/String;");
    result = static_cast<jstring>(env->CallStaticObjectMethod(probe, method));
  }
  if (env->ExceptionCheck()) {
    env->ExceptionDescribe();
    throw std::runtime_error(std::string("ReportProbe.") + name + " failed");
  }
  const char* chars = env->GetStringUTFChars(result, nullptr);
  std::string text = chars;
  env->ReleaseStringUTFChars(result, chars);
  env->DeleteLocalRef(result);
  env->DeleteLocalRef(probe);
  return text;
}

// A fresh folder under the system's temporary folder.
inline std::filesystem::path ScratchFolder(const std::string& name) {
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("qv-report-" + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace qv::test

// The report library's binding state and the Java home search.

#include "reports/report_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>

#include "foundation/trace_service.h"
#include "platform/com/bstr.h"
#include "platform/registry/registry.h"
#include "platform/rtl/exceptions.h"
#include "reports/report_library_exports.h"

namespace qv {

namespace {

// Holds one of three states: empty, deferred (a folder but no handle), or opened. An opened
// library with a missing entry point keeps its handle while loaded stays false, so test loaded,
// not handle, before using the pointers.
struct TBinding {
  void* handle = nullptr;
  bool loaded = false;
  bool deferred = false;  // LoadReportingLibraryWhenAsked named a folder not yet loaded
  std::string deferred_folder;
  TInitReportingFn InitReporting = nullptr;
  TSetLogoInfoFn SetLogoInfo = nullptr;
  TSetQvReportingTypeLibFn SetQvReportingTypeLib = nullptr;
  TReportingAvailableFn ReportingAvailable = nullptr;
  TGenerateDesignAndRunReportFn GenerateDesignAndRunReport = nullptr;
  TGenerateReportFn GenerateReport = nullptr;
  TGenerateDesignFn GenerateDesign = nullptr;
  TCancelReportFn CancelReport = nullptr;
};

TBinding& Binding() {
  static TBinding binding;
  return binding;
}

// Binds `name` into `slot`; false (and the trace told) when the library lacks it.
template <class F>
bool Bind(void* handle, const char* name, F& slot) {
  slot = reinterpret_cast<F>(dlsym(handle, name));
  if (!slot) TraceException(std::string("The report library does not export ") + name + ".");
  return slot != nullptr;
}

// The binding once reporting is asked for: a deferred load happens now.
TBinding& Asked() {
  TBinding& binding = Binding();
  if (binding.deferred) {
    // A copy is needed: LoadReportingLibrary first resets the binding, which would empty
    // deferred_folder while it was still being read. The same reset clears deferred, so a failed
    // load is not tried again on every call.
    const std::string folder = binding.deferred_folder;
    LoadReportingLibrary(folder);
  }
  return binding;
}

// Either throws or returns a binding whose eight pointers are all set, so the wrappers below call
// through them without a check.
const TBinding& Loaded() {
  const TBinding& binding = Asked();
  if (!binding.loaded) throw Exception(kReportingLibraryNotAvailable);
  return binding;
}

// A null failure means success. The text belongs to the library and lasts only until the next call
// into it, so it is raised at once.
void Raise(const char* failure) {
  if (failure) throw Exception(failure);
}

bool IsFolder(const std::string& path) {
  std::error_code error;
  // The error_code overload makes a missing or unreadable path answer false instead of throwing.
  return std::filesystem::is_directory(path, error);
}

// Takes two steps: a CurrentVersion of "1.6" leads to the subkey "\1.6", whose JavaHome is the
// answer. A missing key or empty version gives an empty string, which sends FindJavaHome on to its
// next source.
std::string JavaHomeOf(HKEY root) {
  constexpr const char* kRuntimeKey = "\\SOFTWARE\\JavaSoft\\Java Runtime Environment";
  TRegistry registry;
  registry.SetRootKey(root);
  if (!registry.OpenKeyReadOnly(kRuntimeKey)) return {};
  const std::string version = registry.ReadString("CurrentVersion");
  registry.CloseKey();
  if (version.empty() || !registry.OpenKeyReadOnly(std::string(kRuntimeKey) + "\\" + version)) return {};
  return registry.ReadString("JavaHome");
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  // A std::string must not be built from a null pointer, so an unset variable becomes empty text.
  return value ? value : "";
}

}  // namespace

std::string ProgramFolder() {
  std::array<char, 4096> path{};
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return "./";
  // readlink writes no terminator, so the length it returned bounds the text.
  const std::string program(path.data(), static_cast<std::size_t>(length));
  // Keeps the last slash: "/opt/qv/bin/app" gives "/opt/qv/bin/". Callers append file names
  // directly.
  return program.substr(0, program.rfind('/') + 1);
}

void LoadReportingLibraryWhenAsked(const std::string& folder) {
  // Must come before the two assignments, since it resets the whole binding.
  FreeReportingLibrary();
  TBinding& binding = Binding();
  binding.deferred = true;
  binding.deferred_folder = folder;
}

void LoadReportingLibrary(const std::string& folder) {
  FreeReportingLibrary();
  TBinding& binding = Binding();
  std::string file = folder;
  if (file.empty() || file.back() != '/') file += '/';
  file += kReportingLibraryFile;
  // RTLD_NOW makes unresolved functions fail here rather than in the middle of a report.
  // RTLD_LOCAL keeps the library's symbols out of later symbol lookups by other libraries.
  binding.handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  // The binding stays empty; callers learn of it through ReportingLibraryLoaded or the exception
  // from Loaded.
  if (!binding.handle) return;
  void* handle = binding.handle;
  // Every name is looked up, so the trace names each one missing.
  bool all = Bind(handle, "InitReporting", binding.InitReporting);
  // Bind stands left of && so that it still runs after an earlier name has failed.
  all = Bind(handle, "SetLogoInfo", binding.SetLogoInfo) && all;
  all = Bind(handle, "SetQvReportingTypeLib", binding.SetQvReportingTypeLib) && all;
  all = Bind(handle, "ReportingAvailable", binding.ReportingAvailable) && all;
  all = Bind(handle, "GenerateDesignAndRunReport", binding.GenerateDesignAndRunReport) && all;
  all = Bind(handle, "GenerateReport", binding.GenerateReport) && all;
  all = Bind(handle, "GenerateDesign", binding.GenerateDesign) && all;
  all = Bind(handle, "CancelReport", binding.CancelReport) && all;
  binding.loaded = all;
}

void FreeReportingLibrary() {
  TBinding& binding = Binding();
  if (binding.handle) dlclose(binding.handle);
  // Drops the entry points along with the handle, because they point into code that may now be
  // unmapped.
  binding = TBinding{};
}

// Not a plain query: it carries out a waiting load.
bool ReportingLibraryLoaded() { return Asked().loaded; }

namespace reporting_library {

void SetQvReportingTypeLib(ITypeLib* type_lib) { Loaded().SetQvReportingTypeLib(type_lib); }

void InitReporting(const std::string& java_home, bool standalone) {
  Raise(Loaded().InitReporting(java_home.c_str(), standalone ? 1 : 0));
}

bool ReportingAvailable() { return Loaded().ReportingAvailable() != 0; }

void SetLogoInfo(const std::string& logo_file, int width, int height) {
  Raise(Loaded().SetLogoInfo(logo_file.c_str(), width, height));
}

void GenerateDesignAndRunReport(const std::string& options, IDispatch* application, const std::string& output_file,
                                const std::string& format, const std::string& user_name) {
  Raise(Loaded().GenerateDesignAndRunReport(options.c_str(), application, output_file.c_str(), format.c_str(),
                                            user_name.c_str()));
}

void GenerateReport(const std::string& report, IDispatch* application, const std::string& output_file,
                    const std::string& format, const std::string& user_name) {
  Raise(Loaded().GenerateReport(report.c_str(), application, output_file.c_str(), format.c_str(), user_name.c_str()));
}

std::string GenerateDesign(const std::string& options, IDispatch* application) {
  BStr design;
  // Raise comes before design is read, so a failed call throws and returns no partial text.
  Raise(Loaded().GenerateDesign(options.c_str(), application, &design));
  return design.str();
}

void CancelReport() {
  // Reads the binding directly, so a cancel neither starts a deferred load nor raises when nothing
  // is loaded.
  if (Binding().loaded) Binding().CancelReport();
}

}  // namespace reporting_library

std::string FindJavaHome(const std::string& program_folder, const std::string& default_java) {
  for (const char* name : {"jre6", "java"})
    if (IsFolder(program_folder + name)) return program_folder + name;
  // The user's setting wins over the machine's.
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    std::string home = JavaHomeOf(root);
    if (!home.empty()) return home;
  }
  for (const char* name : {"JAVAHOME", "JAVA_HOME"}) {
    std::string home = Environment(name);
    if (!home.empty()) return home;
  }
  std::error_code error;
  if (std::filesystem::is_regular_file(default_java + "/release", error)) return default_java;
  return {};
}

}  // namespace qv

#pragma once
// The binding of the process to the report library: loaded from the program's folder the first
// time reporting is asked for, its eight entry points bound by name, unloaded at program end.
// Each call
// below raises the library's returned failure as a plain error, and "Reporting library not
// available" while the library is not loaded. Main thread only.

#include <string>

namespace qv {

struct IDispatch;
struct ITypeLib;

// The message of every call while no library is loaded.
inline constexpr const char* kReportingLibraryNotAvailable = "Reporting library not available";
// The file the loader looks for in the program's folder.
inline constexpr const char* kReportingLibraryFile = "libqvsuiteReport.so";

// The folder of the running program, with a trailing "/".
std::string ProgramFolder();

// Names `folder` (the program's own by default) as where the report library is loaded from the
// first time reporting is asked for: ReportingLibraryLoaded or an entry point. A start that
// never reports never loads it (nor the Java runtime it brings). Without the library (or
// without one of its entry points, which the trace names) it counts as not loaded. Nothing is
// raised.
void LoadReportingLibraryWhenAsked(const std::string& folder = ProgramFolder());
// Loads the report library from `folder` (with or without a trailing "/") at once, after
// unloading one loaded before.
void LoadReportingLibrary(const std::string& folder);
// Unloads the library; the flag is cleared, and a load still waiting to be asked for is dropped.
void FreeReportingLibrary();
// Whether the library is loaded with all its entry points.
bool ReportingLibraryLoaded();

// The entry points.
namespace reporting_library {
void SetQvReportingTypeLib(ITypeLib* type_lib);
void InitReporting(const std::string& java_home, bool standalone);
bool ReportingAvailable();
void SetLogoInfo(const std::string& logo_file, int width, int height);
void GenerateDesignAndRunReport(const std::string& options, IDispatch* application, const std::string& output_file,
                                const std::string& format, const std::string& user_name);
void GenerateReport(const std::string& report, IDispatch* application, const std::string& output_file,
                    const std::string& format, const std::string& user_name);
std::string GenerateDesign(const std::string& options, IDispatch* application);
void CancelReport();
}  // namespace reporting_library

// The Java home folder for the engine: "jre6", then "java" in `program_folder` (trailing "/"),
// then the Java runtime's "CurrentVersion" and its "JavaHome" in the user's registry, then the
// machine's, then $JAVAHOME, $JAVA_HOME, then "/usr/lib/jvm/default-java" when it holds a
// "release" file; empty when none gives a folder. `default_java` replaces that last folder
// (tests).
std::string FindJavaHome(const std::string& program_folder,
                         const std::string& default_java = "/usr/lib/jvm/default-java");

}  // namespace qv

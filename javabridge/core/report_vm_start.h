#pragma once
// What the report library needs before it can start a Java VM inside the program: where the VM
// library sits under a Java home, which Java version the home holds (its "release" file), whether
// that version is good enough, and the class path the VM is started with; and the start of the
// process's one VM, which every library that runs Java code in the program shares.

#include <jni.h>

#include <string>
#include <string_view>
#include <vector>

namespace qv::report_vm {

// The places under a Java home where the VM library is looked for, first found wins.
inline constexpr const char* kJvmPlaces[] = {
    "lib/server/libjvm.so",     "lib/client/libjvm.so",           "lib/amd64/server/libjvm.so",
    "jre/lib/server/libjvm.so", "jre/lib/amd64/server/libjvm.so",
};

// The VM library under `home` ("" when none of the places holds a file).
std::string FindJvmLibrary(const std::string& home);

// A Java version as the report library compares it: "1.6.0_22" is major 6, minor 0, update 22;
// "17.0.15" is major 17, minor 0, update 15.
struct TJavaVersion {
  int major = 0;
  int minor = 0;
  int update = 0;
};

// The version named by JAVA_VERSION in the text of a "release" file; zeros when the text names
// none or the value is not a version.
TJavaVersion ParseReleaseText(std::string_view text);

// The version of `home`'s "release" file; zeros when the file cannot be read.
TJavaVersion ReadJavaVersion(const std::string& home);

// Whether the report engine runs on `version`: Java 7 or later, or Java 6 from update 22.
bool IsAcceptedVersion(const TJavaVersion& version);

// The refusal of a version that IsAcceptedVersion does not accept.
std::string VersionRefusal(const TJavaVersion& version);

// The class path: the jar files directly in `lib_folder` sorted by name, then the entries of
// `classpath` (the CLASSPATH variable, null when unset), joined by ":". No entry is empty, so the
// working directory never lands on the path by accident.
std::string BuildClassPath(const std::string& lib_folder, const char* classpath);

// The VM's start options: the class path, the bridge library's own file, a headless AWT and no
// signal handlers of the VM's own for the program's signals.
std::vector<std::string> StartOptions(const std::string& class_path, const std::string& bridge_library);

// The invocation functions of a loaded VM library, as its loader bound them.
using TCreateJavaVM = jint (*)(JavaVM**, void**, void*);
using TGetCreatedJavaVMs = jint (*)(JavaVM**, jsize, jsize*);

// How a library starts the process's VM when it is the first to need one. The report library's
// class path and options always lead, so that a report run later in the process, which joins the
// running VM, still finds the report engine's classes; another library adds its own after them.
struct TVmStart {
  std::string bridge_library;                // libqvsuiteReport.so; the jars of its folder's lib/
  std::vector<std::string> more_class_path;  // after the lib/ jars and CLASSPATH's entries
  std::vector<std::string> more_options;     // after StartOptions
  jint version = JNI_VERSION_1_2;
};

// The VM that the process runs already (a process holds one at most) with the calling thread's
// env, the thread attached when the VM did not know it; null when the process runs none. The
// bridge knows the VM from then on (SetJavaVM). Raises "Error loading JavaVM, error code = <n>"
// when the thread cannot be attached.
JNIEnv* JoinRunningVm(TGetCreatedJavaVMs created);

// Starts the process's VM with `create`: class path BuildClassPath over the lib/ folder beside
// `start.bridge_library` and CLASSPATH, then `start.more_class_path`; options StartOptions, then
// `start.more_options`; unrecognised options refused. The calling thread's env; the bridge knows
// the VM from then on. Raises "Error loading JavaVM, error code = <n>" when the VM refuses.
JNIEnv* StartVm(TCreateJavaVM create, const TVmStart& start);

}  // namespace qv::report_vm

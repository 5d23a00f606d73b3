#pragma once
// What the report library needs before it can start a Java VM inside the program: where the VM
// library sits under a Java home, which Java version the home holds (its "release" file), whether
// that version is good enough, and the class path the VM is started with.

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

}  // namespace qv::report_vm

// Where the report library finds the VM under a Java home, which versions it accepts and the
// class path it starts the VM with.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "javabridge/core/report_vm_start.h"
#include "report_test_support.h"

namespace qv::report_vm {
namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& file, const std::string& text = "") {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

TEST(ReportVmStart, TheFirstPlaceHoldingAVmLibraryWins) {
  const fs::path home = test::ScratchFolder("home");
  EXPECT_EQ(FindJvmLibrary(""), "");
  EXPECT_EQ(FindJvmLibrary(home.string()), "");  // a home with nothing
  Touch(home / "jre/lib/amd64/server/libjvm.so");
  EXPECT_EQ(FindJvmLibrary(home.string()), (home / "jre/lib/amd64/server/libjvm.so").string());
  Touch(home / "lib/client/libjvm.so");
  EXPECT_EQ(FindJvmLibrary(home.string() + "/"), (home / "lib/client/libjvm.so").string());
  Touch(home / "lib/server/libjvm.so");
  EXPECT_EQ(FindJvmLibrary(home.string()), (home / "lib/server/libjvm.so").string());
  // A folder of that name is no library.
  const fs::path other = test::ScratchFolder("folder");
  fs::create_directories(other / "lib/server/libjvm.so");
  EXPECT_EQ(FindJvmLibrary(other.string()), "");
}

TEST(ReportVmStart, ReleaseFilesReadAsTheVersionsTheyName) {
  struct TCase {
    const char* text;
    int major, minor, update;
    bool accepted;
  };
  const TCase cases[] = {
      {"JAVA_VERSION=\"1.6.0_21\"\n", 6, 0, 21, false},
      {"JAVA_VERSION=\"1.6.0_22\"\n", 6, 0, 22, true},
      {"IMPLEMENTOR=\"Debian\"\nJAVA_VERSION=\"17.0.15\"\nOS_NAME=\"Linux\"\n", 17, 0, 15, true},
      {"JAVA_VERSION = \"1.7.0\"\r\n", 7, 0, 0, true},
      {"JAVA_VERSION=\"21\"", 21, 0, 0, true},
      {"JAVA_VERSION=\"1.5.0_99\"", 5, 0, 99, false},
      {"JAVA_RUNTIME_VERSION=\"17.0.15+6\"\n", 0, 0, 0, false},  // not the key
      {"JAVA_VERSION=\"seventeen\"", 0, 0, 0, false},
      {"JAVA_VERSION=\"99999999999999.0\"", 0, 0, 0, false},
      {"", 0, 0, 0, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    const TJavaVersion version = ParseReleaseText(c.text);
    EXPECT_EQ(version.major, c.major);
    EXPECT_EQ(version.minor, c.minor);
    EXPECT_EQ(version.update, c.update);
    EXPECT_EQ(IsAcceptedVersion(version), c.accepted);
  }
  EXPECT_EQ(VersionRefusal(ParseReleaseText("JAVA_VERSION=\"1.6.0_21\"")),
            "JVM Product Version must be at least 1.6.0 update 22 and yours is 1.6.0 update 21");
}

TEST(ReportVmStart, AHomeWithoutAReadableReleaseFileIsRefused) {
  const fs::path home = test::ScratchFolder("norelease");
  const TJavaVersion version = ReadJavaVersion(home.string());
  EXPECT_EQ(version.major, 0);
  EXPECT_FALSE(IsAcceptedVersion(version));
  EXPECT_EQ(VersionRefusal(version),
            "JVM Product Version must be at least 1.6.0 update 22 and yours is 1.0.0 update 0");
  Touch(home / "release", "JAVA_VERSION=\"17.0.15\"\n");
  EXPECT_EQ(ReadJavaVersion(home.string()).major, 17);
}

TEST(ReportVmStart, TheClassPathIsTheSortedJarsThenTheClassPathVariableWithoutEmptyEntries) {
  const fs::path lib = test::ScratchFolder("lib");
  EXPECT_EQ(BuildClassPath(lib.string(), nullptr), "");
  EXPECT_EQ(BuildClassPath(lib.string(), ""), "");  // never the working directory
  EXPECT_EQ(BuildClassPath(lib.string(), "::"), "");
  Touch(lib / "qvreport.jar");
  Touch(lib / "a-first.jar");
  Touch(lib / "notes.txt");
  fs::create_directories(lib / "folder.jar");
  EXPECT_EQ(BuildClassPath(lib.string(), ":/opt/x.jar::/opt/classes:"),
            (lib / "a-first.jar").string() + ":" + (lib / "qvreport.jar").string() + ":/opt/x.jar:/opt/classes");
  EXPECT_EQ(BuildClassPath((lib / "missing").string(), "/opt/x.jar"), "/opt/x.jar");
  const auto options = StartOptions("/l/a.jar", "/l/libqvsuiteReport.so");
  EXPECT_EQ(options, (std::vector<std::string>{"-Djava.class.path=/l/a.jar", "-Dqv.bridge.lib=/l/libqvsuiteReport.so",
                                               "-Djava.awt.headless=true", "-Xrs"}));
}

}  // namespace
}  // namespace qv::report_vm

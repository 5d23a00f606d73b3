// The report library as the program binds it: a library with every entry point, one without
// CancelReport, none at all; the failures it returns; and where the Java home comes from.

#include "reports/report_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "foundation/trace_service.h"
#include "platform/registry/registry.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// The trace's exception trail, as far as the loader writes it.
class TTrail : public ITraceService {
public:
  int NewTimer(std::string_view, TTraceArgs) override { return 0; }
  void StopTimer(int, std::string_view, TTraceArgs) override {}
  // The one call that is recorded. Tests compare the whole list, so an unexpected extra message
  // fails them too.
  void AddException(const std::string& message) override { messages.push_back(message); }
  void AddLoggedError(const std::string&) override {}
  void ClearException() override {}
  bool ExceptionPending() const override { return false; }
  std::vector<std::string> messages;
};

// Turns a thrown exception into its text, so a test can compare it with EXPECT_EQ. A call that
// throws nothing gives "(no failure)", which then shows up in the mismatch.
std::string FailureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no failure)";
}

class ReportLibraryTest : public ::testing::Test {
protected:
  // SetDebugging hands back the service set before, which TearDown restores. trail_ dies with the
  // fixture, so the program must not keep pointing to it.
  void SetUp() override { previous_ = SetDebugging(&trail_); }
  void TearDown() override {
    // The loaded library is state of the whole process; freeing it here keeps it from the next
    // test. The trail is still in place while this runs.
    FreeReportingLibrary();
    SetDebugging(previous_);
  }
  TTrail trail_;
  ITraceService* previous_ = nullptr;
};

TEST_F(ReportLibraryTest, ALibraryCountsAsLoadedOnlyWithAllItsEntryPoints) {
  struct TCase {
    const char* folder;
    bool loaded;
    std::vector<std::string> trail;
  };
  // Kept in a variable because the table below holds only the pointer from c_str().
  const fs::path nowhere = fs::temp_directory_path() / "no-report-library";
  const TCase cases[] = {
      {QV_REPORT_LIBRARY_FULL, true, {}},
      {QV_REPORT_LIBRARY_PARTIAL, false, {"The report library does not export CancelReport."}},
      {nowhere.c_str(), false, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.folder);
    trail_.messages.clear();
    // Nothing is freed between rows. The second row follows a successful load, so a load that
    // fails must also drop the library loaded before it.
    LoadReportingLibrary(c.folder);
    EXPECT_EQ(ReportingLibraryLoaded(), c.loaded);
    EXPECT_EQ(trail_.messages, c.trail);
    if (c.loaded) {
      EXPECT_TRUE(reporting_library::ReportingAvailable());
      EXPECT_EQ(reporting_library::GenerateDesign("{}", nullptr), "design of {}");
    } else {
      // Nothing is called: every entry point answers the missing library.
      EXPECT_EQ(FailureOf([] { reporting_library::InitReporting("", true); }), kReportingLibraryNotAvailable);
      EXPECT_EQ(FailureOf([] { reporting_library::ReportingAvailable(); }), kReportingLibraryNotAvailable);
      // Unlike the two calls above, this one has to return quietly without a library; an exception
      // would fail the test.
      reporting_library::CancelReport();
    }
  }
  // The last row left nothing loaded, so this also covers freeing when there is nothing to free.
  FreeReportingLibrary();
  EXPECT_FALSE(ReportingLibraryLoaded());
}

// The program names its folder at start; the library (and what it brings) is loaded only when
// reporting is asked for, by whichever question comes first.
TEST_F(ReportLibraryTest, ALibraryNamedAtStartIsLoadedWhenReportingIsFirstAskedFor) {
  // Each question gets its own round with a fresh load pending, since the first one asked would
  // otherwise do the loading for the second.
  const std::function<bool()> questions[] = {
      [] { return ReportingLibraryLoaded(); },
      [] { return reporting_library::ReportingAvailable(); },
  };
  int round = 0;
  for (const auto& ask : questions) {
    // A copy of its own each round, so what an earlier load left in the process does not count.
    const fs::path folder = fs::temp_directory_path() /
                            ("deferred-report-library-" + std::to_string(::getpid()) + "-" + std::to_string(++round));
    fs::create_directories(folder);
    const std::string file = (folder / kReportingLibraryFile).string();
    fs::copy_file(fs::path(QV_REPORT_LIBRARY_FULL) / kReportingLibraryFile, file);
    const auto in_process = [&] {
      // RTLD_NOLOAD loads nothing and gives a handle only if the file is already in the process.
      // Such a handle adds a reference, which dlclose gives back; kept, it would hold the library
      // in memory after FreeReportingLibrary.
      void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
      if (handle) dlclose(handle);
      return handle != nullptr;
    };
    LoadReportingLibraryWhenAsked(folder.string());
    EXPECT_FALSE(in_process()) << "loaded before reporting was asked for";
    reporting_library::CancelReport();  // nothing can run before the load, so nothing loads
    EXPECT_FALSE(in_process());
    EXPECT_TRUE(ask());
    EXPECT_TRUE(in_process());
    EXPECT_TRUE(ReportingLibraryLoaded());
    FreeReportingLibrary();
    // A load still waiting to be asked for goes with FreeReportingLibrary.
    LoadReportingLibraryWhenAsked(folder.string());
    FreeReportingLibrary();
    // This question would itself carry out a waiting load, and the file is still in the folder, so
    // false shows that the request was dropped.
    EXPECT_FALSE(ReportingLibraryLoaded());
    fs::remove_all(folder);
  }
}

TEST_F(ReportLibraryTest, AReturnedFailureIsRaisedWithItsText) {
  LoadReportingLibrary(QV_REPORT_LIBRARY_FULL);
  ASSERT_TRUE(ReportingLibraryLoaded());
  // The test library returns whatever follows "fail:" as its failure text. It does so before it
  // looks at the application or the output, so null pointers will do here.
  EXPECT_EQ(FailureOf([] { reporting_library::GenerateDesign("fail:No design here", nullptr); }), "No design here");
  EXPECT_EQ(FailureOf([] { reporting_library::GenerateReport("fail:Bad report", nullptr, "out", "PDF", "me"); }),
            "Bad report");
}

class JavaHomeTest : public ::testing::Test {
protected:
  // Starts from an empty program folder and without the two variables, since a JAVA_HOME set on
  // the machine would win over the fallback the tests expect.
  void SetUp() override {
    folder_ = fs::temp_directory_path() / "java-home-program";
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // Ends in a slash because the expected results are formed as program_ + "java".
    program_ = folder_.string() + "/";
    unsetenv("JAVAHOME");
    unsetenv("JAVA_HOME");
  }
  void TearDown() override {
    unsetenv("JAVAHOME");
    unsetenv("JAVA_HOME");
    // WriteRuntime may have written under either root, so the whole JavaSoft key goes from both; a
    // runtime left behind would outrank the variables in a later test.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      TRegistry registry;
      registry.SetRootKey(root);
      registry.DeleteKey("\\SOFTWARE\\JavaSoft");
    }
    fs::remove_all(folder_);
  }
  // Writes a runtime as two keys: CurrentVersion names a subkey, and that subkey holds JavaHome.
  // With "17", the home goes under Java Runtime Environment\17. An empty home leaves the JavaHome
  // value out but still creates the subkey.
  static void WriteRuntime(HKEY root, const std::string& version, const std::string& home) {
    TRegistry registry;
    registry.SetRootKey(root);
    ASSERT_TRUE(registry.OpenKey("\\SOFTWARE\\JavaSoft\\Java Runtime Environment", true));
    registry.WriteString("CurrentVersion", version);
    registry.CloseKey();
    ASSERT_TRUE(registry.OpenKey("\\SOFTWARE\\JavaSoft\\Java Runtime Environment\\" + version, true));
    if (!home.empty()) registry.WriteString("JavaHome", home);
  }
  // Adds the release file but does not remove one from an earlier call, so within a test the call
  // with false has to come first.
  std::string DefaultJava(bool with_release) {
    const fs::path java = folder_ / "default-java";
    fs::create_directories(java);
    if (with_release) std::ofstream(java / "release") << "JAVA_VERSION=\"17\"\n";
    return java.string();
  }
  fs::path folder_;
  std::string program_;
};

TEST_F(JavaHomeTest, TheProgramsOwnRuntimeComesFirstJre6BeforeJava) {
  fs::create_directories(folder_ / "java");
  EXPECT_EQ(FindJavaHome(program_, DefaultJava(true)), program_ + "java");
  // Made second, while java still exists, so the changed result shows that jre6 is preferred.
  fs::create_directories(folder_ / "jre6");
  EXPECT_EQ(FindJavaHome(program_, DefaultJava(true)), program_ + "jre6");
}

// The sources are added from the weakest to the strongest, and none is taken away, so each new
// result shows the added source beating all those before it. The order from the top is user
// registry, machine registry, JAVAHOME, JAVA_HOME, fallback.
TEST_F(JavaHomeTest, EachSourceIsAskedOnlyWhenTheOnesBeforeGiveNothing) {
  const std::string fallback = DefaultJava(true);
  // The user's runtime names a version without a JavaHome: the machine's is asked.
  WriteRuntime(HKEY_CURRENT_USER, "1.8", "");
  EXPECT_EQ(FindJavaHome(program_, fallback), fallback);
  setenv("JAVA_HOME", "/opt/java-home", 1);
  EXPECT_EQ(FindJavaHome(program_, fallback), "/opt/java-home");
  setenv("JAVAHOME", "/opt/javahome", 1);
  EXPECT_EQ(FindJavaHome(program_, fallback), "/opt/javahome");
  WriteRuntime(HKEY_LOCAL_MACHINE, "17", "/opt/machine-java");
  EXPECT_EQ(FindJavaHome(program_, fallback), "/opt/machine-java");
  // Fills in the JavaHome that the user's 1.8 entry lacked at the start, which now puts it ahead
  // of the machine's.
  WriteRuntime(HKEY_CURRENT_USER, "1.8", "/opt/user-java");
  EXPECT_EQ(FindJavaHome(program_, fallback), "/opt/user-java");
}

TEST_F(JavaHomeTest, TheSystemDefaultCountsOnlyWithItsReleaseFile) {
  EXPECT_EQ(FindJavaHome(program_, DefaultJava(false)), "");
  EXPECT_EQ(FindJavaHome(program_, DefaultJava(true)), folder_.string() + "/default-java");
}

}  // namespace
}  // namespace qv

// The script host's standard unit: loading libraries with its error reporting, the registry
// tree delete, telephony without a telephony service, and the menu and screen helpers.

#include "script/host/standard_unit.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QAction>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/program_errors.h"
#include "foundation/trace_service.h"
#include "tests/support/gui_application.h"
#include "tests/support/scratch_folder.h"

namespace qv {

// AcceptsReport below takes only a pointer to this class and never looks inside, so an empty
// definition is enough here.
class TQvConfiguration {};

namespace {

// Accepts reports for any session, so an empty list means that nothing was displayed, not that a
// report was turned away.
class TRecordingSink : public IProgramErrorSink {
public:
  std::vector<std::string> shown;
  bool AcceptsReport(TQvConfiguration*) override { return true; }
  void Display(const std::string& message) override { shown.push_back(message); }
};

// Keeps every logged exception. Clearing does nothing, so the counts in a test add up over its
// calls, and timers are ignored.
class TRecordingTrace : public ITraceService {
public:
  std::vector<std::string> exceptions;
  int NewTimer(std::string_view, TTraceArgs) override { return 0; }
  void StopTimer(int, std::string_view, TTraceArgs) override {}
  void AddException(const std::string& message) override { exceptions.push_back(message); }
  void ClearException() override {}
  bool ExceptionPending() const override { return !exceptions.empty(); }
};

// Records what qvLoadLibrary reports and asks, with a prompt that answers from a script.
class LoadLibraryTest : public ::testing::Test {
protected:
  // The sink, the trace and the prompt all refer to this fixture. TearDown must unset them before
  // the fixture is destroyed, or later code would call into a dead object.
  void SetUp() override {
    SetProgramErrorSink(&sink_);
    SetDebugging(&trace_);
    SetLoadLibraryPrompt([this](const std::string& message) {
      prompts_.push_back(message);
      // True means retry. With retries_ at 1 the first prompt compares 1 and retries, the second
      // compares 0 and cancels. At the default 0 the first prompt cancels.
      return retries_-- > 0;
    });
  }
  void TearDown() override {
    SetLoadLibraryPrompt(nullptr);
    SetDebugging(nullptr);
    SetProgramErrorSink(nullptr);
  }

  TRecordingSink sink_;
  TRecordingTrace trace_;
  std::vector<std::string> prompts_;
  int retries_ = 0;
};

TEST_F(LoadLibraryTest, AMissingLibraryIsLoggedOnceWithoutAsking) {
  testing_support::TScratchFolder folder;
  const std::string file = folder.Path() + "/libmissing.so";
  EXPECT_EQ(qvLoadLibrary(file, false), nullptr);
  ASSERT_EQ(trace_.exceptions.size(), 1u);
  // rfind with position 0 matches only at the start, so this checks the prefix and leaves the
  // reason after it open.
  EXPECT_EQ(trace_.exceptions[0].rfind("Error: qvLoadLibrary(" + file + "): ", 0), 0u) << trace_.exceptions[0];
  EXPECT_TRUE(prompts_.empty());
  EXPECT_TRUE(sink_.shown.empty());

  // Looked up by name the same way.
  EXPECT_EQ(qvLoadLibrary("libqv-no-such-library.so", false), nullptr);
  EXPECT_EQ(trace_.exceptions.size(), 2u);
  EXPECT_TRUE(prompts_.empty());
}

// The second argument decides how a missing library is reported: with true the user is asked and
// nothing is logged, with false it is the other way round.
TEST_F(LoadLibraryTest, AskingForMissingOnesPromptsUntilCancel) {
  retries_ = 1;
  EXPECT_EQ(qvLoadLibrary("/nonexistent/libx.so", true), nullptr);
  ASSERT_EQ(prompts_.size(), 2u);  // Retry once, then Cancel
  EXPECT_NE(prompts_[0].find(" (file: /nonexistent/libx.so)"), std::string::npos) << prompts_[0];
  EXPECT_TRUE(trace_.exceptions.empty());
}

// A file that exists but cannot be loaded prompts even with false, since that argument silences
// only missing libraries.
TEST_F(LoadLibraryTest, AFileThatIsNoLibraryAsks) {
  testing_support::TScratchFolder folder;
  const std::string file = folder.Path() + "/libbroken.so";
  std::ofstream(file) << "not a library";
  EXPECT_EQ(qvLoadLibrary(file, false), nullptr);
  ASSERT_EQ(prompts_.size(), 1u);
  EXPECT_NE(prompts_[0].find("(file: " + file + ")"), std::string::npos);
  EXPECT_TRUE(trace_.exceptions.empty());
}

// The refusal comes before any prompt, even though asking is switched on, and each refused name
// adds one log entry.
TEST_F(LoadLibraryTest, RelativePathsAreRefused) {
  for (const char* file : {"./libm.so.6", "lib/libm.so.6", ""}) {
    EXPECT_EQ(qvLoadLibrary(file, true), nullptr) << file;
  }
  EXPECT_EQ(trace_.exceptions.size(), 3u);
  EXPECT_TRUE(prompts_.empty());
}

TEST_F(LoadLibraryTest, LoadsByNameAndByPath) {
  void* by_name = qvLoadLibrary("libm.so.6", false);
  ASSERT_NE(by_name, nullptr);
  EXPECT_NE(dlsym(by_name, "cos"), nullptr);
  // Every successful load holds a reference to the library, which the caller has to release.
  dlclose(by_name);
  Dl_info info{};
  // Asks the loader which file contains dlopen itself. That gives the full path of a real library
  // without assuming where the system keeps its libraries.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&dlopen), &info), 0);
  void* by_path = qvLoadLibrary(info.dli_fname, false);
  EXPECT_NE(by_path, nullptr);
  if (by_path) dlclose(by_path);
  EXPECT_TRUE(trace_.exceptions.empty());
  EXPECT_TRUE(prompts_.empty());
}

TEST(StandardUnit, SystemErrorTexts) {
  EXPECT_EQ(SystemErrorText(ENOENT), std::strerror(ENOENT));
  // strerror would make up a text for an unknown number, but this function returns an empty one.
  EXPECT_EQ(SystemErrorText(123456), "");
}

TEST(StandardUnit, DialingWithoutTelephonyDoesNothing) {
  // The calls return nothing to check, so the test passes if they neither throw nor crash.
  DialPhoneNumber("+1 555 0100", "qvdesk", "Smith", "Matter 12");
  DialPhoneNumber("", "", "", "");
  SUCCEED();
}

TEST(StandardUnit, DeletesARegistryTree) {
  {
    // The inner scope ends this object, and with it the key it has open, before the tree is
    // deleted.
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("\\Software\\Quorvia Test\\Toolbars\\Bar1\\Items", true));
    registry.WriteString("Caption", "x");
    ASSERT_TRUE(registry.OpenKey("\\Software\\Quorvia Test\\Toolbars\\Bar2", true));
    // A sibling of the deleted key, to show that the deletion stays inside the named tree.
    ASSERT_TRUE(registry.OpenKey("\\Software\\Quorvia Test\\Keep", true));
  }
  DeleteRegistryTree(HKEY_CURRENT_USER, "Software\\Quorvia Test\\Toolbars");
  DeleteRegistryTree(HKEY_CURRENT_USER, "Software\\Quorvia Test\\Absent");  // nothing to do
  TRegistry registry;
  EXPECT_FALSE(registry.KeyExists("\\Software\\Quorvia Test\\Toolbars"));
  EXPECT_TRUE(registry.KeyExists("\\Software\\Quorvia Test\\Keep"));
}

TEST(StandardUnit, MenuItemsAndScreenSize) {
  // Qt needs the application object before actions are created and the screen is queried.
  QApplication& app = testing_support::GuiApplication();
  QObject owner;
  int clicks = 0;
  QAction* item = NewMenuItem(&owner, "&Open", false, [&] { ++clicks; });
  EXPECT_EQ(item->parent(), &owner);
  EXPECT_EQ(item->text().toStdString(), "&Open");
  EXPECT_FALSE(item->isEnabled());
  // Qt ignores trigger on a disabled action, so the item must be enabled before the click can be
  // counted.
  item->setEnabled(true);
  item->trigger();
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(NewMenuItem(&owner, "-", true, nullptr)->isSeparator());

  // Starting at -1 makes the checks below prove that both values were written.
  int width = -1, height = -1;
  GetScreenSize(width, height);
  EXPECT_GT(width, 0);
  EXPECT_GT(height, 0);
  (void)app;
}

}  // namespace
}  // namespace qv

/*
 * Drives the trace service from both ends: errors go in through nested trace sections, routed
 * program errors or direct calls, and come out on a recording sink and in a log file under a
 * scratch data folder. Depth decides the timing, since an exception at depth 0 is shown at once,
 * while inside a section it joins a trail that leaves when the outermost section ends. The fixture
 * changes process-wide state, namely the sink and an environment variable, so its set-up and
 * tear-down belong together. The tests at the end do without the fixture and cover an option read
 * from the registry, placeholder replacement and date text.
 */
#include "shell/debugging.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/component_classes.h"
#include "foundation/program_errors.h"
#include "platform/registry/registry.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"
#include "tests/support/scratch_folder.h"

namespace qv {
namespace {

// Accepts a report whatever configuration is passed, null included, so each message that reaches
// the sink is kept in order and can be counted.
class TRecordingSink : public IProgramErrorSink {
public:
  std::vector<std::string> shown;
  bool AcceptsReport(TQvConfiguration*) override { return true; }
  void Display(const std::string& message) override { shown.push_back(message); }
};

// A file that cannot be opened reads as an empty string, so a missing log fails in the caller's
// counts and searches. Binary mode keeps the \r\n pairs that the tests compare.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  // Moving on by one character, not by the length of part, counts overlapping matches too: "aaa"
  // holds "aa" twice.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A trace service, a recording sink and an application-data folder of the test's own.
class DebuggingTest : public ::testing::Test {
protected:
  void SetUp() override {
    data_folder_ = scratch_.Path();
    ASSERT_FALSE(data_folder_.empty());
    // A variable that was unset and one that was set but empty both leave the saved string empty,
    // and TearDown unsets the variable in either case.
    if (const char* old = std::getenv("XDG_DATA_HOME")) saved_data_home_ = old;
    ::setenv("XDG_DATA_HOME", data_folder_.c_str(), 1);
    SetProgramErrorSink(&sink_);
  }
  void TearDown() override {
    // The sink is a member of the fixture, so the process-wide pointer to it has to go before the
    // fixture is destroyed.
    SetProgramErrorSink(nullptr);
    if (saved_data_home_.empty())
      ::unsetenv("XDG_DATA_HOME");
    else
      ::setenv("XDG_DATA_HOME", saved_data_home_.c_str(), 1);
  }

  std::string LogPath() const { return data_folder_ + "/Quorvia/qvsuite.log"; }
  bool LogExists() const {
    struct stat info;
    return ::stat(LogPath().c_str(), &info) == 0;
  }

  // Members are built from here downwards and destroyed in reverse, so the US formats are in force
  // for the whole life of trace_.
  TFormatSettingsOverride us_{TFormatSettings::UsEnglish()};
  testing_support::TScratchFolder scratch_;
  std::string data_folder_;
  std::string saved_data_home_;
  TRecordingSink sink_;
  // Built before SetUp redirects the data folder; the tests therefore depend on the log path being
  // looked up when a record is written, not when the service is constructed.
  TDebugging trace_;
};

// Fails three sections deep. The exception leaves through each enclosing section and still reaches
// the caller, which is why the tests wrap this call in EXPECT_THROW.
void OpenNotebook(const std::string& failure) {
  Traced("Opening Notebook %1(%2) for normal operation", {"Contacts", 17}, [&] {
    Traced("Loading section %1", {"Header"},
           [&] { Traced("Executing SQL on %1", {"main"}, [&] { throw Exception(failure); }); });
  });
}

TEST_F(DebuggingTest, InstallsItselfAsTheProcessTraceService) {
  // No test calls an install step: constructing trace_ in the fixture is enough to make it the
  // process's service.
  EXPECT_EQ(Debugging(), &trace_);
  EXPECT_EQ(TDebugging::Instance(), &trace_);
}

TEST_F(DebuggingTest, ExceptionOutsideAnySectionIsShownAtOnceAndNeverLogged) {
  trace_.AddException("Division by zero");
  EXPECT_EQ(sink_.shown, std::vector<std::string>{"Exception: Division by zero"});
  EXPECT_FALSE(trace_.ExceptionPending());
  EXPECT_FALSE(LogExists());
}

TEST_F(DebuggingTest, TrailGrowsOutwardsAndIsShownAndLoggedOnceWhenTheOutermostSectionEnds) {
  EXPECT_THROW(OpenNotebook("Table 'Contact' not found"), Exception);

  // Each enclosing handler passed the same message again: one block only.
  ASSERT_EQ(sink_.shown.size(), 1u);
  const std::string& trail = sink_.shown[0];
  EXPECT_EQ(CountOf(trail, "Exception has occurred at "), 1u);
  // The indent is two spaces for each level below the outermost section: four for the SQL at the
  // third level, two for the section at the second, none for the notebook.
  const std::string expected_tail =
      ":\r\nTable 'Contact' not found\r\n"
      "    Occurred in Executing SQL on main\r\n"
      "  Occurred in Loading section Header\r\n"
      "Occurred in Opening Notebook Contacts(17) for normal operation\r\n";
  // Guards the subtraction below, which would wrap round for a shorter trail and make substr
  // throw.
  ASSERT_GE(trail.size(), expected_tail.size());
  EXPECT_EQ(trail.substr(trail.size() - expected_tail.size()), expected_tail);
  // rfind with position 0 can match only at the very start, so this is a prefix test. Together
  // with the tail it leaves only the text between "at " and the colon unchecked.
  EXPECT_EQ(trail.rfind("Exception has occurred at ", 0), 0u);

  const std::string log = ReadFile(LogPath());
  EXPECT_EQ(CountOf(log, "Exception in "), 1u);
  EXPECT_NE(log.find(trail), std::string::npos);
  EXPECT_EQ(trace_.Depth(), 0);
  EXPECT_FALSE(trace_.ExceptionPending());
  EXPECT_TRUE(trace_.Trail().empty());
}

TEST_F(DebuggingTest, NothingIsShownBeforeTheOutermostSectionEnds) {
  // Opened by hand so that it is still open during the expectations. It closes when the test body
  // returns, before TearDown takes the sink away.
  TTraceSection outer("Saving %1", {"Matter"});
  try {
    Traced("Committing", {}, [] { throw Exception("Deadlock"); });
  } catch (const Exception& e) {
    // This section does not run through Traced, so the caught message is handed to it explicitly.
    outer.Fail(e.what());
  }
  EXPECT_TRUE(sink_.shown.empty());
  EXPECT_TRUE(trace_.ExceptionPending());
  EXPECT_NE(trace_.Trail().find("  Occurred in Committing\r\n"), std::string::npos);
  EXPECT_FALSE(LogExists());
}

TEST_F(DebuggingTest, DifferentMessagesOpenSeparateBlocksAndRestartEditorIsIgnored) {
  {
    TTraceSection outer("Outer");
    {
      TTraceSection inner("Inner");
      trace_.AddException("SQL error\r\nselect * from x");
      trace_.AddException("restart editor");
    }
    trace_.AddException("SQL error");  // the outer handler sees the message without the SQL
    trace_.AddException("RESTART EDITOR");
  }
  ASSERT_EQ(sink_.shown.size(), 1u);
  const std::string& trail = sink_.shown[0];
  // Messages are compared as whole texts: "SQL error" is only the beginning of the first message,
  // so it opens a second block. The restart messages open none.
  EXPECT_EQ(CountOf(trail, "Exception has occurred at "), 2u);
  // Without its first letter the word is found as "restart" and as "Restart"; the upper-case
  // spelling is covered by the block count above.
  EXPECT_EQ(trail.find("estart"), std::string::npos);
  // The second block starts after an empty line; the outer section's line follows it.
  EXPECT_NE(trail.find("select * from x\r\n  Occurred in Inner\r\n\r\nException has occurred at "), std::string::npos);
  EXPECT_NE(trail.find(":\r\nSQL error\r\nOccurred in Outer\r\n"), std::string::npos);

  trace_.AddException("Restart Editor");  // at depth 0 too
  EXPECT_EQ(sink_.shown.size(), 1u);
}

TEST_F(DebuggingTest, AClearedTrailIsNeitherShownNorLogged) {
  {
    TTraceSection section("Global search");
    trace_.AddException("Error retrieving search display value");
    // The clear comes while the section is still open, so the section's end finds nothing pending
    // to show or log.
    trace_.ClearException();
  }
  EXPECT_TRUE(sink_.shown.empty());
  EXPECT_FALSE(LogExists());
}

TEST_F(DebuggingTest, AnErrorLoggedOnPurposeOutlivesTheClearOfARunThatEndsWell) {
  {
    TTraceSection section("Running script %1", {"OnOpen"});
    trace_.AddException("handled by the script");
    {
      TTraceSection inner("Loading section %1", {"Header"});
      trace_.AddLoggedError("Error: the matter has no client");
    }
    trace_.AddException("handled after");
    // As the run core does after a run that ends well.
    trace_.ClearException();
    // The clear drops both plain exceptions, the one before the logged error and the one after it,
    // yet the logged error keeps the trail pending until the section ends.
    EXPECT_TRUE(trace_.ExceptionPending());
    EXPECT_TRUE(sink_.shown.empty());
  }
  ASSERT_EQ(sink_.shown.size(), 1u);
  EXPECT_NE(sink_.shown[0].find("Error: the matter has no client"), std::string::npos) << sink_.shown[0];
  EXPECT_NE(sink_.shown[0].find("Occurred in Running script OnOpen"), std::string::npos) << sink_.shown[0];
  // Both plain messages contain "handled", so one search rules out both.
  EXPECT_EQ(sink_.shown[0].find("handled"), std::string::npos) << sink_.shown[0];
  EXPECT_TRUE(LogExists()) << "and in the exception log";

  // Once shown, the next clear forgets everything again.
  {
    TTraceSection section("Global search");
    trace_.AddException("Error retrieving search display value");
    trace_.ClearException();
  }
  EXPECT_EQ(sink_.shown.size(), 1u);
}

TEST_F(DebuggingTest, RoutedProgramErrorsJoinTheTrail) {
  {
    TTraceSection section("Loading templates");
    ShowProgramError("TQvComponent.Load: missing relation", true);
    EXPECT_TRUE(sink_.shown.empty());
  }
  ASSERT_EQ(sink_.shown.size(), 1u);
  EXPECT_NE(sink_.shown[0].find("Error: TQvComponent.Load: missing relation\r\nOccurred in Loading templates"),
            std::string::npos);

  ShowProgramError("outside", true);
  // Two prefixes stack here: "Error: " marks the program error and "Exception: " belongs to the
  // immediate display at depth 0.
  EXPECT_EQ(sink_.shown.back(), "Exception: Error: outside");
}

TEST_F(DebuggingTest, AnUnbalancedStopDoesNotLeaveTheDepthBelowZero) {
  // Stops a section that was never started. At a depth of -1 the next section would only reach 0,
  // and the rule that depth 0 means "show at once" would no longer hold.
  trace_.StopTimer(0, "never opened", {});
  EXPECT_EQ(trace_.Depth(), 0);
  trace_.AddException("shown at once");
  EXPECT_EQ(sink_.shown, std::vector<std::string>{"Exception: shown at once"});
}

TEST_F(DebuggingTest, LogRecordsAreAppendedToAFileOnlyItsOwnerCanRead) {
  ::mkdir((data_folder_ + "/Quorvia").c_str(), 0700);
  { std::ofstream(LogPath()) << "older"; }
  ::chmod(LogPath().c_str(), 0644);

  EXPECT_THROW(OpenNotebook("first"), Exception);
  EXPECT_THROW(OpenNotebook("second"), Exception);

  struct stat info;
  ASSERT_EQ(::stat(LogPath().c_str(), &info), 0);
  // The file existed with mode 0644, so writing a record must also tighten the mode of an older
  // file. The mask drops the file type bits from st_mode.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  const std::string log = ReadFile(LogPath());
  const std::string rule(63, '-');
  // The old text has no line end, so the record has to supply the \r\n before its rule of 63
  // dashes; the existing content stays in front.
  EXPECT_EQ(log.rfind("older\r\n" + rule + "\r\nException in /", 0), 0u);
  EXPECT_EQ(CountOf(log, "\r\nlogged at "), 2u);
  EXPECT_EQ(CountOf(log, "--- Configuration Information ---\r\n"), 2u);
  EXPECT_EQ(CountOf(log, "--- Memory Status ---\r\n"), 2u);
  const std::size_t second = log.find("second");
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(log.find("first"), second);
  const std::string end = std::string(35, '-') + "\r\n" + rule + "\r\n\r\n";
  EXPECT_EQ(log.substr(log.size() - end.size()), end);
}

TEST_F(DebuggingTest, NewLogFileIsPrivateFromTheStart) {
  EXPECT_THROW(OpenNotebook("x"), Exception);
  struct stat info;
  ASSERT_EQ(::stat(LogPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((data_folder_ + "/Quorvia").c_str(), &info), 0);
  // Only the group and other bits are tested: a folder with mode 0700 passes, one with 0750 does
  // not.
  EXPECT_EQ(info.st_mode & 0077, 0u);
}

TEST_F(DebuggingTest, WithoutAnApplicationDataFolderTheTrailIsStillShown) {
  ::unsetenv("XDG_DATA_HOME");
  // Copied into a string because the pointer from getenv may not survive the unsetenv. HOME is put
  // back at the end of this test, whereas TearDown sees to XDG_DATA_HOME.
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::unsetenv("HOME");
  // With both variables gone no folder can be derived, and the empty path stands for "no log
  // file".
  EXPECT_EQ(ExceptionLogFile(), "");
  EXPECT_THROW(OpenNotebook("no folder"), Exception);
  EXPECT_EQ(sink_.shown.size(), 1u);
  if (!home.empty()) ::setenv("HOME", home.c_str(), 1);
}

// The service's own system component reads the user's overrides over its defaults; a session's
// system component is not asked.
TEST(DebuggingOptions, DontShowDebugLogComesFromTheOverridesOfTheServicesSystemComponent) {
  const std::string key = "\\Software\\Quorvia, Inc.\\Quorvia 2000\\Properties\\DaSystem";
  TRegistry registry;
  // A value left by an earlier run would decide the first half of the test, so the key is removed
  // before as well as after.
  registry.DeleteKey(key);
  {
    TDebugging trace;
    EXPECT_FALSE(trace.DontShowDebugLog());
    trace.SetDontShowDebugLog(true);
    EXPECT_TRUE(trace.DontShowDebugLog());
    EXPECT_TRUE(trace.SystemComponent().dontShowDebugLog_);
  }
  ASSERT_TRUE(registry.OpenKey(key, true));
  registry.WriteInteger("DontShowDebugLog", 1);
  registry.WriteInteger("ExpertMode", 1);  // administrators only: no identity, no administrator
  registry.CloseKey();
  {
    // Built after the values were written, so its option comes from the registry and not from the
    // setter used on the first service.
    TDebugging trace;
    EXPECT_TRUE(trace.DontShowDebugLog());
    EXPECT_FALSE(trace.SystemComponent().expertMode_);
    EXPECT_EQ(trace.SystemComponent().Session(), nullptr);
  }
  registry.DeleteKey(key);
}

TEST(DebuggingFormat, Placeholders) {
  const TTraceArg two[] = {TTraceArg("Contacts"), TTraceArg(17)};
  // A placeholder is a percent sign and one digit, counted from 1. "%12" is therefore argument 1
  // followed by a plain 2, and %0 and %5 fall outside the two arguments. A percent sign with no
  // digit after it stays as it is, which makes "%%1" a percent sign and then argument 1.
  const std::pair<const char*, const char*> cases[] = {
      {"Opening %1(%2)", "Opening Contacts(17)"},
      {"%0 and %5", "<badparam> and <badparam>"},
      {"%12", "Contacts2"},
      {"100% done, %", "100% done, %"},
      {"%%1", "%Contacts"},
      {"%1%2%1", "Contacts17Contacts"},
  };
  for (const auto& [format, text] : cases) EXPECT_EQ(TDebugging::FormatMessage(format, two), text) << format;
  // With no arguments at all the format comes back unchanged, instead of with <badparam> in each
  // place.
  EXPECT_EQ(TDebugging::FormatMessage("Opening %1(%2)", {}), "Opening %1(%2)");
  const TTraceArg percent[] = {TTraceArg("%2")};
  EXPECT_EQ(TDebugging::FormatMessage("%1 %2", percent), "%2 <badparam>");  // inserted text is not scanned again
}

TEST(DebuggingFormat, DateAndTimeInTheUsersShortDateAndLongTimeFormat) {
  TFormatSettingsOverride us(TFormatSettings::UsEnglish());
  const TDateTime when = EncodeDate(2026, 12, 21) + EncodeTime(15, 7, 5, 0);
  EXPECT_EQ(TraceDateTimeText(when), "12/21/2026 3:07:05 PM");
  TFormatSettings german = TFormatSettings::UsEnglish();
  german.ShortDateFormat = "dd.mm.yyyy";
  german.LongTimeFormat = "hh:nn:ss";
  german.DateSeparator = '.';
  // Overrides nest: this one replaces the US settings until the end of the test, and the two are
  // then undone in reverse order. The same value now gives 15 instead of 3 PM, as the new time
  // format has no AM/PM part.
  TFormatSettingsOverride guard(german);
  EXPECT_EQ(TraceDateTimeText(when), "21.12.2026 15:07:05");
}

}  // namespace
}  // namespace qv

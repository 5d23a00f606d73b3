// ShellOpenDocument over the recording opener: what goes to the desktop, what starts as a
// program, what a hosted window navigates, and the failures.

#include "script/host/shell_open_document.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "config/qv_configuration.h"
#include "platform/rtl/exceptions.h"
#include "tests/database/connection/session_doubles.h"
#include "tests/platform/shell/recording_opener.h"
#include "tests/support/scratch_folder.h"

namespace qv {
namespace {

using testing_support::TRecordingOpener;
using testing_support::TTestWindow;

// Expected text when a document cannot be resolved. The number is written out, but the wording
// comes from strerror, so the comparison does not depend on the C library's message or locale.
const std::string kNotFound = "System Error.  Code: 2.\r\n" + std::string(std::strerror(ENOENT));

// One call and everything it should leave behind. Expectations a row leaves out default to empty
// and are still compared, so an unexpected navigation, desktop request or failure fails the row.
// Rows use designated initializers, which must follow the order of the fields here.
struct TOpenCase {
  const char* name;
  bool hosted;
  std::string document;
  Variant verb = Variant::Missing();
  Variant parameters = Variant::Missing();
  Variant folder = Variant::Missing();
  // What the window and the desktop were asked, and the failure ("" for none).
  std::vector<std::string> window = {};
  std::vector<std::string> desktop = {};
  std::string failure = {};
  // What the window answers when asked to navigate. With false the address is still recorded as a
  // navigation, and the same address is then expected at the desktop too.
  bool navigation_starts = true;
};

// Holds the doubles around one session. The call under test is given only the session and its
// arguments: it reaches the window through the session, and the opener is not passed at all, so
// opener_ must exist before a test calls Open.
class ShellOpenDocumentTest : public ::testing::Test {
protected:
  void SetUp() override {
    session_.SetMainWindow(&window_);
    // Keys are a scheme without its colon or an extension with its dot. The .htm entry names the
    // same program as http, which is what makes a local web page navigate in a hosted window while
    // a .pdf goes to the desktop.
    opener_.handlers = {{"http", "firefox.desktop"},
                        {"https", "firefox.desktop"},
                        {".htm", "firefox.desktop"},
                        {".pdf", "evince.desktop"}};
  }
  void TearDown() override { session_.SetMainWindow(nullptr); }

  // The failure text of the call, "" when it succeeds.
  std::string Open(const TOpenCase& c) {
    window_.hosted = c.hosted;
    // The lambda holds a reference to the row, so it may run only while the row exists. Each Open
    // replaces it before making the next call.
    window_.navigation = [&](const std::string&) { return c.navigation_starts; };
    try {
      // The folder comes before the parameters and the verb, the reverse of their order in
      // TOpenCase. All three are Variants, so the compiler would not notice a swap.
      ShellOpenDocument(&session_, c.document, Variant(1), false, c.folder, c.parameters, c.verb);
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }

  TRecordingOpener opener_;
  TTestWindow window_;
  TQvConfiguration session_;
  testing_support::TScratchFolder folder_;
};

TEST_F(ShellOpenDocumentTest, WhatGoesWhere) {
  // The space in the name shows that an existing path reaches the desktop whole and is not split
  // like a command line.
  const std::string file = folder_.Path() + "/Brief 1.pdf";
  // The temporary stream closes at the end of the statement, so the file exists with its content
  // before any row runs.
  std::ofstream(file) << "%PDF";
  const std::string page = folder_.Path() + "/page.htm";
  std::ofstream(page) << "<html/>";

  const TOpenCase cases[] = {
      {.name = "bare www address",
       .hosted = false,
       .document = "www.example.com",
       .desktop = {"open http://www.example.com"}},
      {.name = "bare ftp address",
       .hosted = false,
       .document = "FTP.example.com",
       .desktop = {"open ftp://FTP.example.com"}},
      {.name = "address with a scheme",
       .hosted = false,
       .document = "mailto:a@example.com",
       .desktop = {"open mailto:a@example.com"}},
      {.name = "existing file", .hosted = false, .document = file, .desktop = {"open " + file}},
      {.name = "existing folder, verb in any case",
       .hosted = false,
       .document = folder_.Path(),
       .verb = Variant("OpenNew"),
       .desktop = {"open " + folder_.Path()}},
      {.name = "program with parameters in its folder",
       .hosted = false,
       .document = "/bin/true",
       .parameters = Variant("-x 'two words' $HOME"),
       .folder = Variant("/tmp"),
       .desktop = {"start /bin/true [-x] [two words] [$HOME] in /tmp"}},
      {.name = "program found on PATH", .hosted = false, .document = "true", .desktop = {"start true in "}},
      {.name = "nothing the desktop knows", .hosted = false, .document = "example", .failure = kNotFound},
      {.name = "variables are not expanded", .hosted = false, .document = "$HOME", .failure = kNotFound},
      {.name = "another verb",
       .hosted = false,
       .document = "www.example.com",
       .verb = Variant("print"),
       .failure = "The desktop has no action \"print\" for documents: they can only be opened."},
      // Hosted: what the desktop gives its web browser is navigated inside the host.
      {.name = "hosted: bare address",
       .hosted = true,
       .document = "www.example.com",
       .window = {"navigate http://www.example.com"}},
      {.name = "hosted: https",
       .hosted = true,
       .document = "https://example.com/a",
       .window = {"navigate https://example.com/a"}},
      {.name = "hosted: web page file", .hosted = true, .document = page, .window = {"navigate " + page}},
      {.name = "hosted: a file of another program", .hosted = true, .document = file, .desktop = {"open " + file}},
      {.name = "hosted: parameters never navigate",
       .hosted = true,
       .document = "www.example.com",
       .parameters = Variant(""),
       .desktop = {"open http://www.example.com"}},
      {.name = "hosted: print never navigates",
       .hosted = true,
       .document = "www.example.com",
       .verb = Variant("print"),
       .failure = "The desktop has no action \"print\" for documents: they can only be opened."},
      {.name = "hosted: a navigation that cannot start",
       .hosted = true,
       .document = "www.example.com",
       .window = {"navigate http://www.example.com"},
       .desktop = {"open http://www.example.com"},
       .navigation_starts = false},
  };
  for (const TOpenCase& c : cases) {
    // All rows share one window and one opener, so the records of the previous row must go before
    // the next call.
    window_.messages.clear();
    opener_.requests.clear();
    EXPECT_EQ(Open(c), c.failure) << c.name;
    EXPECT_EQ(window_.messages, c.window) << c.name;
    EXPECT_EQ(opener_.requests, c.desktop) << c.name;
  }
}

// The leading dash is the hard case: handed over as it stands, the name could be read as an
// option, while an absolute path starts with a slash.
TEST_F(ShellOpenDocumentTest, RelativePathsGoToTheDesktopAsAbsolutePaths) {
  std::vector<char> before(4096);
  // The working directory belongs to the whole process, so it is remembered here and restored
  // before the outcome is checked. A failed check then cannot leave later tests in the scratch
  // folder.
  ASSERT_NE(::getcwd(before.data(), before.size()), nullptr);
  ASSERT_EQ(::chdir(folder_.Path().c_str()), 0);
  std::ofstream("-notes.txt") << "x";
  const std::string failure = Open({.name = "relative", .hosted = false, .document = "-notes.txt"});
  ASSERT_EQ(::chdir(before.data()), 0);
  EXPECT_EQ(failure, "");
  EXPECT_EQ(opener_.requests, std::vector<std::string>{"open " + folder_.Path() + "/-notes.txt"});
}

TEST_F(ShellOpenDocumentTest, WithoutTheHttpHandlerAHostedWindowGivesTheAddressToTheDesktop) {
  // With no program known for http, the window is not asked at all, although it is hosted and
  // would accept the navigation.
  opener_.handlers.clear();
  EXPECT_EQ(Open({.name = "hosted, no handlers", .hosted = true, .document = "www.example.com"}), "");
  EXPECT_TRUE(window_.messages.empty());
  EXPECT_EQ(opener_.requests, std::vector<std::string>{"open http://www.example.com"});
}

TEST_F(ShellOpenDocumentTest, ANavigationThatFailsLaterGoesToTheDesktopOnce) {
  EXPECT_EQ(Open({.name = "hosted", .hosted = true, .document = "www.example.com"}), "");
  // The window keeps this callback from the started navigation. It is asserted first because the
  // test calls it below.
  ASSERT_TRUE(window_.navigation_failed);
  EXPECT_TRUE(opener_.requests.empty());
  // Plays a failure reported after the call has returned. The address then goes to the desktop,
  // and the unchanged message list shows that the window is not asked a second time.
  window_.navigation_failed();
  EXPECT_EQ(window_.messages, std::vector<std::string>{"navigate http://www.example.com"});
  EXPECT_EQ(opener_.requests, std::vector<std::string>{"open http://www.example.com"});
}

TEST_F(ShellOpenDocumentTest, TheDesktopsFailureIsTheSystemError) {
  // The opener reports an errno value, and the call turns it into the same two-line text as
  // kNotFound, here with code 13.
  opener_.error = EACCES;
  EXPECT_EQ(Open({.name = "refused", .hosted = false, .document = "www.example.com"}),
            "System Error.  Code: 13.\r\n" + std::string(std::strerror(EACCES)));
  // Parameters with an unclosed quote are no command line.
  EXPECT_NE(Open({.name = "unclosed quote", .hosted = false, .document = "/bin/true", .parameters = Variant("'open")}),
            "");
}

}  // namespace
}  // namespace qv

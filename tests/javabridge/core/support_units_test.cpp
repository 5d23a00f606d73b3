// The bridge's support units, without a Java VM: its lock, the server type library, the debug
// output and the text conversion.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "javabridge/core/critical_sync.h"
#include "javabridge/core/debug_out.h"
#include "javabridge/core/java_string.h"
#include "javabridge/core/server_type_lib.h"
#include "platform/com/typelib/create_type_lib.h"
#include "platform/registry/registry.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Exercises four units by what they leave behind. The lock is tried from short threads that are
// joined before their answer is read, and the type library is checked by counting references
// around each change. The debug output writes under a fresh folder per table row and is then read
// back, while the text conversion is compared with fixed byte sequences. The units share
// process-wide state (the stored library, the registry value and XDG_STATE_HOME), so each step
// sets what it needs before it looks.
TEST(QvCriticalSync, TryLockFailsWhileAnotherThreadHoldsTheLock) {
  const ComPtr<TQvCriticalSync> sync = MakeComObject<TQvCriticalSync>("Test lock");
  ICriticalSync& lock = *sync;
  bool other_got_it = true;
  lock.Lock();
  EXPECT_TRUE(lock.TryLock()) << "the holder enters again";
  lock.Unlock();
  std::thread([&] { other_got_it = lock.TryLock(); }).join();
  EXPECT_FALSE(other_got_it);
  lock.Unlock();
  std::thread([&] {
    other_got_it = lock.TryLock();
    if (other_got_it) lock.Unlock();
  }).join();
  EXPECT_TRUE(other_got_it);

  // Readers and writers of the read/write face exclude each other too.
  ComPtr<IReadWriteSync> read_write;
  ASSERT_EQ(sync->QueryInterface(IReadWriteSync::kIID, read_write.PutVoid()), S_OK);
  read_write->BeginRead();
  std::thread([&] { other_got_it = lock.TryLock(); }).join();
  EXPECT_FALSE(other_got_it);
  read_write->EndRead();
  EXPECT_TRUE(read_write->BeginWrite());
  std::thread([&] { other_got_it = lock.TryLock(); }).join();
  EXPECT_FALSE(other_got_it);
  read_write->EndWrite();
}

// Makes an empty library through its builder. The builder's reference ends on return, so the
// caller holds the returned one. The name becomes the file path, so two libraries need two names.
ComPtr<ITypeLib> MakeTypeLib(const std::string& name) {
  ComPtr<ICreateTypeLib2> builder;
  EXPECT_EQ(CreateTypeLib2(SYS_WIN32, std::string(std::getenv("TMPDIR")) + "/" + name + ".tlb", builder.Put()), S_OK);
  ComPtr<ITypeLib> library;
  EXPECT_EQ(builder->QueryInterface(ITypeLib::kIID, library.PutVoid()), S_OK);
  return library;
}

// The references held on `library` besides the caller's.
ULONG OtherReferences(ITypeLib* library) {
  // Release returns the count that remains, which includes the caller's own reference: with 3
  // held, AddRef gives 4, Release returns 3, and the answer is 2.
  library->AddRef();
  return library->Release() - 1;
}

TEST(ServerTypeLib, ASecondLibraryReleasesTheFirst) {
  const ComPtr<ITypeLib> first = MakeTypeLib("first");
  const ComPtr<ITypeLib> second = MakeTypeLib("second");
  // A library may hold references of its own, so the later checks compare with this starting count
  // instead of a fixed number.
  const ULONG first_alone = OtherReferences(first.Get());
  const ULONG second_alone = OtherReferences(second.Get());

  SetServerTypeLib(first.Get());
  EXPECT_EQ(OtherReferences(first.Get()), first_alone + 1);
  EXPECT_EQ(ServerTypeLib().Get(), first.Get());

  SetServerTypeLib(second.Get());
  EXPECT_EQ(OtherReferences(first.Get()), first_alone);
  EXPECT_EQ(OtherReferences(second.Get()), second_alone + 1);
  EXPECT_EQ(ServerTypeLib().Get(), second.Get());

  // Setting the stored library again must balance out: the count stays at one above the start,
  // neither two above nor back at it.
  SetServerTypeLib(second.Get());
  EXPECT_EQ(OtherReferences(second.Get()), second_alone + 1) << "the same library again";

  // Null gives the last stored reference back and leaves no library set for tests that run later
  // in the process.
  SetServerTypeLib(nullptr);
  EXPECT_EQ(OtherReferences(second.Get()), second_alone);
  EXPECT_EQ(ServerTypeLib().Get(), nullptr);
}

// The machine's "Debug Out" setting: absent for a negative `mode`.
void SetDebugMode(int mode) {
  // A failed ASSERT_TRUE returns from this helper only, so the calling test goes on to its next
  // step.
  TRegistry registry;
  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(registry.OpenKey("\\Software\\Quorvia, Inc.", true));
  if (mode < 0) {
    registry.DeleteValue("Debug Out");
  } else {
    registry.WriteInteger("Debug Out", mode);
  }
}

// Opening read-only keeps the question from changing what it asks about. A missing key answers
// false, just as a missing value does.
bool DebugModeStored() {
  TRegistry registry;
  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  return registry.OpenKeyReadOnly("\\Software\\Quorvia, Inc.") && registry.ValueExists("Debug Out");
}

// A file that is missing gives "", which IsDebugLine then reports as a bad line.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A line of the debug output: the thread id in eight upper-case hexadecimal digits and the text.
::testing::AssertionResult IsDebugLine(const std::string& line, const std::string& text) {
  const std::string expected_tail = " " + text + "\n";
  // The size is compared first, so substr(8) cannot throw on a short line. "This makes no sense"
  // needs 8 + 1 + 19 + 1 = 29 characters.
  if (line.size() != 8 + expected_tail.size() || line.substr(8) != expected_tail)
    return ::testing::AssertionFailure() << "line \"" << line << "\"";
  // Decimal digits pass both tests, so "0000A1B2" is accepted and "0000a1b2" is not. The cast
  // matters because the character functions are undefined for negative char values.
  for (char c : line.substr(0, 8))
    if (!std::isxdigit(static_cast<unsigned char>(c)) || std::islower(static_cast<unsigned char>(c)))
      return ::testing::AssertionFailure() << "thread id of \"" << line << "\"";
  return ::testing::AssertionSuccess();
}

TEST(DebugOut, TheMachineSettingChoosesWhereLinesGo) {
  struct TCase {
    const char* name;
    int mode;           // -1: no setting
    int existing_logs;  // Debug_0.log .. Debug_<n-1>.log made before
    bool state_folder_blocked;
    const char* expected_log;  // the file the line goes to, or null
    bool expected_on_stderr;
  };
  // Mode 2 takes the first free number: with Debug_0 to Debug_4 present it is 5. Once 0 to 1000
  // are all taken, Debug_1000.log is used again.
  const TCase cases[] = {
      {"no setting", -1, 0, false, nullptr, false},
      {"off", 0, 0, false, nullptr, false},
      {"unknown mode", 7, 0, false, nullptr, false},
      {"standard error", 1, 0, false, nullptr, true},
      {"first log", 2, 0, false, "Debug_0.log", false},
      {"after five logs", 2, 5, false, "Debug_5.log", false},
      {"every number taken", 2, 1001, false, "Debug_1000.log", false},
      {"folder cannot be made", 2, 0, true, nullptr, false},
  };
  const fs::path scratch = fs::path(std::getenv("TMPDIR")) / "debug-out";
  int row = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path state = scratch / std::to_string(row++);
    fs::create_directories(state);
    if (c.state_folder_blocked) {
      // An ordinary file already has the folder's name, so creating the folder must fail, and the
      // output has to stay silent.
      std::ofstream(state / "quorvia") << "a file where the folder would go";
    } else {
      fs::create_directories(state / "quorvia");
      for (int i = 0; i < c.existing_logs; ++i)
        std::ofstream(state / "quorvia" / ("Debug_" + std::to_string(i) + ".log")) << "earlier";
    }
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    SetDebugMode(c.mode);

    ::testing::internal::CaptureStderr();
    {
      // The inner scope destroys the object before anything is read, so the checks do not depend
      // on when it flushes or closes its log.
      TDebugOut out;
      out.Write("This makes no sense");
      out.Write("second line");
    }
    const std::string on_stderr = ::testing::internal::GetCapturedStderr();
    if (c.expected_on_stderr) {
      // Without a newline, npos + 1 wraps to 0. The first piece is then empty and fails the check
      // instead of throwing.
      const auto first_end = on_stderr.find('\n') + 1;
      EXPECT_TRUE(IsDebugLine(on_stderr.substr(0, first_end), "This makes no sense"));
      EXPECT_TRUE(IsDebugLine(on_stderr.substr(first_end), "second line"));
    } else {
      EXPECT_EQ(on_stderr, "");
    }
    if (c.expected_log) {
      const std::string log = ReadFile(state / "quorvia" / c.expected_log);
      const auto first_end = log.find('\n') + 1;
      // The earlier logs hold "earlier" without a newline, so a reused Debug_1000.log passes only
      // if its old content was replaced, not appended to.
      EXPECT_TRUE(IsDebugLine(log.substr(0, first_end), "This makes no sense"));
      EXPECT_TRUE(IsDebugLine(log.substr(first_end), "second line"));
    }
    if (!c.state_folder_blocked) {
      int logs = 0;
      for ([[maybe_unused]] const auto& entry : fs::directory_iterator(state / "quorvia")) ++logs;
      // A reused log adds no file: 1001 logs stay 1001, while five become six.
      const int made = c.expected_log && c.existing_logs <= 1000 ? 1 : 0;
      EXPECT_EQ(logs, c.existing_logs + made);
    }
    EXPECT_EQ(DebugModeStored(), c.mode >= 0) << "the setting is read, never written";
  }
  unsetenv("XDG_STATE_HOME");
}

TEST(JavaString, TextCrossesBetweenUtf8AndUtf16Unchanged) {
  struct TCase {
    const char* name;
    std::string utf8;
    std::u16string utf16;
  };
  // The embedded NUL needs explicit lengths, since a plain literal would end at "a". U+1F600 takes
  // four bytes in UTF-8 and the two units D83D DE00 in UTF-16.
  const TCase cases[] = {
      {"empty", "", u""},
      {"ASCII", "Debug Out", u"Debug Out"},
      {"two-byte", "Z\xC3\xBCrich", u"Z\u00FCrich"},
      {"three-byte", "\xE2\x82\xAC", u"\u20AC"},
      {"beyond the BMP", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"embedded NUL", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
    // This is standard UTF-8, not JNI's modified form, which writes NUL as C0 80 and a surrogate
    // pair as six bytes.
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
  }
}

TEST(JavaString, MalformedTextBecomesReplacementCharacters) {
  struct TCase {
    const char* name;
    std::string utf8;
    std::u16string utf16;
  };
  // A byte that cannot continue the sequence before it gets a replacement of its own. ED allows
  // only 80 to 9F next, so ED A0 80 gives three, and text after a bad byte survives.
  const TCase cases[] = {
      {"cut short", "ab\xC3", u"ab\uFFFD"},
      {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"stray continuation", "\x80x", u"\uFFFDx"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
  }
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx") << "lone surrogate";
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD") << "lone low surrogate";
}

}  // namespace
}  // namespace qv

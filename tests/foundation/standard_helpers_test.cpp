// The standard helpers below the script host: captions, identifiers, lax numbers, bytes,
// streams, box objects and login names.

#include "foundation/standard_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/string_object.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"

namespace qv {
namespace {

struct TextCase {
  const char* input;
  const char* expected;
};

TEST(StandardHelpers, CaptionsAndAccelerators) {
  const TextCase strip[] = {{"&File", "File"}, {"A&&B", "A&B"}, {"a&&&b", "a&b"}, {"Plain", "Plain"},
                            {"End&", "End"},   {"&", ""},       {"", ""}};
  for (const TextCase& c : strip) EXPECT_EQ(StripAmpersands(c.input), c.expected) << c.input;

  const TextCase accel[] = {{"&File", "F"},
                            {"Save &As", "A"},
                            {"Plain", ""},
                            {"A&&B", ""},
                            {"A&&&B", "B"},
                            {"&a&b", "b"},
                            {"End&", ""},
                            {"&\xc3\x9c"
                             "ber",
                             "\xc3\x9c"}};
  for (const TextCase& c : accel) EXPECT_EQ(GetAccelChar(c.input), c.expected) << c.input;

  const TextCase escape[] = {{"R&D", "R&&D"}, {"&File", "&&File"}, {"A&&B", "A&&&B"}, {"Plain", "Plain"}, {"", ""}};
  for (const TextCase& c : escape) EXPECT_EQ(EscapeAmpersands(c.input), c.expected) << c.input;
}

TEST(StandardHelpers, WordsQuotesAndTypeLibraryNames) {
  EXPECT_EQ(FirstWord("select * from t"), "select");
  EXPECT_EQ(FirstWord("single"), "single");
  EXPECT_EQ(FirstWord(" lead"), "");
  EXPECT_EQ(EscapeQuotes("O'Brien's"), "O''Brien''s");
  EXPECT_EQ(EscapeQuotes("none"), "none");
  const TextCase names[] = {{"qv98_Matters", "Matters"},
                            {"QV96_x", "x"},
                            {"qv98_", "qv98_"},
                            {"qv97_Matters", "qv97_Matters"},
                            {"qv9", "qv9"}};
  for (const TextCase& c : names) EXPECT_EQ(StripTypeLibPrefix(c.input), c.expected) << c.input;
}

TEST(StandardHelpers, MakeIdentifierCountsMadeUpNames) {
  EXPECT_EQ(MakeIdentifier("1st name"), "_1stname");
  EXPECT_EQ(MakeIdentifier("File Menu"), "FileMenu");
  EXPECT_EQ(MakeIdentifier("_x-y"), "_xy");
  // The first made-up name of the process is E1, the next E2.
  EXPECT_EQ(MakeIdentifier("%%"), "E1");
  EXPECT_EQ(MakeIdentifier("\xc3\xa9"), "E2");
}

TEST(StandardHelpers, LaxIntegersAndDigits) {
  const struct {
    const char* text;
    int expected;
  } cases[] = {
      {"  - 42x", -42},
      {"abc", 0},
      {"", 0},
      {"17", 17},
      {"-", 0},
      {"+5", 0},
      {"12 34", 12},
      {"99999999999", 2147483647},
      {"-99999999999", -2147483647 - 1},
      {"\t5", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(StrToIntLax(std::string_view(c.text)), c.expected) << c.text;
  EXPECT_EQ(StrToIntLax(static_cast<const char*>(nullptr)), 0);
  EXPECT_EQ(StrToIntLax("  - 42x"), -42);

  EXPECT_TRUE(IsAllDigits("0123"));
  EXPECT_TRUE(IsAllDigits(""));
  EXPECT_FALSE(IsAllDigits("12a"));
  EXPECT_FALSE(IsAllDigits(" 1"));
  EXPECT_FALSE(IsAllDigits(static_cast<const char*>(nullptr)));

  char buffer[12];
  EXPECT_STREQ(IntToPChar(buffer, sizeof buffer, -2147483647 - 1), "-2147483648");
  char small[3];
  EXPECT_STREQ(IntToPChar(small, sizeof small, 12345), "12");  // cut to the buffer
}

TEST(StandardHelpers, TextAndBytes) {
  EXPECT_EQ(ReplaceAllPChar("a-b-c", "-", "--"), "a--b--c");
  EXPECT_EQ(ReplaceAllPChar("aaa", "aa", "b"), "ba");  // left to right, not overlapping
  EXPECT_EQ(ReplaceAllPChar("abc", "", "x"), "abc");
  EXPECT_EQ(ReplaceAllPChar("", "a", "x"), "");
  auto copy = StrNewCopy("text");
  EXPECT_STREQ(copy.get(), "text");
  EXPECT_STREQ(StrNewCopy("").get(), "");
  EXPECT_TRUE(SameBytes("abcd", "abXd", 2));
  EXPECT_FALSE(SameBytes("abcd", "abXd", 3));
  EXPECT_TRUE(SameBytes(nullptr, nullptr, 0));
  EXPECT_TRUE(SameBytes("a", "b", -1));
}

TEST(StandardHelpers, NumberReadersFollowTheFixedRules) {
  TFormatSettings comma = TFormatSettings::UsEnglish();
  comma.DecimalSeparator = ',';
  TFormatSettingsOverride locale(comma);
  EXPECT_DOUBLE_EQ(PCharToFloatDot("2.5"), 2.5);
  bool empty = false;
  EXPECT_DOUBLE_EQ(TextToFloat("(1.234,5)", "", empty, false), -1234.5);
  EXPECT_FALSE(empty);
  EXPECT_DOUBLE_EQ(TextToFloat("none", ",", empty, false), 0);
  EXPECT_TRUE(empty);
  EXPECT_THROW(TextToFloat("1x", ",", empty, true), Exception);
}

TEST(StandardHelpers, StreamsAsText) {
  TMemoryStream stream;
  stream.WriteBuffer("abc", 3);
  char* text = StreamAsPChar(&stream);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(stream.Size(), 4);  // grown by the terminator
  EXPECT_EQ(stream.Position(), 3);
  StreamAsPChar(&stream);
  EXPECT_EQ(stream.Size(), 4);  // terminated already
  TMemoryStream empty;
  EXPECT_EQ(StreamAsPChar(&empty), nullptr);
  EXPECT_EQ(StreamAsPChar(nullptr), nullptr);

  auto plain = BlobFieldToStream(std::string_view("a\nb\r\nc", 6), false);
  EXPECT_EQ(plain->Size(), 6);
  EXPECT_EQ(plain->Position(), 0);
  auto unix_mode = BlobFieldToStream(std::string_view("a\nb\r\nc\0", 7), true);
  ASSERT_EQ(unix_mode->Size(), 9);
  EXPECT_EQ(std::memcmp(unix_mode->Memory(), "a\r\nb\r\r\nc\0", 9), 0);
  EXPECT_EQ(BlobFieldToStream("", true)->Size(), 0);
}

TEST(StandardHelpers, StringListOwnsItsBoxes) {
  int destroyed = 0;
  class TCounted : public TStringObject {
  public:
    TCounted(int& counter, std::string text) : TStringObject(std::move(text)), counter_(counter) {}
    ~TCounted() override { ++counter_; }

  private:
    int& counter_;
  };
  {
    TQvStringList list;
    list.AddObject("one", new TCounted(destroyed, "1"));
    list.AddObject("two", new TCounted(destroyed, "2"));
    list.AddObject("three", new TLongIntObject(3));
    list.AddObject("separator", nullptr);
    EXPECT_EQ(list.ObjectAs<TStringObject>(1)->Value, "2");
    EXPECT_EQ(list.ObjectAs<TLongIntObject>(2)->Value, 3);
    list.Delete(0);
    EXPECT_EQ(destroyed, 1);
  }
  EXPECT_EQ(destroyed, 2);
}

}  // namespace
}  // namespace qv

// The tagged value format of the configuration files.

#include "config/config_stream.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

// The inner block ends the writer before the stream is read, so the bytes are taken only when
// writing is finished.
std::string Written(const std::function<void(TConfigWriter&)>& write) {
  TMemoryStream stream;
  {
    TConfigWriter w(stream);
    write(w);
  }
  return std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
}

TEST(ConfigStreamTest, IntegersTakeTheSmallestTag) {
  struct TCase {
    std::int32_t value;
    std::string bytes;
  };
  // Tag 2 is followed by one byte, 3 by two and 4 by four, lowest byte first: 128 no longer fits a
  // signed byte and becomes 03 80 00. Cases with zero bytes give their length, since the text
  // would otherwise end at the first zero.
  const TCase cases[] = {
      {0, std::string("\x02\x00", 2)},
      {-128, "\x02\x80"},
      {127, "\x02\x7f"},
      {128, std::string("\x03\x80\x00", 3)},
      {-32768, std::string("\x03\x00\x80", 3)},
      {32768, std::string("\x04\x00\x80\x00\x00", 5)},
      {0x10000004, std::string("\x04\x04\x00\x00\x10", 5)},
      {-2147483647 - 1, std::string("\x04\x00\x00\x00\x80", 5)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.value);
    std::string bytes = Written([&](TConfigWriter& w) { w.WriteInteger(c.value); });
    EXPECT_EQ(bytes, c.bytes);
    TConfigReader r(bytes);
    EXPECT_EQ(r.ReadInteger(), c.value);
    EXPECT_EQ(r.BytesLeft(), 0u);
  }
}

TEST(ConfigStreamTest, StringsChooseTheirTagAndReadBackUnchanged) {
  struct TCase {
    std::string text;
    std::uint8_t tag;
  };
  // Plain text takes tag 6 up to 255 bytes and 12 beyond that; text with characters outside ASCII
  // takes 20 even when it is short.
  const TCase cases[] = {
      {"", 6}, {"Matters", 6}, {std::string(255, 'x'), 6}, {std::string(300, 'x'), 12}, {"Akte M\xC3\xBCller", 20},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text.size());
    std::string bytes = Written([&](TConfigWriter& w) { w.WriteString(c.text); });
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[0]), c.tag);
    TConfigReader r(bytes);
    EXPECT_EQ(r.ReadString(), c.text);
  }
  // Wide strings are read (as UTF-8) though never written.
  const std::string wide(
      "\x12\x02\x00\x00\x00"
      "A\x00\xFC\x00",
      9);
  // After the tag come a four-byte count of 2 characters and two bytes for each: 41 00 is "A", and
  // FC 00 becomes the UTF-8 pair C3 BC.
  EXPECT_EQ(TConfigReader(wide).ReadString(), "A\xC3\xBC");
  std::string mixed = Written([](TConfigWriter& w) {
    w.WriteBoolean(true);
    w.WriteBoolean(false);
    w.WriteDate(45000.25);
    w.WriteBlock("raw");
  });
  TConfigReader r(mixed);
  EXPECT_TRUE(r.ReadBoolean());
  EXPECT_FALSE(r.ReadBoolean());
  EXPECT_EQ(r.ReadDate(), 45000.25);
  // The reader is told the length of a block, so the caller has to know it.
  EXPECT_EQ(r.ReadBlock(3), "raw");
}

TEST(ConfigStreamTest, DamagedValuesRaiseWithoutReadingPastTheEnd) {
  struct TCase {
    const char* what;
    std::string bytes;
    std::function<void(TConfigReader&)> read;
  };
  // The sizes claimed are extreme on purpose: 0x40000000 wide characters need 0x80000000 bytes,
  // more than a signed 32-bit number holds. The "abc" literal stands apart because its letters
  // would otherwise be read as part of the hex escape.
  const TCase cases[] = {
      {"an integer where a string is expected", std::string("\x02\x05", 2), [](TConfigReader& r) { r.ReadString(); }},
      {"a string where an integer is expected", "\x06\x01x", [](TConfigReader& r) { r.ReadInteger(); }},
      {"an unknown tag", "\x07", [](TConfigReader& r) { r.ReadBoolean(); }},
      {"a cut integer", std::string("\x04\x01\x00", 3), [](TConfigReader& r) { r.ReadInteger(); }},
      {"a long string claiming 4 GB",
       "\x0c\xff\xff\xff\xff"
       "abc",
       [](TConfigReader& r) { r.ReadString(); }},
      {"a wide string claiming more than is left", std::string("\x12\x00\x00\x00\x40", 5),
       [](TConfigReader& r) { r.ReadString(); }},
      {"a count larger than the bytes left", "\x04\xff\xff\xff\x7f", [](TConfigReader& r) { r.ReadCount(4); }},
      {"a negative count", "\x02\xff", [](TConfigReader& r) { r.ReadCount(1); }},
      {"a block longer than the data", "ab", [](TConfigReader& r) { r.ReadBlock(3); }},
      {"nothing at all", "", [](TConfigReader& r) { r.ReadInteger(); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TConfigReader r(c.bytes);
    EXPECT_THROW(c.read(r), EConfigReadError);
  }
}

}  // namespace
}  // namespace qv

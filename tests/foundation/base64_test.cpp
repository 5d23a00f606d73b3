#include "foundation/base64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "foundation/cipher_settings.h"
#include "tests/foundation/cipher_test_support.h"

namespace qv {
namespace {

using testing_support::OpenSslDesEcb;
using testing_support::RunOpenssl;
using StreamCipher = testing_support::TMachineSettingsTest;

std::unique_ptr<TBase64> StreamOf(const std::string& bytes) {
  auto stream = std::make_unique<TBase64>();
  stream->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  return stream;
}

std::string WithoutLineBreaks(std::string text) {
  std::erase(text, '\r');
  std::erase(text, '\n');
  return text;
}

std::string RandomBytes(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes += static_cast<char>(random() & 0xFF);
  return bytes;
}

TEST(Base64, CodesTheRfc4648Vectors) {
  struct Case {
    const char* bytes;
    const char* text;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"}};
  for (const Case& c : cases) {
    EXPECT_EQ(BytesToBase64Text(c.bytes), c.text);
    EXPECT_EQ(Base64TextToBytes(c.text), c.bytes);
    auto source = StreamOf(c.bytes);
    EXPECT_EQ(source->Encode()->AsString(), c.text);
    EXPECT_EQ(StreamOf(c.text)->Decode()->AsString(), c.bytes);
  }
}

TEST(Base64, BreaksLinesAfter76Characters) {
  // CR LF follows every 19th group of four characters, also the last group of the text.
  struct Case {
    std::size_t bytes;
    std::vector<std::size_t> line_lengths;  // each line without its CR LF
    bool ends_with_break;
  } cases[] = {{54, {72}, false},    {56, {76}, true},      {57, {76}, true},
               {58, {76, 4}, false}, {114, {76, 76}, true}, {115, {76, 76, 4}, false}};
  for (const Case& c : cases) {
    const std::string bytes = RandomBytes(c.bytes, static_cast<unsigned>(c.bytes));
    const std::string text = BytesToBase64Text(bytes);
    std::vector<std::size_t> lengths;
    for (std::size_t pos = 0; pos < text.size();) {
      std::size_t end = std::min(text.find("\r\n", pos), text.size());
      lengths.push_back(end - pos);
      pos = end + 2;
    }
    EXPECT_EQ(lengths, c.line_lengths) << c.bytes << " bytes";
    EXPECT_EQ(text.ends_with("\r\n"), c.ends_with_break) << c.bytes << " bytes";
    // The characters are the openssl tool's.
    EXPECT_EQ(WithoutLineBreaks(text), WithoutLineBreaks(RunOpenssl("base64 -e -A", bytes))) << c.bytes;
    EXPECT_EQ(Base64TextToBytes(text), bytes);
  }
}

TEST(Base64, DecodeSkipsSeparatorsBetweenGroupsAndStopsAtPadding) {
  struct Case {
    std::string text, bytes;
  } cases[] = {
      {"Zm9v\r\nYmFy", "foobar"},
      {" \r\n=Zm9v  ", "foo"},
      {"QQ==QUJD", "A"},
      {"QUI=QUJD", "AB"},
      {"Q===", ""},
      {"Zm9vYmFy\r\n", "foobar"},
      {"====", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Base64TextToBytes(c.text), c.bytes) << c.text;
}

TEST(Base64, MalformedTextIsInvalidData) {
  for (const char* text : {"QQ", "Zm9", "Zm9v!", "Zm 9v", "Zm9\r\nv", "!abc", "Zm9vY"}) {
    try {
      Base64TextToBytes(text);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Invalid data") << text;
    }
    EXPECT_THROW(StreamOf(text)->Decode(), Exception);
  }
}

TEST(Base64, OperationsLeaveTheSourceAlone) {
  auto source = StreamOf("Zm9vYmFy");
  source->SetPosition(3);
  auto decoded = source->Decode();
  EXPECT_EQ(source->Position(), 3);
  EXPECT_EQ(source->AsString(), "Zm9vYmFy");
  EXPECT_EQ(decoded->Position(), 0);
  auto encoded = decoded->Encode();
  EXPECT_EQ(encoded->AsString(), "Zm9vYmFy");
  EXPECT_EQ(encoded->Position(), encoded->Size());
}

TEST(FoldStreamCipherKey, CombinesCharacterIIntoByteIPlusOne) {
  // First and ninth characters equal: byte 1 cancels out.
  TDesBlock key = FoldStreamCipherKey("XbcdefgHX");
  EXPECT_EQ(key, (TDesBlock{'H', 0, 'b', 'c', 'd', 'e', 'f', 'g'}));
  EXPECT_EQ(FoldStreamCipherKey(""), TDesBlock{});
  EXPECT_EQ(FoldStreamCipherKey("ab"), (TDesBlock{0, 'a', 'b', 0, 0, 0, 0, 0}));
  TDesBlock long_key = FoldStreamCipherKey("abcdefghij");
  EXPECT_EQ(long_key[1], 'a' ^ 'i');
  EXPECT_EQ(long_key[2], 'b' ^ 'j');
  EXPECT_EQ(long_key[0], 'h');
}

TEST_F(StreamCipher, CipherTextIsLengthThenDesBlocks) {
  const std::string plain = "Stream cipher text: 23 b";
  const std::string pass = "abcdefghi";
  TDesBlock key = FoldStreamCipherKey(pass);
  const std::string des = OpenSslDesEcb(std::string(key.begin(), key.end()), plain);
  ASSERT_EQ(des.size(), 24u);
  const std::string expected = BytesToBase64Text(std::string("\x18\0\0\0", 4) + des);
  EXPECT_EQ(StreamOf(plain)->Encrypt(pass)->AsString(), expected);
  EXPECT_EQ(StreamOf(expected)->Decrypt(pass)->AsString(), plain);
}

TEST_F(StreamCipher, RoundTripsEveryLength) {
  for (std::size_t length = 0; length <= 40; ++length) {
    const std::string plain = RandomBytes(length, static_cast<unsigned>(length) + 100);
    auto cipher = StreamOf(plain)->Encrypt("pass phrase");
    EXPECT_EQ(cipher->Decrypt("pass phrase")->AsString(), plain) << length;
    EXPECT_EQ(StreamOf(plain)->Crypt("pass phrase", true)->AsString(), cipher->AsString());
  }
  const std::string big = RandomBytes(100000, 7);
  EXPECT_EQ(StreamOf(big)->Encrypt("")->Decrypt("")->AsString(), big);
}

TEST_F(StreamCipher, EmptyContentIsTheLengthAlone) {
  auto cipher = StreamOf("")->Encrypt("pass");
  EXPECT_EQ(cipher->AsString(), "AAAAAA==");
  auto plain = cipher->Decrypt("pass");
  EXPECT_EQ(plain->Size(), 0);
  EXPECT_EQ(StreamOf("")->Decrypt("pass")->Size(), 0);
  EXPECT_EQ(StreamOf("AAA=")->Decrypt("pass")->Size(), 0);  // shorter than a length
}

TEST_F(StreamCipher, EmptyPassPhraseMeansTheInstallationsPassPhrase) {
  const std::string plain = "protected value";
  const std::string shipped = CipherSetting(csStreamCipherPassPhrase);
  EXPECT_EQ(StreamOf(plain)->Encrypt("")->AsString(), StreamOf(plain)->Encrypt(shipped)->AsString());
  SetMachineValue(csStreamCipherPassPhrase, "installation pass");
  EXPECT_EQ(StreamOf(plain)->Encrypt("")->AsString(), StreamOf(plain)->Encrypt("installation pass")->AsString());
  EXPECT_NE(StreamOf(plain)->Encrypt("")->AsString(), StreamOf(plain)->Encrypt(shipped)->AsString());
}

TEST_F(StreamCipher, WrongPassPhraseGivesOtherBytes) {
  auto cipher = StreamOf("the real text")->Encrypt("right");
  std::unique_ptr<TBase64> plain;
  ASSERT_NO_THROW(plain = cipher->Decrypt("wrong"));
  EXPECT_NE(plain->AsString(), "the real text");
}

TEST_F(StreamCipher, StoredLengthOutsideTheDataKeepsEveryBlock) {
  TDesBlock key = FoldStreamCipherKey("p");
  const std::string des = OpenSslDesEcb(std::string(key.begin(), key.end()), "12345678");
  for (std::string length : {std::string("\xFF\0\0\0", 4), std::string("\xFF\xFF\xFF\xFF", 4)}) {
    auto plain = StreamOf(BytesToBase64Text(length + des))->Decrypt("p");
    EXPECT_EQ(plain->AsString(), "12345678");
  }
  EXPECT_THROW(StreamOf("not base64!")->Decrypt("p"), Exception);
}

}  // namespace
}  // namespace qv

#include "foundation/pw_crypt.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/cipher_settings.h"
#include "foundation/login_name.h"
#include "foundation/pub_pw_crypt.h"
#include "tests/foundation/cipher_test_support.h"

namespace qv {
namespace {

using testing_support::OpenSslDesEcb;
using testing_support::ToHex;
using PWCrypt = testing_support::TMachineSettingsTest;

const std::string kZeroKey(8, '\0');

TEST(DESCryptString, AgreesWithOpenSslDesEcb) {
  struct Case {
    std::string data, key_text, des_key;
  } cases[] = {
      {"hello", "abcdefgh", "abcdefgh"},
      {"The quick brown fox", "Key text", "Key text"},
      {std::string("\x00\xFF\x80zz", 5), "12345678", "12345678"},
      // Key texts of 8 to 15 bytes use their first 8, all others their first (length mod 8).
      {"data", "abcdefghijk", "abcdefgh"},
      {"data", "abcdefghijklmno", "abcdefgh"},
      {"data", "abc", std::string("abc\0\0\0\0\0", 8)},
      {"data", "", kZeroKey},
      {"data", "abcdefghijklmnop", kZeroKey},
      {"data", "abcdefghijklmnopqrstuvwx", kZeroKey},
      {"data", "abcdefghijklmnopqrst", std::string("abcd\0\0\0\0", 8)},
  };
  for (const Case& c : cases) {
    const std::string expected = ToHex(OpenSslDesEcb(c.des_key, c.data));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(DESCryptString(c.data, c.key_text, true), expected) << c.data << " / " << c.key_text;
    EXPECT_EQ(DESCryptString(expected, c.key_text, false), c.data.substr(0, c.data.find('\0')))
        << c.data << " / " << c.key_text;
  }
}

TEST(DESCryptString, KeyTextsThatShareAKeyEncipherAlike) {
  const std::string data = "same key, same text";
  EXPECT_EQ(DESCryptString(data, std::string(16, 'x'), true), DESCryptString(data, std::string(24, 'y'), true));
  EXPECT_EQ(DESCryptString(data, "abcdefgh", true), DESCryptString(data, "abcdefghXYZ", true));
  EXPECT_NE(DESCryptString(data, "abcdefgh", true), DESCryptString(data, "abcdefgX", true));
}

TEST(DESCryptString, SixteenDigitsPerBlock) {
  struct Case {
    std::size_t bytes, digits;
  } cases[] = {{0, 0}, {1, 16}, {5, 16}, {8, 16}, {9, 32}, {16, 32}, {17, 48}};
  for (const Case& c : cases) {
    const std::string data(c.bytes, 'p');
    const std::string cipher = DESCryptString(data, "key", true);
    EXPECT_EQ(cipher.size(), c.digits) << c.bytes << " bytes";
    EXPECT_EQ(cipher.find_first_not_of("0123456789ABCDEF"), std::string::npos) << cipher;
    EXPECT_EQ(DESCryptString(cipher, "key", false), data) << c.bytes << " bytes";
  }
}

TEST(DESCryptString, ReadsHexLeniently) {
  const std::string cipher = DESCryptString("hello", "key", true);
  EXPECT_EQ(DESCryptString(testing_support::ToHex(OpenSslDesEcb(std::string("key\0\0\0\0\0", 8), "hello"), false),
                           "key", false),
            "hello");
  EXPECT_EQ(DESCryptString(cipher + "A", "key", false), "hello");  // an odd last digit is ignored
  EXPECT_THROW(DESCryptString("0G" + cipher.substr(2), "key", false), EConvertError);
  EXPECT_THROW(DESCryptString(cipher.substr(0, 14) + " 1", "key", false), EConvertError);
}

TEST(DESCryptString, DecipheredBlocksEndAtTheirFirstZeroByte) {
  const std::string cipher = DESCryptString(std::string("ab\0cdefgXYZ", 11), "key", true);
  EXPECT_EQ(DESCryptString(cipher, "key", false), "abXYZ");
}

TEST(DESCryptBlock, IsOneDesOperation) {
  const TDesBlock key{0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
  const TDesBlock plain{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  const TDesBlock cipher{0x85, 0xE8, 0x13, 0x54, 0x0F, 0x0A, 0xB4, 0x05};
  EXPECT_EQ(DESCryptBlock(plain, key, true), cipher);
  EXPECT_EQ(DESCryptBlock(cipher, key, false), plain);
}

TEST_F(PWCrypt, TextCipherAppendsTheInstallationWord) {
  const std::string word = CipherSetting(csTextCipherWord);
  EXPECT_EQ(EncryptText("database password", "MSSQLserverdb"),
            DESCryptString("database password", "MSSQLserverdb" + word, true));
  // With a key text of up to 7 bytes the word fills the DES key; another word, another key.
  const std::string before = EncryptText("secret", "abc");
  EXPECT_EQ(before, ToHex(OpenSslDesEcb("abc" + word.substr(0, 5), "secret")));
  SetMachineValue(csTextCipherWord, "Installd");
  const std::string after = EncryptText("secret", "abc");
  EXPECT_EQ(after, ToHex(OpenSslDesEcb("abcInsta", "secret")));
  EXPECT_EQ(DecryptText(after, "abc"), "secret");
  EXPECT_NE(DecryptText(before, "abc"), "secret");  // texts of the old word stay unreadable
}

TEST_F(PWCrypt, TextCipherErrorsGiveEmptyTexts) {
  EXPECT_EQ(DecryptText("not hex at all", "key"), "");
  EXPECT_EQ(DecryptText("", "key"), "");
  EXPECT_EQ(EncryptText("", "key"), "");
  // An unreadable installation value is an error too, never a silent default.
  TRegistry registry;
  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(registry.OpenKey(kCipherSettingsKey, true));
  registry.WriteInteger(CipherSettingName(csTextCipherWord), 1);
  EXPECT_EQ(EncryptText("secret", "key"), "");
  EXPECT_EQ(EncryptPassword(3, "alice", "pw", "purpose", "alice"), "");
}

TEST_F(PWCrypt, PasswordKeyEndsWithTheLoginPart) {
  const std::string word = CipherSetting(csTextCipherWord);
  const std::string user = GetWindowsUserName();
  struct Case {
    int mode;
    std::string login_part;
  } cases[] = {{0, user}, {1, "Alice"}, {2, "Alice"}, {3, "Alice"}, {4, user}, {5, ""}, {-1, ""}};
  for (const Case& c : cases) {
    const std::string stored = EncryptPassword(c.mode, "proxyuser", "p4ssw0rd", "Proxy", "Alice");
    EXPECT_EQ(stored, DESCryptString("p4ssw0rd",
                                     "proxyuser"
                                     "Proxy" +
                                         word + c.login_part,
                                     true))
        << c.mode;
    EXPECT_EQ(DecryptPassword(c.mode, "proxyuser", stored, "Proxy", "Alice"), "p4ssw0rd") << c.mode;
  }
}

TEST_F(PWCrypt, PlusMarksTheOlderPasswordKey) {
  const std::string word = CipherSetting(csTextCipherWord);
  const std::string older = DESCryptString("p4ssw0rd",
                                           "alice"
                                           "legacy" +
                                               word + "alice",
                                           true);
  EXPECT_EQ(DecryptPassword(3, "alice", "+" + older, "legacy", "someone else"), "p4ssw0rd");
  EXPECT_NE(DecryptPassword(3, "alice", older, "legacy", "someone else"), "p4ssw0rd");
  const std::string current = EncryptPassword(3, "alice", "p4ssw0rd", "legacy", "bob");
  EXPECT_EQ(DecryptPassword(3, "alice", current, "legacy", "bob"), "p4ssw0rd");
  EXPECT_EQ(DecryptPassword(3, "alice", "+zz", "legacy", "bob"), "");
  EXPECT_EQ(DecryptPassword(3, "alice", "+", "legacy", "bob"), "");
}

TEST_F(PWCrypt, SecondNamesBehaveAlike) {
  EXPECT_EQ(PubDESCryptString("record link", "key", true), DESCryptString("record link", "key", true));
  EXPECT_EQ(PubEncryptText("record link", "key"), EncryptText("record link", "key"));
  EXPECT_EQ(PubDecryptText(EncryptText("record link", "key"), "key"), "record link");
  EXPECT_EQ(PubDecryptText("xyz!", "key"), "");
}

}  // namespace
}  // namespace qv

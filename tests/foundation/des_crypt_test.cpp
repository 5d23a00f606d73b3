#include "foundation/des_crypt.h"

#include <crypt.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

namespace qv {
namespace {

constexpr char kSaltAlphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// The system's crypt(3) (libcrypt), as an independent implementation.
std::string SystemCrypt(const std::string& password, const std::string& salt) {
  crypt_data data{};
  const char* hash = crypt_r(password.c_str(), salt.c_str(), &data);
  return hash ? std::string(hash) : std::string();
}

std::string Hash(const std::string& password, const std::string& salt) {
  TDESCrypt crypt;
  crypt.SetInput(password);
  crypt.SetSalt(salt);
  EXPECT_TRUE(crypt.Execute());
  return crypt.Output();
}

TEST(DESCrypt, AgreesWithTheSystemCryptForValidSalts) {
  struct Case {
    std::string password, salt;
  } cases[] = {
      {"password", "ab"}, {"a", "./"},         {"12345678", "zz"}, {"Quorvia!", "9A"},
      {"ab cd", "Zy"},    {"\xE9t\xE9", "xy"}, {"~}|{`_^]", "Ae"}, {"\x7F\x01", ".."},
  };
  for (const Case& c : cases) {
    const std::string expected = SystemCrypt(c.password, c.salt);
    ASSERT_EQ(expected.size(), 13u) << "the system crypt() lacks the traditional DES hash";
    EXPECT_EQ(Hash(c.password, c.salt), expected) << c.password << " / " << c.salt;
  }
  std::mt19937 random(3);
  for (int i = 0; i < 200; ++i) {
    std::string salt = {kSaltAlphabet[random() % 64], kSaltAlphabet[random() % 64]};
    std::string password;
    for (int n = static_cast<int>(random() % 12) + 1; n > 0; --n) password += static_cast<char>(random() % 126 + 1);
    ASSERT_EQ(Hash(password, salt), SystemCrypt(password, salt)) << "case " << i;
  }
}

TEST(DESCrypt, UsesEightCharactersAndTwoSaltCharacters) {
  TDESCrypt crypt;
  EXPECT_EQ(crypt.Input(), "");
  EXPECT_EQ(crypt.Salt(), "");
  EXPECT_EQ(crypt.Output(), "");
  crypt.SetInput("123456789");
  crypt.SetSalt("abcdefghij");
  EXPECT_EQ(crypt.Input(), "12345678");
  EXPECT_EQ(crypt.Salt(), "abcdefgh");
  EXPECT_EQ(Hash("123456789", "abcdefghij"), Hash("12345678", "ab"));
  EXPECT_EQ(Hash("123456789", "ab"), SystemCrypt("12345678", "ab"));
}

TEST(DESCrypt, EmptyPasswordGivesEmptyOutput) {
  TDESCrypt crypt;
  crypt.SetInput("secret");
  crypt.SetSalt("ab");
  crypt.Execute();
  EXPECT_EQ(crypt.Output().size(), 13u);
  crypt.SetInput("");
  EXPECT_TRUE(crypt.Execute());
  EXPECT_EQ(crypt.Output(), "");
  EXPECT_EQ(CryptPasswordHash("", "ab"), "");
}

TEST(DESCrypt, SaltsOutsideTheAlphabet) {
  // Characters outside the alphabet count as "." (0) but are copied as they stand; a salt
  // shorter than two characters is two blanks.
  const std::string base = SystemCrypt("secret", "..").substr(2);
  struct Case {
    std::string salt, prefix, equivalent;
  } cases[] = {
      {"", "  ", ".."}, {"a", "  ", ".."}, {"a!", "a!", "a."}, {"!a", "!a", ".a"}, {"::", "::", ".."},
  };
  for (const Case& c : cases) {
    const std::string hash = Hash("secret", c.salt);
    EXPECT_EQ(hash, c.prefix + SystemCrypt("secret", c.equivalent).substr(2)) << "salt '" << c.salt << "'";
  }
  EXPECT_EQ(Hash("secret", "a").substr(2), base);
}

TEST(DESCrypt, CryptPasswordHashIsExecuteOfATemporaryObject) {
  EXPECT_EQ(CryptPasswordHash("password", "ab"), SystemCrypt("password", "ab"));
  EXPECT_EQ(CryptPasswordHash("password", "a"), Hash("password", "a"));
}

}  // namespace
}  // namespace qv

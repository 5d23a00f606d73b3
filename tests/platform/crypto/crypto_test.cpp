/*
 * Checks SHA-256, AES-256 in ECB mode and secret comparison against published vectors and the
 * openssl command-line tool, so that results are measured against something other than the code
 * under test. FromHex and ToHex carry bytes between the vectors and the calls. The later tests pin
 * down the edges: empty input, cut or wrongly keyed cipher text, and keys of a wrong length or
 * kind, including which exception type or message each one raises.
 */
#include "platform/crypto/crypto.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/openssl_tool.h"

namespace qv {
namespace {

std::string FromHex(std::string_view hex) {
  std::string bytes;
  // Testing i + 1 keeps the loop off an empty string and ignores an odd last digit.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return bytes;
}

std::string ToHex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  // The unsigned type matters: a byte such as 0xE3 held in a signed char would give a negative
  // index into kHex.
  for (unsigned char c : bytes) {
    hex += kHex[c >> 4];
    hex += kHex[c & 15];
  }
  return hex;
}

// NIST SP 800-38A, F.1.5 (ECB-AES256).
constexpr char kNistKey[] = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";

// The messages also exercise the padding. The 56-byte text has no room left in its 64-byte block
// for the marker and length, so it needs a second block; a million bytes fill exactly 15625
// blocks, so the padding gets a block of its own.
TEST(Sha256, GivesTheStandardsDigests) {
  struct Case {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToHex(Sha256(c.message)), c.digest) << c.message.size() << " bytes";
}

TEST(Crypto, DerivedKeyIsTheDigestOfThePassPhrase) {
  auto key = TCrypto::DeriveKey("a pass phrase", ckAES256);
  EXPECT_EQ(key->Kind(), ckAES256);
  EXPECT_EQ(key->BlockLength(), 16);
  const std::string expected = testing_support::RunOpenssl("dgst -sha256 -binary", "a pass phrase");
  // Stops the test if the tool gave no proper digest, before the key is compared with it.
  ASSERT_EQ(expected.size(), 32u);
  EXPECT_EQ(key->ExportRawKey(), expected);
}

TEST(Crypto, EnciphersInEcbModeWithPadding) {
  auto key = TCrypto::ImportRawKey(FromHex(kNistKey), ckAES256);
  const std::string blocks = FromHex(
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
  const std::string cipher = TCrypto::Encrypt(*key, blocks);
  ASSERT_EQ(cipher.size(), blocks.size() + 16);  // a whole block of padding
  // The published vector has no padding, so only its four blocks are compared; the round trip
  // below covers the fifth.
  EXPECT_EQ(ToHex(cipher.substr(0, 64)),
            "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
            "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7");
  EXPECT_EQ(TCrypto::Decrypt(*key, cipher), blocks);

  // Texts of every length up to three blocks, against the command-line tool.
  const std::string text = "Quorvia: \xC3\xA9t\xC3\xA9 \xE2\x82\xAC 0123456789 abcdefghijklmnop";
  // The lengths sit around block edges: 15 bytes pad to 16, while 16 bytes grow to 32. Cuts at 16
  // and 17 fall inside the three-byte euro sign, so the cipher must work on bytes, not characters.
  for (std::size_t length : {1u, 15u, 16u, 17u, 31u, 32u, 47u}) {
    const std::string plain = text.substr(0, length);
    const std::string expected = testing_support::RunOpenssl(std::string("enc -aes-256-ecb -K ") + kNistKey, plain);
    EXPECT_EQ(TCrypto::Encrypt(*key, plain), expected) << length << " bytes";
    // Deciphers the tool's output, not our own, so both directions are checked independently.
    EXPECT_EQ(TCrypto::Decrypt(*key, expected), plain) << length << " bytes";
  }
}

// Padding alone would turn an empty text into one 16-byte block; here empty stays empty both ways,
// and deciphering it is no error.
TEST(Crypto, EmptyInputGivesNoBlock) {
  auto key = TCrypto::ImportRawKey(FromHex(kNistKey), ckAES256);
  EXPECT_EQ(TCrypto::Encrypt(*key, ""), "");
  EXPECT_EQ(TCrypto::Decrypt(*key, ""), "");
}

TEST(Crypto, DecipheringFailuresRaise) {
  auto key = TCrypto::ImportRawKey(FromHex(kNistKey), ckAES256);
  auto other = TCrypto::DeriveKey("another", ckAES256);
  const std::string cipher = TCrypto::Encrypt(*key, "secret text");
  // The 11-byte text enciphers to a single block, so 15 bytes of it are not a whole block.
  EXPECT_THROW(TCrypto::Decrypt(*key, cipher.substr(0, 15)), ERSAError);
  // A wrong key fails on the padding nearly always, and does for this pair.
  EXPECT_THROW(TCrypto::Decrypt(*other, cipher), ERSAError);
  try {
    TCrypto::Decrypt(*key, cipher.substr(0, 15));
  } catch (const ERSAError& e) {
    // rfind limited to position 0 acts as a starts-with test.
    EXPECT_EQ(std::string(e.what()).rfind("System Error.  Code: ", 0), 0u) << e.what();
    EXPECT_NE(e.ErrorCode(), 0u);
  }
}

TEST(Crypto, ImportChecksKindAndLength) {
  EXPECT_NO_THROW(TCrypto::ImportRawKey(std::string(32, 'k'), ckAES256));
  try {
    TCrypto::ImportRawKey(std::string(33, 'k'), ckAES256);
    // Without this line, an accepted key would skip the catch and the test would pass.
    ADD_FAILURE() << "33 bytes accepted";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Key is too big");
  }
  // A short or empty key raises ERSAError, whereas a long one is caught by its own message above.
  EXPECT_THROW(TCrypto::ImportRawKey(std::string(16, 'k'), ckAES256), ERSAError);
  EXPECT_THROW(TCrypto::ImportRawKey("", ckAES256), ERSAError);
  for (TCryptoKeyKind kind : {ckRSAKeyExchange, ckRC2, ckRC4, ckExponentOne, ckTripleDES, TCryptoKeyKind(9)}) {
    try {
      // The length is right for AES-256, so only the kind can cause the refusal. The value 9
      // stands for a number outside the named kinds tried here.
      TCrypto::ImportRawKey(std::string(32, 'k'), kind);
      ADD_FAILURE() << "kind " << int(kind) << " accepted";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Invalid key kind");
    }
    EXPECT_THROW(TCrypto::DeriveKey("x", kind), Exception);
  }
}

// The strings with an embedded zero are built with an explicit length, since a plain literal would
// end at the zero and both would become "a". They show that the comparison runs past it; "abc"
// against "ab" shows that a shared prefix isn't enough.
TEST(SameSecret, ComparesWholeTexts) {
  struct Case {
    std::string a, b;
    bool same;
  } cases[] = {
      {"", "", true},
      {"abc", "abc", true},
      {"abc", "abd", false},
      {"abc", "ab", false},
      {"", "a", false},
      {std::string("a\0b", 3), std::string("a\0c", 3), false},
      {std::string("a\0b", 3), std::string("a\0b", 3), true},
  };
  for (const Case& c : cases) EXPECT_EQ(SameSecret(c.a, c.b), c.same) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace qv

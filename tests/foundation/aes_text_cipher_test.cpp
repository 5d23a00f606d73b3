#include "foundation/aes_text_cipher.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/base64.h"
#include "foundation/cipher_settings.h"
#include "platform/crypto/crypto.h"
#include "tests/foundation/cipher_test_support.h"

namespace qv {
namespace {

using testing_support::RunOpenssl;
using testing_support::ToHex;
using AESTextCipher = testing_support::TMachineSettingsTest;

// The key text the openssl tool derives: Base64 of the SHA-256 digest of the pass phrase.
std::string OpenSslKeyText(const std::string& pass_phrase) {
  return BytesToBase64Text(RunOpenssl("dgst -sha256 -binary", pass_phrase));
}

// The Base64 cipher text the openssl tool makes with the raw key of a key text.
std::string OpenSslCipherText(const std::string& text, const std::string& key_text) {
  return BytesToBase64Text(RunOpenssl("enc -aes-256-ecb -K " + ToHex(Base64TextToBytes(key_text)), text));
}

TEST_F(AESTextCipher, DerivedKeysAreTheSha256OfThePassPhrase) {
  const std::string lower_login = "jsmith";
  for (std::string pass : {std::string("x"), std::string("a pass phrase"),
                           CipherSetting(csLoginPassPhrasePiece) + lower_login, std::string("caf\xC3\xA9")}) {
    const std::string key_text = DeriveAESKeyText(pass);
    EXPECT_EQ(key_text, OpenSslKeyText(pass)) << pass;
    EXPECT_EQ(key_text.size(), 44u);
    EXPECT_EQ(Base64TextToBytes(key_text).size(), 32u);
    EXPECT_EQ(DeriveAESKeyText(pass), key_text);
  }
  EXPECT_NE(DeriveAESKeyText("a"), DeriveAESKeyText("b"));
}

TEST_F(AESTextCipher, CipherTextsAreTheOpenSslToolsAndDeterministic) {
  const std::string key = DeriveAESKeyText("key seed");
  for (std::string text : {std::string("p"), std::string("sixteen bytes!!!"),
                           std::string("Gr\xC3\xBC\xC3\x9F"
                                       "e \xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC"),
                           std::string(100, 'L')}) {
    const std::string cipher = EncryptTextAES(text, key);
    EXPECT_EQ(cipher, OpenSslCipherText(text, key)) << text;
    EXPECT_EQ(EncryptTextAES(text, key), cipher) << "a fresh encipherment must match the stored one";
    EXPECT_EQ(DecryptTextAES(cipher, key), text);
  }
  // Long cipher texts come in Base64 lines of 76 characters.
  const std::string long_cipher = EncryptTextAES(std::string(100, 'L'), key);
  EXPECT_EQ(long_cipher.find("\r\n"), 76u);
}

TEST_F(AESTextCipher, EmptyTextEnciphersToNothing) {
  const std::string key = DeriveAESKeyText("key seed");
  EXPECT_EQ(EncryptTextAES("", key), "");
  EXPECT_EQ(DecryptTextAES("", key), "");
}

TEST_F(AESTextCipher, EmptyKeyTextMeansTheInstallationsPassPhrase) {
  const std::string text = "variable value";
  EXPECT_EQ(EncryptTextAES(text, ""), EncryptTextAES(text, DeriveAESKeyText(CipherSetting(csAESPassPhrase))));
  const std::string shipped = EncryptTextAES(text, "");
  SetMachineValue(csAESPassPhrase, "this installation's pass phrase");
  const std::string installed = EncryptTextAES(text, "");
  EXPECT_EQ(installed, EncryptTextAES(text, DeriveAESKeyText("this installation's pass phrase")));
  EXPECT_NE(installed, shipped);
  EXPECT_EQ(DecryptTextAES(installed, ""), text);
}

TEST_F(AESTextCipher, FailuresRaise) {
  const std::string key = DeriveAESKeyText("right");
  const std::string cipher = EncryptTextAES("secret", key);
  EXPECT_THROW(DecryptTextAES(cipher, DeriveAESKeyText("wrong")), ERSAError);
  EXPECT_THROW(DecryptTextAES("QUJD", key), ERSAError);  // 3 bytes: no whole block
  EXPECT_THROW(DecryptTextAES("QU!D", key), Exception);  // not Base64
  EXPECT_THROW(EncryptTextAES("secret", "not base64!"), Exception);
  try {
    EncryptTextAES("secret", BytesToBase64Text(std::string(33, 'k')));
    ADD_FAILURE() << "a 33-byte key was taken";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Key is too big");
  }
  EXPECT_THROW(EncryptTextAES("secret", BytesToBase64Text(std::string(16, 'k'))), ERSAError);
}

}  // namespace
}  // namespace qv

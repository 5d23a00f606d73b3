#include "foundation/aes_text_cipher.h"

#include "foundation/base64.h"
#include "foundation/cipher_settings.h"
#include "platform/crypto/crypto.h"

namespace qv {
namespace {

std::unique_ptr<TCryptoKeys> KeyOf(std::string_view key_text) {
  std::string raw =
      Base64TextToBytes(key_text.empty() ? DeriveAESKeyText(CipherSetting(csAESPassPhrase)) : std::string(key_text));
  auto key = TCrypto::ImportRawKey(raw, ckAES256);
  WipeSecret(raw);
  return key;
}

}  // namespace

std::string DeriveAESKeyText(std::string_view pass_phrase) {
  auto key = TCrypto::DeriveKey(pass_phrase, ckAES256);
  std::string raw = key->ExportRawKey();
  std::string text = BytesToBase64Text(raw);
  WipeSecret(raw);
  return text;
}

std::string EncryptTextAES(std::string_view text, std::string_view key_text) {
  auto key = KeyOf(key_text);
  return BytesToBase64Text(TCrypto::Encrypt(*key, text));
}

std::string DecryptTextAES(std::string_view cipher_text, std::string_view key_text) {
  auto key = KeyOf(key_text);
  return TCrypto::Decrypt(*key, Base64TextToBytes(cipher_text));
}

}  // namespace qv

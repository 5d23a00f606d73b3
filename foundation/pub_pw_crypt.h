#pragma once
// The second names of the DES text cipher, used by the record links of the automation
// objects. They are the same cipher as foundation/pw_crypt.h, under the same key rules.

#include <string>
#include <string_view>

#include "foundation/pw_crypt.h"

namespace qv {

// DESCryptString.
inline std::string PubDESCryptString(std::string_view data, std::string_view key_text, bool encrypt) {
  return DESCryptString(data, key_text, encrypt);
}
// EncryptText.
inline std::string PubEncryptText(std::string_view plain_text, std::string_view key_text) {
  return EncryptText(plain_text, key_text);
}
// DecryptText.
inline std::string PubDecryptText(std::string_view cipher_text, std::string_view key_text) {
  return DecryptText(cipher_text, key_text);
}

}  // namespace qv

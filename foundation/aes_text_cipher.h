#pragma once
// AES-256 encipherment of texts with keys carried as Base64 text: the "aes:" form of stored
// passwords and credentials, and the cipher of the scripts' AES functions.
//
// The cipher is AES-256 in ECB mode with PKCS #5 padding and no initialisation vector, so
// that the same text under the same key always gives the same cipher text. That is on
// purpose and cannot change: the application login checks a password by enciphering what
// the user typed and comparing the result with the stored value, and stored values made by
// earlier programs of the installation must keep matching. A random vector would make every
// encipherment different and no stored password would ever match again.
//
// Texts are UTF-8; Base64 texts come in lines of 76 characters ended by CR LF.

#include <string>
#include <string_view>

namespace qv {

// The Base64 text of the 32-byte AES-256 key derived from the pass phrase: the SHA-256
// digest of its bytes (UTF-8).
std::string DeriveAESKeyText(std::string_view pass_phrase);

// The Base64 text of the text's bytes enciphered under the key (the Base64 text of 32
// bytes); an empty text for an empty text. An empty key text means the key derived from the
// installation's AES pass phrase (foundation/cipher_settings.h). Raises Exception "Invalid
// data" for a key text that is not Base64, "Key is too big" for a key of more than 32 bytes
// and ERSAError for one of fewer.
std::string EncryptTextAES(std::string_view text, std::string_view key_text);

// The text that EncryptTextAES enciphered under the same key text; raises as EncryptTextAES
// does, "Invalid data" for a cipher text that is not Base64 and ERSAError when the bytes do
// not decipher (most often: another key). The bytes come back as they were enciphered.
std::string DecryptTextAES(std::string_view cipher_text, std::string_view key_text);

}  // namespace qv

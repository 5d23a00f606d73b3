#pragma once
// The DES text cipher with which the program stores secrets in the registry, in alias files
// and in the database (database and proxy passwords, configuration URLs and the like).
//
// Cipher texts are upper-case hexadecimal, 16 digits per 8-byte block. The cipher is
// deterministic and has no integrity check; it exists because earlier programs of the
// installation stored texts with it. Keys are made from the callers' key texts and the
// installation's text cipher word (foundation/cipher_settings.h).
//
// Texts are bytes: a key text of n "characters" is n bytes.

#include <string>
#include <string_view>

#include "platform/crypto/des.h"
#include "platform/rtl/exceptions.h"

namespace qv {

// Enciphers `data` (any bytes) or deciphers it (hexadecimal text) with DES in ECB mode.
// The key is the first 8 bytes of a key text of 8 to 15 bytes; of any other key text, its
// first (length mod 8) bytes followed by zero bytes (so 16 bytes give the all-zero key).
// Encrypting pads the last block with zero bytes and gives 16 upper-case hexadecimal digits
// per block. Decrypting reads two digits a byte (either case; an odd last digit is ignored)
// and keeps each deciphered block up to its first zero byte. Raises EConvertError for a
// pair of digits that is not hexadecimal.
std::string DESCryptString(std::string_view data, std::string_view key_text, bool encrypt);

// DESCryptString of the plain text with the key text followed by the text cipher word; an
// empty text on any error.
std::string EncryptText(std::string_view plain_text, std::string_view key_text);
// The inverse of EncryptText; an empty text on any error (a malformed hexadecimal text).
std::string DecryptText(std::string_view cipher_text, std::string_view key_text);

// A password enciphered under key prefix + purpose + text cipher word + the login part
// (GetLoginName of the mode and login name, foundation/login_name.h); an empty text on any
// error. The modes are those of GetLoginName.
std::string EncryptPassword(int authentication_mode, std::string_view key_prefix, std::string_view password,
                            std::string_view purpose, std::string_view login_name);
// The inverse of EncryptPassword. A stored value that begins with "+" holds the rest in the
// older key form, key prefix + purpose + text cipher word + key prefix. An empty text on any
// error.
std::string DecryptPassword(int authentication_mode, std::string_view key_prefix, std::string_view stored_value,
                            std::string_view purpose, std::string_view login_name);

// One DES operation on an 8-byte block under an 8-byte key (the stream cipher's block).
TDesBlock DESCryptBlock(const TDesBlock& input, const TDesBlock& key, bool encrypt);

}  // namespace qv

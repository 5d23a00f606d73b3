#include "foundation/pw_crypt.h"

#include <algorithm>

#include "foundation/cipher_settings.h"
#include "foundation/login_name.h"
#include "platform/crypto/crypto.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/hex.h"

namespace qv {
namespace {

TDesBlock KeyOf(std::string_view key_text) {
  // Stored cipher texts depend on this rule, odd as it is for key texts of 16 or more bytes.
  std::size_t used = key_text.size() >= 8 && key_text.size() <= 15 ? 8 : key_text.size() % 8;
  TDesBlock key{};
  std::copy_n(key_text.begin(), used, key.begin());
  return key;
}

std::string HexToBytes(std::string_view hex) {
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    int high = HexDigitValue(hex[i]);
    int low = HexDigitValue(hex[i + 1]);
    if (high < 0 || low < 0) throw EConvertError("DESCryptString: The cipher text is not hexadecimal");
    bytes += static_cast<char>((high << 4) | low);
  }
  return bytes;
}

std::string PasswordKey(std::string_view key_prefix, std::string_view purpose, std::string_view suffix) {
  std::string key(key_prefix);
  key += purpose;
  key += CipherSetting(csTextCipherWord);
  key += suffix;
  return key;
}

}  // namespace

std::string DESCryptString(std::string_view data, std::string_view key_text, bool encrypt) {
  std::string bytes = encrypt ? std::string(data) : HexToBytes(data);
  TDesBlock key_bytes = KeyOf(key_text);
  TDesKey key(key_bytes);
  WipeSecret(key_bytes.data(), key_bytes.size());

  std::string result;
  for (std::size_t offset = 0; offset < bytes.size(); offset += 8) {
    TDesBlock block{};
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), std::min<std::size_t>(8, bytes.size() - offset),
                block.begin());
    if (encrypt) {
      for (std::uint8_t byte : key.EncryptBlock(block)) AppendHexByte(result, byte);
    } else {
      TDesBlock plain = key.DecryptBlock(block);
      auto end = std::find(plain.begin(), plain.end(), 0);
      result.append(plain.begin(), end);
    }
  }
  return result;
}

std::string EncryptText(std::string_view plain_text, std::string_view key_text) {
  try {
    return DESCryptString(plain_text, std::string(key_text) + CipherSetting(csTextCipherWord), true);
  } catch (...) {
    return {};
  }
}

std::string DecryptText(std::string_view cipher_text, std::string_view key_text) {
  try {
    return DESCryptString(cipher_text, std::string(key_text) + CipherSetting(csTextCipherWord), false);
  } catch (...) {
    return {};
  }
}

std::string EncryptPassword(int authentication_mode, std::string_view key_prefix, std::string_view password,
                            std::string_view purpose, std::string_view login_name) {
  try {
    return DESCryptString(password, PasswordKey(key_prefix, purpose, GetLoginName(authentication_mode, login_name)),
                          true);
  } catch (...) {
    return {};
  }
}

std::string DecryptPassword(int authentication_mode, std::string_view key_prefix, std::string_view stored_value,
                            std::string_view purpose, std::string_view login_name) {
  try {
    if (!stored_value.empty() && stored_value.front() == '+') {
      return DESCryptString(stored_value.substr(1), PasswordKey(key_prefix, purpose, key_prefix), false);
    }
    return DESCryptString(stored_value, PasswordKey(key_prefix, purpose, GetLoginName(authentication_mode, login_name)),
                          false);
  } catch (...) {
    return {};
  }
}

TDesBlock DESCryptBlock(const TDesBlock& input, const TDesBlock& key, bool encrypt) {
  TDesKey schedule(key);
  return encrypt ? schedule.EncryptBlock(input) : schedule.DecryptBlock(input);
}

}  // namespace qv

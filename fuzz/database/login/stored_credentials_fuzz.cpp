// Feeds arbitrary stored values to the readers of stored credentials (the "aes:" form and
// the DES form) and to the AES and DES text ciphers under them. A value that deciphers must
// encipher again into a value that deciphers to the same text; any text enciphered must
// decipher to itself. Malformed values give an empty text (or raise Exception where the
// cipher's contract says so), never anything else.
//
// Input: a choice byte (the authentication mode), the user name, login source, database
// part, server part and type name each up to a NUL byte, then the stored value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "database/login/stored_credentials.h"
#include "foundation/aes_text_cipher.h"
#include "foundation/pw_crypt.h"
#include "fuzz/platform/rtl/fuzz_support.h"
#include "platform/rtl/exceptions.h"

namespace {

using qv::fuzz::Check;

bool HasZeroByte(std::string_view text) { return text.find('\0') != std::string_view::npos; }

void AESRoundTrip(std::string_view value, std::string_view key_text) {
  try {
    const std::string plain = qv::DecryptTextAES(value, key_text);
    Check(qv::DecryptTextAES(qv::EncryptTextAES(plain, key_text), key_text) == plain,
          "an AES plain text changes through encipherment");
  } catch (const qv::Exception&) {}
  try {
    Check(qv::DecryptTextAES(qv::EncryptTextAES(value, key_text), key_text) == value,
          "an AES cipher text does not decipher to its text");
  } catch (const qv::Exception&) {}
}

void DESRoundTrip(std::string_view value, std::string_view key_text) {
  const std::string plain = qv::DecryptText(value, key_text);
  Check(!HasZeroByte(plain), "a deciphered DES text holds a zero byte");
  Check(qv::DecryptText(qv::EncryptText(plain, key_text), key_text) == plain,
        "a DES plain text changes through encipherment");
  if (!HasZeroByte(value))
    Check(qv::DecryptText(qv::EncryptText(value, key_text), key_text) == value,
          "a DES cipher text does not decipher to its text");
  try {
    (void)qv::DESCryptString(value, key_text, false);
  } catch (const qv::EConvertError&) {}
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qv::fuzz::UseScratchRegistry();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv::fuzz::TInput input(data, size);
  const int authentication = input.Byte() % 6;
  const std::string_view user_name = input.Text();
  const std::string_view login_source = input.Text();
  const std::string_view database_part = input.Text();
  const std::string_view server_part = input.Text();
  const std::string_view type_name = input.Text();
  const std::string_view stored = input.Rest();

  const std::string plain = qv::DecryptStoredCredential(authentication, user_name, stored, login_source, database_part,
                                                        server_part, type_name);
  const std::string restored = qv::EncryptStoredCredential(authentication, user_name, plain, login_source,
                                                           database_part, server_part, type_name);
  Check(qv::DecryptStoredCredential(authentication, user_name, restored, login_source, database_part, server_part,
                                    type_name) == plain,
        "a stored credential changes through storing it again");

  const std::string des = qv::EncryptPassword(authentication, user_name, stored, type_name, login_source);
  if (!HasZeroByte(stored))
    Check(qv::DecryptPassword(authentication, user_name, des, type_name, login_source) == stored,
          "a DES password does not decipher to itself");

  AESRoundTrip(stored, qv::DeriveAESKeyText(user_name));
  AESRoundTrip(stored, user_name);  // a key text of the caller's, which may be malformed
  DESRoundTrip(stored, user_name);
  return 0;
}

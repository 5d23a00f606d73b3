#include "database/login/stored_credentials.h"

#include "database/login/login_options.h"
#include "foundation/aes_text_cipher.h"
#include "foundation/cipher_settings.h"
#include "foundation/login_name.h"
#include "foundation/pw_crypt.h"
#include "platform/registry/registry.h"
#include "platform/rtl/text.h"

namespace qv {
namespace {

constexpr std::string_view kAESPrefix = "aes:";

std::string CredentialKey(int authentication, std::string_view user_name, std::string_view login_source,
                          std::string_view database_part) {
  std::string phrase;
  phrase += user_name;
  phrase += database_part;
  phrase += CipherSetting(csCredentialPassPhrasePiece);
  phrase += GetLoginName(authentication, login_source);
  return DeriveAESKeyText(phrase);
}

std::string Purpose(std::string_view type_name, std::string_view server_part, std::string_view database_part) {
  std::string purpose(type_name);
  purpose += server_part;
  purpose += database_part;
  return purpose;
}

}  // namespace

std::string PersonnelPasswordKeyWord() { return CipherSetting(csPasswordKeyWord); }

std::string ProxyPasswordKeyWord() { return CipherSetting(csProxyKeyWord); }

bool IsAESStoredValue(std::string_view value) {
  return value.size() >= kAESPrefix.size() && SameText(value.substr(0, kAESPrefix.size()), kAESPrefix);
}

std::string EncryptStoredCredential(int authentication, std::string_view user_name, std::string_view text,
                                    std::string_view login_source, std::string_view database_part,
                                    std::string_view server_part, std::string_view type_name) {
  if (StoredCredentialsUseAES()) {
    try {
      return std::string(kAESPrefix) +
             EncryptTextAES(text, CredentialKey(authentication, user_name, login_source, database_part));
    } catch (const std::exception&) {
      // The DES form below still stores the value in a form every reader knows.
    }
  }
  return EncryptPassword(authentication, user_name, text, Purpose(type_name, server_part, database_part), login_source);
}

std::string DecryptStoredCredential(int authentication, std::string_view user_name, std::string_view stored_value,
                                    std::string_view login_source, std::string_view database_part,
                                    std::string_view server_part, std::string_view type_name) {
  if (IsAESStoredValue(stored_value)) {
    try {
      return DecryptTextAES(stored_value.substr(kAESPrefix.size()),
                            CredentialKey(authentication, user_name, login_source, database_part));
    } catch (const std::exception&) {
      return {};
    }
  }
  return DecryptPassword(authentication, user_name, stored_value, Purpose(type_name, server_part, database_part),
                         login_source);
}

std::string PersonnelAESPassword(std::string_view login, std::string_view password) {
  std::string lower = LowerCase(login);
  std::string key = DeriveAESKeyText(CipherSetting(csLoginPassPhrasePiece) + lower);
  return std::string(kAESPrefix) + EncryptTextAES(password, key);
}

std::string PersonnelDESPassword(int authentication, std::string_view login, std::string_view password) {
  std::string lower = LowerCase(login);
  return EncryptPassword(authentication, lower, password, PersonnelPasswordKeyWord(), lower);
}

}  // namespace qv

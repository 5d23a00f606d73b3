#pragma once
// The stored forms of connection credentials (the registry's "Username" and "Password"
// values of a connection) and the key words the login's ciphers mix in.
//
// Two forms exist and both are read everywhere, since other programs of the installation
// read and write the same values:
//   "aes:" + the AES text cipher's output, under a key derived from user name + database
//          part + the installation's credential pass-phrase piece + the login name;
//   anything else: the DES password cipher with the user name as key prefix and
//          type name + server part + database part as purpose.
// For the "Username" value itself the user name and the login source are empty.

#include <string>
#include <string_view>

namespace qv {

// The installation's key word of the DES form of Personnel passwords (7 lower-case letters),
// the value "Password Key Word" of the installation settings (foundation/cipher_settings.h),
// else the shipped default. A secret: never log or show it.
std::string PersonnelPasswordKeyWord();
// The installation's key word of stored proxy passwords (5 letters), the value "Proxy Key
// Word" of the installation settings, else the shipped default. A secret likewise.
std::string ProxyPasswordKeyWord();

// Whether the stored value is in the "aes:" form (the prefix in any case).
bool IsAESStoredValue(std::string_view value);

// The stored form of `text`: "aes:" form unless the option "PreventAES" is set (falling back
// to the DES form when AES fails), else the DES form. `type_name` is the display name of the
// connection kind ("Local Alias" for a connection chosen through a local alias).
std::string EncryptStoredCredential(int authentication, std::string_view user_name, std::string_view text,
                                    std::string_view login_source, std::string_view database_part,
                                    std::string_view server_part, std::string_view type_name);
// The text of a stored value of either form; an empty text when it cannot be deciphered.
std::string DecryptStoredCredential(int authentication, std::string_view user_name, std::string_view stored_value,
                                    std::string_view login_source, std::string_view database_part,
                                    std::string_view server_part, std::string_view type_name);

// The "aes:" form of a Personnel password of `login` (lower-cased here): "aes:" + AES of the
// password under the key of the installation's login pass-phrase piece + the login. Raises
// what the AES cipher raises.
std::string PersonnelAESPassword(std::string_view login, std::string_view password);
// The DES form of a Personnel password of `login` (lower-cased here) in `authentication`
// mode; empty on any error.
std::string PersonnelDESPassword(int authentication, std::string_view login, std::string_view password);

}  // namespace qv

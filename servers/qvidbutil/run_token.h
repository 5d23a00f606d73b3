#pragma once
// The credential cipher of stored test connections and run tokens, and the token text: user
// name, password and connection string joined with "|", enciphered so that a second script
// process can take over a connection without asking for credentials again.
//
// Inside the token text "|" and "\" of a field are escaped with "\"; a text written without
// escapes reads as it always did. Token texts are secrets: nothing logs or shows them.

#include <optional>
#include <string>
#include <string_view>

namespace qv::qvidbutil {

// The key name of stored user names; a stored password's key name is the plain user name
// followed by it.
inline constexpr const char* kUserKeyName = "kqzr7w";
// The key name of token texts.
inline constexpr const char* kTokenKeyName = "hvmx4pneal9w";

// DESCryptString of `text` under `key_name` followed by the installation's key suffix ("DBUtils
// Key Suffix", foundation/cipher_settings.h), as hexadecimal text; an empty text on any failure.
std::string EncipherText(std::string_view text, std::string_view key_name);
// The inverse of EncipherText; an empty text on any failure.
std::string DecipherText(std::string_view cipher_text, std::string_view key_name);

// The plain token text of a user, a password and a connection string.
std::string JoinTokenText(std::string_view user, std::string_view password, std::string_view connection);
// The three fields of a plain token text; nothing when it does not hold exactly three.
struct TTokenFields {
  std::string user;
  std::string password;
  std::string connection;
};
std::optional<TTokenFields> SplitTokenText(std::string_view text);

}  // namespace qv::qvidbutil

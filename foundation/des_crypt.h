#pragma once
// TDESCrypt: the traditional DES-based crypt(3) password hash, with which passwords of
// application logins can be stored.
//
// Texts are taken as bytes: a password or salt "character" is one byte.

#include <string>
#include <string_view>

#include "platform/reflect/component.h"

namespace qv {

class TDESCrypt : public TComponent {
public:
  // All three texts empty.
  explicit TDESCrypt(TComponent* owner = nullptr);

  // The password; setting it keeps its first 8 bytes, all crypt(3) uses.
  const std::string& Input() const { return input_; }
  void SetInput(std::string_view value);
  // The salt; setting it keeps its first 8 bytes, of which the first two are used.
  const std::string& Salt() const { return salt_; }
  void SetSalt(std::string_view value);
  // The hash made by the last Execute.
  const std::string& Output() const { return output_; }

  // Sets Output to the 13-character crypt(3) hash of Input with Salt (the two salt
  // characters, then 11 of "./0-9A-Za-z"), or to an empty text when Input is empty. A salt
  // shorter than two characters is taken as two blanks. A salt character outside
  // "./0-9A-Za-z" counts as 0 in the hash but is copied into the output as it stands.
  // Always true.
  bool Execute();

private:
  std::string input_;
  std::string salt_;
  std::string output_;
};

// The Output of a TDESCrypt with these Input and Salt; an empty text for an empty password
// or when hashing fails.
std::string CryptPasswordHash(std::string_view password, std::string_view salt);

}  // namespace qv

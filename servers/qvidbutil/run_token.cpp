#include "servers/qvidbutil/run_token.h"

#include <vector>

#include "foundation/cipher_settings.h"
#include "foundation/pw_crypt.h"

namespace qv::qvidbutil {

namespace {

void AppendEscaped(std::string& text, std::string_view field) {
  for (char c : field) {
    if (c == '|' || c == '\\') text += '\\';
    text += c;
  }
}

}  // namespace

std::string EncipherText(std::string_view text, std::string_view key_name) {
  try {
    return DESCryptString(text, std::string(key_name) + CipherSetting(csDBUtilsKeySuffix), true);
  } catch (...) {
    return {};
  }
}

std::string DecipherText(std::string_view cipher_text, std::string_view key_name) {
  try {
    return DESCryptString(cipher_text, std::string(key_name) + CipherSetting(csDBUtilsKeySuffix), false);
  } catch (...) {
    return {};
  }
}

std::string JoinTokenText(std::string_view user, std::string_view password, std::string_view connection) {
  std::string text;
  AppendEscaped(text, user);
  text += '|';
  AppendEscaped(text, password);
  text += '|';
  AppendEscaped(text, connection);
  return text;
}

std::optional<TTokenFields> SplitTokenText(std::string_view text) {
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '|' || text[i + 1] == '\\')) {
      fields.back() += text[++i];
    } else if (c == '|') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  if (fields.size() != 3) return std::nullopt;
  return TTokenFields{std::move(fields[0]), std::move(fields[1]), std::move(fields[2])};
}

}  // namespace qv::qvidbutil

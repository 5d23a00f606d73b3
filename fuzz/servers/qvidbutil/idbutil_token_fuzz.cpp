// Feeds arbitrary bytes to the run-token text: split into three fields, each field survives the
// escape, encipher, decipher and split round trip; and any text given as an enciphered token
// deciphers or gives an empty text without reading past its end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "servers/qvidbutil/run_token.h"

using namespace qv::qvidbutil;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The text as a token a script handed over.
  SplitTokenText(DecipherText(text, kTokenKeyName));
  // The text cut into three fields as user, password and connection string. The cipher keeps
  // texts up to a zero byte, so fields are taken without them.
  std::string clean;
  for (char c : text)
    if (c != '\0') clean += c;
  const std::size_t a = clean.size() / 3;
  const std::size_t b = 2 * clean.size() / 3;
  const std::string user = clean.substr(0, a), password = clean.substr(a, b - a), connection = clean.substr(b);
  const auto fields = SplitTokenText(
      DecipherText(EncipherText(JoinTokenText(user, password, connection), kTokenKeyName), kTokenKeyName));
  if (!fields || fields->user != user || fields->password != password || fields->connection != connection) std::abort();
  return 0;
}

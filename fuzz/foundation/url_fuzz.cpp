// Feeds arbitrary texts to the URL cracker, the normaliser of http and https URLs and the
// percent-coding of texts. A normal form must be its own normal form and crack to the same
// parts; percent-coding any bytes must decode to those bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/url_utils.h"
#include "fuzz/platform/rtl/fuzz_support.h"
#include "platform/net/url_request.h"

namespace {

using qv::fuzz::Check;

bool SameParts(const qv::TUrlParts& a, const qv::TUrlParts& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port && a.path == b.path && a.query == b.query;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  qv::TUrlParts parts;
  if (qv::CrackUrl(text, parts)) {
    Check(parts.port >= 0 && parts.port <= 65535, "a cracked URL has a port outside 0 .. 65535");
    for (char c : parts.scheme) Check(!(c >= 'A' && c <= 'Z'), "a cracked scheme is not in lower case");
  }
  std::string normal;
  if (qv::NormalizeHttpUrl(text, normal)) {
    qv::TUrlParts first, second;
    Check(qv::CrackUrl(normal, first), "a normal URL does not crack");
    Check(first.scheme == "http" || first.scheme == "https", "a normal URL of another scheme");
    std::string twice;
    Check(qv::NormalizeHttpUrl(normal, twice), "a normal URL is refused by the normaliser");
    Check(twice == normal, "a normal URL is not its own normal form");
    Check(qv::CrackUrl(twice, second) && SameParts(first, second), "a normal URL cracks differently twice");
  }

  const std::string decoded = qv::UrlDecode(text);
  Check(decoded.size() <= text.size(), "decoding makes a text longer");
  const std::string encoded = qv::UrlEncode(text);
  Check(qv::UrlDecode(encoded) == text, "a percent-coded text does not decode to itself");
  Check(qv::UrlEncode(qv::UrlDecode(encoded)) == encoded, "percent-coding is not stable");
  return 0;
}

#include "script/ovra/encoding_builtins.h"

#include <string>

#include "foundation/base64.h"
#include "foundation/string_utils.h"
#include "foundation/url_utils.h"
#include "script/ovra/binary_arguments.h"

namespace qv::ovra {
namespace {

constexpr const char* kOnlyEncodable = "Only byte arrays, strings or streams can be encoded";

Variant URLEncode(TOvraCall& call) { return Variant(UrlEncode(TextArgument(call, 0))); }
Variant URLDecode(TOvraCall& call) { return Variant(UrlDecode(TextArgument(call, 0))); }
Variant XMLEncode(TOvraCall& call) { return Variant(XmlEscape(TextArgument(call, 0))); }
Variant XMLDecode(TOvraCall& call) { return Variant(XmlUnescape(TextArgument(call, 0))); }

Variant EncodeBase64(TOvraCall& call) {
  const TBinaryValue input = BinaryArgument(call.Arg(0), TBinaryInput::kTextBytesOrStream, kOnlyEncodable);
  const std::string encoded = BytesToBase64Text(input.bytes);
  if (input.array_like) return ByteArrayResult(encoded);
  return Variant(encoded);
}

Variant DecodeBase64(TOvraCall& call) {
  const TBinaryValue input = BinaryArgument(call.Arg(0), TBinaryInput::kTextBytesOrStream, kOnlyEncodable);
  const std::string decoded = Base64TextToBytes(input.bytes);
  if (input.array_like) return ByteArrayResult(decoded);
  return TextOrByteArrayResult(decoded, decoded);
}

constexpr const char* kStringParams[] = {"aString"};
constexpr const char* kEncodeBase64Params[] = {"aBlob"};
constexpr const char* kDecodeBase64Params[] = {"anEncodedBlob"};

constexpr TOvraBuiltin kEncodingBuiltins[] = {
    {"URLEncode", 0x17A, TOvraMemberKind::kMethod, kStringParams, 1, URLEncode},
    {"URLDecode", 0x17B, TOvraMemberKind::kMethod, kStringParams, 1, URLDecode},
    {"XMLEncode", 0x17C, TOvraMemberKind::kMethod, kStringParams, 1, XMLEncode},
    {"XMLDecode", 0x17D, TOvraMemberKind::kMethod, kStringParams, 1, XMLDecode},
    {"EncodeBase64", 0x183, TOvraMemberKind::kMethod, kEncodeBase64Params, 1, EncodeBase64},
    {"DecodeBase64", 0x184, TOvraMemberKind::kMethod, kDecodeBase64Params, 1, DecodeBase64},
};

}  // namespace

std::span<const TOvraBuiltin> EncodingBuiltins() { return kEncodingBuiltins; }

}  // namespace qv::ovra

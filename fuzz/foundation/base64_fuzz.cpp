// Feeds arbitrary texts to the Base64 decoder and to the DES stream cipher's decipherment,
// and arbitrary bytes to their encoders. Whatever decodes must encode and decode back to the
// same bytes; bytes enciphered under any pass phrase must decipher to themselves; malformed
// text may raise Exception "Invalid data" only.
//
// Input: a pass phrase up to a NUL byte (empty: the installation's), then the text or bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/base64.h"
#include "fuzz/platform/rtl/fuzz_support.h"
#include "platform/rtl/exceptions.h"

namespace {

using qv::TBase64;
using qv::fuzz::Check;

std::unique_ptr<TBase64> StreamOf(std::string_view bytes) {
  auto stream = std::make_unique<TBase64>();
  stream->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  return stream;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qv::fuzz::UseScratchRegistry();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv::fuzz::TInput input(data, size);
  const std::string_view pass_phrase = input.Text();
  const std::string_view text = input.Rest();

  // Text to bytes and back.
  try {
    const std::string bytes = qv::Base64TextToBytes(text);
    const std::string coded = qv::BytesToBase64Text(bytes);
    Check(qv::Base64TextToBytes(coded) == bytes, "decoded bytes change through Base64 coding");
    Check(StreamOf(text)->Decode()->AsString() == bytes, "the stream decodes other bytes than the text decoder");
  } catch (const qv::Exception&) {}
  // Bytes to text and back.
  const std::string coded = qv::BytesToBase64Text(text);
  Check(qv::Base64TextToBytes(coded) == text, "bytes change through Base64 coding");
  Check(StreamOf(text)->Encode()->AsString() == coded, "the stream codes other text than the text coder");

  // Cipher text to plain bytes and back.
  try {
    const std::string plain = StreamOf(text)->Decrypt(pass_phrase)->AsString();
    const std::string again =
        StreamOf(StreamOf(plain)->Encrypt(pass_phrase)->AsString())->Decrypt(pass_phrase)->AsString();
    Check(again == plain, "deciphered bytes change through encipherment");
  } catch (const qv::Exception&) {}
  // Plain bytes to cipher text and back.
  const std::string cipher = StreamOf(text)->Encrypt(pass_phrase)->AsString();
  Check(StreamOf(cipher)->Decrypt(pass_phrase)->AsString() == text, "enciphered bytes do not decipher to themselves");
  return 0;
}

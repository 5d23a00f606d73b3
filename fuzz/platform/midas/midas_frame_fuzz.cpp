// Feeds arbitrary bytes to the middle tier's frame decoders, as a call and as an answer. A
// frame they take must encode again, and the frame that gives must decode to what encodes to
// the same bytes; a frame they refuse must be refused with EMidasProtocolError.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/platform/rtl/fuzz_support.h"
#include "platform/midas/midas_wire.h"

namespace {

namespace wire = qv::midas_wire;
using qv::fuzz::Check;

void CallRoundTrip(std::string_view frame) {
  wire::TCall call;
  try {
    call = wire::DecodeCall(frame);
  } catch (const qv::EMidasProtocolError&) {
    return;
  }
  const std::string encoded = wire::EncodeCall(call);
  const std::string again = wire::EncodeCall(wire::DecodeCall(encoded));
  Check(encoded == again, "a call changes through encoding and decoding");
}

void AnswerRoundTrip(std::string_view frame) {
  wire::TReply reply;
  wire::TFault fault;
  bool is_reply = false;
  try {
    is_reply = wire::DecodeAnswer(frame, reply, fault);
  } catch (const qv::EMidasProtocolError&) {
    return;
  }
  const std::string encoded = is_reply ? wire::EncodeReply(reply) : wire::EncodeFault(fault);
  wire::TReply reply_again;
  wire::TFault fault_again;
  const bool still_reply = wire::DecodeAnswer(encoded, reply_again, fault_again);
  Check(still_reply == is_reply, "an answer changes its kind through encoding");
  const std::string again = still_reply ? wire::EncodeReply(reply_again) : wire::EncodeFault(fault_again);
  Check(encoded == again, "an answer changes through encoding and decoding");
}

// A single value, without a frame around it. Read alone, its arrays' elements may claim the
// bytes it takes (bytes after it count for a value read from a longer text, not for this one).
void ValueRoundTrip(std::string_view bytes) {
  std::size_t pos = 0;
  qv::Variant value;
  try {
    value = wire::DecodeValue(bytes, pos);
    Check(pos <= bytes.size(), "a value was read past the end of its bytes");
    std::size_t alone = 0;
    value = wire::DecodeValue(bytes.substr(0, pos), alone);
    Check(alone == pos, "a value read alone ends elsewhere");
  } catch (const qv::EMidasProtocolError&) {
    return;
  }
  std::string encoded;
  wire::EncodeValue(encoded, value);
  std::size_t at = 0;
  const qv::Variant back = wire::DecodeValue(encoded, at);
  Check(at == encoded.size(), "an encoded value is not read to its end");
  std::string again;
  wire::EncodeValue(again, back);
  Check(encoded == again, "a value changes through encoding and decoding");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CallRoundTrip(bytes);
  AnswerRoundTrip(bytes);
  if (size >= wire::kHeaderSize) {
    try {
      (void)wire::DecodeHeader(bytes.substr(0, wire::kHeaderSize));
    } catch (const qv::EMidasProtocolError&) {}
    ValueRoundTrip(bytes.substr(wire::kHeaderSize));
  }
  return 0;
}

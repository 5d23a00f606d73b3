#pragma once
// The middle tier's wire format: calls by member name with Variant arguments, their replies
// and their faults, as frames of bytes. The layout is documented in this folder's README.md;
// every transport (HTTP, HTTPS, the TCP socket) carries the same frames. Values use the object
// layer's encoding (platform/com/value_wire.h) without objects.
//
// Decoding never trusts its input: lengths, counts, nesting and kinds are checked, and a
// frame that breaks a rule raises EMidasProtocolError without reading past its end.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/hresult.h"
#include "platform/com/variant.h"
#include "platform/rtl/exceptions.h"

namespace qv {

// A frame that does not follow the format (truncated, unknown kind, too deep, too large).
QV_DECLARE_EXCEPTION(EMidasProtocolError, Exception);

namespace midas_wire {

constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kHeaderSize = 12;
// A body larger than this is refused before it is read.
constexpr std::uint32_t kMaxBody = 256u * 1024u * 1024u;
// Arrays of Variants may nest (a data packet holds rows that hold values) up to this depth.
constexpr int kMaxDepth = 32;

enum class TFrameKind : std::uint8_t { Call = 1, Reply = 2, Fault = 3 };

struct TCall {
  std::string member;
  std::vector<Variant> args;  // in the order the caller wrote them
  std::vector<bool> by_ref;   // one flag per argument
};

struct TReply {
  Variant result;
  // New values of the by-reference arguments: (argument index, value).
  std::vector<std::pair<std::uint32_t, Variant>> by_ref;
};

struct TFault {
  HRESULT code = E_FAIL;
  std::string message;
  std::string source;
};

// Appends the encoding of `value` (by-reference values are followed; objects other than
// null references raise EMidasProtocolError, since they cannot cross).
void EncodeValue(std::string& out, const Variant& value);
// Reads one value at `pos`, advancing it.
Variant DecodeValue(std::string_view data, std::size_t& pos);

// Whole frames, header included.
std::string EncodeCall(const TCall& call);
std::string EncodeReply(const TReply& reply);
std::string EncodeFault(const TFault& fault);

// The header of a frame: its kind and the length of the body that follows. Raises
// EMidasProtocolError for a wrong magic, version or kind, or a body above kMaxBody.
struct THeader {
  TFrameKind kind;
  std::uint32_t body_length;
};
THeader DecodeHeader(std::string_view header);

// The parts of a whole frame; raise EMidasProtocolError when the frame is not of that kind
// or its body does not decode exactly.
TCall DecodeCall(std::string_view frame);
// A reply frame fills `reply` and returns true; a fault frame fills `fault` and returns false.
bool DecodeAnswer(std::string_view frame, TReply& reply, TFault& fault);

}  // namespace midas_wire
}  // namespace qv

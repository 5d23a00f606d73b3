/*
 * Calls, replies and faults are turned into framed bytes and back. Each encoder builds a body and
 * hands it to Frame, which puts the header before it; each decoder gets the body from Body, walks
 * it with one advancing position and ends with CheckEnd. The values themselves are left to
 * value_wire, whose errors are raised again as this format's. One element count covers all values
 * of a body, so many small arguments are limited together rather than one by one.
 */
#include "platform/midas/midas_wire.h"

#include "platform/com/value_wire.h"

namespace qv::midas_wire {

namespace {

constexpr char kMagic[4] = {'Q', 'V', 'M', 'T'};

[[noreturn]] void Bad(const std::string& what) { throw EMidasProtocolError("Middle-tier frame: " + what); }

using value_wire::PutLE;
using value_wire::TElementBudget;

void PutU8(std::string& out, std::uint8_t v) { out.push_back(static_cast<char>(v)); }

// The shared value encoding, its failures told as this format's. The middle tier never lets
// objects cross.
template <class F>
auto Translated(F&& f) -> decltype(f()) {
  // Only EValueWireError is translated; other exceptions pass through unchanged. Bad does not
  // return, so the catch branch needs no result.
  try {
    return f();
  } catch (const EValueWireError& e) {
    Bad(e.Message());
  }
}
void EncodeAt(std::string& out, const Variant& value, std::uint64_t& elements) {
  Translated([&] { value_wire::Encode(out, value, elements); });
}
Variant DecodeAt(std::string_view data, std::size_t& pos, TElementBudget& budget) {
  return Translated([&] { return value_wire::Decode(data, pos, budget); });
}
void PutText(std::string& out, std::string_view text) {
  Translated([&] { value_wire::PutText(out, text); });
}
std::uint64_t Get(std::string_view data, std::size_t& pos, int bytes) {
  return Translated([&] { return value_wire::GetLE(data, pos, bytes); });
}
std::string_view Text(std::string_view data, std::size_t& pos) {
  return Translated([&] { return value_wire::GetText(data, pos); });
}

std::string Frame(TFrameKind kind, const std::string& body) {
  if (body.size() > kMaxBody) Bad("body too large");
  std::string out(kMagic, 4);
  PutU8(out, kVersion);
  PutU8(out, static_cast<std::uint8_t>(kind));
  // Two zero bytes fill the header up to the length: 4 for the magic, 1 version, 1 kind, 2 zero
  // and 4 length make the 12 of kHeaderSize.
  PutLE(out, 0, 2);
  PutLE(out, body.size(), 4);
  return out + body;
}

std::string_view Body(std::string_view frame, TFrameKind& kind) {
  THeader header = DecodeHeader(frame.substr(0, kHeaderSize));
  // DecodeHeader has already refused anything shorter than a header, so this subtraction cannot
  // wrap. The length must match exactly: a 20-byte frame must claim a body of 8. The returned view
  // borrows the frame's bytes.
  if (frame.size() - kHeaderSize != header.body_length) Bad("length does not match its header");
  kind = header.kind;
  return frame.substr(kHeaderSize);
}

void CheckEnd(std::string_view body, std::size_t pos) {
  if (pos != body.size()) Bad("bytes after the end");
}

void CheckElements(std::uint64_t elements, std::size_t bytes) {
  Translated([&] { value_wire::CheckElements(elements, bytes); });
}

}  // namespace

void EncodeValue(std::string& out, const Variant& value) {
  const std::size_t start = out.size();
  std::uint64_t elements = 0;
  EncodeAt(out, value, elements);
  // Only the bytes added by this value count, not what out already held.
  CheckElements(elements, out.size() - start);
}

Variant DecodeValue(std::string_view data, std::size_t& pos) {
  // A position past the end would make the unsigned subtraction below wrap to a huge budget.
  if (pos > data.size()) Bad("truncated");
  TElementBudget budget{data.size() - pos};
  return DecodeAt(data, pos, budget);
}

std::string EncodeCall(const TCall& call) {
  std::string body;
  std::uint64_t elements = 0;
  PutText(body, call.member);
  PutLE(body, call.args.size(), 4);
  for (std::size_t i = 0; i < call.args.size(); ++i) {
    // A by_ref list shorter than the arguments is allowed; arguments without a flag go by value.
    PutU8(body, i < call.by_ref.size() && call.by_ref[i] ? 1 : 0);
    EncodeAt(body, call.args[i], elements);
  }
  // The count is measured against the body size, the same figure DecodeCall gives its budget.
  CheckElements(elements, body.size());
  return Frame(TFrameKind::Call, body);
}

std::string EncodeReply(const TReply& reply) {
  std::string body;
  std::uint64_t elements = 0;
  EncodeAt(body, reply.result, elements);
  PutLE(body, reply.by_ref.size(), 4);
  for (const auto& [index, value] : reply.by_ref) {
    PutLE(body, index, 4);
    EncodeAt(body, value, elements);
  }
  CheckElements(elements, body.size());
  return Frame(TFrameKind::Reply, body);
}

std::string EncodeFault(const TFault& fault) {
  std::string body;
  // The code travels as its 32-bit pattern, so a negative HRESULT such as E_FAIL, 0x80004005,
  // comes back unchanged in DecodeAnswer.
  PutLE(body, static_cast<std::uint32_t>(fault.code), 4);
  PutText(body, fault.message);
  PutText(body, fault.source);
  return Frame(TFrameKind::Fault, body);
}

THeader DecodeHeader(std::string_view header) {
  if (header.size() < kHeaderSize) Bad("truncated header");
  if (header.substr(0, 4) != std::string_view(kMagic, 4)) Bad("not a middle-tier frame");
  if (static_cast<std::uint8_t>(header[4]) != kVersion) Bad("unknown version " + std::to_string(header[4]));
  std::uint8_t kind = static_cast<std::uint8_t>(header[5]);
  if (kind < 1 || kind > 3) Bad("unknown frame kind");
  // The length starts at offset 8, after the magic, version, kind and the two filler bytes.
  std::size_t pos = 8;
  std::uint32_t length = static_cast<std::uint32_t>(Get(header, pos, 4));
  if (length > kMaxBody) Bad("body too large");
  return {static_cast<TFrameKind>(kind), length};
}

TCall DecodeCall(std::string_view frame) {
  TFrameKind kind;
  std::string_view body = Body(frame, kind);
  if (kind != TFrameKind::Call) Bad("a call was expected");
  TCall call;
  std::size_t pos = 0;
  call.member = std::string(Text(body, pos));
  std::size_t count = Get(body, pos, 4);
  // Each argument takes at least its flag byte, so a count above the bytes left cannot be true:
  // with 10 bytes left, 11 is refused before the loop starts.
  if (count > body.size() - pos) Bad("more arguments than bytes");
  TElementBudget budget{body.size()};
  for (std::size_t i = 0; i < count; ++i) {
    std::uint64_t flags = Get(body, pos, 1);
    if (flags > 1) Bad("bad argument flags");
    call.by_ref.push_back(flags == 1);
    call.args.push_back(DecodeAt(body, pos, budget));
  }
  CheckEnd(body, pos);
  return call;
}

bool DecodeAnswer(std::string_view frame, TReply& reply, TFault& fault) {
  TFrameKind kind;
  std::string_view body = Body(frame, kind);
  std::size_t pos = 0;
  // A fault is an expected answer, not a decoding error: it returns false and leaves reply
  // untouched. A call frame fits neither kind and raises.
  if (kind == TFrameKind::Fault) {
    fault.code = static_cast<HRESULT>(static_cast<std::uint32_t>(Get(body, pos, 4)));
    fault.message = std::string(Text(body, pos));
    fault.source = std::string(Text(body, pos));
    CheckEnd(body, pos);
    return false;
  }
  if (kind != TFrameKind::Reply) Bad("an answer was expected");
  TElementBudget budget{body.size()};
  reply.result = DecodeAt(body, pos, budget);
  std::size_t count = Get(body, pos, 4);
  if (count > body.size() - pos) Bad("more values than bytes");
  // Clearing first lets a TReply be reused without keeping values from an earlier answer.
  reply.by_ref.clear();
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t index = static_cast<std::uint32_t>(Get(body, pos, 4));
    reply.by_ref.emplace_back(index, DecodeAt(body, pos, budget));
  }
  // Leftover bytes make the whole answer invalid, although reply has been filled by then; after an
  // exception its contents must not be used.
  CheckEnd(body, pos);
  return true;
}

}  // namespace qv::midas_wire

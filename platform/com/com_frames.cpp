#include "platform/com/com_frames.h"

namespace qv::com_frames {

namespace {
constexpr char kMagic[4] = {'Q', 'V', 'O', 'C'};
}

std::string Frame(TKind kind, std::uint32_t call, std::string_view body) {
  if (body.size() > kMaxBody) throw EValueWireError("frame body too large");
  std::string out(kMagic, 4);
  out.reserve(kHeaderSize + body.size());
  value_wire::PutLE(out, kVersion, 1);
  value_wire::PutLE(out, static_cast<std::uint8_t>(kind), 1);
  value_wire::PutLE(out, 0, 2);
  value_wire::PutLE(out, call, 4);
  value_wire::PutLE(out, body.size(), 4);
  out.append(body);
  return out;
}

THeader DecodeHeader(std::string_view data) {
  if (data.size() < kHeaderSize) throw EValueWireError("truncated header");
  if (data.substr(0, 4) != std::string_view(kMagic, 4)) throw EValueWireError("not a frame of this layer");
  std::size_t pos = 4;
  const auto version = value_wire::GetLE(data, pos, 1);
  if (version != kVersion) throw EValueWireError("unknown version " + std::to_string(version));
  const auto kind = value_wire::GetLE(data, pos, 1);
  if (kind < 1 || kind > kLastKind) throw EValueWireError("unknown frame kind " + std::to_string(kind));
  if (value_wire::GetLE(data, pos, 2) != 0) throw EValueWireError("reserved header bits set");
  const auto call = static_cast<std::uint32_t>(value_wire::GetLE(data, pos, 4));
  const auto length = static_cast<std::uint32_t>(value_wire::GetLE(data, pos, 4));
  if (length > kMaxBody) throw EValueWireError("frame body of " + std::to_string(length) + " bytes is too large");
  return {static_cast<TKind>(kind), call, length};
}

void PutGuid(std::string& out, const GUID& guid) {
  value_wire::PutLE(out, guid.Data1, 4);
  value_wire::PutLE(out, guid.Data2, 2);
  value_wire::PutLE(out, guid.Data3, 2);
  for (std::uint8_t b : guid.Data4) value_wire::PutLE(out, b, 1);
}

GUID GetGuid(std::string_view data, std::size_t& pos) {
  GUID guid;
  guid.Data1 = static_cast<std::uint32_t>(value_wire::GetLE(data, pos, 4));
  guid.Data2 = static_cast<std::uint16_t>(value_wire::GetLE(data, pos, 2));
  guid.Data3 = static_cast<std::uint16_t>(value_wire::GetLE(data, pos, 2));
  for (std::uint8_t& b : guid.Data4) b = static_cast<std::uint8_t>(value_wire::GetLE(data, pos, 1));
  return guid;
}

void CheckEnd(std::string_view body, std::size_t pos) {
  if (pos != body.size()) throw EValueWireError("bytes after the end of the frame");
}

}  // namespace qv::com_frames

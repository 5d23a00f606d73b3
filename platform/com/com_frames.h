#pragma once
// The frames that carry calls between the processes of a user (remote_objects.h). The layout is
// described in README.md. Every frame is a 16-byte header and a body:
//
//   "QVOC" version:u8 kind:u8 0:u16 call:u32 body-length:u32
//
// Requests carry a call number the answer repeats; Release expects no answer. Decoding refuses a
// wrong magic, version or kind and a body above kMaxBody before a byte of the body is read.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/guid.h"
#include "platform/com/value_wire.h"

namespace qv::com_frames {

constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kHeaderSize = 16;
constexpr std::uint32_t kMaxBody = 64u * 1024u * 1024u;

enum class TKind : std::uint8_t {
  QueryInterface = 1,        // object:u64 iid                        -> Reply hr
  GetIDsOfNames = 2,         // object:u64 lcid:u32 count:u32 text*   -> Reply hr count:u32 dispid:i32*
  Invoke = 3,                // object:u64 dispid:i32 lcid:u32 flags:u16 count:u32 {by-ref:u8 value}*
                             //   named:u32 dispid:i32*               -> Reply hr result {index:u32 value}*
  Release = 4,               // object:u64 count:u32 (no answer)
  Reply = 5,                 // hr:u32 then what the request answers
  Fault = 6,                 // hr:u32 arg-err:u32 code:u16 scode:u32 source description help-file
                             //   help-context:u32 (texts as value_wire texts)
  GetClassObject = 7,        // clsid                                 -> Reply hr object
  CreateInstance = 8,        // object:u64 iid                        -> Reply hr object
  ListRunning = 9,           //                                       -> Reply hr count:u32 {display registered:i64}*
  GetRunning = 10,           // key                                   -> Reply hr registered:i64 object
  FindConnectionPoint = 11,  // object:u64 iid                  -> Reply hr object (the point)
  Advise = 12,               // object:u64 (the point) sink     -> Reply hr cookie:u32
  Unadvise = 13,             // object:u64 (the point) cookie:u32 -> Reply hr
};
constexpr std::uint8_t kLastKind = 13;

struct THeader {
  TKind kind;
  std::uint32_t call;
  std::uint32_t body_length;
};

// A whole frame; EValueWireError for a body above kMaxBody.
std::string Frame(TKind kind, std::uint32_t call, std::string_view body);
// The header at the start of `data` (at least kHeaderSize bytes); EValueWireError when it breaks
// a rule.
THeader DecodeHeader(std::string_view data);

void PutGuid(std::string& out, const GUID& guid);
GUID GetGuid(std::string_view data, std::size_t& pos);
// EValueWireError unless `pos` is the end of `body`.
void CheckEnd(std::string_view body, std::size_t pos);

}  // namespace qv::com_frames

#pragma once
// The byte encoding of Variant values that travels between processes, shared by the middle
// tier's frames (platform/midas) and the object layer's own calls between processes
// (remote_objects.h). Little-endian throughout:
//
//   value   = kind:u16 payload
//   payload = nothing (Empty, Null), text (BSTR; the narrow string kind travels as BSTR),
//             the fixed-size bits of the kind (1, 2, 4 or 8 bytes; Decimal: scale:u8 sign:u8
//             hi:u32 lo:u64), an array, or an object reference
//   text    = length:u32 bytes
//   array   = (kind has VT_ARRAY) dims:u16 { count:u32 lower:u32 }* elements
//   object  = written by the IObjectWire of the caller; without one, only null references
//             cross and they take no payload bytes
//
// Decoding never trusts its input: lengths, counts, nesting and kinds are checked, and a value
// that breaks a rule raises EValueWireError without reading past the end of its data.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/variant.h"
#include "platform/rtl/exceptions.h"

namespace qv {

// Bytes that do not follow the value encoding, or a value that cannot be encoded.
QV_DECLARE_EXCEPTION(EValueWireError, Exception);

namespace value_wire {

// Arrays of Variants may nest up to this depth.
constexpr int kMaxDepth = 32;
// A text longer than this is refused.
constexpr std::uint32_t kMaxText = 256u * 1024u * 1024u;

// How object references are written and read. `vt` is VT_UNKNOWN or VT_DISPATCH.
struct IObjectWire {
  virtual void Encode(std::string& out, IUnknown* object, VARTYPE vt) = 0;
  // Raises EValueWireError for bytes it cannot read.
  virtual Variant Decode(std::string_view data, std::size_t& pos, VARTYPE vt) = 0;

protected:
  ~IObjectWire() = default;
};

// The elements every array of one frame may still claim together. An element of a null-object
// array may take no bytes, so counts checked only against the bytes left would let nested arrays
// claim the rest of the frame again and again; one budget of the frame's size keeps decoding
// linear in the frame.
struct TElementBudget {
  std::uint64_t left;
  void Charge(std::uint64_t count);
};

// Appends `value` (by-reference values are followed). `elements` adds up the element counts of
// the arrays written (see CheckElements). Without `objects`, objects other than null references
// raise EValueWireError.
void Encode(std::string& out, const Variant& value, std::uint64_t& elements, IObjectWire* objects = nullptr);
// Reads one value at `pos`, advancing it.
Variant Decode(std::string_view data, std::size_t& pos, TElementBudget& budget, IObjectWire* objects = nullptr);

// A writer refuses what a reader would: arrays that claim more elements than the bytes they
// travel in (only arrays of null objects can).
void CheckElements(std::uint64_t elements, std::size_t bytes);

// The primitive fields.
void PutLE(std::string& out, std::uint64_t v, int bytes);
void PutText(std::string& out, std::string_view text);
std::uint64_t GetLE(std::string_view data, std::size_t& pos, int bytes);
std::string_view GetText(std::string_view data, std::size_t& pos);

}  // namespace value_wire
}  // namespace qv

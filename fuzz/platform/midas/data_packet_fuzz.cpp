// Feeds arbitrary values (bytes of the middle tier's value encoding) to the readers of data
// packets, deltas and parameter packages. What a reader takes must encode again, and the
// encoding must read back as what encodes to the same bytes; what it refuses must be refused
// with EDatabaseError.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/platform/rtl/fuzz_support.h"
#include "platform/dbengine/engine_error.h"
#include "platform/midas/data_packet.h"
#include "platform/midas/midas_wire.h"

namespace {

using qv::Variant;
using qv::fuzz::Check;

std::string Bytes(const Variant& value) {
  std::string bytes;
  qv::midas_wire::EncodeValue(bytes, value);
  return bytes;
}

void PacketRoundTrip(const Variant& value) {
  qv::TDataPacket packet;
  try {
    packet = qv::DecodeDataPacket(value);
  } catch (const qv::EDatabaseError&) {
    return;
  }
  const Variant encoded = qv::EncodeDataPacket(packet);
  const Variant again = qv::EncodeDataPacket(qv::DecodeDataPacket(encoded));
  Check(Bytes(encoded) == Bytes(again), "a data packet changes through encoding and decoding");
}

Variant DeltaOf(const qv::TDelta& delta) {
  std::vector<qv::TRecordUpdate> updates;
  for (const qv::TDeltaChange& change : delta.changes) {
    qv::TRecordUpdate update;
    update.kind = change.kind;
    if (change.kind == qv::usModified || change.kind == qv::usInserted) update.values = &change.values;
    if (change.kind == qv::usModified || change.kind == qv::usDeleted) update.old_values = &change.old_values;
    updates.push_back(update);
  }
  return qv::EncodeDelta(delta.field_defs, updates);
}

void DeltaRoundTrip(const Variant& value) {
  qv::TDelta delta;
  try {
    delta = qv::DecodeDelta(value);
  } catch (const qv::EDatabaseError&) {
    return;
  }
  const Variant encoded = DeltaOf(delta);
  const Variant again = DeltaOf(qv::DecodeDelta(encoded));
  Check(Bytes(encoded) == Bytes(again), "a delta changes through encoding and decoding");
}

void ParamsRoundTrip(const Variant& value) {
  qv::TParams params;
  try {
    qv::UnpackParams(value, params);
  } catch (const qv::EDatabaseError&) {
    return;
  }
  const Variant encoded = qv::PackageParams(params);
  qv::TParams back;
  qv::UnpackParams(encoded, back);
  Check(back.Count() == params.Count(), "a parameter package loses or gains parameters");
  Check(Bytes(encoded) == Bytes(qv::PackageParams(back)), "a parameter package changes through packing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Variant value;
  try {
    // The value as it would arrive alone (see midas_frame_fuzz.cpp).
    std::size_t pos = 0;
    value = qv::midas_wire::DecodeValue(bytes, pos);
    std::size_t alone = 0;
    value = qv::midas_wire::DecodeValue(bytes.substr(0, pos), alone);
  } catch (const qv::EMidasProtocolError&) {
    return 0;
  }
  PacketRoundTrip(value);
  DeltaRoundTrip(value);
  ParamsRoundTrip(value);
  return 0;
}

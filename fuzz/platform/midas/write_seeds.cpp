// Writes the seed inputs of the middle-tier fuzz targets, made by the encoders from the kinds
// of values the tests send: midas_write_seeds <frame corpus folder> <data packet corpus folder>.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/com/safearray.h"
#include "platform/midas/data_packet.h"
#include "platform/midas/midas_wire.h"

namespace {

using qv::SafeArray;
using qv::Variant;
namespace wire = qv::midas_wire;

// Opens the file in binary mode, since text mode may rewrite newline bytes inside an encoded value
// on some platforms. A file of the same name is replaced, so a rerun refreshes the seeds. The
// folder must already exist, because ofstream creates none.
void Write(const std::string& folder, const std::string& name, const std::string& bytes) {
  std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
}

// Gives the bare value without a frame header, the form data_packet_fuzz.cpp decodes from position
// 0.
std::string ValueBytes(const Variant& value) {
  std::string bytes;
  wire::EncodeValue(bytes, value);
  return bytes;
}

Variant Grid() {
  // Each pair is an element count and a lower bound: the first index runs 1 to 3, the second -1 to
  // 0. Of the six cells four are filled below; (3, -1) and (2, 0) stay as created.
  auto grid = SafeArray::Create(qv::VT_VARIANT, {{3, 1}, {2, -1}});
  grid->Put({1, -1}, Variant(1));
  grid->Put({2, -1}, Variant("two"));
  grid->Put({3, 0}, Variant::Null());
  // A nested vector of three integers whose lower bound is 5, so its indexes are 5 to 7 and the
  // Put at 6 fills the middle one.
  auto inner = SafeArray::CreateVector(qv::VT_I4, 5, 3);
  inner->Put({6}, Variant(66));
  grid->Put({1, 0}, Variant::FromArray(std::move(inner)));
  return Variant::FromArray(std::move(grid));
}

Variant Scalars() {
  qv::Decimal dec;
  dec.scale = 4;
  dec.sign = qv::Decimal::kNegative;
  // A nonzero Hi32 makes the magnitude 7 * 2^64 + Lo64, too large for 64 bits; scale 4 then
  // divides it by 10000.
  dec.Hi32 = 7;
  dec.Lo64 = 0x123456789ABCDEFull;
  auto bytes = SafeArray::CreateVector(qv::VT_UI1, 0, 4);
  // Gives 0, 60, 120 and 180; the last does not fit a signed byte.
  for (int i = 0; i < 4; ++i) bytes->Put({i}, Variant(static_cast<unsigned char>(i * 60)));
  auto texts = SafeArray::CreateVector(qv::VT_BSTR, 0, 2);
  // Element 0 is left unset, so the array also carries a string nobody assigned.
  texts->Put({1}, Variant("second"));
  // Several numbers fit only their own type: 4000000000 exceeds a signed 32-bit integer and
  // 18000000000000000000 a signed 64-bit one. The text literal is split before "code" because a
  // hex escape would otherwise take the c as another digit.
  return qv::VariantArrayOf({Variant(),
                             Variant::Null(),
                             Variant(static_cast<short>(-12345)),
                             Variant(-2000000000),
                             Variant(1.5f),
                             Variant(-3.25e300),
                             Variant(qv::Currency::FromScaled(-922337203685477580LL)),
                             Variant::FromDate(45000.75),
                             Variant("text with \xC3\xBCn\xC3\xAF"
                                     "code"),
                             Variant::FromError(qv::DISP_E_PARAMNOTFOUND),
                             Variant(true),
                             Variant(dec),
                             Variant(static_cast<signed char>(-7)),
                             Variant(static_cast<unsigned short>(65000)),
                             Variant(4000000000u),
                             Variant(static_cast<long long>(-9000000000000000000LL)),
                             Variant(18000000000000000000ull),
                             Variant::FromInt(qv::VT_INT, -5),
                             Variant::FromInt(qv::VT_UINT, 5),
                             Variant(static_cast<qv::IDispatch*>(nullptr)),
                             Variant::FromArray(std::move(bytes)),
                             Variant::FromArray(std::move(texts)),
                             Variant::FromArray(SafeArray::CreateVector(qv::VT_VARIANT, 0, 0))});
}

qv::TDataPacket Packet() {
  qv::TDataPacket packet;
  packet.field_defs.Add({"id", qv::ftInteger});
  packet.field_defs.Add({"name", qv::ftString, 40});
  packet.field_defs.Add({"opened", qv::ftDate});
  packet.field_defs.Add({"notes", qv::ftMemo});
  packet.field_defs.Add({"scan", qv::ftBlob});
  auto blob = SafeArray::CreateVector(qv::VT_UI1, 0, 3);
  // Row values follow the order of field_defs, one per field.
  packet.rows.push_back({Variant(1), Variant("Smith v. Jones"), Variant::FromDate(45000), Variant("notes"),
                         Variant::FromArray(std::move(blob))});
  // Null in every column but the id.
  packet.rows.push_back({Variant(2), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null()});
  return packet;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <frame corpus folder> <data packet corpus folder>\n", argv[0]);
    return 2;
  }
  const std::string frames = argv[1];
  const std::string packets = argv[2];
  // Must come before the first Write; folders that already exist are accepted.
  std::filesystem::create_directories(frames);
  std::filesystem::create_directories(packets);

  // Seven arguments with seven flags, of which those at indexes 2, 5 and 6 are set.
  Write(frames, "call",
        wire::EncodeCall({"AS_GetRecords",
                          {Variant("provider"), Variant(-1), Variant(0), Variant(1),
                           Variant("select * from matter where id = :id"), Variant(), Grid()},
                          {false, false, true, false, false, true, true}}));
  Write(frames, "reply", wire::EncodeReply({Scalars(), {{0, Variant(1.5)}, {2, Variant::Null()}}}));
  Write(frames, "fault", wire::EncodeFault({qv::DISP_E_MEMBERNOTFOUND, "Unknown name.", "server"}));
  // The same grid as in the call, now as a result with an empty list after it.
  Write(frames, "reply-grid", wire::EncodeReply({Grid(), {}}));

  const qv::TDataPacket packet = Packet();
  Write(packets, "packet", ValueBytes(qv::EncodeDataPacket(packet)));
  const std::vector<Variant> old_row = packet.rows[0];
  // A copy that differs from old_row only in column 1, the name.
  std::vector<Variant> new_row = old_row;
  new_row[1] = Variant("Smith v. Jones (settled)");
  // The updates hold pointers, so both rows must outlive EncodeDelta. A modification gives both
  // rows, an insertion only the new one, a deletion only the old one, as DeltaOf in
  // data_packet_fuzz.cpp does.
  const std::vector<qv::TRecordUpdate> updates = {
      {qv::usModified, &new_row, &old_row}, {qv::usInserted, &new_row, nullptr}, {qv::usDeleted, nullptr, &old_row}};
  Write(packets, "delta", ValueBytes(qv::EncodeDelta(packet.field_defs, updates)));
  qv::TParams params;
  params.CreateParam(qv::ftInteger, "id", qv::ptInput).SetAsInteger(3);
  params.CreateParam(qv::ftString, "name", qv::ptInputOutput).SetAsString("Smith");
  // The output parameter gets no value, unlike the two before it.
  params.CreateParam(qv::ftFloat, "fee", qv::ptOutput);
  Write(packets, "params", ValueBytes(qv::PackageParams(params)));
  Write(packets, "scalars", ValueBytes(Scalars()));
  return 0;
}

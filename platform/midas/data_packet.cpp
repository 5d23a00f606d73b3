/*
 * Packets, deltas and parameter packages are built and read here as nested arrays of Variants.
 * Packets and deltas share one frame, made by PacketOf: version, field definitions, then rows or
 * changes. Encoding works from the inside out, wrapping each finished level with VariantArrayOf.
 * Decoding goes from the outside in through ArrayView, checks the shape of a level before reading
 * its parts, and copies values only at the innermost level. The small decoders report a bad shape
 * as false, and the public ones turn that into an EDatabaseError naming the kind of value.
 */
#include "platform/midas/data_packet.h"

#include <span>

#include "platform/com/safearray.h"
#include "platform/dbengine/engine_error.h"

namespace qv {

Variant VariantArrayOf(const std::vector<Variant>& items) {
  auto array = SafeArray::CreateVector(VT_VARIANT, 0, static_cast<ULONG>(items.size()));
  Variant* data = static_cast<Variant*>(array->Data());
  for (std::size_t i = 0; i < items.size(); ++i) data[i] = items[i];
  return Variant::FromArray(std::move(array));
}

Variant VariantArrayOf(std::vector<Variant>&& items) {
  // The elements are moved from, so the caller's vector keeps its size but its values must not be
  // relied on afterwards.
  auto array = SafeArray::CreateVector(VT_VARIANT, 0, static_cast<ULONG>(items.size()));
  Variant* data = static_cast<Variant*>(array->Data());
  for (std::size_t i = 0; i < items.size(); ++i) data[i] = std::move(items[i]);
  return Variant::FromArray(std::move(array));
}

namespace {

// The items of a one-dimensional array of Variants, in place: decoding reads a packet's
// nested arrays through these views instead of copying each level out of its parent.
bool ArrayView(const Variant& in, std::span<const Variant>& items) {
  const Variant& value = in.Deref();
  items = {};
  // The type must match exactly, so an array of another element type is refused rather than
  // reinterpreted. The resulting span borrows the array's storage and is valid only while the
  // Variant that owns it lives unchanged.
  if (value.vt() != (VT_ARRAY | VT_VARIANT) || value.parray() == nullptr || value.parray()->Dims() != 1) return false;
  const SafeArray& array = *value.parray();
  items = std::span<const Variant>(static_cast<const Variant*>(array.Data()), array.ElementCount());
  return true;
}

}  // namespace

bool VariantArrayItems(const Variant& in, std::vector<Variant>& items) {
  std::span<const Variant> view;
  const bool ok = ArrayView(in, view);
  // On failure the view is empty, so this also clears whatever the caller's vector held before.
  items.assign(view.begin(), view.end());
  return ok;
}

namespace {

// A missing item and one that does not convert both give false, so a conversion error does not
// escape in place of the caller's own message.
bool IntAt(std::span<const Variant> items, std::size_t index, int& result) {
  if (index >= items.size()) return false;
  try {
    result = items[index].ToInt();
    return true;
  } catch (const Exception&) {
    return false;
  }
}

Variant EncodeFieldDefs(const TFieldDefs& defs) {
  std::vector<Variant> items;
  for (int i = 0; i < defs.Count(); ++i) {
    const TFieldDef& d = defs[i];
    // The position of each part is the format: DecodeFieldDefs reads name, type, size, precision
    // and required flag by index and insists on exactly five.
    items.push_back(VariantArrayOf({Variant(d.Name), Variant(static_cast<int>(d.DataType)), Variant(d.Size),
                                    Variant(d.Precision), Variant(d.Required)}));
  }
  return VariantArrayOf(items);
}

bool DecodeFieldDefs(const Variant& value, TFieldDefs& defs) {
  std::span<const Variant> items, parts;
  if (!ArrayView(value, items)) return false;
  defs.Clear();
  for (const Variant& item : items) {
    TFieldDef d;
    int type = 0;
    // The length test comes first because the later tests index into parts. The type number must
    // lie from 0 to kFieldTypeCount - 1 before it is cast to the enumeration. A failure leaves the
    // definitions added so far in defs, so callers must discard the list.
    if (!ArrayView(item, parts) || parts.size() != 5 || !parts[0].IsString() || !IntAt(parts, 1, type) || type < 0 ||
        type >= kFieldTypeCount || !IntAt(parts, 2, d.Size) || !IntAt(parts, 3, d.Precision) ||
        parts[4].vt() != VT_BOOL)
      return false;
    d.Name = parts[0].ToString();
    d.DataType = static_cast<TFieldType>(type);
    d.Required = parts[4].boolVal() != VARIANT_FALSE;
    defs.Add(d);
  }
  return true;
}

bool DecodeRow(const Variant& value, std::size_t fields, std::vector<Variant>& row) {
  std::span<const Variant> items;
  if (!ArrayView(value, items) || items.size() != fields) return false;
  row.assign(items.begin(), items.end());
  return true;
}

// [version, field definitions, items]: the frame of data packets and deltas. The items are
// moved in, so a packet's rows are not copied once more for each level that holds them.
Variant PacketOf(const TFieldDefs& field_defs, Variant items) {
  // The parts are pushed one by one because a braced list would copy its elements, and with them
  // all the rows.
  std::vector<Variant> parts;
  parts.reserve(3);
  parts.emplace_back(kDataPacketVersion);
  parts.push_back(EncodeFieldDefs(field_defs));
  parts.push_back(std::move(items));
  return VariantArrayOf(std::move(parts));
}

}  // namespace

Variant EncodeDataPacket(const TDataPacket& packet) {
  std::vector<Variant> rows;
  rows.reserve(packet.rows.size());
  for (const auto& row : packet.rows) rows.push_back(VariantArrayOf(row));
  return PacketOf(packet.field_defs, VariantArrayOf(std::move(rows)));
}

TDataPacket DecodeDataPacket(const Variant& value) {
  TDataPacket packet;
  std::span<const Variant> parts, rows;
  int version = 0;
  // The version is checked before the field definitions and rows are read, so another layout is
  // refused without being interpreted.
  if (!ArrayView(value, parts) || parts.size() != 3 || !IntAt(parts, 0, version) || version != kDataPacketVersion ||
      !DecodeFieldDefs(parts[1], packet.field_defs) || !ArrayView(parts[2], rows))
    DatabaseError("Invalid data packet");
  // The packet's own definitions set the row width: with 3 fields, a row of 2 or 4 values is
  // refused.
  std::size_t fields = static_cast<std::size_t>(packet.field_defs.Count());
  packet.rows.resize(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (!DecodeRow(rows[i], fields, packet.rows[i])) DatabaseError("Invalid data packet");
  return packet;
}

Variant EncodeDelta(const TFieldDefs& field_defs, const std::vector<TRecordUpdate>& updates) {
  std::vector<Variant> changes;
  for (const TRecordUpdate& u : updates) {
    // The three positions are kept whatever the kind. A side without values travels as Empty, so
    // an insertion without old values becomes [kind, values, Empty].
    changes.push_back(
        VariantArrayOf({Variant(static_cast<int>(u.kind)), u.values ? VariantArrayOf(*u.values) : Variant(),
                        u.old_values ? VariantArrayOf(*u.old_values) : Variant()}));
  }
  return PacketOf(field_defs, VariantArrayOf(std::move(changes)));
}

TDelta DecodeDelta(const Variant& value) {
  TDelta delta;
  std::span<const Variant> parts, changes, change;
  int version = 0;
  if (!ArrayView(value, parts) || parts.size() != 3 || !IntAt(parts, 0, version) || version != kDataPacketVersion ||
      !DecodeFieldDefs(parts[1], delta.field_defs) || !ArrayView(parts[2], changes))
    DatabaseError("Invalid delta packet");
  std::size_t fields = static_cast<std::size_t>(delta.field_defs.Count());
  for (const Variant& item : changes) {
    TDeltaChange c;
    int kind = 0;
    if (!ArrayView(item, change) || change.size() != 3 || !IntAt(change, 0, kind))
      DatabaseError("Invalid delta packet");
    c.kind = static_cast<TUpdateStatus>(kind);
    // A modification needs both rows, an insertion only the new one and a deletion only the old
    // one. The side that is not needed is neither checked nor decoded, and its vector stays empty.
    bool wants_new = c.kind == usModified || c.kind == usInserted;
    bool wants_old = c.kind == usModified || c.kind == usDeleted;
    // The number is tested against the three accepted kinds, so an unmodified record or an unknown
    // number is refused even if its rows are well formed.
    if ((kind != usModified && kind != usInserted && kind != usDeleted) ||
        (wants_new && !DecodeRow(change[1], fields, c.values)) ||
        (wants_old && !DecodeRow(change[2], fields, c.old_values)))
      DatabaseError("Invalid delta packet");
    delta.changes.push_back(std::move(c));
  }
  return delta;
}

Variant PackageParams(const TParams& params) {
  // Empty stands for no parameters, and UnpackParams turns it back into an empty list.
  if (params.Count() == 0) return Variant();
  std::vector<Variant> items;
  for (int i = 0; i < params.Count(); ++i) {
    const TParam& p = params[i];
    items.push_back(VariantArrayOf({Variant(p.Name()), p.Value(), Variant(static_cast<int>(p.DataType())),
                                    Variant(static_cast<int>(p.ParamType())), Variant(p.Bound())}));
  }
  return VariantArrayOf(items);
}

void UnpackParams(const Variant& package, TParams& params) {
  if (package.Deref().IsEmpty() || package.Deref().IsNull()) {
    params.Clear();
    return;
  }
  std::span<const Variant> items, parts;
  if (!ArrayView(package, items)) DatabaseError("Invalid parameter package");
  // Everything is built in a separate list and assigned at the end, so a bad entry halfway through
  // leaves the caller's parameters untouched.
  TParams result;
  for (const Variant& item : items) {
    int type = 0, direction = 0;
    if (!ArrayView(item, parts) || parts.size() != 5 || !parts[0].IsString() || !IntAt(parts, 2, type) || type < 0 ||
        type >= kFieldTypeCount || !IntAt(parts, 3, direction) || direction < ptUnknown || direction > ptResult ||
        parts[4].vt() != VT_BOOL)
      DatabaseError("Invalid parameter package");
    TParam& p =
        result.CreateParam(static_cast<TFieldType>(type), parts[0].ToString(), static_cast<TParamType>(direction));
    // An Empty value is not set at all. The type and the bound flag follow the value, so that
    // those given in the package have the last word over anything SetValue does.
    if (!parts[1].IsEmpty()) p.SetValue(parts[1]);
    p.SetDataType(static_cast<TFieldType>(type));
    p.SetBound(parts[4].boolVal() != VARIANT_FALSE);
  }
  params.Assign(result);
}

}  // namespace qv

#include "platform/midas/data_packet.h"

#include "platform/com/safearray.h"
#include "platform/dbengine/engine_error.h"

namespace qv {

Variant VariantArrayOf(const std::vector<Variant>& items) {
  auto array = SafeArray::CreateVector(VT_VARIANT, 0, static_cast<ULONG>(items.size()));
  Variant* data = static_cast<Variant*>(array->Data());
  for (std::size_t i = 0; i < items.size(); ++i) data[i] = items[i];
  return Variant::FromArray(std::move(array));
}

bool VariantArrayItems(const Variant& in, std::vector<Variant>& items) {
  const Variant& value = in.Deref();
  items.clear();
  if (value.vt() != (VT_ARRAY | VT_VARIANT) || value.parray() == nullptr || value.parray()->Dims() != 1) return false;
  const SafeArray& array = *value.parray();
  const Variant* data = static_cast<const Variant*>(array.Data());
  items.assign(data, data + array.ElementCount());
  return true;
}

namespace {

bool IntAt(const std::vector<Variant>& items, std::size_t index, int& result) {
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
    items.push_back(VariantArrayOf({Variant(d.Name), Variant(static_cast<int>(d.DataType)), Variant(d.Size),
                                    Variant(d.Precision), Variant(d.Required)}));
  }
  return VariantArrayOf(items);
}

bool DecodeFieldDefs(const Variant& value, TFieldDefs& defs) {
  std::vector<Variant> items, parts;
  if (!VariantArrayItems(value, items)) return false;
  defs.Clear();
  for (const Variant& item : items) {
    TFieldDef d;
    int type = 0;
    if (!VariantArrayItems(item, parts) || parts.size() != 5 || !parts[0].IsString() || !IntAt(parts, 1, type) ||
        type < 0 || type >= kFieldTypeCount || !IntAt(parts, 2, d.Size) || !IntAt(parts, 3, d.Precision) ||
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
  return VariantArrayItems(value, row) && row.size() == fields;
}

}  // namespace

Variant EncodeDataPacket(const TDataPacket& packet) {
  std::vector<Variant> rows;
  rows.reserve(packet.rows.size());
  for (const auto& row : packet.rows) rows.push_back(VariantArrayOf(row));
  return VariantArrayOf({Variant(kDataPacketVersion), EncodeFieldDefs(packet.field_defs), VariantArrayOf(rows)});
}

TDataPacket DecodeDataPacket(const Variant& value) {
  TDataPacket packet;
  std::vector<Variant> parts, rows;
  int version = 0;
  if (!VariantArrayItems(value, parts) || parts.size() != 3 || !IntAt(parts, 0, version) ||
      version != kDataPacketVersion || !DecodeFieldDefs(parts[1], packet.field_defs) ||
      !VariantArrayItems(parts[2], rows))
    DatabaseError("Invalid data packet");
  std::size_t fields = static_cast<std::size_t>(packet.field_defs.Count());
  packet.rows.resize(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (!DecodeRow(rows[i], fields, packet.rows[i])) DatabaseError("Invalid data packet");
  return packet;
}

Variant EncodeDelta(const TFieldDefs& field_defs, const std::vector<TRecordUpdate>& updates) {
  std::vector<Variant> changes;
  for (const TRecordUpdate& u : updates) {
    changes.push_back(VariantArrayOf({Variant(static_cast<int>(u.kind)), u.values ? VariantArrayOf(*u.values) : Variant(),
                                      u.old_values ? VariantArrayOf(*u.old_values) : Variant()}));
  }
  return VariantArrayOf({Variant(kDataPacketVersion), EncodeFieldDefs(field_defs), VariantArrayOf(changes)});
}

TDelta DecodeDelta(const Variant& value) {
  TDelta delta;
  std::vector<Variant> parts, changes, change;
  int version = 0;
  if (!VariantArrayItems(value, parts) || parts.size() != 3 || !IntAt(parts, 0, version) ||
      version != kDataPacketVersion || !DecodeFieldDefs(parts[1], delta.field_defs) ||
      !VariantArrayItems(parts[2], changes))
    DatabaseError("Invalid delta packet");
  std::size_t fields = static_cast<std::size_t>(delta.field_defs.Count());
  for (const Variant& item : changes) {
    TDeltaChange c;
    int kind = 0;
    if (!VariantArrayItems(item, change) || change.size() != 3 || !IntAt(change, 0, kind))
      DatabaseError("Invalid delta packet");
    c.kind = static_cast<TUpdateStatus>(kind);
    bool wants_new = c.kind == usModified || c.kind == usInserted;
    bool wants_old = c.kind == usModified || c.kind == usDeleted;
    if ((kind != usModified && kind != usInserted && kind != usDeleted) ||
        (wants_new && !DecodeRow(change[1], fields, c.values)) ||
        (wants_old && !DecodeRow(change[2], fields, c.old_values)))
      DatabaseError("Invalid delta packet");
    delta.changes.push_back(std::move(c));
  }
  return delta;
}

Variant PackageParams(const TParams& params) {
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
  std::vector<Variant> items, parts;
  if (!VariantArrayItems(package, items)) DatabaseError("Invalid parameter package");
  TParams result;
  for (const Variant& item : items) {
    int type = 0, direction = 0;
    if (!VariantArrayItems(item, parts) || parts.size() != 5 || !parts[0].IsString() || !IntAt(parts, 2, type) ||
        type < 0 || type >= kFieldTypeCount || !IntAt(parts, 3, direction) || direction < ptUnknown ||
        direction > ptResult || parts[4].vt() != VT_BOOL)
      DatabaseError("Invalid parameter package");
    TParam& p = result.CreateParam(static_cast<TFieldType>(type), parts[0].ToString(), static_cast<TParamType>(direction));
    if (!parts[1].IsEmpty()) p.SetValue(parts[1]);
    p.SetDataType(static_cast<TFieldType>(type));
    p.SetBound(parts[4].boolVal() != VARIANT_FALSE);
  }
  params.Assign(result);
}

}  // namespace qv

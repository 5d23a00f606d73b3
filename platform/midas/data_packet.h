#pragma once
// Data packets, deltas and parameter packages: the values the client data set and the
// middle tier's providers exchange. Each is one Variant (arrays of Variants), so it travels in
// any call; the layout is in this folder's README.md.
//
// A data packet holds field definitions (names and the engine's field-type numbers) and rows;
// blobs are byte arrays, memos texts. A delta holds the same field definitions and one entry
// per changed record: its kind, its new values and the values it had when read.

#include <vector>

#include "platform/com/variant.h"
#include "platform/dbengine/dataset.h"
#include "platform/dbengine/fields.h"
#include "platform/dbengine/params.h"

namespace qv {

constexpr int kDataPacketVersion = 1;

struct TDataPacket {
  TFieldDefs field_defs;
  std::vector<std::vector<Variant>> rows;
};

struct TDeltaChange {
  TUpdateStatus kind = usUnmodified;  // usModified, usInserted or usDeleted
  std::vector<Variant> values;        // new values (modified, inserted)
  std::vector<Variant> old_values;    // values as read (modified, deleted)
};

struct TDelta {
  TFieldDefs field_defs;
  std::vector<TDeltaChange> changes;
};

Variant EncodeDataPacket(const TDataPacket& packet);
// Raises EDatabaseError "Invalid data packet" for a value that is no data packet, or whose
// rows do not have one value per field.
TDataPacket DecodeDataPacket(const Variant& packet);

Variant EncodeDelta(const TFieldDefs& field_defs, const std::vector<TRecordUpdate>& updates);
// Raises EDatabaseError "Invalid delta packet" for a value that is no delta.
TDelta DecodeDelta(const Variant& delta);

// Parameters with name, value, field type and direction; an empty list gives Empty.
Variant PackageParams(const TParams& params);
// Replaces `params` by the parameters of a package (Empty gives none); raises EDatabaseError
// "Invalid parameter package" for a value that is no package.
void UnpackParams(const Variant& package, TParams& params);

// A one-dimensional array of Variants from index 0; the second form moves the items in.
Variant VariantArrayOf(const std::vector<Variant>& items);
Variant VariantArrayOf(std::vector<Variant>&& items);
// The items of a one-dimensional array of Variants; false for any other value.
bool VariantArrayItems(const Variant& value, std::vector<Variant>& items);

}  // namespace qv

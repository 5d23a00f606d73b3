#pragma once
// The process-wide control table: from the address of a GUI control or of an accessibility
// object to that object's IDispatch (a counted reference). Written only by the accessibility
// objects; read by the GUI hooks and by the code that looks up the object of a grid or dialog.

#include <cstdint>

#include "foundation/hash_table.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"

namespace qv {

class TAccComponent;

class TControlHash : public TCustomHashTable {
public:
  TControlHash() : TCustomHashTable(256) {}

protected:
  // Over the key's decimal text: every character of a text shorter than 16 (hash * 37 + code),
  // else every (length / 8)-th (hash * 39 + code); masked with the bucket count - 1.
  std::int32_t Hash(const Variant& key) override;
};

// The table, made on first use and cleared when the program ends.
TControlHash& ControlHash();
// The table's key of an address.
Variant ControlKey(const void* address);

// The object stored under `address`, null when none (or when the value is no dispatch).
ComPtr<IDispatch> LookupAccessible(const void* address);
// The implementing object of a value of the table (or any interface of an object); null when
// it is not an accessibility object.
TAccComponent* AccessibleComponent(IUnknown* object);

// The object a client asks a window for: `object_id` below -49 or above 0 is the address of an
// accessibility object, any other number (the standard object ids) stands for the window
// itself. Null when the table has no such key.
ComPtr<IDispatch> AccessibleObjectFor(const void* window, std::int64_t object_id);

}  // namespace qv

#pragma once
// The process-wide control table: from the address of a GUI control or of an accessibility
// object to that object's IDispatch (a counted reference). Written only by the accessibility
// objects; read by the GUI hooks and by the code that looks up the object of a grid or dialog.

#include <cstdint>

class QWidget;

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

// What the code owning a form asks of the form's object after the form changed, reached by the
// form's widget in the table. Nothing happens when the widget has no object.
// Rebuilds the object's children (a notebook once its grids exist, a report dialog once its
// criteria editors are laid out).
void RebuildAccessibleChildren(const QWidget* widget);
// Binds child `index` of the object (0 the header grid's, n tab n's) to `grid` and rebuilds it.
void RebindAccessibleGrid(const QWidget* widget, int index, QWidget* grid);

}  // namespace qv

#pragma once
// Box objects for the object slot of string-list entries (a key beside a display text, the
// row error text of a record) and the string list that owns them.

#include <cstdint>
#include <string>

#include "platform/rtl/object.h"
#include "platform/rtl/string_list.h"

namespace qv {

// One 32-bit integer.
class TLongIntObject : public TObject {
public:
  explicit TLongIntObject(std::int32_t value) : Value(value) {}
  std::int32_t Value;
};

// One text.
class TStringObject : public TObject {
public:
  explicit TStringObject(std::string value) : Value(std::move(value)) {}
  std::string Value;
};

// A string list that owns the objects of its entries: deleting an entry, clearing the list and
// destroying it free them. An object must belong to one entry of one such list only.
class TQvStringList : public TStringList {
public:
  TQvStringList();
  // Each entry's object slot is cleared before the object is freed and the entry deleted, so
  // that nothing can reach an object while it is being destroyed.
  ~TQvStringList() override;
};

}  // namespace qv

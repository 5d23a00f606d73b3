#pragma once
// The HashTable object scripts and outside clients create ("qvdesk.HashTable"): a dictionary
// from values to values over the program's hash table, with a string hash of its own. The
// bucket count is fixed when the first pair is added; Clear frees the table, after which the
// count may be changed again.

#include <cstdint>
#include <memory>

#include "automation/qv98.h"
#include "foundation/hash_table.h"
#include "platform/com/auto_object.h"
#include "platform/com/start_mode.h"

namespace qv {

// The hash table of HashTable objects: the key's text hashed (see Hash), the result masked
// with bucket count - 1.
class TMyHashTable : public TCustomHashTable {
public:
  using TCustomHashTable::TCustomHashTable;
  // The hash of `text` before masking: below 16 characters every character after the first and
  // the terminating zero (h * 37 + code); from 16 on every (length div 8)-th from the second
  // (h * 39 + code); 32-bit with wrap-around, characters as bytes.
  static std::uint32_t TextHash(std::string_view text);

protected:
  std::int32_t Hash(const Variant& key) override;
};

class THashTable : public TAutoObject<qv98::IHashTable> {
public:
  static constexpr std::int32_t kDefaultSize = 128;
  explicit THashTable(TAutoObjectFactory* factory) : TAutoObject(factory) {}

  HRESULT Add(const Variant& key, const Variant& value) override;
  HRESULT Remove(const Variant& key) override;
  HRESULT Exists(const Variant& key, VARIANT_BOOL* exists) override;
  HRESULT Clear() override;
  HRESULT get_Size(std::int32_t* value) override;
  HRESULT put_Size(std::int32_t value) override;
  HRESULT get_Count(std::int32_t* value) override;
  HRESULT get_Values(const Variant& key, Variant* value) override;
  HRESULT put_Values(const Variant& key, const Variant& value) override;

private:
  std::int32_t size_ = kDefaultSize;
  std::unique_ptr<TMyHashTable> table_;
};

// Internal in a stand-alone start, multi-instance when started for automation.
TClassInstancing HashTableInstancing(TStartMode mode);

// The factory of HashTable objects, registered with the program's server on first use:
// internal in a stand-alone start, multi-instance when started for automation.
TAutoObjectFactory& HashTableFactory(TStartMode mode = StartMode());

}  // namespace qv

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

#pragma once
// TCustomHashTable: the program's chained hash table keyed by Variant values, with one
// Variant value per key. The bucket count is fixed at construction (there is no rehashing);
// each subclass supplies the hash, which must answer a bucket index 0 .. BucketCount() - 1.
//
// Keys are found by the object layer's Variant equality: an integer and a floating-point
// value of the same number are the same key, and a text is compared with a number after
// reading the text as a number ("1.5" is not the integer 2; a text that is no number raises
// the conversion error). Keys that are equal must therefore hash to the same bucket; hashing
// the key's text form does that. Keys and values are stored as copies; one passed by
// reference is stored as a copy of what it refers to.
//
// The table also keeps every item in one list, newest first: First() and
// THashItem::NextInTable() visit all items in that order.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/com/variant.h"
#include "platform/rtl/exceptions.h"

namespace qv {

// A failure of the hash table, with its error code.
class EHashError : public Exception {
public:
  enum Code : int {
    KeyNotFound = 0,        // "Hash key not found"
    KeyExists = 1,          // "Hash key already exists"
    BucketOutOfBounds = 2,  // "Bucket index out of bounds"
  };
  // The table's fixed text for `code`.
  explicit EHashError(Code code);
  Code ErrorCode() const noexcept { return code_; }

private:
  Code code_;
};

// One stored key with its value.
class THashItem {
public:
  THashItem(Variant key, Variant value, std::int32_t bucket_index)
      : bucket_index_(bucket_index), key_(std::move(key)), value_(std::move(value)) {}
  THashItem(const THashItem&) = delete;
  THashItem& operator=(const THashItem&) = delete;

  // The stored copies of the key and its value (of what they referred to when the caller
  // passed them by reference).
  const Variant& Key() const { return key_; }
  const Variant& Value() const { return value_; }
  // The bucket the item hangs in (its hash when it was added).
  std::int32_t BucketIndex() const { return bucket_index_; }
  // The next older item of the table, null after the oldest.
  THashItem* NextInTable() const { return next_in_table_; }

private:
  friend class TCustomHashTable;

  std::int32_t bucket_index_;
  THashItem* next_in_table_ = nullptr;      // towards older items
  THashItem* previous_in_table_ = nullptr;  // towards newer items
  THashItem* next_in_bucket_ = nullptr;
  THashItem* previous_in_bucket_ = nullptr;
  Variant key_;
  Variant value_;
};

class TCustomHashTable {
public:
  // An empty table of `bucket_count` buckets (EInvalidArgument when negative). The bucket
  // array is made on first use.
  explicit TCustomHashTable(std::int32_t bucket_count);
  virtual ~TCustomHashTable();
  TCustomHashTable(const TCustomHashTable&) = delete;
  TCustomHashTable& operator=(const TCustomHashTable&) = delete;

  // A copy of the value stored under `key`; EHashError "Hash key not found" when absent.
  Variant GetValue(const Variant& key);
  // Replaces the value of a present key, else adds the key.
  void SetValue(const Variant& key, const Variant& value);
  // Stores a new key; EHashError "Hash key already exists" (table unchanged) when present.
  void Add(const Variant& key, const Variant& value);
  // Removes the key and its value; EHashError "Hash key not found" when absent.
  void Remove(const Variant& key);
  // Whether the key is present; never raises for a missing key.
  bool Exists(const Variant& key);
  // Removes every item and releases the bucket array (made again on next use).
  void Clear();

  // The number of stored keys.
  std::int32_t Count() const { return item_count_; }
  // The bucket count given at construction.
  std::int32_t BucketCount() const { return bucket_count_; }
  // The smallest b (0..32) for which 2 to the power b exceeds the bucket count (9 for 256).
  std::int32_t BitCount() const { return bit_count_; }
  // The most recently added item, null when the table is empty.
  THashItem* First() const { return head_; }

protected:
  // The bucket index of `key`. Every operation raises EHashError "Bucket index out of
  // bounds" (changing nothing) when the answer is outside 0 .. BucketCount() - 1.
  virtual std::int32_t Hash(const Variant& key) = 0;

private:
  struct TBucket {
    THashItem* first = nullptr;  // the most recently added item of the bucket
  };

  void MakeBuckets();
  // The item holding `key`, searched in `bucket_index` (the key's hash when not given); null
  // when missing and `allow_missing`, else EHashError "Hash key not found".
  THashItem* Lookup(const Variant& key, bool allow_missing, std::optional<std::int32_t> bucket_index = {});

  THashItem* head_ = nullptr;
  std::unique_ptr<TBucket[]> buckets_;
  std::int32_t item_count_ = 0;
  std::int32_t bucket_count_;
  std::int32_t bit_count_;
};

// The hash table with the program's string hash (the HashTable object's, the LEDES reader's
// name index): the key's text hashed (see Hash), the result masked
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

}  // namespace qv

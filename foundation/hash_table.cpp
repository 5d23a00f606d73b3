#include "foundation/hash_table.h"

#include "platform/com/variant_convert.h"
#include "platform/com/variant_ops.h"

namespace qv {
namespace {

const char* const kHashErrorTexts[] = {
    "Hash key not found",
    "Hash key already exists",
    "Bucket index out of bounds",
};

std::int32_t BitCountFor(std::int32_t bucket_count) {
  std::int32_t bits = 0;
  while (bits < 32 && (std::int64_t{1} << bits) <= bucket_count) ++bits;
  return bits;
}

// The kind a text is read as before it is compared with a value of kind `vt`; VT_EMPTY when
// `vt` is no number. Integers and floating-point numbers take the text as a double, so that
// "1.5" is not rounded to the integer 2 and found equal to it; the other kinds read the text
// in their own way.
VARTYPE TextKindBeside(VARTYPE vt) {
  if (IsIntegerVarType(vt)) return VT_R8;
  switch (vt) {
    case VT_R4:
    case VT_R8: return VT_R8;
    case VT_CY:
    case VT_DATE:
    case VT_BOOL:
    case VT_DECIMAL: return vt;
    default: return VT_EMPTY;
  }
}

// The class library's Variant equality: Null equals only Null; numbers of any kinds compare
// by value; a text beside a number is read as a number first (a text that is no number raises
// the conversion error); two texts compare exactly.
bool KeysEqual(const Variant& stored, const Variant& searched) {
  const Variant& a = stored.Deref();
  const Variant& b = searched.Deref();
  // The common kinds of keys compared directly, with the same answers as below.
  if (a.vt() == b.vt()) {
    switch (a.vt()) {
      case VT_I4: return a.lVal() == b.lVal();
      case VT_I8: return a.llVal() == b.llVal();
      case VT_R8: return a.dblVal() == b.dblVal();
      case VT_BSTR:
      case VT_STRING: return a.StrView() == b.StrView();
      default: break;
    }
  }
  if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
  HRESULT result;
  if (const VARTYPE kind = TextKindBeside(b.vt()); a.IsString() && kind != VT_EMPTY)
    result = VarCmp(ChangeType(a, kind), b);
  else if (const VARTYPE other = TextKindBeside(a.vt()); b.IsString() && other != VT_EMPTY)
    result = VarCmp(a, ChangeType(b, other));
  else
    result = VarCmp(a, b);
  CheckVariantResult(result);
  return result == VARCMP_EQ;
}

// What the table keeps of a caller's key or value: the value itself, never a reference into
// the caller's memory, which may be gone by the time the item is read.
Variant StoredCopy(const Variant& value) {
  Variant copy;
  CheckVariantResult(VariantCopyInd(copy, value.Deref()));
  return copy;
}

}  // namespace

EHashError::EHashError(Code code) : Exception(kHashErrorTexts[code]), code_(code) {}

TCustomHashTable::TCustomHashTable(std::int32_t bucket_count)
    : bucket_count_(bucket_count), bit_count_(BitCountFor(bucket_count)) {
  if (bucket_count < 0) throw EInvalidArgument("TCustomHashTable.Create: the bucket count must not be negative");
}

TCustomHashTable::~TCustomHashTable() { Clear(); }

void TCustomHashTable::MakeBuckets() {
  if (!buckets_) buckets_ = std::make_unique<TBucket[]>(static_cast<std::size_t>(bucket_count_));
}

THashItem* TCustomHashTable::Lookup(const Variant& key, bool allow_missing, std::optional<std::int32_t> bucket_index) {
  MakeBuckets();
  const std::int32_t index = bucket_index ? *bucket_index : Hash(key);
  if (index < 0 || index >= bucket_count_) throw EHashError(EHashError::BucketOutOfBounds);
  for (THashItem* item = buckets_[index].first; item; item = item->next_in_bucket_)
    if (KeysEqual(item->key_, key)) return item;
  if (!allow_missing) throw EHashError(EHashError::KeyNotFound);
  return nullptr;
}

Variant TCustomHashTable::GetValue(const Variant& key) { return Lookup(key, false)->value_; }

void TCustomHashTable::SetValue(const Variant& key, const Variant& value) {
  if (THashItem* item = Lookup(key, true))
    item->value_ = StoredCopy(value);
  else
    Add(key, value);
}

void TCustomHashTable::Add(const Variant& key, const Variant& value) {
  MakeBuckets();
  const std::int32_t index = Hash(key);
  if (Lookup(key, true, index)) throw EHashError(EHashError::KeyExists);

  // Owned by the table from here on: unlinked and deleted by Remove or Clear.
  THashItem* item = std::make_unique<THashItem>(StoredCopy(key), StoredCopy(value), index).release();
  item->next_in_table_ = head_;
  if (head_) head_->previous_in_table_ = item;
  head_ = item;

  TBucket& bucket = buckets_[index];
  item->next_in_bucket_ = bucket.first;
  if (bucket.first) bucket.first->previous_in_bucket_ = item;
  bucket.first = item;

  ++item_count_;
}

void TCustomHashTable::Remove(const Variant& key) {
  std::unique_ptr<THashItem> item(Lookup(key, false));

  if (item->previous_in_table_)
    item->previous_in_table_->next_in_table_ = item->next_in_table_;
  else
    head_ = item->next_in_table_;
  if (item->next_in_table_) item->next_in_table_->previous_in_table_ = item->previous_in_table_;

  TBucket& bucket = buckets_[item->bucket_index_];
  if (item->previous_in_bucket_)
    item->previous_in_bucket_->next_in_bucket_ = item->next_in_bucket_;
  else
    bucket.first = item->next_in_bucket_;
  if (item->next_in_bucket_) item->next_in_bucket_->previous_in_bucket_ = item->previous_in_bucket_;

  --item_count_;
}

bool TCustomHashTable::Exists(const Variant& key) { return Lookup(key, true) != nullptr; }

void TCustomHashTable::Clear() {
  if (!buckets_) return;
  item_count_ = 0;
  THashItem* item = head_;
  head_ = nullptr;
  buckets_.reset();
  while (item) {
    std::unique_ptr<THashItem> doomed(item);
    item = item->next_in_table_;
  }
}

std::uint32_t TMyHashTable::TextHash(std::string_view text) {
  const std::size_t length = text.size();
  // Position `at` of the text followed by its terminating zero.
  auto code = [&](std::size_t at) -> std::uint32_t { return at < length ? static_cast<unsigned char>(text[at]) : 0; };
  std::uint32_t h = 0;
  std::size_t at = 1;
  if (length < 16) {
    for (std::size_t i = 0; i < length; ++i, ++at) h = h * 37 + code(at);
  } else {
    const std::size_t step = length / 8;
    for (std::ptrdiff_t n = static_cast<std::ptrdiff_t>(length) - 1; n >= 0; n -= static_cast<std::ptrdiff_t>(step)) {
      h = h * 39 + code(at);
      at += step;
    }
  }
  return h;
}

std::int32_t TMyHashTable::Hash(const Variant& key) {
  const std::uint32_t h = TextHash(key.Deref().ToString());
  return static_cast<std::int32_t>(h & static_cast<std::uint32_t>(BucketCount() - 1));
}

}  // namespace qv

/*
 * Keeps pairs for scripts in a table that is made late: table_ stays null until the first Add, and
 * size_ holds the wanted bucket count until then. Keys and values pass through Resolved before
 * they reach the table, so by-reference arguments and objects are stored and looked up as plain
 * values. Exceptions from that work end in the catch blocks, which return a failure code instead.
 */
#include "automation/hash_table_object.h"

#include "automation/auto_object_factory.h"
#include "automation/member_values.h"
#include "platform/com/com_server.h"
#include "platform/com/error_info.h"
#include "script/engine/late_binding.h"

namespace qv {

namespace {

constexpr char kSource[] = "HashTable";

}  // namespace

HRESULT THashTable::Add(const Variant& key, const Variant& value) {
  try {
    // Both arguments are resolved before the table is made. If a default property fails, no table
    // exists yet and the size can still be changed.
    const Variant k = Resolved(key);
    const Variant v = Resolved(value);
    if (!table_) table_ = std::make_unique<TMyHashTable>(size_);
    table_->Add(k, v);
    return S_OK;
  } catch (...) {
    return HandleSafeCallException(kSource, qv98::IHashTable::kIID);
  }
}

HRESULT THashTable::Remove(const Variant& key) {
  try {
    const Variant k = Resolved(key);
    // Removing the last pair keeps the table, so the size stays fixed until Clear.
    if (table_) table_->Remove(k);
    return S_OK;
  } catch (...) {
    return HandleSafeCallException(kSource, qv98::IHashTable::kIID);
  }
}

HRESULT THashTable::Exists(const Variant& key, VARIANT_BOOL* exists) {
  if (!exists) return E_POINTER;
  try {
    const Variant k = Resolved(key);
    *exists = table_ && table_->Exists(k) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  } catch (...) {
    return HandleSafeCallException(kSource, qv98::IHashTable::kIID);
  }
}

HRESULT THashTable::Clear() {
  // size_ survives: after put_Size(500), Add and Clear, the next table is again made from 500.
  table_.reset();
  return S_OK;
}

HRESULT THashTable::get_Size(std::int32_t* value) {
  if (!value) return E_POINTER;
  *value = table_ ? table_->BucketCount() : size_;
  return S_OK;
}

HRESULT THashTable::put_Size(std::int32_t value) {
  if (table_) return SetComError(E_UNEXPECTED, kSource, "The size cannot change while the table holds pairs.");
  size_ = value;
  return S_OK;
}

HRESULT THashTable::get_Count(std::int32_t* value) {
  if (!value) return E_POINTER;
  *value = table_ ? table_->Count() : 0;
  return S_OK;
}

HRESULT THashTable::get_Values(const Variant& key, Variant* value) {
  if (!value) return E_POINTER;
  try {
    const Variant k = Resolved(key);
    *value = table_ ? table_->GetValue(k) : Variant();
    return S_OK;
  } catch (...) {
    return HandleSafeCallException(kSource, qv98::IHashTable::kIID);
  }
}

HRESULT THashTable::put_Values(const Variant& key, const Variant& value) {
  try {
    const Variant k = Resolved(key);
    const Variant v = Resolved(value);
    // Only Add makes the table; before that the assignment stores nothing and still succeeds.
    if (table_) table_->SetValue(k, v);
    return S_OK;
  } catch (...) {
    return HandleSafeCallException(kSource, qv98::IHashTable::kIID);
  }
}

TClassInstancing HashTableInstancing(TStartMode mode) {
  return mode == TStartMode::kAutomation ? ciMultiInstance : ciInternal;
}

TAutoObjectFactory& HashTableFactory(TStartMode mode) {
  // The static is set up once, so the mode of the first call decides the instancing and later
  // modes have no effect.
  static TAutoObjectFactory* factory = [mode] {
    auto made = MakeComObject<TNamedAutoObjectFactory>(
        qv98::CLSID_HashTable,
        [](TAutoObjectFactory& f) {
          ComPtr<THashTable> object = MakeComObject<THashTable>(&f);
          return ComPtr<IUnknown>(static_cast<IUnknown*>(static_cast<qv98::IHashTable*>(object.Get())));
        },
        HashTableInstancing(mode), QvClassTypeInfo(qv98::CLSID_HashTable));
    // Taken before the move empties made; the server holds the factory from then on.
    TAutoObjectFactory* raw = made.Get();
    ComServer().AddFactory(std::move(made));
    return raw;
  }();
  return *factory;
}

}  // namespace qv

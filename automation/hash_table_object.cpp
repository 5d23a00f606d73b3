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

HRESULT THashTable::Add(const Variant& key, const Variant& value) {
  try {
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
  static TAutoObjectFactory* factory = [mode] {
    auto made = MakeComObject<TNamedAutoObjectFactory>(
        qv98::CLSID_HashTable,
        [](TAutoObjectFactory& f) {
          ComPtr<THashTable> object = MakeComObject<THashTable>(&f);
          return ComPtr<IUnknown>(static_cast<IUnknown*>(static_cast<qv98::IHashTable*>(object.Get())));
        },
        HashTableInstancing(mode), QvClassTypeInfo(qv98::CLSID_HashTable));
    TAutoObjectFactory* raw = made.Get();
    ComServer().AddFactory(std::move(made));
    return raw;
  }();
  return *factory;
}

}  // namespace qv

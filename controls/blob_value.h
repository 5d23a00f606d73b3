#pragma once
// Blob values of the field editors: the stored bytes travel as a one-dimensional byte array
// (Null when empty). The base's text path ends at the first zero byte, so the blob kinds take
// and give their bytes through TBlobValues, which keeps the bytes of the value being loaded in
// ValueBytes() for the kind's SetValueText.

#include <string>

#include "config/column_component.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/rtl/streams.h"

namespace qv {

// The bytes of a byte array; false for any other value.
inline bool BlobBytesOf(const Variant& value, std::string& bytes) {
  const Variant& v = value.Deref();
  if (v.vt() != (VT_ARRAY | VT_UI1) || !v.parray()) return false;
  const SafeArray& array = *v.parray();
  bytes.assign(static_cast<const char*>(array.Data()), array.ElementCount());
  return true;
}

// The column value of blob bytes: a byte array, Null for none.
inline Variant BlobVariant(const std::string& bytes, int data_type) {
  TMemoryStream stream;
  if (!bytes.empty()) stream.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  return TColumnComponent::TextToVariant(nullptr, data_type, &stream);
}

inline bool IsBlobDataType(int type) { return type == 15 || type == 30; }

template <class Base>
class TBlobValues : public Base {
public:
  using Base::Base;

  void LoadValue(const Variant& value) override {
    std::string bytes;
    if (!IsBlobDataType(this->DataType()) || !BlobBytesOf(value, bytes)) return Base::LoadValue(value);
    LoadBytes(bytes);
  }

protected:
  // The bytes of the value being loaded; null when the value came as text.
  const std::string* ValueBytes() const { return value_bytes_; }

  void LoadBytes(const std::string& bytes) {
    struct TScope {
      const std::string*& slot;
      ~TScope() { slot = nullptr; }
    } scope{value_bytes_};
    value_bytes_ = &bytes;
    this->LoadText(bytes.empty() ? nullptr : "\x01");
  }

  void ReadVariant(Variant& value) override {
    if (!IsBlobDataType(this->DataType()) || !this->Validate()) return Base::ReadVariant(value);
    value = BlobVariant(this->GetDataValue(), this->DataType());
  }

  void WriteVariant(const Variant& value) override {
    std::string bytes;
    if (!IsBlobDataType(this->DataType()) || !this->Validate() || !BlobBytesOf(value, bytes))
      return Base::WriteVariant(value);
    if (bytes == this->GetDataValue()) return;
    LoadBytes(bytes);
    this->SetModified(true);
  }

  // The bytes a SetValueText call is given: the loading value's, else the text's.
  std::string GivenBytes(const char* text) const {
    if (value_bytes_) return *value_bytes_;
    return text ? std::string(text) : std::string();
  }

private:
  const std::string* value_bytes_ = nullptr;
};

}  // namespace qv

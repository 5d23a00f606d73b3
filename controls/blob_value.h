#pragma once
// Blob values of the field editors: the stored bytes travel as a one-dimensional byte array
// (Null when empty). The base's text path ends at the first zero byte, so the blob kinds take
// and give their bytes through TBlobValues, which keeps the bytes of the value being loaded in
// ValueBytes() for the kind's SetValueText.

#include <string>

#include "config/column_component.h"
#include "grids/grid_manager.h"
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

// Whether `grid` is painting a row past its last record (the new-record row).
inline bool PaintingBeyondRecords(TGridManager* grid) {
  return grid && grid->Drawing() && grid->DrawingRecord() >= grid->GetRecordCount();
}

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

  // The bytes a SetValueText call is given: the loading value's, else the text's (see CellBytes).
  std::string GivenBytes(const char* text) {
    if (value_bytes_) return *value_bytes_;
    const std::string given = text ? std::string(text) : std::string();
    TGridManager* grid = this->GetGridManager();
    return grid ? CellBytes(*grid, grid->GetCurrentRecord(), given) : given;
  }

  // The bytes of a value the editor shows: CellBytes of the cell being painted, else of the
  // current record's.
  std::string ShownBytes(const std::string& text) {
    TGridManager* grid = this->GetGridManager();
    if (!grid) return text;
    return CellBytes(*grid, grid->Drawing() ? grid->DrawingRecord() : grid->GetCurrentRecord(), text);
  }

  // A grid passes a blob cell's value as text that only names the cell's stream; given that text
  // of this column's cell in `record`, the cell's bytes. Any other text stays as it is.
  std::string CellBytes(TGridManager& grid, int record, const std::string& text) {
    TColumnComponent* column = this->ColumnComponent();
    if (text.empty() || !column || !IsBlobDataType(this->DataType())) return text;
    const int col = grid.GetColumnIndexOfComponent(*column);
    std::string bytes;
    if (col < 0 || record < 0 || grid.GetCellText(col, record) != text ||
        !BlobBytesOf(grid.GetAsVariant(col, record), bytes))
      return text;
    return bytes;
  }

private:
  const std::string* value_bytes_ = nullptr;
};

}  // namespace qv

#pragma once
// Field definitions (what a result set's columns are) and fields (the columns of an open data
// set, reading the current record). A field's value is a Variant of the kind its type gives
// (field_values.h); Null when the column is NULL or the data set has no current record.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/variant.h"
#include "platform/dbengine/field_type.h"
#include "platform/rtl/streams.h"

namespace qv {

class TDataSet;

struct TFieldDef {
  std::string Name;
  TFieldType DataType = ftUnknown;
  int Size = 0;       // characters of a string, bytes of a byte field, decimals of a BCD field
  int Precision = 0;  // digits of a BCD field
  bool Required = false;
  int FieldNo = 0;  // position from 1
};

class TFieldDefs {
public:
  int Count() const { return static_cast<int>(items_.size()); }
  // Raises EListError "List index out of bounds (%d)".
  const TFieldDef& Items(int index) const;
  TFieldDef& Items(int index);
  const TFieldDef& operator[](int index) const { return Items(index); }
  // Appends a definition; its FieldNo becomes its position.
  TFieldDef& Add(TFieldDef def);
  // -1 when there is none of that name (any case).
  int IndexOf(std::string_view name) const;
  const TFieldDef* Find(std::string_view name) const;
  void Clear() { items_.clear(); }
  void Assign(const TFieldDefs& source) { items_ = source.items_; }

private:
  std::vector<TFieldDef> items_;
};

class TField {
public:
  TField(TDataSet& dataset, const TFieldDef& def, int index, const Variant* const* current);
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  const std::string& FieldName() const { return def_.Name; }
  const std::string& DisplayName() const { return def_.Name; }
  TFieldType DataType() const { return def_.DataType; }
  int Size() const { return def_.Size; }
  bool Required() const { return def_.Required; }
  // Position among the data set's fields from 0; FieldNo counts from 1.
  int Index() const { return index_; }
  int FieldNo() const { return index_ + 1; }
  TDataSet& DataSet() const { return dataset_; }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool read_only) { read_only_ = read_only; }
  bool IsBlob() const { return IsBlobType(def_.DataType); }

  // The value in the current record (or the record being edited).
  const Variant& Value() const {
    const Variant* values = *current_;
    return values ? values[index_] : NullValue();
  }
  Variant AsVariant() const { return Value(); }
  bool IsNull() const {
    const Variant& v = Value();
    return v.IsNull() || v.IsEmpty();
  }
  // The value converted; Null gives "", 0, 0.0, false. A byte value's text is its bytes.
  // A value that cannot be converted raises EVariantError.
  std::string AsString() const;
  std::int32_t AsInteger() const;
  std::int64_t AsLargeInt() const;
  double AsFloat() const;
  Currency AsCurrency() const;
  bool AsBoolean() const;
  TDateTime AsDateTime() const;
  // The value before the record was edited (the value itself while unchanged).
  const Variant& OldValue() const;

  // Changes the value of the record being edited or inserted, converted to the field's
  // type; raises EDatabaseError outside the edit and insert states or for a read-only
  // field, EDBEngineError DBIERR_INVALIDPARAM for a value of the wrong type.
  void SetValue(const Variant& value);
  void SetAsString(std::string_view value) { SetValue(Variant(BStr(value))); }
  void SetAsInteger(std::int32_t value) { SetValue(Variant(value)); }
  void SetAsFloat(double value) { SetValue(Variant(value)); }
  void SetAsBoolean(bool value) { SetValue(Variant(value)); }
  void SetAsDateTime(TDateTime value) { SetValue(Variant::FromDate(value)); }
  void Clear() { SetValue(Variant::Null()); }

  // Blob and byte fields as streams. The size in bytes of the value (a text's UTF-8 bytes).
  std::int64_t BlobSize() const;
  // Writes the bytes of the value at the stream's position (nothing for Null).
  void SaveToStream(TStream& stream) const;
  // Sets the value to the whole contents of the stream, read from its beginning.
  void LoadFromStream(TStream& stream);

  static const Variant& NullValue();

private:
  TDataSet& dataset_;
  TFieldDef def_;
  int index_;
  const Variant* const* current_;
  bool read_only_ = false;
};

class TFields {
public:
  int Count() const { return static_cast<int>(items_.size()); }
  // Raises EListError "List index out of bounds (%d)".
  TField& Fields(int index) const;
  TField& operator[](int index) const { return Fields(index); }
  // Null when there is no field of that name (any case).
  TField* FindField(std::string_view name) const;
  // Raises EDatabaseError "<data set>: Field '<name>' not found".
  TField& FieldByName(std::string_view name) const;

  void Add(std::unique_ptr<TField> field) { items_.push_back(std::move(field)); }
  void Clear() { items_.clear(); }

private:
  std::vector<std::unique_ptr<TField>> items_;
};

}  // namespace qv

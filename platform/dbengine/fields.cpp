#include "platform/dbengine/fields.h"

#include "platform/dbengine/dataset.h"
#include "platform/dbengine/engine_error.h"
#include "platform/dbengine/field_values.h"
#include "platform/rtl/text.h"

namespace qv {

const TFieldDef& TFieldDefs::Items(int index) const {
  if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return items_[static_cast<std::size_t>(index)];
}

TFieldDef& TFieldDefs::Items(int index) {
  return const_cast<TFieldDef&>(static_cast<const TFieldDefs*>(this)->Items(index));
}

TFieldDef& TFieldDefs::Add(TFieldDef def) {
  def.FieldNo = Count() + 1;
  items_.push_back(std::move(def));
  return items_.back();
}

int TFieldDefs::IndexOf(std::string_view name) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (SameText(items_[i].Name, name)) return static_cast<int>(i);
  return -1;
}

const TFieldDef* TFieldDefs::Find(std::string_view name) const {
  int index = IndexOf(name);
  return index < 0 ? nullptr : &items_[static_cast<std::size_t>(index)];
}

TField::TField(TDataSet& dataset, const TFieldDef& def, int index, const Variant* const* current)
    : dataset_(dataset), def_(def), index_(index), current_(current) {}

const Variant& TField::NullValue() {
  static const Variant null = Variant::Null();
  return null;
}

std::string TField::AsString() const {
  const Variant& v = Value();
  if (v.IsNull() || v.IsEmpty()) return {};
  std::string_view bytes;
  if (VariantBytes(v, bytes)) return std::string(bytes);
  return v.ToString();
}

std::int32_t TField::AsInteger() const { return IsNull() ? 0 : Value().ToInt(); }
std::int64_t TField::AsLargeInt() const { return IsNull() ? 0 : Value().ToInt64(); }
double TField::AsFloat() const { return IsNull() ? 0.0 : Value().ToDouble(); }
Currency TField::AsCurrency() const { return IsNull() ? Currency() : Value().ToCurrency(); }
bool TField::AsBoolean() const { return IsNull() ? false : Value().ToBool(); }
TDateTime TField::AsDateTime() const { return IsNull() ? 0.0 : Value().ToDate(); }

const Variant& TField::OldValue() const { return dataset_.OldFieldValue(index_); }

void TField::SetValue(const Variant& value) {
  if (read_only_) DatabaseError("Field '" + def_.Name + "' cannot be modified", dataset_.Name());
  dataset_.SetFieldData(index_, ConvertToFieldType(value, def_.DataType, "Field '" + def_.Name + "'"));
}

std::int64_t TField::BlobSize() const {
  std::string_view bytes;
  const Variant& v = Value();
  if (VariantBytes(v, bytes)) return static_cast<std::int64_t>(bytes.size());
  return IsNull() ? 0 : static_cast<std::int64_t>(AsString().size());
}

void TField::SaveToStream(TStream& stream) const {
  std::string_view bytes;
  if (VariantBytes(Value(), bytes)) {
    if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return;
  }
  if (IsNull()) return;
  std::string text = AsString();
  if (!text.empty()) stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

void TField::LoadFromStream(TStream& stream) {
  std::string bytes(static_cast<std::size_t>(stream.Size()), '\0');
  stream.SetPosition(0);
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  if (IsBinaryType(def_.DataType))
    SetValue(BytesToVariant(bytes));
  else
    SetValue(Variant(BStr(bytes)));
}

TField& TFields::Fields(int index) const {
  if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return *items_[static_cast<std::size_t>(index)];
}

TField* TFields::FindField(std::string_view name) const {
  for (const auto& field : items_)
    if (SameText(field->FieldName(), name)) return field.get();
  return nullptr;
}

TField& TFields::FieldByName(std::string_view name) const {
  TField* field = FindField(name);
  if (!field) {
    std::string owner = items_.empty() ? std::string() : items_.front()->DataSet().Name();
    DatabaseError("Field '" + std::string(name) + "' not found", owner);
  }
  return *field;
}

}  // namespace qv

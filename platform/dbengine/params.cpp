#include "platform/dbengine/params.h"

#include <unordered_map>

#include "platform/dbengine/engine_error.h"
#include "platform/dbengine/field_values.h"
#include "platform/rtl/text.h"

namespace qv {

TParam::TParam(std::string name, TFieldType data_type, TParamType param_type)
    : name_(std::move(name)), data_type_(data_type), param_type_(param_type) {}

void TParam::SetValue(const Variant& value) {
  value_ = value.Deref();
  bound_ = true;
  if (data_type_ == ftUnknown) data_type_ = FieldTypeOfVariant(value_);
}

void TParam::SetAsString(std::string_view value) {
  data_type_ = ftString;
  SetValue(Variant(BStr(value)));
}
void TParam::SetAsInteger(std::int32_t value) {
  data_type_ = ftInteger;
  SetValue(Variant(value));
}
void TParam::SetAsSmallInt(std::int16_t value) {
  data_type_ = ftSmallint;
  SetValue(Variant(value));
}
void TParam::SetAsLargeInt(std::int64_t value) {
  data_type_ = ftLargeint;
  SetValue(Variant(static_cast<long long>(value)));
}
void TParam::SetAsFloat(double value) {
  data_type_ = ftFloat;
  SetValue(Variant(value));
}
void TParam::SetAsCurrency(Currency value) {
  data_type_ = ftCurrency;
  SetValue(Variant(value));
}
void TParam::SetAsDateTime(TDateTime value) {
  data_type_ = ftDateTime;
  SetValue(Variant::FromDate(value));
}
void TParam::SetAsDate(TDateTime value) {
  data_type_ = ftDate;
  SetValue(Variant::FromDate(value));
}
void TParam::SetAsTime(TDateTime value) {
  data_type_ = ftTime;
  SetValue(Variant::FromDate(value));
}
void TParam::SetAsBoolean(bool value) {
  data_type_ = ftBoolean;
  SetValue(Variant(value));
}
void TParam::SetAsMemo(std::string_view text) {
  data_type_ = ftMemo;
  SetValue(Variant(BStr(text)));
}
void TParam::SetAsBlob(std::string_view bytes) {
  data_type_ = ftBlob;
  SetValue(BytesToVariant(bytes));
}

void TParam::LoadFromStream(TStream& stream, TFieldType type) {
  std::string bytes(static_cast<std::size_t>(stream.Size()), '\0');
  stream.SetPosition(0);
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  data_type_ = type;
  SetValue(IsTextBlobType(type) ? Variant(BStr(bytes)) : BytesToVariant(bytes));
}

std::string TParam::AsString() const {
  if (IsNull()) return {};
  std::string_view bytes;
  if (value_.vt() == (VT_ARRAY | VT_UI1) && VariantBytes(value_, bytes)) return std::string(bytes);
  return value_.ToString();
}
std::int32_t TParam::AsInteger() const { return IsNull() ? 0 : value_.ToInt(); }
std::int64_t TParam::AsLargeInt() const { return IsNull() ? 0 : value_.ToInt64(); }
double TParam::AsFloat() const { return IsNull() ? 0.0 : value_.ToDouble(); }
bool TParam::AsBoolean() const { return IsNull() ? false : value_.ToBool(); }
TDateTime TParam::AsDateTime() const { return IsNull() ? 0.0 : value_.ToDate(); }

void TParam::Assign(const TParam& source) {
  if (this == &source) return;
  name_ = source.name_;
  data_type_ = source.data_type_;
  param_type_ = source.param_type_;
  size_ = source.size_;
  bound_ = source.bound_;
  value_ = source.value_;
}

std::string TParsedSQL::Render(TMarkerStyle style) const {
  std::string result;
  result.reserve(text.size() + markers.size() * 4);
  std::size_t from = 0;
  for (std::size_t i = 0; i < markers.size(); ++i) {
    result.append(text, from, offsets[i] - from);
    result += '?';
    if (style == TMarkerStyle::Numbered) result += std::to_string(markers[i] + 1);
    from = offsets[i];
  }
  result.append(text, from, std::string::npos);
  return result;
}

namespace {

bool IsNameChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c == '#' || c >= 0x80;
}

// Copies a quoted run that starts at sql[i] (the opening character) up to and including its
// closing character; a doubled closing character inside stays part of the run.
std::size_t SkipQuoted(std::string_view sql, std::size_t i, char close, std::string& out) {
  std::size_t j = i + 1;
  while (j < sql.size()) {
    if (sql[j] == close) {
      if (close != ']' && j + 1 < sql.size() && sql[j + 1] == close) {
        j += 2;
        continue;
      }
      ++j;
      break;
    }
    ++j;
  }
  out.append(sql.substr(i, j - i));
  return j;
}

}  // namespace

TParsedSQL ParseSQLMarkers(std::string_view sql, std::vector<std::string>& names) {
  TParsedSQL parsed;
  names.clear();
  std::unordered_map<std::string, int, TextHash, TextEqual> index_of;
  std::string& out = parsed.text;
  out.reserve(sql.size());
  std::size_t i = 0;
  while (i < sql.size()) {
    char c = sql[i];
    if (c == '\'' || c == '"') {
      i = SkipQuoted(sql, i, c, out);
    } else if (c == '[') {
      i = SkipQuoted(sql, i, ']', out);
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      std::size_t end = sql.find('\n', i);
      if (end == std::string_view::npos) end = sql.size();
      out.append(sql.substr(i, end - i));
      i = end;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      std::size_t end = sql.find("*/", i + 2);
      end = end == std::string_view::npos ? sql.size() : end + 2;
      out.append(sql.substr(i, end - i));
      i = end;
    } else if (c == ':' && i + 1 < sql.size() && sql[i + 1] == ':') {
      out += ':';
      i += 2;
    } else if (c == ':' && i + 1 < sql.size() &&
               (IsNameChar(static_cast<unsigned char>(sql[i + 1])) || sql[i + 1] == '"')) {
      std::string name;
      std::size_t j = i + 1;
      if (sql[j] == '"') {
        ++j;
        while (j < sql.size()) {
          if (sql[j] == '"') {
            if (j + 1 < sql.size() && sql[j + 1] == '"') {
              name += '"';
              j += 2;
              continue;
            }
            ++j;
            break;
          }
          name += sql[j++];
        }
      } else {
        while (j < sql.size() && IsNameChar(static_cast<unsigned char>(sql[j]))) name += sql[j++];
      }
      // One look-up per marker, whatever the number of names.
      const auto [entry, added] = index_of.try_emplace(name, static_cast<int>(names.size()));
      if (added) names.push_back(name);
      const int index = entry->second;
      parsed.offsets.push_back(out.size());
      parsed.markers.push_back(index);
      i = j;
    } else {
      out += c;
      ++i;
    }
  }
  return parsed;
}

TParam& TParams::Items(int index) {
  if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return *items_[static_cast<std::size_t>(index)];
}

const TParam& TParams::Items(int index) const { return const_cast<TParams*>(this)->Items(index); }

TParam& TParams::CreateParam(TFieldType type, const std::string& name, TParamType param_type) {
  if (!name.empty() && IndexOf(name) >= 0) DatabaseError("Duplicate parameter name '" + name + "'");
  items_.push_back(std::make_unique<TParam>(name, type, param_type));
  return *items_.back();
}

int TParams::IndexOf(std::string_view name) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (SameText(items_[i]->Name(), name)) return static_cast<int>(i);
  return -1;
}

TParam* TParams::FindParam(std::string_view name) {
  int index = IndexOf(name);
  return index < 0 ? nullptr : items_[static_cast<std::size_t>(index)].get();
}

const TParam* TParams::FindParam(std::string_view name) const { return const_cast<TParams*>(this)->FindParam(name); }

TParam& TParams::ParamByName(std::string_view name) {
  TParam* param = FindParam(name);
  if (!param) DatabaseError("Parameter '" + std::string(name) + "' not found");
  return *param;
}

void TParams::Delete(int index) {
  Items(index);
  items_.erase(items_.begin() + index);
}

void TParams::Assign(const TParams& source) {
  if (this == &source) return;
  std::vector<std::unique_ptr<TParam>> copy;
  copy.reserve(source.items_.size());
  for (const auto& p : source.items_) {
    copy.push_back(std::make_unique<TParam>());
    copy.back()->Assign(*p);
  }
  items_ = std::move(copy);
}

void TParams::AssignValues(const TParams& source) {
  for (const auto& p : source.items_) {
    TParam* mine = FindParam(p->Name());
    if (!mine || mine == p.get()) continue;
    if (p->DataType() != ftUnknown) mine->SetDataType(p->DataType());
    if (p->ParamType() != ptUnknown) mine->SetParamType(p->ParamType());
    if (p->Bound()) mine->SetValue(p->Value());
    mine->SetBound(p->Bound());
  }
}

TParsedSQL TParams::ParseSQL(std::string_view sql, bool create, std::vector<std::string>* found) {
  std::vector<std::string> own;
  std::vector<std::string>& names = found ? *found : own;
  TParsedSQL parsed = ParseSQLMarkers(sql, names);
  if (create) {
    // The parameters kept by name, each found in one look-up (the first of equal names).
    std::unordered_map<std::string, std::size_t, TextHash, TextEqual> old_index;
    for (std::size_t i = 0; i < items_.size(); ++i) old_index.try_emplace(items_[i]->Name(), i);
    std::vector<std::unique_ptr<TParam>> list;
    for (const std::string& name : names) {
      const auto old = old_index.find(name);
      if (old != old_index.end() && items_[old->second]) {
        list.push_back(std::move(items_[old->second]));
        list.back()->SetName(name);
      } else {
        list.push_back(std::make_unique<TParam>(name, ftUnknown, ptInput));
      }
    }
    items_ = std::move(list);
  }
  return parsed;
}

}  // namespace qv

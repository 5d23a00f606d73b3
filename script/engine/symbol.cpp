#include "script/engine/symbol.h"

#include <algorithm>
#include <array>

#include "platform/com/guid.h"
#include "platform/com/safearray.h"
#include "platform/com/variant_convert.h"
#include "platform/com/variant_ops.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

bool OneOf(const std::string& text, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (SameText(text, name)) return true;
  }
  return false;
}

bool StartsWithText(const std::string& text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameText(std::string_view(text).substr(0, prefix.size()), prefix);
}

// The indexes given: the position of the last one that is not missing.
std::size_t IndexCount(std::span<const Variant> indexes) {
  std::size_t count = indexes.size();
  while (count > 0 && indexes[count - 1].IsMissing()) --count;
  return count;
}

void ElementIndexes(std::span<const Variant> indexes, std::size_t count, std::array<LONG, 3>& out) {
  if (count > out.size()) throw Exception("The wrong number of array indexes were supplied.");
  for (std::size_t i = 0; i < count; ++i) out[i] = indexes[i].ToInt();
}

SafeArray& ArrayOf(const Variant& value) {
  const Variant& v = value.Deref();
  if (!v.IsArray() || v.parray() == nullptr) throw Exception("Variable is not an array");
  return *v.parray();
}

}  // namespace

std::int32_t ResolveType(const std::string& type_name) {
  const std::string& t = type_name;
  if (!t.empty() && t[0] == '~') {
    const std::string rest = t.substr(1);
    if (!rest.empty() && rest[0] == '{' && ParseGuid(rest).has_value()) return VT_DISPATCH;
    throw Exception("Undefined variable type of '" + rest + "'.");
  }
  if (OneOf(t, {"Byte", "Char"})) return VT_UI1;
  if (OneOf(t, {"ShortInt", "SmallInt", "Word", "WideChar"})) return VT_I2;
  if (OneOf(t, {"Integer", "Int"})) return VT_I4;
  if (OneOf(t, {"String", "Str", "OleStr", "BSTR"})) return VT_BSTR;
  if (OneOf(t, {"Money", "Currency"})) return VT_CY;
  if (OneOf(t, {"Boolean", "Bool", "WordBool", "ByteBool", "LongBool"})) return VT_BOOL;
  if (OneOf(t, {"Single"})) return VT_R4;
  if (OneOf(t, {"Number", "Double", "Float", "Real"})) return VT_R8;
  if (OneOf(t, {"Date", "DateTime", "TDateTime", "Time"})) return VT_DATE;
  if (OneOf(t, {"TColumn", "Column", "IColumn", "TGrid", "Grid", "IGrid", "TSection", "NotebookSection",
                "INotebookSection", "ISection", "TNotebook", "Notebook", "INotebook", "TForm", "Form", "IForm",
                "Application", "TApplication", "IApplication", "TObject", "Object", "IObject", "Obj", "IObj",
                "IDispatch", "TCSVFile", "CSVFile", "ICSVFile"}))
    return VT_DISPATCH;
  if (StartsWithText(t, "TDataSet[") || StartsWithText(t, "DataSet[") || StartsWithText(t, "IDataSet"))
    return VT_DISPATCH;
  return VT_VARIANT;
}

TSymbol::TSymbol(TSymbolTable* table, std::int32_t level, std::string name, std::string type_name, std::uint8_t kind)
    : level_(level), table_(table), name_(std::move(name)), type_name_(std::move(type_name)), kind_(kind) {
  var_type_ = ResolveType(type_name_);
}

TSymbol::TSymbol(TSymbolTable* table, std::int32_t level, std::shared_ptr<TSymbol> target)
    : level_(level), table_(table), kind_(target->Kind()), target_(std::move(target)) {
  name_ = target_->Name();
  type_name_ = target_->TypeName();
  var_type_ = target_->VarType();
}

Variant TSymbol::SymValue(std::span<const Variant> indexes) const {
  const TSymbol& self = Self();
  const std::size_t count = IndexCount(indexes);
  if (count == 0) return self.value_;
  std::array<LONG, 3> at{};
  ElementIndexes(indexes, count, at);
  Variant element;
  const HRESULT hr = ArrayOf(self.value_).GetElement(std::span<const LONG>(at.data(), count), element);
  if (FAILED(hr)) throw EVariantError(hr);
  return element;
}

void TSymbol::SetSymValue(const Variant& value, std::span<const Variant> indexes) {
  TSymbol& self = Self();
  if ((self.var_type_ & SYM_ARRAY_FLAG) != 0) throw Exception("Cannot reassign an array type.");
  const Variant& v = value.Deref();
  const std::int32_t base = self.var_type_ & VT_TYPEMASK;
  if (base == VT_DISPATCH) {
    if (v.IsEmpty() || v.IsNull() || (v.vt() == VT_I4 && v.lVal() == 0)) {
      self.SetRawValue(Variant::Null(), indexes);
      return;
    }
    if (v.IsArray()) {
      self.SetRawValue(v, indexes);
      return;
    }
    if (!v.IsObject()) throw Exception("Invalid type cast to object");
    if (v.punkVal() == nullptr) {
      self.SetRawValue(Variant::Null(), indexes);
      return;
    }
    self.SetRawValue(v, indexes);
    return;
  }
  if (v.IsEmpty() || v.IsNull() || v.vt() == VT_ERROR || base == VT_VARIANT) {
    if (IndexCount(indexes) == 0 || base != VT_VARIANT) {
      self.value_ = v;
    } else {
      self.SetRawValue(v, indexes);
    }
    return;
  }
  if (v.vt() == base) {
    AssignVariant(self.value_, v);
  } else {
    self.value_ = ChangeType(v, static_cast<VARTYPE>(base));
  }
}

void TSymbol::SetRawValue(const Variant& value, std::span<const Variant> indexes) {
  TSymbol& self = Self();
  const Variant& v = value.Deref();
  if (v.IsArray()) {
    self.value_ = v;
    return;
  }
  if ((self.var_type_ & VT_TYPEMASK) == VT_DISPATCH) {
    self.value_.Clear();
    if (v.IsEmpty() || v.IsNull()) {
      self.value_ = v;
    } else if (v.vt() == VT_I4 || v.vt() == VT_I2 || v.vt() == VT_UI1) {
      if (v.ToInt() != 0) throw Exception("Invalid object type assignment.");
      self.value_ = Variant::Null();
    } else if (v.IsObject()) {
      self.value_ = v;
    } else {
      throw Exception("Invalid object type assignment.");
    }
    return;
  }
  const std::size_t count = IndexCount(indexes);
  if (count == 0) {
    self.value_ = v;
    return;
  }
  std::array<LONG, 3> at{};
  ElementIndexes(indexes, count, at);
  const HRESULT hr = ArrayOf(self.value_).PutElement(std::span<const LONG>(at.data(), count), v);
  if (FAILED(hr)) throw EVariantError(hr);
}

std::int32_t TSymbol::Inc(const Variant& amount) {
  TSymbol& self = Self();
  if ((self.var_type_ & VT_TYPEMASK) != VT_I4) throw Exception("Inc will only work for variables of type Integer.");
  const Variant step = amount.IsMissing() ? Variant(1) : amount.Deref();
  self.value_ = self.value_ + step;
  return self.value_.ToInt();
}

std::int32_t TSymbol::Dec(const Variant& amount) {
  TSymbol& self = Self();
  if ((self.var_type_ & VT_TYPEMASK) != VT_I4) throw Exception("Dec will only work for variables of type Integer.");
  const Variant step = amount.IsMissing() ? Variant(1) : amount.Deref();
  self.value_ = self.value_ - step;
  return self.value_.ToInt();
}

void TSymbol::SymDelete() {
  if (table_ == nullptr) throw Exception("Invalid object passed to RemoveVariable.");
  table_->Remove(this);
}

std::string TSymbol::ClassName_() const {
  if (target_) return "alias to " + target_->ClassName_();
  const std::string a = (var_type_ & SYM_ARRAY_FLAG) != 0 ? " array of " : "";
  const std::string body = name_ + ": " + a + type_name_;
  switch (kind_) {
    case SYM_GLOBAL:
      return "Glob(" + body + ")";
    case SYM_VARIABLE:
      return "Var(" + body + ")";
    case SYM_PROPERTY: {
      const std::string owner =
          table_ != nullptr && !table_->OwnerClass().empty() ? table_->OwnerClass() : std::string("<unknown>");
      return "Prop(" + body + ", " + owner + ")";
    }
    default:
      return "Sym(" + body + ")";
  }
}

TSymbolTable::~TSymbolTable() { Clear(); }

void TSymbolTable::CheckRedefinition(std::int32_t level, const std::string& name) const {
  for (const TSymbolRef& s : symbols_) {
    if (s->Level() == level && SameText(s->Name(), name)) throw Exception("Redefining Variable at the same scope.");
  }
}

TSymbol* TSymbolTable::Add(std::int32_t level, const std::string& name, const std::string& type_name) {
  CheckRedefinition(level, name);
  try {
    ++generation_;
    symbols_.push_back(std::make_shared<TSymbol>(this, level, name, type_name, SYM_VARIABLE));
  } catch (const Exception&) {
    return nullptr;
  }
  return symbols_.back().get();
}

TSymbol* TSymbolTable::AddAlias(std::int32_t level, const TSymbolRef& target) {
  if (!target) return nullptr;
  CheckRedefinition(level, target->Name());
  ++generation_;
    symbols_.push_back(std::make_shared<TSymbol>(this, level, target));
  return symbols_.back().get();
}

TSymbol* TSymbolTable::AddProperty(const std::string& name, const std::string& type_name) {
  try {
    CheckRedefinition(0, name);
    ++generation_;
    symbols_.push_back(std::make_shared<TSymbol>(this, 0, name, type_name, SYM_PROPERTY));
  } catch (const Exception&) {
    return nullptr;
  }
  return symbols_.back().get();
}

void TSymbolTable::Remove(const TSymbol* symbol) {
  auto it = std::find_if(symbols_.begin(), symbols_.end(), [&](const TSymbolRef& s) { return s.get() == symbol; });
  if (it == symbols_.end()) throw Exception("Invalid object passed to RemoveVariable.");
  ++generation_;
  TSymbolRef keep = std::move(*it);
  symbols_.erase(it);
  if (keep.use_count() > 1) keep->DetachTable();
}

TSymbol* TSymbolTable::Lookup(std::int32_t level, std::string_view name) const {
  std::int32_t index = -1;
  return LookupIndex(level, name, index);
}

TSymbol* TSymbolTable::LookupIndex(std::int32_t level, std::string_view name, std::int32_t& index) const {
  TSymbol* best = nullptr;
  index = -1;
  for (std::size_t i = 0; i < symbols_.size(); ++i) {
    TSymbol* s = symbols_[i].get();
    if (s->Level() > level || (best != nullptr && s->Level() <= best->Level())) continue;
    if (!SameText(s->Name(), name)) continue;
    best = s;
    index = static_cast<std::int32_t>(i);
  }
  return best;
}

TSymbolRef TSymbolTable::Share(const TSymbol* symbol) const {
  for (const TSymbolRef& s : symbols_) {
    if (s.get() == symbol) return s;
  }
  return nullptr;
}

void TSymbolTable::DropAbove(std::int32_t level) {
  for (std::size_t i = symbols_.size(); i-- > 0;) {
    if (symbols_[i]->Level() > level) {
      ++generation_;
      TSymbolRef keep = std::move(symbols_[i]);
      symbols_.erase(symbols_.begin() + static_cast<std::ptrdiff_t>(i));
      if (keep.use_count() > 1) keep->DetachTable();
    }
  }
}

void TSymbolTable::Clear() {
  ++generation_;
  while (!symbols_.empty()) {
    TSymbolRef keep = std::move(symbols_.back());
    symbols_.pop_back();
    if (keep.use_count() > 1) keep->DetachTable();
  }
}

}  // namespace qv

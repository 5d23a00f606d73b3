#pragma once
// The automation view of a string list: TOvraStringsAdapter shows the live list through
// IOvraStrings (value, Count, Item, Remove, Clear, Add, _NewEnum), and TOvraStringsEnumerator
// walks its lines through IEnumString. The list holds its adapter and tells it when it goes,
// so an adapter that outlives its list shows an empty, list-less view: Count 0, Item Null,
// Add -1, the other members do nothing.

#include "automation/qv98.h"
#include "platform/com/enum_string.h"
#include "platform/com/typelib/dual_dispatch.h"
#include "platform/reflect/reflected_strings.h"

namespace qv {

class TOvraStringsAdapter : public TDualDispatch<qv98::IOvraStrings, IStringsAdapter> {
public:
  TOvraStringsAdapter() = default;

  TStrings* Strings() const { return strings_; }

  // IOvraStrings. Failures carry the list's own errors or the two assignment texts.
  HRESULT get_value(const Variant& index, Variant* value) override;
  HRESULT put_value(const Variant& index, const Variant& value) override;
  HRESULT get_Count(std::int32_t* count) override;
  HRESULT get_Item(std::int32_t index, Variant* value) override;
  HRESULT put_Item(std::int32_t index, const Variant& value) override;
  HRESULT Remove(std::int32_t index) override;
  HRESULT Clear() override;
  HRESULT Add(const Variant& item, std::int32_t* index) override;
  HRESULT get__NewEnum(IUnknown** enumerator) override;

  // IStringsAdapter.
  void ReferenceStrings(TStrings* strings) override { strings_ = strings; }
  void ReleaseStrings() override { strings_ = nullptr; }

private:
  TStrings* strings_ = nullptr;
};

class TOvraStringsEnumerator : public TComObject<IEnumString> {
public:
  TOvraStringsEnumerator(ComPtr<qv98::IOvraStrings> strings, ULONG position = 0)
      : strings_(std::move(strings)), position_(position) {}

  HRESULT Next(ULONG count, BStr* items, ULONG* fetched) override;
  HRESULT Skip(ULONG count) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumString** enumerator) override;

private:
  ULONG LineCount() const;

  ComPtr<qv98::IOvraStrings> strings_;
  ULONG position_;
};

// The adapter of `list` as IDispatch, made and set as the list's adapter on first use; null
// for no list.
ComPtr<IDispatch> StringsToDispatch(TReflectedStringList* list);

}  // namespace qv

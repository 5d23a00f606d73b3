#pragma once
// TListEnumerator<IEnum, Element, Stored>: an enumerator over a snapshot list, for the
// enumerator interfaces whose elements are not Variants (connections, connection points). It
// keeps the IEnumVARIANT contract (enum_variant.h): Next fills up to n elements and answers
// S_FALSE with the count when fewer remained; Skip answers S_FALSE when it could not skip all;
// Clone continues from the same position over the same snapshot.
//
// `Give(const Stored&)` makes the Element handed to the caller (with the references it owns).

#include <memory>
#include <vector>

#include "platform/com/com_object.h"

namespace qv {

template <class IEnum, class Element, class Stored, Element (*Give)(const Stored&)>
class TListEnumerator : public TComObject<IEnum> {
public:
  using List = std::shared_ptr<const std::vector<Stored>>;
  explicit TListEnumerator(List items, ULONG position = 0) : items_(std::move(items)), position_(position) {}

  HRESULT Next(ULONG count, Element* items, ULONG* fetched) override {
    if (fetched) *fetched = 0;
    if (!items && count) return E_POINTER;
    if (count > 1 && !fetched) return E_INVALIDARG;
    ULONG got = 0;
    while (got < count && position_ < items_->size()) items[got++] = Give((*items_)[position_++]);
    if (fetched) *fetched = got;
    return got == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    const ULONG left = static_cast<ULONG>(items_->size()) - position_;
    const ULONG skipped = count < left ? count : left;
    position_ += skipped;
    return skipped == count ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    position_ = 0;
    return S_OK;
  }
  HRESULT Clone(IEnum** enumerator) override {
    if (!enumerator) return E_POINTER;
    *enumerator = MakeComObject<TListEnumerator>(items_, position_).Detach();
    return S_OK;
  }

private:
  List items_;
  ULONG position_;
};

}  // namespace qv

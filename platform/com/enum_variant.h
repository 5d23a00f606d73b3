#pragma once
// IEnumVARIANT, what DISPID_NEWENUM answers so that callers can walk a collection, and
// TVariantEnumerator, the enumerator of every collection of the system, with TEnumerator, the
// same for the other enumerator interfaces (connections, connection points, debug frames).
//
// The contract: Next(n) fills up to n values and answers S_OK when it filled all n, S_FALSE
// (with the count in *fetched) when fewer remained; Skip answers S_FALSE when it could not skip
// all; Reset starts again; Clone gives an independent enumerator at the same position.

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/error_info.h"
#include "platform/com/variant.h"

namespace qv {

struct IEnumVARIANT : IUnknown {
  static constexpr GUID kIID = MakeGuid("{00020404-0000-0000-C000-000000000046}");
  using Inherited = IUnknown;

  // `items` has room for `count` values; `fetched` may be null only when count is 1.
  virtual HRESULT Next(ULONG count, Variant* items, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumVARIANT** enumerator) = 0;

protected:
  ~IEnumVARIANT() = default;
};

// An enumerator of interface IEnum (Next, Skip, Reset, Clone with the contract above) over
// elements of type Element, described by `Source`, a copyable type with
//   ULONG Count() const;               // read at every call, so the walk sees added or removed items
//   Element Item(ULONG index) const;   // the element handed out (owning its references); may
//                                      // raise: Next then fails with the exception's error info
// The source holds whatever keeps the collection alive (typically a ComPtr to it). `Discard`
// frees an element handed out when Next fails part way.
template <class IEnum, class Element, class Source, void (*Discard)(Element&)>
class TEnumerator : public TComObject<IEnum> {
public:
  explicit TEnumerator(Source source, ULONG position = 0) : source_(std::move(source)), position_(position) {}

  HRESULT Next(ULONG count, Element* items, ULONG* fetched) override {
    if (fetched) *fetched = 0;
    if (!items && count) return E_POINTER;
    if (count > 1 && !fetched) return E_INVALIDARG;
    ULONG got = 0;
    try {
      const ULONG total = source_.Count();
      while (got < count && position_ < total) {
        items[got] = source_.Item(position_);
        ++got;
        ++position_;
      }
    } catch (...) {
      for (ULONG i = 0; i < got; ++i) Discard(items[i]);
      return HandleSafeCallException("IEnum.Next", IEnum::kIID);
    }
    if (fetched) *fetched = got;
    return got == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    ULONG total = 0;
    try {
      total = source_.Count();
    } catch (...) {
      return HandleSafeCallException("IEnum.Skip", IEnum::kIID);
    }
    const ULONG left = position_ < total ? total - position_ : 0;
    const ULONG skipped = std::min(count, left);
    position_ += skipped;
    return skipped == count ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    position_ = 0;
    return S_OK;
  }
  HRESULT Clone(IEnum** enumerator) override {
    if (!enumerator) return E_POINTER;
    *enumerator = nullptr;
    try {
      *enumerator = MakeComObject<TEnumerator>(source_, position_).Detach();
      return S_OK;
    } catch (...) {
      return HandleSafeCallException("IEnum.Clone", IEnum::kIID);
    }
  }

private:
  Source source_;
  ULONG position_;
};

inline void DiscardVariant(Variant& v) { v.Clear(); }

// The enumerator of every collection of the system: Variants from `Source`.
template <class Source>
using TVariantEnumerator = TEnumerator<IEnumVARIANT, Variant, Source, &DiscardVariant>;

// The source of an enumerator over a fixed list, shared by its clones: `Give` makes the element
// handed out from the one kept (adding the references the receiver owns).
template <class Element, class Stored, Element (*Give)(const Stored&)>
class TListSource {
public:
  explicit TListSource(std::shared_ptr<const std::vector<Stored>> items) : items_(std::move(items)) {}
  ULONG Count() const { return static_cast<ULONG>(items_->size()); }
  Element Item(ULONG index) const { return Give((*items_)[index]); }

private:
  std::shared_ptr<const std::vector<Stored>> items_;
};

inline Variant CopyVariant(const Variant& v) { return v; }

// The source of an enumerator over a fixed list of values, shared by its clones.
class TVariantListSource : public TListSource<Variant, Variant, &CopyVariant> {
public:
  explicit TVariantListSource(std::vector<Variant> items)
      : TListSource(std::make_shared<const std::vector<Variant>>(std::move(items))) {}
};

// An enumerator over a snapshot of `items`.
inline ComPtr<IEnumVARIANT> MakeVariantListEnumerator(std::vector<Variant> items) {
  return ComPtr<IEnumVARIANT>(
      MakeComObject<TVariantEnumerator<TVariantListSource>>(TVariantListSource(std::move(items))));
}

}  // namespace qv

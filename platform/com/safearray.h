#pragma once
// Arrays of automation values with any number of dimensions (scripts make one to three) and
// any lower bounds, in the manner of SAFEARRAY.
//
// Dimensions are numbered from 1, left to right as a script writes them (a[i, j]: i is in
// dimension 1). An index vector lists one index per dimension in that order. Elements are laid
// out with the first dimension varying fastest, so the last dimension can grow or shrink
// without moving the elements that stay (Redim).

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>

#include "platform/com/hresult.h"

namespace qv {

using VARTYPE = std::uint16_t;
using LONG = std::int32_t;
class Variant;

struct SAFEARRAYBOUND {
  ULONG cElements = 0;
  LONG lLbound = 0;
};

class SafeArray {
public:
  // A zero-filled array of `vt` elements (VT_VARIANT, VT_UI1, VT_BSTR, ...: every scalar kind
  // but VT_EMPTY, VT_NULL and the narrow string) with the given bounds, dimension 1 first.
  // DISP_E_BADVARTYPE for another element kind, E_INVALIDARG without dimensions,
  // E_OUTOFMEMORY when the size cannot be allocated.
  static HRESULT Create(VARTYPE vt, std::span<const SAFEARRAYBOUND> bounds, std::unique_ptr<SafeArray>& result);
  // The same, raising EVariantError on failure.
  static std::unique_ptr<SafeArray> Create(VARTYPE vt, std::initializer_list<SAFEARRAYBOUND> bounds);
  // A one-dimensional array of `count` elements from index `lbound`.
  static std::unique_ptr<SafeArray> CreateVector(VARTYPE vt, LONG lbound, ULONG count);

  ~SafeArray();
  SafeArray(const SafeArray&) = delete;
  SafeArray& operator=(const SafeArray&) = delete;

  // A deep copy: strings are shared, Variants copied, interfaces get a reference each.
  std::unique_ptr<SafeArray> Copy() const;

  VARTYPE ElementType() const { return vt_; }
  unsigned Dims() const { return dims_; }
  std::uint32_t ElementSize() const { return element_size_; }
  // The number of elements over all dimensions.
  std::size_t ElementCount() const { return count_; }

  // Bounds of dimension `dim` (1-based); DISP_E_BADINDEX for a dimension the array lacks.
  // Inline: element access in scripts reads them on every index.
  HRESULT GetLBound(unsigned dim, LONG& result) const {
    if (dim < 1 || dim > dims_) return DISP_E_BADINDEX;
    result = bounds_[dim - 1].lLbound;
    return S_OK;
  }
  HRESULT GetUBound(unsigned dim, LONG& result) const {
    if (dim < 1 || dim > dims_) return DISP_E_BADINDEX;
    const auto& b = bounds_[dim - 1];
    result = static_cast<LONG>(static_cast<std::int64_t>(b.lLbound) + b.cElements - 1);
    return S_OK;
  }
  // The same, raising EVariantError.
  LONG LBound(unsigned dim) const;
  LONG UBound(unsigned dim) const;
  // The bound of dimension `dim` (1-based) as given at creation or by Redim.
  SAFEARRAYBOUND Bound(unsigned dim) const;

  // Changes the last dimension to `bound`. Elements keep their position along that
  // dimension (counted from its lower bound); new ones are Empty or zero, dropped ones are
  // released. DISP_E_ARRAYISLOCKED while the array is locked.
  HRESULT Redim(const SAFEARRAYBOUND& bound);

  // The address of the element at `indices` (one per dimension, dimension 1 first);
  // DISP_E_BADINDEX when the count of indices differs from Dims() or an index is out of bounds.
  HRESULT PtrOfIndex(std::span<const LONG> indices, void*& element) const;
  // A copy of the element as a Variant of the element kind (a VT_VARIANT element as itself).
  HRESULT GetElement(std::span<const LONG> indices, Variant& result) const;
  // Stores `value` converted to the element kind (a VT_VARIANT element takes a copy; by-reference
  // values are followed first).
  HRESULT PutElement(std::span<const LONG> indices, const Variant& value);
  // Raising forms of the two above.
  Variant Get(std::initializer_list<LONG> indices) const;
  void Put(std::initializer_list<LONG> indices, const Variant& value);

  // The elements in storage order (SafeArrayAccessData without the lock).
  void* Data() const { return data_; }

  // While locked (by by-reference values into its elements, say) the array cannot be redimensioned.
  void Lock() { ++locks_; }
  void Unlock() {
    if (locks_ > 0) --locks_;
  }
  bool IsLocked() const { return locks_ > 0; }

private:
  SafeArray(VARTYPE vt, std::uint32_t element_size, unsigned dims);
  HRESULT Offset(std::span<const LONG> indices, std::size_t& offset) const;
  void DestroyElements(std::size_t from, std::size_t to);

  VARTYPE vt_;
  std::uint32_t element_size_;
  unsigned dims_;
  unsigned locks_ = 0;
  std::size_t count_ = 0;
  std::unique_ptr<SAFEARRAYBOUND[]> bounds_;
  void* data_ = nullptr;
};

// The element size of arrays of `vt`; 0 for a kind arrays cannot hold.
std::uint32_t SafeArrayElementSize(VARTYPE vt);

}  // namespace qv

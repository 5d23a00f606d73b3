/*
 * Keeps an array of any rank as one block of elements plus a table of bounds, and turns index
 * vectors into addresses in that block. The static Create checks every size before it allocates,
 * and the raising forms wrap the HRESULT forms through CheckVariantResult. Element access goes
 * through PtrOfIndex, which leaves the range checks to Offset, and then through VariantAccess.
 * count_ tells the destructor how many elements may own something, so it is set only once the
 * storage exists. locks_ is a plain counter that blocks Redim; it does not order threads.
 */
#include "platform/com/safearray.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/com/variant.h"
#include "platform/com/variant_access.h"
#include "platform/com/variant_convert.h"

namespace qv {

namespace {

constexpr unsigned kMaxDims = 64;

// Tests by division, since an overflowing product would wrap to a small number and pass for a
// valid size. With a equal to 0 the division is skipped and the product is 0. On overflow result
// keeps its old value.
bool Multiply(std::size_t a, std::size_t b, std::size_t& result) {
  if (a != 0 && b > SIZE_MAX / a) return false;
  result = a * b;
  return true;
}

// Zero-filled storage; zero bytes are a valid Empty Variant, null BStr and null interface.
// calloc leaves fresh pages untouched, so a huge array costs memory only where it is used.
void* Allocate(std::size_t bytes) {
  // The raw bytes are used as Variant objects in place, so the alignment calloc gives must be
  // enough for them.
  static_assert(alignof(std::max_align_t) >= alignof(Variant));
  // calloc may answer null for 0 bytes, which would look like a failure, so an empty array gets
  // one byte.
  void* p = std::calloc(bytes == 0 ? 1 : bytes, 1);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

// Storage every byte of which the caller writes at once (a copy of plain elements): not zeroed
// first, which for a packet of megabytes would be a second pass over it.
void* AllocateForCopy(std::size_t bytes) {
  void* p = std::malloc(bytes == 0 ? 1 : bytes);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void Free(void* p) { std::free(p); }

}  // namespace

// Create takes 0 as the refusal of a kind. A kind added here that owns something also needs a case
// in DestroyElements and in Copy, which treat the kinds they do not list as plain bytes.
std::uint32_t SafeArrayElementSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1: return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR: return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE: return 8;
    case VT_BSTR: return sizeof(BStr);
    case VT_UNKNOWN:
    case VT_DISPATCH: return sizeof(void*);
    case VT_VARIANT: return sizeof(Variant);
    case VT_DECIMAL: return sizeof(Decimal);
    default: return 0;
  }
}

SafeArray::SafeArray(VARTYPE vt, std::uint32_t element_size, unsigned dims)
    : vt_(vt), element_size_(element_size), dims_(dims), bounds_(new SAFEARRAYBOUND[dims]) {}

HRESULT SafeArray::Create(VARTYPE vt, std::span<const SAFEARRAYBOUND> bounds, std::unique_ptr<SafeArray>& result) {
  result.reset();
  const std::uint32_t size = SafeArrayElementSize(vt);
  if (size == 0) return DISP_E_BADVARTYPE;
  if (bounds.empty() || bounds.size() > kMaxDims) return E_INVALIDARG;
  std::size_t count = 1;
  for (const auto& b : bounds) {
    // The last index must fit a LONG; the sum is done in 64 bits so that it cannot wrap. From
    // lower bound 2, 2147483646 elements end at 2147483647 and pass, one more is refused. Zero
    // elements are allowed.
    if (static_cast<std::int64_t>(b.lLbound) + b.cElements - 1 > INT32_MAX) return E_INVALIDARG;
    if (!Multiply(count, b.cElements, count)) return E_OUTOFMEMORY;
  }
  std::size_t bytes = 0;
  if (!Multiply(count, size, bytes)) return E_OUTOFMEMORY;
  try {
    // Built locally and handed over last, so result stays null on failure. If Allocate throws,
    // count_ is still 0 and the destructor touches no element.
    std::unique_ptr<SafeArray> array(new SafeArray(vt, size, static_cast<unsigned>(bounds.size())));
    for (std::size_t i = 0; i < bounds.size(); ++i) array->bounds_[i] = bounds[i];
    array->data_ = Allocate(bytes);
    array->count_ = count;
    result = std::move(array);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

std::unique_ptr<SafeArray> SafeArray::Create(VARTYPE vt, std::initializer_list<SAFEARRAYBOUND> bounds) {
  std::unique_ptr<SafeArray> array;
  CheckVariantResult(Create(vt, std::span<const SAFEARRAYBOUND>(bounds.begin(), bounds.size()), array));
  return array;
}

std::unique_ptr<SafeArray> SafeArray::CreateVector(VARTYPE vt, LONG lbound, ULONG count) {
  return Create(vt, {SAFEARRAYBOUND{count, lbound}});
}

SafeArray::~SafeArray() {
  // The elements live in the block, so they are released before it is freed.
  DestroyElements(0, count_);
  Free(data_);
}

// Releases what the elements from `from` up to but not including `to` own, and leaves those slots
// empty or null. The destructor passes the whole array, Redim only the tail it drops.
void SafeArray::DestroyElements(std::size_t from, std::size_t to) {
  auto* bytes = static_cast<unsigned char*>(data_);
  for (std::size_t i = from; i < to; ++i) {
    void* p = bytes + i * element_size_;
    switch (vt_) {
      // Only elements in use are written, so that untouched pages stay unmapped.
      case VT_VARIANT:
        if (!static_cast<Variant*>(p)->IsEmpty()) static_cast<Variant*>(p)->Clear();
        break;
      case VT_BSTR:
        if (!static_cast<BStr*>(p)->IsNull()) *static_cast<BStr*>(p) = BStr();
        break;
      case VT_UNKNOWN:
      case VT_DISPATCH: {
        IUnknown*& slot = *static_cast<IUnknown**>(p);
        if (slot) {
          slot->Release();
          slot = nullptr;
        }
        break;
      }
      default: return;  // plain data: nothing to release
    }
  }
}

std::unique_ptr<SafeArray> SafeArray::Copy() const {
  std::unique_ptr<SafeArray> copy(new SafeArray(vt_, element_size_, dims_));
  for (unsigned i = 0; i < dims_; ++i) copy->bounds_[i] = bounds_[i];
  const bool plain = vt_ != VT_VARIANT && vt_ != VT_BSTR && vt_ != VT_UNKNOWN && vt_ != VT_DISPATCH;
  // The string and Variant assignments below treat the target slot as a live object and release
  // its old content, so those slots must start zeroed. The product needs no overflow check: a
  // block of this size already exists.
  copy->data_ = plain ? AllocateForCopy(count_ * element_size_) : Allocate(count_ * element_size_);
  copy->count_ = count_;
  const auto* from = static_cast<const unsigned char*>(data_);
  auto* to = static_cast<unsigned char*>(copy->data_);
  switch (vt_) {
    case VT_VARIANT:
      for (std::size_t i = 0; i < count_; ++i)
        *reinterpret_cast<Variant*>(to + i * element_size_) =
            *reinterpret_cast<const Variant*>(from + i * element_size_);
      break;
    case VT_BSTR:
      for (std::size_t i = 0; i < count_; ++i)
        *reinterpret_cast<BStr*>(to + i * element_size_) = *reinterpret_cast<const BStr*>(from + i * element_size_);
      break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      for (std::size_t i = 0; i < count_; ++i) {
        IUnknown* object = *reinterpret_cast<IUnknown* const*>(from + i * element_size_);
        // The new array needs a reference of its own, because its DestroyElements will release
        // one.
        if (object) object->AddRef();
        *reinterpret_cast<IUnknown**>(to + i * element_size_) = object;
      }
      break;
    default: std::memcpy(to, from, count_ * element_size_); break;
  }
  return copy;
}

LONG SafeArray::LBound(unsigned dim) const {
  LONG result = 0;
  CheckVariantResult(GetLBound(dim, result));
  return result;
}

LONG SafeArray::UBound(unsigned dim) const {
  LONG result = 0;
  CheckVariantResult(GetUBound(dim, result));
  return result;
}

SAFEARRAYBOUND SafeArray::Bound(unsigned dim) const {
  if (dim < 1 || dim > dims_) throw EVariantError(DISP_E_BADINDEX);
  return bounds_[dim - 1];
}

// The checks and the allocation come before the first change, so a failed Redim leaves the array
// as it was. Cutting a 3 by 4 array to 3 by 2 gives slice 3, count 6 and kept 6, and elements 6 to
// 11 are released.
HRESULT SafeArray::Redim(const SAFEARRAYBOUND& bound) {
  if (locks_ > 0) return DISP_E_ARRAYISLOCKED;
  if (static_cast<std::int64_t>(bound.lLbound) + bound.cElements - 1 > INT32_MAX) return E_INVALIDARG;
  std::size_t slice = 1;  // elements per index of the last dimension
  for (unsigned i = 0; i + 1 < dims_; ++i)
    if (!Multiply(slice, bounds_[i].cElements, slice)) return E_OUTOFMEMORY;
  std::size_t count = 0;
  std::size_t bytes = 0;
  if (!Multiply(slice, bound.cElements, count) || !Multiply(count, element_size_, bytes)) return E_OUTOFMEMORY;
  void* data = nullptr;
  try {
    data = Allocate(bytes);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  const std::size_t kept = count < count_ ? count : count_;
  // The dropped elements are not moved, so this is the last chance to release what they own.
  DestroyElements(kept, count_);
  // Every element kind here is relocatable by its bytes: the kept ones move over unchanged.
  std::memcpy(data, data_, kept * element_size_);
  // Frees the bytes only. The new block now owns the kept elements, and destroying them here as
  // well would release them twice.
  Free(data_);
  data_ = data;
  count_ = count;
  bounds_[dims_ - 1] = bound;
  return S_OK;
}

// Adds up each index's distance from its lower bound times the number of elements one step spans.
// With bounds 1..3 and 0..1, indices 2 and 1 give 1 * 1 + 1 * 3 = 4. The offset counts elements,
// not bytes, and means something only on success.
HRESULT SafeArray::Offset(std::span<const LONG> indices, std::size_t& offset) const {
  if (indices.size() != dims_) return DISP_E_BADINDEX;
  std::size_t stride = 1;
  offset = 0;
  for (unsigned i = 0; i < dims_; ++i) {
    const auto& b = bounds_[i];
    const std::int64_t rel = static_cast<std::int64_t>(indices[i]) - b.lLbound;
    if (rel < 0 || rel >= static_cast<std::int64_t>(b.cElements)) return DISP_E_BADINDEX;
    offset += static_cast<std::size_t>(rel) * stride;
    stride *= b.cElements;
  }
  return S_OK;
}

// The address points into the block itself, so it is good only until a Redim or the destructor
// frees that block. On failure element is null.
HRESULT SafeArray::PtrOfIndex(std::span<const LONG> indices, void*& element) const {
  element = nullptr;
  std::size_t offset = 0;
  const HRESULT hr = Offset(indices, offset);
  if (FAILED(hr)) return hr;
  element = static_cast<unsigned char*>(data_) + offset * element_size_;
  return S_OK;
}

HRESULT SafeArray::GetElement(std::span<const LONG> indices, Variant& result) const {
  void* p = nullptr;
  const HRESULT hr = PtrOfIndex(indices, p);
  if (FAILED(hr)) return hr;
  // Only running out of memory becomes a result here; other exceptions pass through.
  try {
    return VariantAccess::Load(vt_, p, result);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT SafeArray::PutElement(std::span<const LONG> indices, const Variant& value) {
  void* p = nullptr;
  HRESULT hr = PtrOfIndex(indices, p);
  if (FAILED(hr)) return hr;
  try {
    // The conversion goes to a temporary first, so a value that cannot be converted leaves the old
    // element in place.
    Variant converted;
    if (vt_ == VT_VARIANT) {
      hr = VariantCopyInd(converted, value.Deref());
    } else {
      hr = VariantChangeTypeEx(converted, value, FormatSettings(), 0, vt_);
    }
    if (FAILED(hr)) return hr;
    return VariantAccess::Store(vt_, p, std::move(converted));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

Variant SafeArray::Get(std::initializer_list<LONG> indices) const {
  Variant result;
  CheckVariantResult(GetElement(std::span<const LONG>(indices.begin(), indices.size()), result));
  return result;
}

void SafeArray::Put(std::initializer_list<LONG> indices, const Variant& value) {
  CheckVariantResult(PutElement(std::span<const LONG>(indices.begin(), indices.size()), value));
}

}  // namespace qv

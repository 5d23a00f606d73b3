#pragma once
// ComPtr<I>: one counted reference to an interface (or to an implementation class with
// AddRef and Release). Copying adds a reference, destruction releases it.

#include <cstddef>
#include <type_traits>
#include <utility>

#include "platform/com/unknown.h"

namespace qv {

template <class I>
class ComPtr {
public:
  ComPtr() noexcept = default;
  ComPtr(std::nullptr_t) noexcept {}
  // Takes a new reference on `p`.
  explicit ComPtr(I* p) noexcept : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& other) noexcept : ComPtr(other.p_) {}
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  template <class J>
  requires std::is_convertible_v<J*, I*> ComPtr(const ComPtr<J>& other)
  noexcept : ComPtr(static_cast<I*>(other.Get())) {}
  ~ComPtr() { Reset(); }

  ComPtr& operator=(const ComPtr& other) noexcept {
    ComPtr(other).Swap(*this);
    return *this;
  }
  ComPtr& operator=(ComPtr&& other) noexcept {
    ComPtr(std::move(other)).Swap(*this);
    return *this;
  }
  ComPtr& operator=(std::nullptr_t) noexcept {
    Reset();
    return *this;
  }

  // Takes over a reference the caller already owns (no AddRef).
  static ComPtr Adopt(I* p) noexcept {
    ComPtr result;
    result.p_ = p;
    return result;
  }
  // Releases what is held and takes over `p` without AddRef.
  void Attach(I* p) noexcept {
    Reset();
    p_ = p;
  }
  // Gives the held reference to the caller, who must release it.
  [[nodiscard]] I* Detach() noexcept { return std::exchange(p_, nullptr); }
  void Reset() noexcept {
    if (I* p = std::exchange(p_, nullptr)) p->Release();
  }
  void Swap(ComPtr& other) noexcept { std::swap(p_, other.p_); }

  I* Get() const noexcept { return p_; }
  I* operator->() const noexcept { return p_; }
  I& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

  // The out-parameter form for functions that answer a new reference: releases what is held first.
  I** Put() noexcept {
    Reset();
    return &p_;
  }
  void** PutVoid() noexcept { return reinterpret_cast<void**>(Put()); }

  // QueryInterface for J into `out`; the HRESULT of the call (E_POINTER when empty).
  template <class J>
  HRESULT As(ComPtr<J>& out) const noexcept {
    if (!p_) {
      out.Reset();
      return E_POINTER;
    }
    return p_->QueryInterface(IidOf<J>(), out.PutVoid());
  }
  // QueryInterface for J; empty when the object does not have it.
  template <class J>
  ComPtr<J> As() const noexcept {
    ComPtr<J> out;
    As(out);
    return out;
  }
  // Hands a new reference to an out-parameter.
  HRESULT CopyTo(I** out) const noexcept {
    if (!out) return E_POINTER;
    *out = p_;
    if (p_) p_->AddRef();
    return S_OK;
  }

  friend bool operator==(const ComPtr& a, const ComPtr& b) noexcept { return a.p_ == b.p_; }
  friend bool operator==(const ComPtr& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }

private:
  I* p_ = nullptr;
};

// True when both refer to the same object (compared through their IUnknown identity).
template <class A, class B>
bool SameObject(A* a, B* b) {
  if (!a || !b) return static_cast<void*>(a) == static_cast<void*>(b);
  ComPtr<IUnknown> ua, ub;
  // An object that does not answer for IUnknown has no identity to compare but its address;
  // two such objects must not count as one.
  if (FAILED(a->QueryInterface(IUnknown::kIID, ua.PutVoid())) || !ua ||
      FAILED(b->QueryInterface(IUnknown::kIID, ub.PutVoid())) || !ub)
    return static_cast<void*>(a) == static_cast<void*>(b);
  return ua.Get() == ub.Get();
}

}  // namespace qv

#pragma once
// TComObject<I1, I2, ...>: the base of objects that implement interfaces. It answers
// QueryInterface for each listed interface and the interfaces they derive from (through
// their `Inherited` alias), counts references with atomics and deletes the object at the
// last Release. An object starts with no reference: hand it out through MakeComObject.
//
// Every counted object keeps its module (the program or the server library it came from)
// loaded: DllCanUnloadNow answers S_OK only while no object lives and no LockServer is held.

#include <atomic>
#include <type_traits>
#include <utility>

#include "platform/com/com_ptr.h"

namespace qv {

// Live objects and server locks of this module (the executable or shared library that
// holds this copy of the object layer).
namespace com_module {
void ObjectCreated() noexcept;
void ObjectDestroyed() noexcept;
void Lock() noexcept;
void Unlock() noexcept;
// Objects plus locks; 0 means the module may be unloaded.
ULONG ActiveCount() noexcept;
}  // namespace com_module

namespace com_object_detail {
template <class Target, class I>
bool MatchInterface(Target* self, REFIID iid, void** object) {
  if (iid == IidOf<I>()) {
    *object = static_cast<I*>(self);
    return true;
  }
  if constexpr (requires { typename I::Inherited; }) {
    if constexpr (!std::is_same_v<typename I::Inherited, IUnknown>)
      return MatchInterface<I, typename I::Inherited>(static_cast<I*>(self), iid, object);
  }
  return false;
}
}  // namespace com_object_detail

template <bool kCountedInModule, class First, class... Rest>
class TComObjectImpl : public First, public Rest... {
public:
  TComObjectImpl() {
    if constexpr (kCountedInModule) com_module::ObjectCreated();
  }
  TComObjectImpl(const TComObjectImpl&) = delete;
  TComObjectImpl& operator=(const TComObjectImpl&) = delete;
  virtual ~TComObjectImpl() {
    if constexpr (kCountedInModule) com_module::ObjectDestroyed();
  }

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == IUnknown::kIID) {
      *object = static_cast<IUnknown*>(static_cast<First*>(this));
    } else if (!(com_object_detail::MatchInterface<TComObjectImpl, First>(this, iid, object) ||
                 (com_object_detail::MatchInterface<TComObjectImpl, Rest>(this, iid, object) || ...))) {
      const HRESULT hr = QueryOtherInterface(iid, object);
      if (FAILED(hr)) *object = nullptr;
      return hr;  // QueryOtherInterface added its own reference
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() override {
    const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

protected:
  // Interfaces beyond the listed ones (identities answered by subclasses): S_OK with an
  // added reference in *object, or E_NOINTERFACE.
  virtual HRESULT QueryOtherInterface(REFIID /*iid*/, void** /*object*/) { return E_NOINTERFACE; }
  ULONG RefCount() const noexcept { return refs_.load(std::memory_order_relaxed); }

private:
  std::atomic<ULONG> refs_{0};
};

// The base of ordinary objects: they keep their module loaded.
template <class... Interfaces>
using TComObject = TComObjectImpl<true, Interfaces...>;

// A new object of implementation class T with its first reference.
template <class T, class... Args>
ComPtr<T> MakeComObject(Args&&... args) {
  return ComPtr<T>(new T(std::forward<Args>(args)...));
}

}  // namespace qv

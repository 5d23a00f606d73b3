#include "platform/com/bstr.h"

#include <atomic>
#include <cstring>
#include <new>

namespace qv {

// One allocation: the header and then the characters with a terminating NUL.
struct BStr::Rep {
  std::atomic<std::uint32_t> refs;
  std::uint32_t length;
  char* chars() noexcept { return reinterpret_cast<char*>(this + 1); }
};

BStr::Rep* BStr::Allocate(std::size_t length) {
  if (length > UINT32_MAX - sizeof(Rep) - 1) throw std::bad_alloc();
  void* memory = ::operator new(sizeof(Rep) + length + 1);
  Rep* rep = new (memory) Rep{{1}, static_cast<std::uint32_t>(length)};
  rep->chars()[length] = '\0';
  return rep;
}

BStr::BStr(std::string_view text) {
  if (text.empty()) return;
  rep_ = Allocate(text.size());
  std::memcpy(rep_->chars(), text.data(), text.size());
}

BStr BStr::Concat(std::string_view a, std::string_view b) {
  BStr result;
  if (a.size() + b.size() == 0) return result;
  result.rep_ = Allocate(a.size() + b.size());
  if (!a.empty()) std::memcpy(result.rep_->chars(), a.data(), a.size());
  if (!b.empty()) std::memcpy(result.rep_->chars() + a.size(), b.data(), b.size());
  return result;
}

BStr::BStr(const BStr& other) noexcept : rep_(other.rep_) {
  if (rep_) rep_->refs.fetch_add(1, std::memory_order_relaxed);
}

BStr& BStr::operator=(const BStr& other) noexcept {
  BStr copy(other);
  std::swap(rep_, copy.rep_);
  return *this;
}

BStr& BStr::operator=(BStr&& other) noexcept {
  if (this != &other) {
    BStr old(std::move(*this));
    rep_ = other.rep_;
    other.rep_ = nullptr;
  }
  return *this;
}

BStr::~BStr() {
  if (rep_ && rep_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    rep_->~Rep();
    ::operator delete(rep_);
  }
}

std::string_view BStr::view() const noexcept {
  return rep_ ? std::string_view(rep_->chars(), rep_->length) : std::string_view();
}

const char* BStr::c_str() const noexcept { return rep_ ? rep_->chars() : ""; }

std::size_t BStr::size() const noexcept { return rep_ ? rep_->length : 0; }

}  // namespace qv

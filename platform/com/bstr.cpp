#include "platform/com/bstr.h"

#include <atomic>
#include <cstring>
#include <new>

namespace qv {

// One allocation: the header and then room for `capacity` characters and a terminating NUL.
struct BStr::Rep {
  std::atomic<std::uint32_t> refs;
  std::uint32_t length;
  std::uint32_t capacity;
  char* chars() noexcept { return reinterpret_cast<char*>(this + 1); }
};

BStr::Rep* BStr::Allocate(std::size_t length, std::size_t capacity) {
  if (capacity > UINT32_MAX - sizeof(Rep) - 1) throw std::bad_alloc();
  void* memory = ::operator new(sizeof(Rep) + capacity + 1);
  Rep* rep = new (memory) Rep{{1}, static_cast<std::uint32_t>(length), static_cast<std::uint32_t>(capacity)};
  rep->chars()[length] = '\0';
  return rep;
}

BStr::BStr(std::string_view text) {
  if (text.empty()) return;
  rep_ = Allocate(text.size(), text.size());
  std::memcpy(rep_->chars(), text.data(), text.size());
}

void BStr::Assign(std::string_view text) {
  if (rep_ && rep_->refs.load(std::memory_order_acquire) == 1 && text.size() <= rep_->capacity) {
    // Only this string holds the characters, so nobody can see them change.
    if (!text.empty()) std::memmove(rep_->chars(), text.data(), text.size());
    rep_->length = static_cast<std::uint32_t>(text.size());
    rep_->chars()[text.size()] = '\0';
    return;
  }
  if (text.empty()) {
    *this = BStr();
    return;
  }
  // Some room to spare, so that the next text of about the same length fits.
  Rep* rep = Allocate(text.size(), (text.size() + 16) & ~std::size_t{15});
  std::memcpy(rep->chars(), text.data(), text.size());
  BStr old(std::move(*this));
  rep_ = rep;
}

BStr BStr::Concat(std::string_view a, std::string_view b) {
  BStr result;
  if (a.size() + b.size() == 0) return result;
  result.rep_ = Allocate(a.size() + b.size(), a.size() + b.size());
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

#pragma once
// The string of the object layer. Like an automation BSTR it may be null, and a null string
// counts as empty everywhere; unlike one it holds UTF-8 text, as all text in the system does.
// The text is immutable and shared: copying a BStr is a reference-count increment, so values
// can be passed around by the script engine without copying their characters.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

class BStr {
public:
  // The null string (equal to "").
  BStr() noexcept = default;
  // A string holding a copy of `text` (the empty text gives the null string).
  BStr(std::string_view text);
  BStr(const std::string& text) : BStr(std::string_view(text)) {}
  BStr(const char* text) : BStr(text ? std::string_view(text) : std::string_view()) {}
  // `a` followed by `b`, in one allocation.
  static BStr Concat(std::string_view a, std::string_view b);
  // Makes this string hold a copy of `text`. When no copy shares the characters and the text
  // fits, they are overwritten in place, so a string rewritten again and again (a field read
  // row after row) allocates only when it grows.
  void Assign(std::string_view text);
  BStr(const BStr& other) noexcept;
  BStr(BStr&& other) noexcept : rep_(other.rep_) { other.rep_ = nullptr; }
  BStr& operator=(const BStr& other) noexcept;
  BStr& operator=(BStr&& other) noexcept;
  ~BStr();

  // The characters; an empty view for the null string. Valid while this BStr or a copy lives.
  std::string_view view() const noexcept;
  operator std::string_view() const noexcept { return view(); }
  std::string str() const { return std::string(view()); }
  // A NUL-terminated text; "" for the null string.
  const char* c_str() const noexcept;
  // The length in bytes.
  std::size_t size() const noexcept;
  bool empty() const noexcept { return size() == 0; }
  bool IsNull() const noexcept { return rep_ == nullptr; }

  friend bool operator==(const BStr& a, const BStr& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const BStr& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const BStr& a, const char* b) noexcept { return a.view() == std::string_view(b ? b : ""); }

private:
  struct Rep;
  static Rep* Allocate(std::size_t length, std::size_t capacity);
  Rep* rep_ = nullptr;
};

using BSTR = BStr;

// The length in bytes, 0 for the null string (the counterpart of SysStringLen).
inline std::size_t SysStringLen(const BStr& s) noexcept { return s.size(); }

}  // namespace qv

/*
 * Keeps one compact key per record, so that a sort compares stored numbers or folded text instead
 * of cells. Reset sizes the table, one setter call per record fills it, and Compare then only
 * reads it. The texts share one buffer, in which a key marks its piece by offset and length.
 */
#include "config/sort_keys.h"

#include <cassert>
#include <cstring>

namespace qv {
namespace {

inline char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Keeps fractions: a difference of 0.4 gives 1, where a cast to int would give a tie.
int Sign(double d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

}  // namespace

void TSortKeys::Reset(TKind kind, int raw_count, bool pseudo_rule) {
  kind_ = kind;
  pseudo_rule_ = pseudo_rule;
  keys_.assign(static_cast<std::size_t>(raw_count < 0 ? 0 : raw_count), TKey{});
  texts_.clear();
}

void TSortKeys::SetNumber(int raw, bool pseudo, bool is_null, double value) {
  TKey& key = keys_.at(static_cast<std::size_t>(raw));
  key.pseudo = pseudo;
  key.is_null = is_null;
  key.number = value;
}

void TSortKeys::SetText(int raw, bool pseudo, bool is_null, std::string_view text) {
  TKey& key = keys_.at(static_cast<std::size_t>(raw));
  key.pseudo = pseudo;
  key.is_null = is_null;
  // An offset stays valid when the buffer grows and moves; a pointer would not.
  key.offset = static_cast<std::uint32_t>(texts_.size());
  key.length = static_cast<std::uint32_t>(text.size());
  for (char c : text) texts_.push_back(Fold(c));
}

void TSortKeys::SetNone(int raw, bool pseudo, bool is_null) {
  TKey& key = keys_.at(static_cast<std::size_t>(raw));
  key.pseudo = pseudo;
  key.is_null = is_null;
}

int TSortKeys::Compare(int a, int b) const {
  assert(a >= 0 && b >= 0 && static_cast<std::size_t>(a) < keys_.size() && static_cast<std::size_t>(b) < keys_.size());
  const TKey& ka = keys_[static_cast<std::size_t>(a)];
  const TKey& kb = keys_[static_cast<std::size_t>(b)];
  if (pseudo_rule_ && ka.pseudo != kb.pseudo) return ka.pseudo ? 1 : -1;
  // A null comes before a value and two nulls tie, whatever number or text the keys hold.
  if (ka.is_null || kb.is_null) return ka.is_null == kb.is_null ? 0 : (ka.is_null ? 1 : -1);
  switch (kind_) {
    // With a = 2 and b = 5 the sign of 3 is 1, so a comes first.
    case skNumber: return Sign(kb.number - ka.number);
    case skText: {
      // CompareText(b, a) on the folded texts: bytes compare unsigned, a shorter prefix first.
      const std::uint32_t n = ka.length < kb.length ? ka.length : kb.length;
      const int d = n ? std::memcmp(texts_.data() + kb.offset, texts_.data() + ka.offset, n) : 0;
      if (d != 0) return d < 0 ? -1 : 1;
      return kb.length < ka.length ? -1 : (kb.length > ka.length ? 1 : 0);
    }
    case skNone: return 0;
  }
  return 0;
}

}  // namespace qv

#pragma once
// The keys of one sort column, read once per sort: for each record the values the data set's
// record comparison orders by (whether the record is a pseudo record, whether the cell is null,
// and its number or its text folded by the case rule of CompareText). Comparing two keys gives
// exactly what comparing the two records' cells gives, without reading the cells again.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class TSortKeys {
public:
  enum TKind { skNumber, skText, skNone };

  // Prepares keys of `kind` for raw records 0 .. raw_count - 1; `pseudo_rule` says whether
  // pseudo records sort after the others.
  void Reset(TKind kind, int raw_count, bool pseudo_rule);
  // The key of raw record `raw`: its pseudo flag, a null cell, and the number or text.
  void SetNumber(int raw, bool pseudo, bool is_null, double value);
  void SetText(int raw, bool pseudo, bool is_null, std::string_view text);
  void SetNone(int raw, bool pseudo, bool is_null);

  // The order of raw record b relative to raw record a: negative when b comes first, positive
  // when a comes first, 0 when they tie (the data set's CompareRaw).
  int Compare(int a, int b) const;

private:
  struct TKey {
    std::uint32_t offset = 0, length = 0;
    double number = 0;
    bool pseudo = false, is_null = false;
  };
  TKind kind_ = skNone;
  bool pseudo_rule_ = false;
  std::vector<TKey> keys_;
  std::string texts_;  // every folded text, one after the other
};

}  // namespace qv

// Feeds arbitrary texts to the hive file parser. A text it takes must come back from its
// formatted form as the same tree (names, value kinds and values, in order); a text it
// refuses must be refused with EHiveDamaged and nothing else.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/platform/rtl/fuzz_support.h"
#include "platform/registry/hive_file.h"

namespace {

using qv::TRegKeyNode;

// Compares two trees without recursion (a hive may be deep).
bool SameTree(const TRegKeyNode& a, const TRegKeyNode& b) {
  std::vector<std::pair<const TRegKeyNode*, const TRegKeyNode*>> pending{{&a, &b}};
  while (!pending.empty()) {
    auto [x, y] = pending.back();
    pending.pop_back();
    if (x->Name() != y->Name() || x->Values() != y->Values()) return false;
    if (x->SubKeys().size() != y->SubKeys().size()) return false;
    auto i = x->SubKeys().begin();
    auto j = y->SubKeys().begin();
    for (; i != x->SubKeys().end(); ++i, ++j) {
      if (i->first != j->first) return false;
      pending.emplace_back(i->second.get(), j->second.get());
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<TRegKeyNode> tree;
  try {
    tree = qv::ParseHiveText(text, "fuzz.reg");
  } catch (const qv::EHiveDamaged&) {
    return 0;
  }
  const std::string formatted = qv::FormatHiveText(*tree, "fuzz");
  std::unique_ptr<TRegKeyNode> again;
  try {
    again = qv::ParseHiveText(formatted, "fuzz.reg");
  } catch (const qv::EHiveDamaged&) {
    qv::fuzz::Check(false, "the formatted text of a parsed hive is refused");
  }
  qv::fuzz::Check(SameTree(*tree, *again), "a hive changes through formatting and parsing again");
  qv::fuzz::Check(qv::FormatHiveText(*again, "fuzz") == formatted, "formatting a hive twice gives two texts");
  return 0;
}

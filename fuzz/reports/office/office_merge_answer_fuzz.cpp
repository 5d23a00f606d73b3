// Feeds arbitrary texts to the reading of the merge script's answer: every merge gets exactly
// one answer, a failure always says why, and nothing raises.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "reports/office/office_merge.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const std::size_t count : {std::size_t{1}, std::size_t{3}}) {
    const std::vector<qv::TOfficeMergeAnswer> answers = qv::ParseOfficeMergeAnswer(text, count);
    if (answers.size() != count) __builtin_trap();
    for (const qv::TOfficeMergeAnswer& answer : answers)
      if (!answer.ok && answer.error.empty()) __builtin_trap();
  }
  return 0;
}

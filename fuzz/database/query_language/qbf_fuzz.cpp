// Feeds arbitrary criteria to the query-by-form parser in every column mode: the parse may
// fail only with EParseException, and a tree that it gives must be whole. The first byte
// chooses the column type and the percent and time flags; the rest is the criterion.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "database/query_language/qbf.h"

namespace {

class TFuzzSystem : public qv::IQuerySystemInfo {
public:
  std::int32_t CenturyCutoff() const override { return 2020; }
  std::int32_t FiscalStartMonth() const override { return 7; }
  std::int32_t FiscalStartDay() const override { return 31; }
  std::int32_t FiscalYearOffset() const override { return 1; }
  std::int32_t UserKey() const override { return 1; }
  std::int32_t GroupKey() const override { return 2; }
  bool MemberOf(std::int32_t) const override { return false; }
};

class TFuzzSession : public qv::IQuerySession {
public:
  const qv::IQuerySystemInfo* SystemComponent() const override { return &system_; }

private:
  TFuzzSystem system_;
};

// Visits every node of the tree; operator nodes hold their two operand slots.
void Walk(const qv::TYaccNode* node) {
  if (node == nullptr || node == qv::MarkerNode()) return;
  if (node->Kind == 6) {
    (void)qv::ConstNodeToString(node);
    return;
  }
  if (node->Kind != 10 || node->Count != 2) std::abort();
  for (const qv::TYaccNode* child : node->Children) Walk(child);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static TFuzzSession session;
  qv::TQueryByFormObject qbf(&session);
  qbf.ColumnType = static_cast<qv::TFieldType>((data[0] & 0x3F) % qv::kFieldTypeCount);
  qbf.PercentColumn = (data[0] & 0x40) != 0;
  qbf.TimeColumn = (data[0] & 0x80) != 0;
  try {
    qbf.Parse(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    Walk(qbf.Root);
  } catch (const qv::EParseException&) {
    if (qbf.Root != nullptr || qbf.NodeChain != nullptr) std::abort();
  }
  return 0;
}

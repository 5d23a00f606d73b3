// Feeds arbitrary filter texts to the filter parser over a small table and evaluates every
// row of it: the parse may fail only with EParseException, and evaluation never fails.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "database/query_language/filter.h"
#include "platform/dbengine/field_type.h"

namespace {

class TFuzzSystem : public qv::IQuerySystemInfo {
public:
  std::int32_t CenturyCutoff() const override { return 2020; }
  std::int32_t FiscalStartMonth() const override { return 1; }
  std::int32_t FiscalStartDay() const override { return 1; }
  std::int32_t FiscalYearOffset() const override { return 0; }
  std::int32_t UserKey() const override { return 12; }
  std::int32_t GroupKey() const override { return 5; }
  bool MemberOf(std::int32_t key) const override { return key == 5; }
};

class TFuzzRows : public qv::IFilterDataSet, public qv::IQuerySession {
public:
  const qv::IQuerySession* Session() const override { return this; }
  const qv::IQuerySystemInfo* SystemComponent() const override { return &system_; }
  bool GetColumnIndex(const std::string& name, std::int32_t& index, std::int32_t& data_type) const override {
    static const char* const names[] = {"S", "I", "F", "B", "D", "X"};
    static const std::int32_t types[] = {qv::ftString,  qv::ftInteger, qv::ftFloat,
                                         qv::ftBoolean, qv::ftDate,    qv::ftBlob};
    for (std::int32_t i = 0; i < 6; ++i) {
      if (name == names[i]) {
        index = i;
        data_type = types[i];
        return true;
      }
    }
    return false;
  }
  qv::Variant CellValue(std::int32_t row, std::int32_t column) const override {
    if (row == 1) return qv::Variant::Null();
    switch (column) {
      case 0: return qv::Variant("Smith");
      case 1: return qv::Variant(7);
      case 2: return qv::Variant(2.5);
      case 3: return qv::Variant(true);
      case 4: return qv::Variant::FromDate(38000.0);
      default: return qv::Variant("blob");
    }
  }
  std::string LoginName() const override { return "clerk1"; }
  std::string DatabaseName() const override { return "Main"; }
  std::string Server() const override { return "db1"; }
  std::string Database() const override { return "firm"; }

private:
  TFuzzSystem system_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TFuzzRows rows;
  qv::TFilterObject filter;
  filter.DataSet = &rows;
  try {
    filter.SetFilterInput(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const qv::EParseException&) {
    return 0;
  }
  for (std::int32_t row = 0; row < 2; ++row) (void)qv::FilterRowVisible(&filter, row);
  return 0;
}

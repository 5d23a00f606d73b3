// Feeds arbitrary texts to the import date grammar under each date order: the answer is the
// invalid marker or a whole day within the encodable range, or a conversion error.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/rtl/exceptions.h"
#include "reports/import/import_date.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const qv::TImportDateOrder order :
       {qv::TImportDateOrder::YMD, qv::TImportDateOrder::YDM, qv::TImportDateOrder::MDY, qv::TImportDateOrder::DMY}) {
    qv::SetImportDateOrder(order);
    try {
      const qv::TDateTime value = qv::ParseImportDate(text);
      if (value == qv::kInvalidImportDate) continue;
      if (value != std::floor(value) || value < qv::kMinDateTime || value > qv::kMaxDateTime) __builtin_trap();
    } catch (const qv::Exception&) {}
  }
  return 0;
}

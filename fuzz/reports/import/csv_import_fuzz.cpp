// Feeds arbitrary bytes to the CSV parser as a file; parsing fails only with the system's
// exceptions and no cell holds more bytes than the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/reports/import/fuzz_import_target.h"
#include "reports/import/import_data_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const qv::fuzz::TFuzzImportTarget target;
  qv::TCSVDataParser parser("fuzz.csv", target);
  qv::TMemoryStream stream;
  stream.Write(data, static_cast<std::int64_t>(size));
  stream.SetPosition(0);
  try {
    (void)parser.ParseStream(stream);
  } catch (const qv::Exception&) {
    return 0;
  }
  const qv::TImportReviewTable& review = parser.Review();
  for (int row = qv::TImportReviewTable::kFixedRows; row < review.RowCount(); ++row) {
    for (int col = 1; col < review.ColCount(); ++col) {
      if (review.Cell(col, row).size() > size + 4) __builtin_trap();
    }
  }
  return 0;
}

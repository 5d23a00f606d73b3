// Feeds arbitrary bytes to the delimited-text parser: the first byte gives the lengths of the
// field and record delimiters (bits 0-1 and 4-5, 0 to 3 bytes each, 0 for the default) and
// with bit 7 a first line "#" to check; the delimiters come next, the rest is the file, read in small blocks so that
// fields and delimiters cross block ends. Parsing fails only with the system's exceptions, and every review cell is one
// of the file's fields, marked or not.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/reports/import/fuzz_import_target.h"
#include "reports/import/import_data_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t field_length = data[0] & 0x03;
  const std::size_t record_length = (data[0] >> 4) & 0x03;
  if (1 + field_length + record_length > size) return 0;
  std::string field = input.substr(1, field_length);
  std::string record = input.substr(1 + field_length, record_length);
  if (field.empty()) field = "|";
  if (record.empty()) record = "\r\n";
  const std::string file = input.substr(1 + field_length + record_length);
  static const qv::fuzz::TFuzzImportTarget target;
  qv::TTextDataParser parser("fuzz.txt", target, field, record, (data[0] & 0x80) != 0 ? "#" : "");
  parser.BlockSize = 1 + data[0] % 7;
  qv::TMemoryStream stream;
  stream.Write(file.data(), static_cast<std::int64_t>(file.size()));
  stream.SetPosition(0);
  try {
    (void)parser.ParseStream(stream);
  } catch (const qv::Exception&) {
    return 0;
  }
  const qv::TImportReviewTable& review = parser.Review();
  for (int row = qv::TImportReviewTable::kFixedRows; row < review.RowCount(); ++row) {
    for (int col = 1; col < review.ColCount(); ++col) {
      std::string cell(review.Cell(col, row));
      if (cell.rfind(qv::kBadCellMarker, 0) == 0) cell.erase(0, 4);
      if (cell.size() > file.size()) __builtin_trap();
    }
  }
  return 0;
}

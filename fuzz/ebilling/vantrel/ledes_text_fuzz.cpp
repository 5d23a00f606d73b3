// Feeds arbitrary bytes to the LEDES text reader under each declared character set and three
// separator settings, then reads every row by number and by name with every value reader,
// and detects the character set of the same bytes. Nothing may escape but the reader's own
// errors, and the values of a line, joined by the column separator, give back the line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ebilling/vantrel/content_text.h"
#include "ebilling/vantrel/ledes_text_parser.h"
#include "fuzz/platform/rtl/fuzz_support.h"
#include "platform/com/error_info.h"

namespace {

using qv::fuzz::Check;
namespace vantrel = qv::vantrel;

struct TSetting {
  const char* line;
  const char* column;
  bool header_tag, columns, ignore_crlf;
};
constexpr TSetting kSettings[] = {
    {"[]", "|", true, true, true}, {";", "||", false, false, false}, {"\r\n", ",", false, true, false}};
constexpr const char* kEncodings[] = {"UTF-8", "UTF-16", "", "utf16"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv::fuzz::TInput input(data, size);
  const std::uint8_t choice = input.Byte();
  const TSetting& setting = kSettings[choice % 3];
  const std::string bytes(input.Rest());
  std::size_t mark = 0;
  const vantrel::TContentEncoding encoding = vantrel::DetectEncoding(kEncodings[(choice / 3) % 4], bytes, mark);
  Check(mark <= bytes.size(), "a mark longer than the bytes");
  const std::string text = vantrel::ContentText(encoding, std::string_view(bytes).substr(mark));
  vantrel::TLedesText reader;
  reader.Configure(setting.line, setting.column, setting.header_tag, setting.columns, setting.ignore_crlf);
  try {
    reader.SetText(text);
  } catch (const qv::EOleSysError&) {
    return 0;
  }
  for (bool more = reader.MoveToFirst(); more; more = reader.MoveToNext()) {
    std::string joined;
    for (std::size_t i = 0; i < reader.LineValueCount(); ++i)
      joined += (i > 0 ? std::string(setting.column) : std::string()) + std::string(reader.Values()[i]);
    Check(joined == reader.CurrentLine(), "the values of a line do not give back the line");
    for (const std::string& name : reader.FieldNames()) {
      try {
        const std::int32_t column = reader.ColumnOfName(name);
        Check(column >= 0 && static_cast<std::size_t>(column) < reader.FieldNames().size(), "a name's column");
      } catch (const qv::EHashError&) {}
    }
  }
  return 0;
}

// Feeds arbitrary bytes to the timeline server as the text the Legalex library answers for the
// asked timeline and for every parent it names, with every flag set; and to the row-file reader
// and the text splitters. Nothing may read past the answer or loop on parents naming each other.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/platform/rtl/fuzz_support.h"
#include "servers/qvlegalex/legalex_array.h"
#include "servers/qvlegalex/legalex_eng.h"
#include "servers/qvlegalex/legalex_import.h"

namespace {

std::string g_answer;

int LoadTimeline(const char*, const char*, char* buffer, int size) {
  const int needed = static_cast<int>(g_answer.size()) + 1;
  if (!buffer) return needed;
  // The answer is copied as it stands, zero bytes and all, as far as the buffer goes.
  std::memcpy(buffer, g_answer.data(), std::min<std::size_t>(g_answer.size(), static_cast<std::size_t>(size)));
  return needed;
}

int ReleaseDate(const char*, int* year, int* month, int* day) {
  *year = 2024;
  *month = 1;
  *day = 1;
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  g_answer.assign(reinterpret_cast<const char*>(data), size);
  qv::qvlegalex::TLegalexFunctionsForTesting functions(LoadTimeline, ReleaseDate);
  qv::ComPtr<qv::qvlegalex::TLegalExImport> import = qv::MakeComObject<qv::qvlegalex::TLegalExImport>();
  qv::ComPtr<::qvlegalex_tlb::ILegalExArray> rows;
  const qv::HRESULT hr = import->GetTimeLine(qv::BStr("CODE"), 15, rows.Put());
  qv::fuzz::Check(qv::SUCCEEDED(hr) || !rows, "a failed request handed out rows");
  const std::vector<std::string> lines = qv::qvlegalex::ReadRowFile(g_answer);
  for (const std::string& line : lines)
    qv::fuzz::Check(line.find_first_of("\r\n") == std::string::npos, "a row holds a line break");
  std::vector<std::string> fields;
  for (const std::string& line : qv::qvlegalex::SplitLines(g_answer)) qv::qvlegalex::SplitFields(line, '\t', fields);
  return 0;
}

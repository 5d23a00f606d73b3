// The import's reading and checking against the plain ways of doing the same: a 50 MB file
// of 500,000 pipe-delimited records of 10 fields read into field lists (against std::getline
// and a split at "|"), parsed and checked as a whole, and one million dates read by the
// import grammar (against strptime and the day count).
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/file_stream.h"
#include "platform/rtl/text.h"
#include "reports/import/import_data_parser.h"
#include "reports/import/import_date.h"
#include "reports/import/text_reader.h"

namespace {

using namespace qv;

constexpr int kRecords = 500000;

// Ten columns: a String key, an Integer, a Float, a Date and six Strings.
class TBenchTarget : public IImportTarget {
public:
  bool FieldInfo(const std::string& name, TFieldType& type, int& size) const override {
    if (name.size() != 2 || name[0] != 'c' || name[1] < '0' || name[1] > '9') return false;
    static const TFieldType types[] = {ftString, ftInteger, ftFloat,  ftDate,   ftString,
                                       ftString, ftString,  ftString, ftString, ftString};
    type = types[name[1] - '0'];
    size = 20;
    return true;
  }
  std::vector<TImportColumn> VisibleColumns() const override { return {}; }
  TImportColumn ColumnOfField(const std::string& name) const override {
    return {name[1] - '0', "Column " + name.substr(1), name};
  }
};

const std::string& BenchFile() {
  static const std::string path = [] {
    const std::string file = (std::filesystem::temp_directory_path() / "qv_import_bench.txt").string();
    std::ofstream out(file, std::ios::binary);
    out << "c0|c1|c2|c3|c4|c5|c6|c7|c8|c9\r\n";
    char line[256];
    for (int i = 0; i < kRecords; ++i) {
      const int n = std::snprintf(line, sizeof line,
                                  "K%08d|%9d|%10.2f|%04d-%02d-%02d|Smith%05d|Jones%05d|Brown%05d|Clark%05d|"
                                  "Adams%05d|Baker%05d\r\n",
                                  i, i * 7, i * 1.25, 1990 + i % 30, 1 + i % 12, 1 + i % 28, i % 99999, i % 88888,
                                  i % 77777, i % 66666, i % 55555, i % 44444);
      out.write(line, n);
    }
    return file;
  }();
  return path;
}

// The text parser's reading, over a reader of its own.
class TReadOnlyParser : public TImportDataParser {
public:
  TReadOnlyParser(const IImportTarget& target, TStream& stream)
      : TImportDataParser("", target), reader_(stream, 64 * 1024) {}
  bool AtRecordDelimiter() override { return reader_.AtRecordDelimiter(); }
  bool Eof() override { return reader_.Eof(); }
  void ReadField(std::string& text, bool& end_of_record) override { reader_.ReadField(text, end_of_record); }
  void AfterRecord() override { reader_.SkipBlankLines(); }

private:
  TTextReader reader_;
};

void BM_ReadRecords(benchmark::State& state) {
  const std::string& file = BenchFile();
  TBenchTarget target;
  for (auto _ : state) {
    TFileStream stream(file, fmOpenRead | fmShareDenyWrite);
    TReadOnlyParser parser(target, stream);
    std::vector<std::string> fields;
    std::size_t count = 0;
    while (parser.ReadRecord(fields)) count += fields.size();
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_ReadRecords)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GetlineSplit(benchmark::State& state) {
  const std::string& file = BenchFile();
  for (auto _ : state) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    std::vector<std::string> fields;
    std::size_t count = 0;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      fields.clear();
      std::size_t start = 0;
      for (;;) {
        const std::size_t bar = line.find('|', start);
        if (bar == std::string::npos) {
          fields.emplace_back(line, start);
          break;
        }
        fields.emplace_back(line, start, bar - start);
        start = bar + 1;
      }
      count += fields.size();
    }
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_GetlineSplit)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ParseAndValidate(benchmark::State& state) {
  const std::string& file = BenchFile();
  TBenchTarget target;
  for (auto _ : state) {
    TTextDataParser parser(file, target, "|", "\r\n");
    const bool ok = parser.Parse();
    if (!ok || !parser.ErrorList().empty() || parser.RecordCount() != kRecords)
      state.SkipWithError("the file did not check");
    benchmark::DoNotOptimize(parser.Review().RowCount());
  }
}
BENCHMARK(BM_ParseAndValidate)->Unit(benchmark::kMillisecond)->Iterations(3);

std::vector<std::string> IsoTexts() {
  std::vector<std::string> texts;
  texts.reserve(1000000);
  char text[16];
  for (int i = 0; i < 1000000; ++i) {
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", 1930 + i % 90, 1 + i % 12, 1 + i % 28);
    texts.emplace_back(text);
  }
  return texts;
}

void BM_ParseImportDateIso(benchmark::State& state) {
  const std::vector<std::string> texts = IsoTexts();
  for (auto _ : state) {
    double sum = 0;
    for (const std::string& text : texts) sum += ParseImportDate(text);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ParseImportDateIso)->Unit(benchmark::kMillisecond)->Iterations(3);

// Days since 1899-12-30 of a civil date (H. Hinnant's days_from_civil, shifted).
long DayCount(int y, int m, int d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + 25569;
}

void BM_StrptimeIso(benchmark::State& state) {
  const std::vector<std::string> texts = IsoTexts();
  for (auto _ : state) {
    double sum = 0;
    for (const std::string& text : texts) {
      struct tm parts {};
      if (strptime(text.c_str(), "%Y-%m-%d", &parts) != nullptr) {
        sum += static_cast<double>(DayCount(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday));
      }
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_StrptimeIso)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ParseImportDateMixed(benchmark::State& state) {
  const char* const forms[] = {"1/5/2004",
                               "13/1/2004",
                               "2004.13.1",
                               "05.01.29",
                               "20040105",
                               "13052004",
                               "Thursday, January 5, 2004",
                               "Jan. 5, 2004",
                               "el 5 de enero 2004",
                               "(2004-01-05)",
                               "1999/12/31",
                               "2004-01-05 10:30"};
  std::vector<std::string> texts;
  for (int i = 0; i < 1000000; ++i) texts.emplace_back(forms[i % (sizeof forms / sizeof forms[0])]);
  for (auto _ : state) {
    double sum = 0;
    for (const std::string& text : texts) sum += ParseImportDate(text);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ParseImportDateMixed)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

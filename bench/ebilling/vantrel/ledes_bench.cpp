// Reading a 50 MB LEDES 1998B file as a script does (Read, then every row with five values by
// column name as strings and one as a double) against a bare split of the same bytes: the file
// read whole, lines found with std::string_view::find on "[]", values on "|", the columns by
// their index in the column line, the double with std::from_chars.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ebilling/vantrel/ledes_text_parser.h"

namespace qv::vantrel {
namespace {

constexpr std::size_t kFileBytes = 50u * 1000 * 1000;
const char* const kStringColumns[] = {"INVOICE_NUMBER", "LINE_ITEM_DATE", "EXP/FEE/INV_ADJ_TYPE", "TIMEKEEPER_ID",
                                      "LINE_ITEM_DESCRIPTION"};
constexpr const char* kDoubleColumn = "LINE_ITEM_TOTAL";
constexpr const char* kColumnLine =
    "INVOICE_DATE|INVOICE_NUMBER|CLIENT_ID|LAW_FIRM_MATTER_ID|INVOICE_TOTAL|BILLING_START_DATE|BILLING_END_DATE|"
    "INVOICE_DESCRIPTION|LINE_ITEM_NUMBER|EXP/FEE/INV_ADJ_TYPE|LINE_ITEM_NUMBER_OF_UNITS|LINE_ITEM_ADJUSTMENT_AMOUNT|"
    "LINE_ITEM_TOTAL|LINE_ITEM_DATE|LINE_ITEM_TASK_CODE|LINE_ITEM_EXPENSE_CODE|LINE_ITEM_ACTIVITY_CODE|TIMEKEEPER_ID|"
    "LINE_ITEM_DESCRIPTION|LAW_FIRM_ID|LINE_ITEM_UNIT_COST|TIMEKEEPER_NAME|TIMEKEEPER_CLASSIFICATION|CLIENT_MATTER_ID";

// The file, written once per run and removed when the run ends.
struct TLedesFile {
  std::string path =
      std::filesystem::temp_directory_path().string() + "/qv_ledes_bench_" + std::to_string(::getpid()) + ".txt";
  std::size_t rows = 0;
  TLedesFile() {
    std::mt19937 generator(154);
    std::string text = std::string("LEDES1998B[]\r\n") + kColumnLine + "[]\r\n";
    const char* const descriptions[] = {"Review of the agreement", "Call with the client about the hearing",
                                        "Draft of the answer", "Courier to the court", "Research"};
    while (text.size() < kFileBytes) {
      ++rows;
      const unsigned units = generator() % 900 + 10;
      const unsigned cost = generator() % 40000 + 5000;
      const double total = units / 100.0 * cost / 100.0;
      char amount[32];
      std::snprintf(amount, sizeof amount, "%.2f", total);
      text += "20240331|INV-" + std::to_string(rows / 40) + "|CL-0042|2024-118|98765.43|20240301|20240331|";
      text += "Services for March|" + std::to_string(rows) + (generator() % 5 == 0 ? "|E|" : "|F|");
      text += std::to_string(units / 100.0).substr(0, 4) + "|0.00|" + amount + "|202403" +
              std::to_string(10 + generator() % 20) + "|L110||A101|TK-" + std::to_string(generator() % 50) + "|" +
              descriptions[generator() % 5] + "|36-4120557|" + std::to_string(cost / 100) +
              ".00|Harlow, Maren|PT|M-5520[]\r\n";
    }
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  ~TLedesFile() { std::remove(path.c_str()); }
};

const TLedesFile& LedesFile() {
  static const TLedesFile file;
  return file;
}

void BM_LedesTextParserReadAndEveryRow(benchmark::State& state) {
  const TLedesFile& file = LedesFile();
  ComPtr<::vantrel_tlb::ILEDESTextParser> parser;
  LedesTextParserFactory().CreateInstance(nullptr, ::vantrel_tlb::ILEDESTextParser::kIID, parser.PutVoid());
  std::vector<Variant> names;
  for (const char* name : kStringColumns) names.emplace_back(name);
  const Variant double_name(kDoubleColumn);
  std::size_t rows = 0;
  for (auto _ : state) {
    if (FAILED(parser->Read(BStr(file.path), BStr("UTF-8")))) state.SkipWithError("Read failed");
    rows = 0;
    double sum = 0;
    VARIANT_BOOL more = VARIANT_FALSE;
    for (parser->MoveToFirst(&more); more; parser->MoveToNext(&more)) {
      ++rows;
      for (const Variant& name : names) {
        Variant value;
        parser->get_StringValue(name, &value);
        benchmark::DoNotOptimize(value);
      }
      Variant value;
      parser->get_DoubleValue(double_name, &value);
      sum += value.dblVal();
    }
    benchmark::DoNotOptimize(sum);
  }
  if (rows != file.rows) state.SkipWithError("the reader did not see every row");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_LedesTextParserReadAndEveryRow)->Unit(benchmark::kMillisecond);

void BM_BareStringViewSplit(benchmark::State& state) {
  const TLedesFile& file = LedesFile();
  std::size_t rows = 0;
  for (auto _ : state) {
    std::ifstream in(file.path, std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    const std::string text = read.str();
    const std::string_view all(text);
    const auto line_at = [&](std::size_t& at) {
      const std::size_t end = all.find("[]", at);
      const std::string_view line = all.substr(at, end == std::string_view::npos ? all.size() - at : end - at);
      at = end == std::string_view::npos ? all.size() : end + 2;
      while (at < all.size() && (all[at] == '\r' || all[at] == '\n')) ++at;
      return line;
    };
    const auto split = [](std::string_view line, std::vector<std::string_view>& values) {
      values.clear();
      for (std::size_t at = 0;;) {
        const std::size_t end = line.find('|', at);
        values.push_back(line.substr(at, end == std::string_view::npos ? line.size() - at : end - at));
        if (end == std::string_view::npos) break;
        at = end + 1;
      }
    };
    std::size_t at = 0;
    line_at(at);  // the header tag
    std::vector<std::string_view> values;
    split(line_at(at), values);
    const auto column = [&](std::string_view name) {
      for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i] == name) return i;
      return values.size();
    };
    std::size_t string_columns[std::size(kStringColumns)];
    for (std::size_t i = 0; i < std::size(kStringColumns); ++i) string_columns[i] = column(kStringColumns[i]);
    const std::size_t double_column = column(kDoubleColumn);
    rows = 0;
    double sum = 0;
    while (at < all.size()) {
      split(line_at(at), values);
      ++rows;
      for (const std::size_t c : string_columns) benchmark::DoNotOptimize(std::string(values[c]));
      double amount = 0;
      std::from_chars(values[double_column].data(), values[double_column].data() + values[double_column].size(),
                      amount);
      sum += amount;
    }
    benchmark::DoNotOptimize(sum);
  }
  if (rows != file.rows) state.SkipWithError("the split did not see every row");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_BareStringViewSplit)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv::vantrel

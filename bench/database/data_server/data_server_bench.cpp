// Filling a data server of 100,000 rows by 20 columns (integers, short texts, dates and floats)
// from texts and reading it back as texts and as Variants, beside std::to_chars / from_chars over
// the same values. Counters: ns per cell, and the heap bytes per cell of the filled server.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <charconv>
#include <memory>
#include <string>
#include <vector>

#include "database/data_server/db_server.h"
#include "foundation/var_rec.h"

namespace qv {
namespace {

// Times two million cells on their way into and out of a server constructed with a null pointer.
// Texts builds the input once and keeps it for the whole run, NewServer opens an empty server with
// matching columns, and Fill copies the texts in; the two reading benchmarks start from a server
// filled that way. The input, the column definitions and the standard-library loop all ask TypeOf
// for a column's type, so a change there reaches all of them.
constexpr int kRows = 100000;
constexpr int kColumns = 20;

// The overrides have empty bodies, so a call to create a table or to prepare the opening does
// nothing here and adds nothing to the times.
class TBenchServer : public TDBServer {
public:
  TBenchServer() : TDBServer(nullptr) {}
  void BeforeOpen() override {}
  void CreateTable(const std::string&, const TFieldDefs&, std::string&, int) override {}
  void CreateTempTable(const std::string&, const TFieldDefs&, std::string&) override {}
};

TFieldType TypeOf(int column) {
  // The four kinds repeat, which gives five columns of each: column 6 is 6 % 4 = 2, a date.
  static const TFieldType kinds[] = {ftInteger, ftString, ftDate, ftFloat};
  return kinds[column % 4];
}

// The texts of the cells, column by column in each row.
const std::vector<std::string>& Texts() {
  // Built on the first call and then shared; callers hold a reference to the same vector.
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> result;
    result.reserve(static_cast<std::size_t>(kRows) * kColumns);
    for (int row = 0; row < kRows; ++row)
      for (int column = 0; column < kColumns; ++column) switch (TypeOf(column)) {
          case ftInteger: result.push_back(std::to_string(row * 7 + column)); break;
          case ftString: result.push_back("Name " + std::to_string(row % 997)); break;
          case ftDate:
            // Month, day, year: row 13 of column 2 gives "2/3/2024". The last date column is 18,
            // so the day stays at 19 or below and exists in every month; many more columns would
            // break that.
            result.push_back(std::to_string(1 + row % 12) + "/" + std::to_string(1 + column) + "/2024");
            break;
          // Row 1005 of column 3 gives "5.10".
          default: result.push_back(std::to_string(row % 1000) + "." + std::to_string(column * 3 + 1)); break;
        }
    return result;
  }();
  return texts;
}

std::unique_ptr<TBenchServer> NewServer() {
  auto server = std::make_unique<TBenchServer>();
  TFieldDefs defs;
  for (int column = 0; column < kColumns; ++column) {
    TFieldDef def;
    def.Name = "c" + std::to_string(column);
    def.DataType = TypeOf(column);
    def.Size = 30;
    defs.Add(def);
  }
  server->SetModeOverride(smBrowse);
  server->SetFieldDefs(defs);
  server->Open();
  return server;
}

void Fill(TBenchServer& server) {
  const std::vector<std::string>& texts = Texts();
  server.SetRecordCount(kRows);
  // A running index is enough because Texts was filled in this same order, by row and then by
  // column; swapping the loops would put texts into columns of another type.
  std::size_t i = 0;
  for (int row = 0; row < kRows; ++row)
    for (int column = 0; column < kColumns; ++column) server.SetAsPChar(column, row, texts[i++].c_str());
}

std::size_t HeapInUse() {
  // glibc counts blocks it maps directly in hblkhd and not in uordblks, so large buffers would be
  // missed without the second term.
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

void SetCellCounters(benchmark::State& state) {
  const double cells = static_cast<double>(kRows) * kColumns;
  // An inverted rate is seconds per cell: a 40 ms pass over 2,000,000 cells gives 2e-8, which the
  // console prints as 20n.
  state.counters["ns_per_cell"] = benchmark::Counter(cells * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FillFromTexts(benchmark::State& state) {
  // Builds the input before the first heap reading; otherwise its strings would count as the
  // server's bytes.
  Texts();
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::size_t before = HeapInUse();
    auto server = NewServer();
    state.ResumeTiming();
    Fill(*server);
    state.PauseTiming();
    bytes = HeapInUse() - before;
    // Freed while the clock is stopped, and before the next pass takes its own heap reading.
    server.reset();
    state.ResumeTiming();
  }
  SetCellCounters(state);
  state.counters["heap_bytes_per_cell"] = static_cast<double>(bytes) / (static_cast<double>(kRows) * kColumns);
}
BENCHMARK(BM_FillFromTexts)->Unit(benchmark::kMillisecond);

void BM_ReadAsTexts(benchmark::State& state) {
  auto server = NewServer();
  Fill(*server);
  for (auto _ : state)
    for (int row = 0; row < kRows; ++row)
      for (int column = 0; column < kColumns; ++column) benchmark::DoNotOptimize(server->GetAsPChar(column, row));
  SetCellCounters(state);
}
BENCHMARK(BM_ReadAsTexts)->Unit(benchmark::kMillisecond);

void BM_ReadAsVariants(benchmark::State& state) {
  auto server = NewServer();
  Fill(*server);
  TVarRec record;
  for (auto _ : state)
    for (int row = 0; row < kRows; ++row)
      for (int column = 0; column < kColumns; ++column) {
        server->GetVarRec(column, row, record);
        benchmark::DoNotOptimize(VarRecToVariant(record));
      }
  SetCellCounters(state);
}
BENCHMARK(BM_ReadAsVariants)->Unit(benchmark::kMillisecond);

// The same values through the standard library's conversions alone, into a plain array of
// doubles and integers (texts copied), and back to text.
void BM_StdFromCharsToChars(benchmark::State& state) {
  const std::vector<std::string>& texts = Texts();
  std::vector<double> numbers(texts.size());
  std::vector<std::string> strings(texts.size());
  char buffer[64];
  for (auto _ : state) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const std::string& text = texts[i];
      switch (TypeOf(static_cast<int>(i % kColumns))) {
        case ftInteger: {
          int value = 0;
          std::from_chars(text.data(), text.data() + text.size(), value);
          numbers[i] = value;
          break;
        }
        case ftString: strings[i] = text; break;
        // Dates come here too: from_chars stops at the first slash, so "2/3/2024" stores 2.
        default: {
          double value = 0;
          std::from_chars(text.data(), text.data() + text.size(), value);
          numbers[i] = value;
          break;
        }
      }
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
      // Text cells never set their number, so they format the initial 0. The result is not
      // null-terminated; only its end pointer is used.
      const auto result = std::to_chars(buffer, buffer + sizeof buffer, numbers[i]);
      benchmark::DoNotOptimize(result.ptr);
    }
  }
  SetCellCounters(state);
}
BENCHMARK(BM_StdFromCharsToChars)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv

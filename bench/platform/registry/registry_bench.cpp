// What one registry call costs on a hive of realistic size. Runs in a temporary folder
// of its own (QUORVIA_REGISTRY_DIR), never on the user's hive.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/registry/registry.h"

namespace qv {
namespace {

constexpr int kValues = 1000;

// A scratch hive holding kValues string values spread over 10 keys.
class ScratchHive {
public:
  ScratchHive() {
    char pattern[] = "/tmp/qvregbench.XXXXXX";
    dir_ = ::mkdtemp(pattern);
    ::setenv("QUORVIA_REGISTRY_DIR", dir_.c_str(), 1);
    TRegistry reg;
    for (int k = 0; k < 10; ++k) {
      reg.OpenKey("\\Software\\Quorvia, Inc.\\Quorvia 2000\\Key" + std::to_string(k), true);
      for (int i = 0; i < kValues / 10; ++i)
        reg.WriteString("Value " + std::to_string(i), "some setting text of ordinary length " + std::to_string(i));
    }
  }
  ~ScratchHive() { std::filesystem::remove_all(dir_); }

private:
  std::string dir_;
};

void BM_WriteString(benchmark::State& state) {
  ScratchHive hive;
  TRegistry reg;
  reg.OpenKey("Software\\Quorvia, Inc.\\Quorvia 2000\\Key5", false);
  int n = 0;
  for (auto _ : state) reg.WriteString("Value 7", std::to_string(++n));  // a real change every time
}
BENCHMARK(BM_WriteString)->Unit(benchmark::kMicrosecond);

void BM_ReadString(benchmark::State& state) {
  ScratchHive hive;
  TRegistry reg;
  reg.OpenKey("Software\\Quorvia, Inc.\\Quorvia 2000\\Key5", false);
  for (auto _ : state) benchmark::DoNotOptimize(reg.ReadString("Value 7"));
}
BENCHMARK(BM_ReadString)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv

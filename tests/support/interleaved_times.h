#pragma once
// The figures of a benchmark that times a path and its anchors in turns within one run: every
// iteration adds one time of each contender, and the report gives each contender's median and
// the ratio of the path to each anchor, so that a busy machine slows both sides alike.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace qv::testing_support {

// This thread's processor time in milliseconds.
inline double ThreadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

class TInterleavedTimes {
public:
  // One time of `contender`, in milliseconds.
  void Add(const std::string& contender, double ms) { times_[contender].push_back(ms); }

  // The median of the contender's times; 0 when it has none.
  double Median(const std::string& contender) const {
    const auto found = times_.find(contender);
    if (found == times_.end() || found->second.empty()) return 0;
    std::vector<double> sorted = found->second;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  }

  // Sets "<contender>_ms" for every contender and "ratio_<anchor>" of `path` to each anchor.
  void Report(benchmark::State& state, const std::string& path, const std::vector<std::string>& anchors) const {
    for (const auto& [contender, times] : times_) state.counters[contender + "_ms"] = Median(contender);
    const double path_ms = Median(path);
    for (const std::string& anchor : anchors) {
      const double anchor_ms = Median(anchor);
      state.counters["ratio_" + anchor] = anchor_ms > 0 ? path_ms / anchor_ms : 0;
    }
  }

private:
  std::map<std::string, std::vector<double>> times_;
};

}  // namespace qv::testing_support

// The progress of a report run: checked against the plain rule (every work item registered as
// its text in sorted lists) over fixed and random walks.

#include "reports/report_progress.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace qv {
namespace {

// The rule as stated: texts in sets, the whole rectangle registered per new header record.
class TPlainProgress {
public:
  std::optional<int> Move(const std::string& key, const std::string& tab, int tab_count, int tab_current,
                          int header_count, int header_current) {
    const std::string work = tab.empty() ? key : key + "|" + tab + "|" + std::to_string(header_current);
    if (seen_.insert(work).second) {
      if (tab.empty()) {
        for (int t = 0; t < tab_count; ++t) Register(work + "|" + std::to_string(t));
      } else {
        for (int h = 0; h < header_count; ++h)
          for (int t = 0; t < tab_count; ++t)
            Register(key + "|" + tab + "|" + std::to_string(h) + "|" + std::to_string(t));
      }
    }
    remaining_.erase(work + "|" + std::to_string(tab_current));
    if (all_.empty()) return std::nullopt;
    return static_cast<int>((all_.size() - remaining_.size()) * 40 / all_.size() + 50);
  }

private:
  void Register(const std::string& item) {
    all_.insert(item);
    remaining_.insert(item);
  }
  std::set<std::string> seen_, all_, remaining_;
};

struct TMove {
  std::string tab;
  int tab_count, tab_current, header_count, header_current;
};

TEST(ReportProgressWalk, AHeaderOfThreeWithATabOfTwoGivesSixItemsAndTheBarRisesUnderEachRecord) {
  TReportProgressWalk walk;
  std::vector<int> positions;
  for (int h = 0; h < 3; ++h)
    for (int t = 0; t < 2; ++t) positions.push_back(*walk.Move("Matters|7", "Events", 2, t, 3, h));
  EXPECT_EQ(walk.AllCount(), 6);
  // Each new header record registers the tab's items again, so the ones done under the record
  // before count as remaining once more.
  EXPECT_EQ(walk.RemainingCount(), 4);
  EXPECT_EQ(positions, (std::vector<int>{56, 63, 56, 63, 56, 63}));
  walk.Move("Matters|7", "Events", 2, 1, 3, 2);
  EXPECT_EQ(walk.Message(), "Generating Report: Record 3 of 3");
}

TEST(ReportProgressWalk, NoWorkItemGivesNoPosition) {
  TReportProgressWalk walk;
  EXPECT_FALSE(walk.Move("Matters|7", "", 0, -1, 0, -1).has_value());
  EXPECT_EQ(walk.Message(), "Generating Report: Record 0 of 0");
}

TEST(ReportProgressWalk, ANewHeaderRecordPutsBackTheItemsDoneUnderAnEarlierOne) {
  const std::vector<TMove> moves = {
      {"", 2, 0, 2, 0},        // the header: 2 items, 1 done
      {"Tab", 2, 0, 2, 0},     // 4 tab items, 1 done
      {"Tab", 2, 1, 2, 0},     // 2 done
      {"Tab", 3, 0, 2, 1},     // under header 1 the tab has 3: the rectangle grows, the 2 done come back
      {"Tab", 3, 2, 2, 1},     //
      {"Tab", 1, 0, 2, 0},     // header 0 again: seen, nothing registered
      {"", 2, 1, 2, 1},        // the header's second record
      {"Other", 0, -1, 2, 1},  // an empty tab
  };
  TReportProgressWalk walk;
  TPlainProgress plain;
  for (const TMove& m : moves) {
    SCOPED_TRACE(m.tab + " " + std::to_string(m.header_current) + "/" + std::to_string(m.tab_current));
    EXPECT_EQ(walk.Move("Matters|7", m.tab, m.tab_count, m.tab_current, m.header_count, m.header_current),
              plain.Move("Matters|7", m.tab, m.tab_count, m.tab_current, m.header_count, m.header_current));
  }
}

TEST(ReportProgressWalk, RandomWalksAgreeWithThePlainRule) {
  std::mt19937 random(20261230);
  for (int run = 0; run < 200; ++run) {
    TReportProgressWalk walk;
    TPlainProgress plain;
    for (int move = 0; move < 60; ++move) {
      const std::string key = std::string("Nb|") + std::to_string(random() % 2);
      const int which = static_cast<int>(random() % 3);
      const std::string tab = which == 0 ? "" : which == 1 ? "A" : "B";
      const int header_count = static_cast<int>(random() % 5);
      const int header_current = static_cast<int>(random() % 6) - 1;
      const int tab_count = static_cast<int>(random() % 5);
      const int tab_current = static_cast<int>(random() % 6) - 1;
      const auto got = walk.Move(key, tab, tab_count, tab_current, header_count, header_current);
      const auto want = plain.Move(key, tab, tab_count, tab_current, header_count, header_current);
      ASSERT_EQ(got, want) << "run " << run << " move " << move;
    }
  }
}

}  // namespace
}  // namespace qv

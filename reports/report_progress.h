#pragma once
// TReportProgressWalk: the overall progress of a report run worked out from the record moves
// the report engine makes in the reported grids.
//
// Every move registers, the first time its work key is seen, the work items it stands for: a
// header grid (no tab name) the items key|t of its records; a tab grid, for each new header
// record it is reached under, key|tab|h|t for every header record h and every tab record t (the
// tab's count of that moment standing for every header record), which puts back items an
// earlier header record had already done. The move itself does the item of its own record.
// Position = done × 40 / all + 50.
//
// The items are kept per work key as the union of the registered rectangles plus the items
// done, so a move costs no more than its own bookkeeping however many items it registers.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qv {

class TReportProgressWalk {
public:
  // One record move: `key` is the notebook's, `tab` the grid's tab name (empty for the header
  // grid), then this grid's record count and current record and the header grid's. Answers the
  // position; none while no work item is registered.
  std::optional<int> Move(const std::string& key, const std::string& tab, int tab_count, int tab_current,
                          int header_count, int header_current);
  // "Generating Report: Record n of m" of the last move.
  const std::string& Message() const { return message_; }

  std::int64_t AllCount() const { return all_; }
  std::int64_t RemainingCount() const { return all_ - done_; }

private:
  struct THeaderWork {
    std::int64_t count = 0;
    std::unordered_set<std::int64_t> done;
  };
  // The items of one tab: the union of rectangles [0, h) × [0, t) kept as its corners, with
  // h rising and t falling, and the items done since they were last registered.
  struct TTabWork {
    std::unordered_set<std::int64_t> seen_headers;
    std::vector<std::pair<std::int64_t, std::int64_t>> corners;
    std::int64_t area = 0;
    // The done items as bits per header record, and as a list for putting them back.
    std::vector<std::vector<std::uint64_t>> done_bits;
    std::vector<std::pair<std::int64_t, std::int64_t>> done;

    bool Holds(std::int64_t h, std::int64_t t) const;
    // Marks the item done; false when it was done already.
    bool Do(std::int64_t h, std::int64_t t);
    // Adds [0, h) × [0, t) and puts back the done items inside it; answers the items added
    // and the done items put back.
    std::pair<std::int64_t, std::int64_t> Register(std::int64_t h, std::int64_t t);
  };

  std::unordered_map<std::string, THeaderWork> headers_;
  // Per notebook key, per tab name.
  std::unordered_map<std::string, std::unordered_map<std::string, TTabWork>> tabs_;
  std::int64_t all_ = 0;
  std::int64_t done_ = 0;
  int message_current_ = -2;
  int message_count_ = -2;
  std::string message_;
};

}  // namespace qv

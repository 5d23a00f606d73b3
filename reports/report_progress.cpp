// The progress of a report run from the engine's record moves.

#include "reports/report_progress.h"

#include <algorithm>

namespace qv {

// With corners (2,5) and (4,3), row 1 is 5 wide and row 2 is 3 wide, so (1,4) is held and (2,4) is
// not.
bool TReportProgressWalk::TTabWork::Holds(std::int64_t h, std::int64_t t) const {
  if (h < 0 || t < 0) return false;
  // The first corner whose rows reach past h gives the row's width.
  const auto it = std::upper_bound(corners.begin(), corners.end(), h,
                                   [](std::int64_t row, const auto& corner) { return row < corner.first; });
  return it != corners.end() && t < it->second;
}

// Needs non-negative arguments, which Move ensures by asking Holds first. Item t = 70 is bit 6 of
// word 1.
bool TReportProgressWalk::TTabWork::Do(std::int64_t h, std::int64_t t) {
  const auto row = static_cast<std::size_t>(h);
  const auto word = static_cast<std::size_t>(t / 64);
  const std::uint64_t bit = std::uint64_t{1} << (t % 64);
  if (done_bits.size() <= row) done_bits.resize(row + 1);
  std::vector<std::uint64_t>& bits = done_bits[row];
  if (bits.size() <= word) bits.resize(word + 1, 0);
  if (bits[word] & bit) return false;
  bits[word] |= bit;
  done.emplace_back(h, t);
  return true;
}

std::pair<std::int64_t, std::int64_t> TReportProgressWalk::TTabWork::Register(std::int64_t h, std::int64_t t) {
  if (h <= 0 || t <= 0) return {0, 0};
  const auto before = static_cast<std::int64_t>(done.size());
  // The bit and the list entry are cleared together; the two must always describe the same items.
  std::erase_if(done, [&](const std::pair<std::int64_t, std::int64_t>& item) {
    if (item.first >= h || item.second >= t) return false;
    done_bits[static_cast<std::size_t>(item.first)][static_cast<std::size_t>(item.second / 64)] &=
        ~(std::uint64_t{1} << (item.second % 64));
    return true;
  });
  const std::int64_t put_back = before - static_cast<std::int64_t>(done.size());
  // A rectangle inside an existing one adds no items, but its done items still go back.
  const bool covered = std::any_of(corners.begin(), corners.end(),
                                   [&](const auto& corner) { return corner.first >= h && corner.second >= t; });
  if (covered) return {0, put_back};
  // Removing the corners the new one swallows keeps rows rising and widths falling, which the
  // search in Holds relies on.
  std::erase_if(corners, [&](const auto& corner) { return corner.first <= h && corner.second <= t; });
  corners.insert(std::lower_bound(corners.begin(), corners.end(), std::make_pair(h, t)), {h, t});
  std::int64_t new_area = 0;
  std::int64_t below = 0;
  for (const auto& [rows, width] : corners) {
    // Sums the strips between corners: (2,5) and (4,3) give 2 * 5 + 2 * 3 = 16.
    new_area += (rows - below) * width;
    below = rows;
  }
  const std::int64_t added = new_area - area;
  area = new_area;
  return {added, put_back};
}

std::optional<int> TReportProgressWalk::Move(const std::string& key, const std::string& tab, int tab_count,
                                             int tab_current, int header_count, int header_current) {
  if (tab.empty()) {
    auto [it, fresh] = headers_.try_emplace(key);
    THeaderWork& work = it->second;
    if (fresh) {
      // The count is fixed by the first move for the key; later counts are ignored.
      work.count = std::max(0, tab_count);
      all_ += work.count;
    }
    if (tab_current >= 0 && tab_current < work.count && work.done.insert(tab_current).second) ++done_;
  } else {
    TTabWork& work = tabs_[key][tab];
    // Registration precedes Do, or the current item would be put back at once. With three headers
    // of four records, finishing the first gives 4 * 40 / 12 + 50 = 63; entering the second puts
    // those four back, does one and gives 53.
    if (work.seen_headers.insert(header_current).second) {
      const auto [added, put_back] = work.Register(header_count, tab_count);
      all_ += added;
      done_ -= put_back;
    }
    if (work.Holds(header_current, tab_current) && work.Do(header_current, tab_current)) ++done_;
  }
  if (header_current != message_current_ || header_count != message_count_) {
    message_current_ = header_current;
    message_count_ = header_count;
    message_ =
        "Generating Report: Record " + std::to_string(header_current + 1) + " of " + std::to_string(header_count);
  }
  // Also avoids dividing by zero.
  if (all_ == 0) return std::nullopt;
  return static_cast<int>(done_ * 40 / all_ + 50);
}

}  // namespace qv

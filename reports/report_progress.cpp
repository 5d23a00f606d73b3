// The progress of a report run from the engine's record moves.

#include "reports/report_progress.h"

#include <algorithm>

namespace qv {

namespace {

std::uint64_t Cell(std::int64_t h, std::int64_t t) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(h)) << 32) | static_cast<std::uint32_t>(t);
}

}  // namespace

bool TReportProgressWalk::TTabWork::Holds(std::int64_t h, std::int64_t t) const {
  if (h < 0 || t < 0) return false;
  // The first corner whose rows reach past h gives the row's width.
  const auto it = std::upper_bound(corners.begin(), corners.end(), h,
                                   [](std::int64_t row, const auto& corner) { return row < corner.first; });
  return it != corners.end() && t < it->second;
}

std::pair<std::int64_t, std::int64_t> TReportProgressWalk::TTabWork::Register(std::int64_t h, std::int64_t t) {
  if (h <= 0 || t <= 0) return {0, 0};
  std::int64_t put_back = 0;
  for (auto it = done.begin(); it != done.end();) {
    const auto row = static_cast<std::int64_t>(*it >> 32);
    const auto col = static_cast<std::int64_t>(*it & 0xFFFFFFFFu);
    if (row < h && col < t) {
      it = done.erase(it);
      ++put_back;
    } else {
      ++it;
    }
  }
  const bool covered = std::any_of(corners.begin(), corners.end(),
                                   [&](const auto& corner) { return corner.first >= h && corner.second >= t; });
  if (covered) return {0, put_back};
  std::erase_if(corners, [&](const auto& corner) { return corner.first <= h && corner.second <= t; });
  corners.insert(std::lower_bound(corners.begin(), corners.end(), std::make_pair(h, t)), {h, t});
  std::int64_t new_area = 0;
  std::int64_t below = 0;
  for (const auto& [rows, width] : corners) {
    new_area += (rows - below) * width;
    below = rows;
  }
  const std::int64_t added = new_area - area;
  area = new_area;
  return {added, put_back};
}

TReportProgressWalk::TStep TReportProgressWalk::Move(const std::string& key, const std::string& tab, int tab_count,
                                                     int tab_current, int header_count, int header_current) {
  if (tab.empty()) {
    auto [it, fresh] = headers_.try_emplace(key);
    THeaderWork& work = it->second;
    if (fresh) {
      work.count = std::max(0, tab_count);
      all_ += work.count;
    }
    if (tab_current >= 0 && tab_current < work.count && work.done.insert(tab_current).second) ++done_;
  } else {
    TTabWork& work = tabs_[key + '|' + tab];
    if (work.seen_headers.insert(header_current).second) {
      const auto [added, put_back] = work.Register(header_count, tab_count);
      all_ += added;
      done_ -= put_back;
    }
    if (work.Holds(header_current, tab_current) && work.done.insert(Cell(header_current, tab_current)).second) ++done_;
  }
  TStep step;
  if (all_ > 0) step.position = static_cast<int>(done_ * 40 / all_ + 50);
  step.message =
      "Generating Report: Record " + std::to_string(header_current + 1) + " of " + std::to_string(header_count);
  return step;
}

}  // namespace qv

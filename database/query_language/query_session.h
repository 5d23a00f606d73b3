#pragma once
// What the query-by-form criterion language and the filter language read of the logged-in
// session: the system component's century cut-off, fiscal year and the user's identity. The
// configuration layer implements these on its session and system component; the languages
// live below it and see only this much.

#include <cstdint>

namespace qv {

// The settings and identity that the system component gives the query languages.
class IQuerySystemInfo {
public:
  virtual ~IQuerySystemInfo() = default;
  // The year that splits two-digit years between two centuries (2020: 19 is 2019, 20 is 1920).
  virtual std::int32_t CenturyCutoff() const = 0;
  // The first month (1..12) and day of a fiscal year, and how many years a fiscal year's
  // number lies after the calendar year in which it starts.
  virtual std::int32_t FiscalStartMonth() const = 0;
  virtual std::int32_t FiscalStartDay() const = 0;
  virtual std::int32_t FiscalYearOffset() const = 0;
  // The logged-in user's key and primary group key.
  virtual std::int32_t UserKey() const = 0;
  virtual std::int32_t GroupKey() const = 0;
  // Whether the logged-in user belongs to the group with `group_key`.
  virtual bool MemberOf(std::int32_t group_key) const = 0;
};

// A configuration session as the query languages see it.
class IQuerySession {
public:
  virtual ~IQuerySession() = default;
  // The session's system component; nil before it is built.
  virtual const IQuerySystemInfo* SystemComponent() const = 0;
};

// The cut-off used when there is no system component.
constexpr std::int32_t kDefaultCenturyCutoff = 2020;

// The century cut-off of `system`, kDefaultCenturyCutoff without one.
inline std::int32_t CenturyCutoffOf(const IQuerySystemInfo* system) {
  return system != nullptr ? system->CenturyCutoff() : kDefaultCenturyCutoff;
}

}  // namespace qv

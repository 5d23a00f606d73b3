/*
 * Answers what criteria and filters ask of a session, its system settings and a table, from public
 * fields that a test sets directly. Rows point to a session and a session to a system, without
 * ownership, so the object pointed to must live longer. Getters read the fields at the time of the
 * call, so later changes take effect at once.
 */
#pragma once
// Test doubles of the session, the system component and the rows a filter reads.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "database/query_language/filter.h"
#include "database/query_language/query_session.h"
#include "platform/com/variant.h"

namespace qv {

class TTestSystem : public IQuerySystemInfo {
public:
  std::int32_t CenturyCutoff() const override { return Cutoff; }
  std::int32_t FiscalStartMonth() const override { return FiscalMonth; }
  std::int32_t FiscalStartDay() const override { return FiscalDay; }
  std::int32_t FiscalYearOffset() const override { return FiscalOffset; }
  std::int32_t UserKey() const override { return User; }
  std::int32_t GroupKey() const override { return Group; }
  // Looks at Groups alone. A test that changes Group must also change Groups if the user is to be
  // a member of it.
  bool MemberOf(std::int32_t group_key) const override { return Groups.count(group_key) != 0; }

  std::int32_t Cutoff = 2020;
  std::int32_t FiscalMonth = 1;
  std::int32_t FiscalDay = 1;
  std::int32_t FiscalOffset = 0;
  std::int32_t User = 12;
  std::int32_t Group = 5;
  std::set<std::int32_t> Groups{5};
};

class TTestSession : public IQuerySession {
public:
  // The system may be null, which represents a session without a system component.
  explicit TTestSession(const IQuerySystemInfo* system) : System(system) {}
  const IQuerySystemInfo* SystemComponent() const override { return System; }
  const IQuerySystemInfo* System;
};

// A small table: named, typed columns and rows of values.
class TTestRows : public IFilterDataSet {
public:
  struct TColumn {
    std::string Name;
    std::int32_t Type;
  };
  const IQuerySession* Session() const override { return SessionOf; }
  // Names are compared with exact case, and the first of two equal names wins. On a miss both
  // output parameters keep their old values.
  bool GetColumnIndex(const std::string& name, std::int32_t& index, std::int32_t& data_type) const override {
    for (std::size_t i = 0; i < Columns.size(); ++i) {
      if (Columns[i].Name == name) {
        index = static_cast<std::int32_t>(i);
        data_type = Columns[i].Type;
        return true;
      }
    }
    return false;
  }
  Variant CellValue(std::int32_t row, std::int32_t column) const override {
    // at() throws std::out_of_range for a bad position. A negative index turns into a huge
    // unsigned one and throws as well.
    return Rows.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column));
  }
  std::string LoginName() const override { return "clerk1"; }
  std::string DatabaseName() const override { return "Main"; }
  std::string Server() const override { return "db1"; }
  std::string Database() const override { return "firm"; }

  // Null until a test sets it; not owned.
  const IQuerySession* SessionOf = nullptr;
  std::vector<TColumn> Columns;
  std::vector<std::vector<Variant>> Rows;
};

}  // namespace qv

#pragma once
// The report engine's rows from the session's databases: a report's SELECT through NewQuery
// (its ":name" parameters taking the values in order), a stored procedure through
// TqvStoredProc (its input parameters in declared order).

#include <functional>

#include "platform/reportengine/report_data.h"

namespace qv {

class IConfigurationSession;

class TSessionReportRows : public IReportRowSource {
public:
  // `session` answers the session whose databases reports read (null: none, Fetch fails).
  explicit TSessionReportRows(std::function<IConfigurationSession*()> session) : session_(std::move(session)) {}

  // The database is the connect text's "DSQ=" entry (or the whole text when it holds no "="),
  // when the session has or can open a database of that name; the main database otherwise.
  TReportRows Fetch(const std::string& connect, const TReportDataSpec& data,
                    const std::vector<std::string>& params) override;

  // The database name a connect text names ("" for the main database). The password entry
  // is never read.
  static std::string ConnectDatabase(const std::string& connect);

private:
  std::function<IConfigurationSession*()> session_;
};

}  // namespace qv

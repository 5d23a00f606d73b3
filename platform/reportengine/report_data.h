#pragma once
// Where a report's rows come from. The report engine declares the interface; the program's
// report layer implements it over the session's databases.

#include <string>
#include <vector>

#include "platform/reportengine/report_value.h"

namespace qv {

// What a report or a subreport reads: a SELECT whose named parameters (":name") take the
// parameter values in the order they appear, or a stored procedure whose parameters take
// them in the order it declares them. Exactly one of the two is set.
struct TReportDataSpec {
  std::string Select;
  std::string Procedure;
};

class IReportRowSource {
public:
  virtual ~IReportRowSource() = default;
  // The rows `data` gives on the database `connect` names (the connect text's "DSQ=" entry, or
  // the whole text when it has no "="; the session's main database when that names none), its
  // parameters taking `params` in order (texts; an empty text is a null parameter). Raises an
  // Exception with the database's text when the query fails. The connect text's password is
  // never used.
  virtual TReportRows Fetch(const std::string& connect, const TReportDataSpec& data,
                            const std::vector<std::string>& params) = 0;
};

}  // namespace qv

#pragma once
// A table over rows made in advance: what the message layer's attachment, recipient, store and
// status tables answer.

#include <string>
#include <vector>

#include "platform/mapi/mapi.h"

namespace qv {

// One value of a row: texts and binaries as bytes, numbers and Booleans as a number.
struct TTableCell {
  ULONG tag;
  std::string bytes;
  std::int64_t number = 0;
};
using TTableRow = std::vector<TTableCell>;

// A table over `rows`; its columns are those SetColumns names (a value the row lacks comes as
// PT_ERROR MAPI_E_NOT_FOUND), every value of the row before SetColumns.
ComPtr<IMAPITable> MakeRowsTable(std::vector<TTableRow> rows);

}  // namespace qv

#pragma once
// A notebook window opened for the global search, as the search sees it: its header grid's
// records, its columns by tab and name, its find. The Application object hands these out.

#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "config/global_search.h"

namespace qv {

class TWorksheet;

// Takes over `notebook` (opened with the search's query); Shutdown closes and frees it.
std::unique_ptr<ISearchNotebook> MakeSearchNotebook(TWorksheet& notebook);

}  // namespace qv

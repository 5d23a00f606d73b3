#pragma once
// What the field editors ask of the web grid (the grid kind that shows a page for its record),
// which lives above them: whether a grid is one. The grid kinds install the answer; until they
// do, no grid is a web grid.

#include <functional>

namespace qv {

class TGridManager;

using TWebGridTest = std::function<bool(const TGridManager& grid)>;
// Installs the test (empty: none) and answers the one before.
TWebGridTest SetWebGridTest(TWebGridTest test);
// Whether `grid` (may be null) is a web grid.
bool IsWebGrid(const TGridManager* grid);

}  // namespace qv

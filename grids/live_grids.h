#pragma once
// Every live data grid by its serial id. A grid takes the next id when it is created and leaves
// the table when it is destroyed; ids are never reused, so a stale id finds nothing (the drag
// reference of a grid names it this way, never by its address). Main thread only.

#include <cstdint>

namespace qv {

class TGridManager;

namespace live_grids {
// Files `grid` and answers its new id (1, 2, ...).
std::uint64_t Register(TGridManager* grid);
void Unregister(std::uint64_t id);
// The live grid of `id`; null for an id never given out or of a grid that is gone.
TGridManager* Find(std::uint64_t id);
int Count();
}  // namespace live_grids

}  // namespace qv

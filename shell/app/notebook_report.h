#pragma once
// The notebook part of the state report: the active notebook window's sections and grids, where
// they stand on the screen, and for each grid its row height beside its data font's line spacing,
// its current record and the place of each of the current record's cells or field editors.

namespace qv::app {

// Hooks the notebook part into the state report.
void InstallNotebookReport();

}  // namespace qv::app

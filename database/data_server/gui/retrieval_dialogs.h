#pragma once
// The GUI behind the queries' and the retrieval's dialog faces (IQueryDialogs of the
// connection layer, IRetrievalDialogs of the data server): the SQL preview, the database
// error dialog, the too-many-records question and the retrieval's information box. A GUI
// process installs them at start-up; each dialog runs in the shell's modal state. In a
// process without a QApplication nothing is shown: the preview lets the statement run, an
// engine error is raised and the record limit stops the find.

namespace qv {

// Installs the dialogs process-wide.
void InstallRetrievalDialogs();

// Whether the keyboard asks for the SQL preview: the application is active, Scroll Lock is on
// and Ctrl is the only modifier held. Scroll Lock is read from the X keyboard extension; on a
// display without it the keys never ask.
bool SqlPreviewKeysHeld();

}  // namespace qv

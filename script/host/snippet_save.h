#pragma once
// Writing a stored text back to its row: the save of a stored script (table PropertyScript)
// or of an event-hook text kept in a component property row.
//
// The row is found by its key, which is bound, never written into the SQL. A missing row is
// inserted first (with the user and time of its creation), an existing one gets the user and
// time of this change; then the text (and for a stored script the folder path, when the table
// has that column) is written, all in one transaction. Only after the commit do the session's
// in-memory copies take the text: a failed save rolls back and leaves them as they were.
// Oracle spells every table and column name in upper case.

#include <string>

namespace qv {

class TOvraSnippet;

// Saves the snippet's code to its row; raises the failure after rolling back
// ("Unable to find script after insert" when the inserted row cannot be read back).
void SaveSnippetText(TOvraSnippet& snippet);

}  // namespace qv

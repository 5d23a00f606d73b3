#pragma once
// The local documents that fields open with the desktop's handler: a file that exists, named
// by its absolute path, and is not a program (no execute permission, no desktop entry).
// Opening such a file can never start anything the file names.

#include <string>

namespace qv {

class TQvConfiguration;

// Raises Exception with a text naming `path` unless it is a local document as above.
void CheckOpenableDocument(const std::string& path);
// Opens `path` for `configuration`'s session after CheckOpenableDocument; raises when it may
// not be opened or the desktop cannot open it.
void OpenLocalDocument(TQvConfiguration* configuration, const std::string& path);

}  // namespace qv

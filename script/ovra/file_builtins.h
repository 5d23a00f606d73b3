#pragma once
// The file members of the host object "Ovra" and the host's temporary file names.
//
//   ReadFile(aPath)                          the whole file as a byte array
//   WriteFile(aPath, aBlob)                  a text, byte array or stream as the whole file
//   FileExists(aFilePath)                    true for a file, false for a folder or nothing
//   FileDelete(aFilePath)                    deletes a file
//   CreateDirectory(aFolderPath)             creates one folder level (the parent must exist)
//   TempFilePath(fileRoot, extension, autoDelete)  a free temporary file name (NewTempFileName)
//
// Paths are taken as the script gives them. Failures of the system raise its error text
// ("System Error.  Code: %d.\r\n%s"); a file that cannot be opened gives the stream's open
// error naming the path.

#include <span>
#include <string>
#include <string_view>

#include "script/engine/temp_files.h"
#include "script/ovra/ovra_builtins.h"

namespace qv::ovra {

// The rows of the six file members.
std::span<const TOvraBuiltin> FileBuiltins();

// A free file name in the user's private temporary folder, kept in the temporary-file list
// with its delete flag (script/engine/temp_files.h).
using qv::NewTempFileName;

// Deletes every listed temporary file whose delete flag is set (failures are ignored) and
// empties the list. The host calls it once when it stops.
void DeleteHostTempFiles();

// Makes `bytes` the whole content of the file at `path`. An existing file is replaced whole or
// not at all: the bytes go to a new file beside it that takes its owner (where this user may
// give it) and its permissions, and only a complete write is renamed over it, so a failure
// (a full disk) leaves the old content. A link is followed and stays a link. The old file's
// write permission and share modes are honoured as by an open for writing. A new file is
// created with the stream's rules and removed again when its content cannot be written.
void WriteWholeFile(const std::string& path, std::string_view bytes);

}  // namespace qv::ovra

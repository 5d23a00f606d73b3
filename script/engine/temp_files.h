#pragma once
// Temporary files of scripts, the debugger's documents and the run-time type library. They live
// in the user's private temporary folder, "quorvia-<uid>" under $TMPDIR (else the system's
// temporary folder), made with mode 0700 and used only when it is a folder of this user that
// no one else can enter.

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// The user's private temporary folder, without a trailing "/"; made when missing. Raises
// Exception when the name is taken by something other than a folder of this user.
std::string UserTempFolder();

// A free file name: <folder>/<base><extension>, else <base>_<8 hex digits><extension> for 20
// consecutive suffixes from the tick count at the call. The folder is UserTempFolder() unless
// `base` carries its own path (a "/"). A name is free when no file has it and it is not in the
// temporary-file list. Raises "After 20 variations of the file still no free spot." when none is.
// The file is not created.
std::string MakeTempFileName(std::string_view base, std::string_view extension);
// The same with the suffixes counted from `first_suffix`.
std::string MakeTempFileName(std::string_view base, std::string_view extension, std::uint32_t first_suffix);

// The process-wide list of temporary files scripts made; those flagged are deleted at exit.
void AddTempFile(const std::string& name, bool delete_at_exit);
bool IsTempFile(const std::string& name);
// Deletes every listed file whose flag is set and empties the list. Runs at process end.
void DeleteTempFiles();

// MakeTempFileName and AddTempFile as one step, so that two callers never get the same free
// name. Any thread may call it.
std::string NewTempFileName(std::string_view base, std::string_view extension, bool delete_at_exit);

}  // namespace qv

#pragma once
// The descriptor and folder steps that several units need alike: writing a whole buffer
// through interrupted and partial writes, and creating a folder with its missing parents.

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

// Writes `size` bytes to `fd`, again after an interrupted or a partial write; stops at the
// first failure or at a write that takes nothing. Answers the number of bytes written (`size`
// when all went; errno tells the failure otherwise).
std::size_t WriteFully(int fd, const void* data, std::size_t size);
// Whether all of `data` went to `fd` (see WriteFully).
bool WriteAll(int fd, std::string_view data);

// Creates the folder `path` and its missing parents, each with `mode` (less the umask).
// Answers 0 when `path` is a folder afterwards, else the errno of the step that failed
// (ENOTDIR when `path` names something other than a folder).
int MakeFolders(const std::string& path, mode_t mode);

}  // namespace qv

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

// Which file a path names: its device and inode (not following a final symbolic link).
struct TFileIdentity {
  bool Exists = false;
  dev_t Device = 0;
  ino_t Inode = 0;
  bool operator==(const TFileIdentity&) const = default;
};
TFileIdentity FileIdentityOf(const std::string& path);

// Saves `size` bytes as the file `path`: into a temporary file of `mode` in the same folder,
// renamed over `path` once complete, so that the file that was there (and every hard link to
// it) keeps its content. With `expected`, the file at `path` must still be that one just
// before the rename (a file that does not exist must still not exist): otherwise nothing is
// written and the answer is EEXIST (a file appeared) or ESTALE (the file was replaced or
// removed). `written` (may be null) gets the saved file's identity. Answers 0 or an errno.
int ReplaceFileByPath(const std::string& path, const void* bytes, std::size_t size, mode_t mode,
                      const TFileIdentity* expected = nullptr, TFileIdentity* written = nullptr);

}  // namespace qv

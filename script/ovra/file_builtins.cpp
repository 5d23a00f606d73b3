#include "script/ovra/file_builtins.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "foundation/array_stream.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/file_stream.h"
#include "platform/rtl/file_system.h"
#include "script/engine/temp_files.h"
#include "script/ovra/binary_arguments.h"

namespace qv::ovra {
namespace {

constexpr const char* kOnlyWritable = "Only byte arrays, strings or streams can be written";

// The folder part of a path ("." when it has none).
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path names: the target of a link, so that the link stays what it is.
std::string FollowLink(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;  // a dangling link: the write below reports what it finds
  std::string target = real;
  std::free(real);
  return target;
}

// A file that does not exist yet: nothing can be lost. A content that cannot be written all
// takes the half-made file away again.
void WriteNewFile(const std::string& path, std::string_view bytes) {
  TFileStream file(path, fmCreate);
  if (!WriteAll(file.Handle(), bytes) || ::fsync(file.Handle()) != 0) {
    const int error = errno;
    ::unlink(path.c_str());
    RaiseLastOSError(error);
  }
}

void ReplaceFile(const std::string& path, const struct stat& old, std::string_view bytes) {
  // Held until the new file is in place: refused, as an open for writing is, when the file is
  // read-only for this user or another opener denies writing.
  TFileStream guard(path, fmOpenWrite | fmShareExclusive);
  std::string temp = FolderOf(path) + "/." + NameOf(path) + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) RaiseLastOSError(errno);
  // Only a privileged user may give the file another owner; when that is refused it stays this
  // user's, with the old permissions all the same.
  [[maybe_unused]] const int owner_kept = ::fchown(fd, old.st_uid, old.st_gid);
  int error = 0;
  if (!WriteAll(fd, bytes) || ::fchmod(fd, old.st_mode & 07777) != 0 || ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    RaiseLastOSError(error);
  }
  // Make the rename itself durable; a failure here leaves a complete file either way.
  const int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

Variant ReadFile(TOvraCall& call) {
  TArrayStream stream;
  stream.LoadFromFile(TextArgument(call, 0));
  return stream.ToVariant();
}

Variant WriteFile(TOvraCall& call) {
  const std::string path = TextArgument(call, 0);
  const TBinaryValue content = BinaryArgument(call.Arg(1), TBinaryInput::kTextBytesOrStream, kOnlyWritable);
  WriteWholeFile(path, content.bytes);
  return {};
}

Variant FileExists(TOvraCall& call) {
  const std::string path = TextArgument(call, 0);
  struct stat info {};
  return Variant(!path.empty() && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode));
}

Variant FileDelete(TOvraCall& call) {
  if (::unlink(TextArgument(call, 0).c_str()) != 0) RaiseLastOSError(errno);
  return {};
}

Variant CreateDirectory(TOvraCall& call) {
  if (::mkdir(TextArgument(call, 0).c_str(), 0777) != 0) RaiseLastOSError(errno);
  return {};
}

Variant TempFilePath(TOvraCall& call) {
  return Variant(NewTempFileName(TextArgument(call, 0), TextArgument(call, 1), BooleanArgument(call, 2, false)));
}

constexpr const char* kReadFileParams[] = {"aPath"};
constexpr const char* kWriteFileParams[] = {"aPath", "aBlob"};
constexpr const char* kFilePathParams[] = {"aFilePath"};
constexpr const char* kFolderPathParams[] = {"aFolderPath"};
constexpr const char* kTempFilePathParams[] = {"fileRoot", "extension", "autoDelete"};

constexpr TOvraBuiltin kFileBuiltins[] = {
    {"TempFilePath", 0x13F, TOvraMemberKind::kMethod, kTempFilePathParams, 3, TempFilePath},
    {"FileExists", 0x168, TOvraMemberKind::kMethod, kFilePathParams, 1, FileExists},
    {"FileDelete", 0x169, TOvraMemberKind::kMethod, kFilePathParams, 1, FileDelete},
    {"CreateDirectory", 0x16A, TOvraMemberKind::kMethod, kFolderPathParams, 1, CreateDirectory},
    {"ReadFile", 0x181, TOvraMemberKind::kMethod, kReadFileParams, 1, ReadFile},
    {"WriteFile", 0x182, TOvraMemberKind::kMethod, kWriteFileParams, 2, WriteFile},
};

}  // namespace

std::span<const TOvraBuiltin> FileBuiltins() { return kFileBuiltins; }

void DeleteHostTempFiles() { DeleteTempFiles(); }

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  const std::string target = FollowLink(path);
  struct stat old {};
  const int looked = ::stat(target.c_str(), &old) == 0 ? 0 : errno;
  if (looked == 0 && S_ISREG(old.st_mode)) {
    ReplaceFile(target, old, bytes);
  } else if (looked == ENOENT) {
    WriteNewFile(target, bytes);
  } else {
    // A folder, a device or a path that cannot be looked at: the stream reports or writes as it
    // always did, and nothing is removed.
    TFileStream file(target, fmCreate);
    if (!WriteAll(file.Handle(), bytes)) RaiseLastOSError(errno);
  }
}

}  // namespace qv::ovra

#include "platform/rtl/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/file_system.h"

namespace qv {
namespace {

constexpr const char* kSharingViolation =
    "The process cannot access the file because it is being used by another process";

// What one open does and what it denies the others.
struct ShareMode {
  bool reads = false;
  bool writes = false;
  bool denies_read = false;
  bool denies_write = false;
};

bool DecodeMode(std::uint16_t mode, ShareMode& out) {
  if (mode == fmCreate) {
    out = {true, true, true, true};
    return true;
  }
  const unsigned access = mode & 0x03;
  const unsigned share = (mode & 0xF0) >> 4;
  if (access > fmOpenReadWrite || share > (fmShareDenyNone >> 4)) return false;
  out.reads = access != fmOpenWrite;
  out.writes = access != fmOpenRead;
  out.denies_read = share == 0 || share == 1 || share == 3;  // compat, exclusive, deny read
  out.denies_write = share <= 2;                             // compat, exclusive, deny write
  return true;
}

// Each open holds a shared lock on one byte per fact (it reads, it writes, it denies
// reading, it denies writing), far beyond any data so that they never meet a lock on the
// contents. Shared locks never block each other; an opener learns of the others' facts by
// asking whether an exclusive lock would conflict. Because every opener first takes its own
// locks and then looks at the others', two conflicting opens at the same moment cannot
// both succeed.
enum ShareSlot { kReads, kWrites, kDeniesRead, kDeniesWrite };
constexpr off_t kShareLockBase = off_t{1} << 62;

struct flock SlotLock(ShareSlot slot, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = kShareLockBase + slot;
  lock.l_len = 1;
  return lock;
}

// 0 when held; otherwise the errno value.
int HoldSlot(int fd, ShareSlot slot) {
  struct flock lock = SlotLock(slot, F_RDLCK);
  while (fcntl(fd, F_OFD_SETLK, &lock) == -1)
    if (errno != EINTR) return errno;
  return 0;
}

bool OtherHolds(int fd, ShareSlot slot) {
  struct flock lock = SlotLock(slot, F_WRLCK);
  if (fcntl(fd, F_OFD_GETLK, &lock) == -1) return false;
  return lock.l_type != F_UNLCK;
}

enum class ShareResult { kGranted, kRefused, kUnsupported };

ShareResult AcquireShares(int fd, const ShareMode& mode) {
  const std::pair<bool, ShareSlot> slots[] = {
      {mode.reads, kReads}, {mode.writes, kWrites}, {mode.denies_read, kDeniesRead}, {mode.denies_write, kDeniesWrite}};
  for (const auto& [wanted, slot] : slots) {
    if (!wanted) continue;
    const int error = HoldSlot(fd, slot);
    if (error == EAGAIN || error == EACCES) return ShareResult::kRefused;
    // A file system without locks: share modes cannot be kept there.
    if (error != 0) return ShareResult::kUnsupported;
  }
  const bool conflict = (mode.reads && OtherHolds(fd, kDeniesRead)) || (mode.writes && OtherHolds(fd, kDeniesWrite)) ||
                        (mode.denies_read && OtherHolds(fd, kReads)) || (mode.denies_write && OtherHolds(fd, kWrites));
  return conflict ? ShareResult::kRefused : ShareResult::kGranted;
}

std::string AbsolutePath(const std::string& file_name) {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::absolute(file_name, error);
  return error ? file_name : path.string();
}

[[noreturn]] void RaiseOpenError(bool create, const std::string& file_name, const std::string& reason) {
  const std::string text = "\"" + AbsolutePath(file_name) + "\". " + reason;
  if (create) throw EFCreateError("Cannot create file " + text);
  throw EFOpenError("Cannot open file " + text);
}

void CloseQuietly(int fd) {
  if (fd >= 0) ::close(fd);
}

}  // namespace

TFileStream::TFileStream(const std::string& file_name, std::uint16_t mode) : file_name_(file_name) {
  const bool create = mode == fmCreate;
  ShareMode share;
  if (!DecodeMode(mode, share)) RaiseOpenError(create, file_name, std::strerror(EINVAL));

  int flags = O_CLOEXEC | O_NOCTTY;
  if (create)
    flags |= O_RDWR | O_CREAT;  // emptied only once the share locks are granted
  else if (share.reads && share.writes)
    flags |= O_RDWR;
  else
    flags |= share.writes ? O_WRONLY : O_RDONLY;
  fd_ = ::open(file_name.c_str(), flags, 0666);
  if (fd_ < 0) RaiseOpenError(create, file_name, std::strerror(errno));

  auto fail = [&](const std::string& reason) {
    CloseQuietly(lock_fd_);
    CloseQuietly(fd_);
    RaiseOpenError(create, file_name, reason);
  };
  struct stat info {};
  if (fstat(fd_, &info) != 0) fail(std::strerror(errno));
  if (S_ISDIR(info.st_mode)) fail(std::strerror(EISDIR));
  if (S_ISREG(info.st_mode)) {
    int lock_fd = fd_;
    if (!share.reads) {
      // Shared locks need a descriptor open for reading: a second one on the same file.
      lock_fd_ = ::open(("/proc/self/fd/" + std::to_string(fd_)).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
      if (lock_fd_ < 0) fail(std::strerror(errno));
      lock_fd = lock_fd_;
    }
    if (AcquireShares(lock_fd, share) == ShareResult::kRefused) fail(kSharingViolation);
  }
  if (create && ftruncate(fd_, 0) != 0) fail(std::strerror(errno));
}

TFileStream::~TFileStream() {
  CloseQuietly(lock_fd_);
  CloseQuietly(fd_);
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
  auto* bytes = static_cast<char*>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    const auto chunk = static_cast<size_t>(std::min<std::int64_t>(count - done, 1 << 30));
    const ssize_t n = ::read(fd_, bytes + done, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  return static_cast<std::int64_t>(WriteFully(fd_, buffer, static_cast<std::size_t>(count)));
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  const int whence = origin == soFromBeginning ? SEEK_SET : origin == soFromCurrent ? SEEK_CUR : SEEK_END;
  return ::lseek(fd_, offset, whence);
}

void TFileStream::SetSize(std::int64_t size) {
  if (ftruncate(fd_, size) != 0) RaiseLastOSError(errno, "TFileStream.SetSize");
  Seek(size, soFromBeginning);
}

}  // namespace qv

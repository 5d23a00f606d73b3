/*
 * Provides IStream over a byte vector in memory or an open regular file, and a helper that reads a
 * stream whole. Both kinds inherit seeking and CopyTo from a common base and supply Read, Write
 * and CurrentSize themselves. Each stream object has its own position_, while the bytes or the
 * descriptor sit in a block that clones share, so a write through one clone is visible to the
 * others. The mutex of the memory kind guards the bytes but not position_, so threads that use the
 * same stream object must take turns.
 */
#include "platform/com/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include "platform/com/com_object.h"
#include "platform/com/error_info.h"

namespace qv {
namespace {

// A new position from a seek request; false when it would lie before 0 or overflow.
bool ComputeSeek(std::uint64_t position, std::uint64_t size, LARGE_INTEGER move, DWORD origin, std::uint64_t& result) {
  std::int64_t base;
  switch (origin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = static_cast<std::int64_t>(position); break;
    case STREAM_SEEK_END: base = static_cast<std::int64_t>(size); break;
    default: return false;
  }
  // Only a positive move can overflow: base is not negative for positions and sizes in the signed
  // range, so a negative move at worst gives a target below 0, refused next. From position 10, a
  // move of -4 gives 6 and a move of -11 is refused.
  if ((move > 0 && base > std::numeric_limits<std::int64_t>::max() - move)) return false;
  const std::int64_t target = base + move;
  if (target < 0) return false;
  result = static_cast<std::uint64_t>(target);
  return true;
}

// What both stream kinds share: position handling, CopyTo and the unsupported calls.
class TStreamBase : public TComObject<IStream> {
public:
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* new_position) override {
    std::uint64_t target;
    // CurrentSize is called for every origin and takes the mutex in a memory stream, so Seek must
    // not be called with that mutex held. A position past the end is accepted and does not change
    // the size by itself.
    if (!ComputeSeek(position_, CurrentSize(), move, origin, target))
      return SetComError(STG_E_INVALIDFUNCTION, "IStream.Seek", "The seek goes before the start of the stream");
    position_ = target;
    if (new_position) *new_position = position_;
    return S_OK;
  }
  // Copies from this stream's position to the target's in pieces of up to 64 KB, until count bytes
  // are read or a Read returns nothing. Read has given up its lock before Write runs, so a target
  // that is a clone does not deadlock on the shared mutex.
  HRESULT CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override {
    if (!target) return STG_E_INVALIDPOINTER;
    std::uint64_t total_read = 0, total_written = 0;
    std::uint8_t buffer[64 * 1024];
    HRESULT hr = S_OK;
    while (total_read < count) {
      const ULONG chunk = static_cast<ULONG>(std::min<std::uint64_t>(sizeof buffer, count - total_read));
      ULONG got = 0;
      hr = Read(buffer, chunk, &got);
      if (FAILED(hr) || got == 0) break;
      total_read += got;
      ULONG put = 0;
      hr = target->Write(buffer, got, &put);
      // Added before the result is checked, so a partial write counts. If 300 bytes are read and
      // the target fails after 100, the totals are 300 and 100, and this stream stands after the
      // 300.
      total_written += put;
      if (FAILED(hr)) break;
    }
    if (read) *read = total_read;
    if (written) *written = total_written;
    return FAILED(hr) ? hr : S_OK;
  }
  HRESULT Revert() override { return S_OK; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

protected:
  virtual std::uint64_t CurrentSize() = 0;
  std::uint64_t position_ = 0;
};

// Shared by a memory stream and its clones; it lives until the last of them is gone.
struct TMemoryData {
  std::mutex mutex;
  std::vector<std::uint8_t> bytes;
};

class TMemoryStream final : public TStreamBase {
public:
  explicit TMemoryStream(std::shared_ptr<TMemoryData> data, std::uint64_t position = 0) : data_(std::move(data)) {
    position_ = position;
  }

  HRESULT Read(void* buffer, ULONG count, ULONG* read) override {
    if (!buffer && count) return STG_E_INVALIDPOINTER;
    std::lock_guard lock(data_->mutex);
    const std::uint64_t size = data_->bytes.size();
    // At or past the end this gives 0 bytes and S_OK, and the test keeps size - position_ from
    // wrapping. With size 10 and position 8, a request for 5 bytes returns 2.
    const ULONG n = position_ >= size ? 0 : static_cast<ULONG>(std::min<std::uint64_t>(count, size - position_));
    if (n) std::memcpy(buffer, data_->bytes.data() + position_, n);
    position_ += n;
    if (read) *read = n;
    return S_OK;
  }
  HRESULT Write(const void* buffer, ULONG count, ULONG* written) override {
    if (!buffer && count) return STG_E_INVALIDPOINTER;
    std::lock_guard lock(data_->mutex);
    try {
      const std::uint64_t end = position_ + count;
      // Past max_size, resize would throw length_error, which the catch below does not take.
      // Growing fills any gap with zeros: 4 bytes, position 10 and a write of 2 give size 12, with
      // bytes 4 to 9 zero.
      if (end > data_->bytes.max_size()) return STG_E_MEDIUMFULL;
      if (end > data_->bytes.size()) data_->bytes.resize(end);
    } catch (const std::bad_alloc&) {
      if (written) *written = 0;
      return SetComError(STG_E_MEDIUMFULL, "IStream.Write", "Out of memory");
    }
    // With count 0 the buffer may be null, which memcpy must not be given.
    if (count) std::memcpy(data_->bytes.data() + position_, buffer, count);
    position_ += count;
    if (written) *written = count;
    return S_OK;
  }
  HRESULT SetSize(ULARGE_INTEGER size) override {
    std::lock_guard lock(data_->mutex);
    try {
      if (size > data_->bytes.max_size()) return STG_E_MEDIUMFULL;
      // position_ stays put even when the end moves below it; reads there then return nothing.
      data_->bytes.resize(size);
    } catch (const std::bad_alloc&) {
      return SetComError(STG_E_MEDIUMFULL, "IStream.SetSize", "Out of memory");
    }
    return S_OK;
  }
  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Stat(STATSTG* stat, DWORD) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    *stat = STATSTG{};
    stat->cbSize = CurrentSize();
    stat->grfMode = STGM_READWRITE;
    return S_OK;
  }
  // The clone starts at this stream's position and shares its bytes; after that the two positions
  // move independently.
  HRESULT Clone(IStream** stream) override {
    if (!stream) return STG_E_INVALIDPOINTER;
    *stream = MakeComObject<TMemoryStream>(data_, position_).Detach();
    return S_OK;
  }

protected:
  std::uint64_t CurrentSize() override {
    std::lock_guard lock(data_->mutex);
    return data_->bytes.size();
  }

private:
  std::shared_ptr<TMemoryData> data_;
};

// Owns the descriptor and closes it when the last stream sharing it goes. It is passed around by
// shared_ptr only, since a copy of the struct would close the same descriptor twice.
struct TFileData {
  int fd = -1;
  std::string path;
  DWORD mode = STGM_READ;
  ~TFileData() {
    if (fd >= 0) ::close(fd);
  }
  // The low two bits of mode hold the access kind. STGM_READWRITE equals neither value tested
  // here, so it passes both checks.
  bool CanRead() const { return (mode & 0x3) != STGM_WRITE; }
  bool CanWrite() const { return (mode & 0x3) != STGM_READ; }
};

// CreateStreamOnFile returns this mapping as it is; Write takes only the medium-full answer from
// it and reports other errors as a write fault.
HRESULT ErrnoToStorageError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return STG_E_FILENOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return STG_E_ACCESSDENIED;
    case ENOSPC:
    case EFBIG: return STG_E_MEDIUMFULL;
    default: return E_FAIL;
  }
}

class TFileStream final : public TStreamBase {
public:
  explicit TFileStream(std::shared_ptr<TFileData> file, std::uint64_t position = 0) : file_(std::move(file)) {
    position_ = position;
  }

  HRESULT Read(void* buffer, ULONG count, ULONG* read) override {
    if (read) *read = 0;
    if (!buffer && count) return STG_E_INVALIDPOINTER;
    if (!file_->CanRead())
      return SetComError(STG_E_ACCESSDENIED, "IStream.Read", "The stream was opened for writing only");
    ULONG done = 0;
    // pread may return less than was asked, so the loop runs until the request is met or 0 marks
    // the end of the file; an interrupted call is repeated. The offset is passed in explicitly and
    // the descriptor's own offset is not used, which lets clones share one descriptor.
    while (done < count) {
      const ssize_t n =
          ::pread(file_->fd, static_cast<char*>(buffer) + done, count - done, static_cast<off_t>(position_ + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        // Bytes that arrived before the error still count: the position moves past them and the
        // caller is told how many there are.
        position_ += done;
        if (read) *read = done;
        return SetComError(STG_E_READFAULT, "IStream.Read", file_->path + ": " + std::strerror(errno));
      }
      if (n == 0) break;
      done += static_cast<ULONG>(n);
    }
    position_ += done;
    if (read) *read = done;
    return S_OK;
  }
  HRESULT Write(const void* buffer, ULONG count, ULONG* written) override {
    if (written) *written = 0;
    if (!buffer && count) return STG_E_INVALIDPOINTER;
    if (!file_->CanWrite())
      return SetComError(STG_E_ACCESSDENIED, "IStream.Write", "The stream was opened for reading only");
    ULONG done = 0;
    // Repeats short and interrupted writes as Read does. Writing past the end of the file leaves a
    // gap that reads as zeros.
    while (done < count) {
      const ssize_t n = ::pwrite(file_->fd, static_cast<const char*>(buffer) + done, count - done,
                                 static_cast<off_t>(position_ + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        // Kept at once, because the calls that follow may overwrite errno.
        const int error = errno;
        position_ += done;
        if (written) *written = done;
        const HRESULT hr = ErrnoToStorageError(error) == STG_E_MEDIUMFULL ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
        return SetComError(hr, "IStream.Write", file_->path + ": " + std::strerror(error));
      }
      done += static_cast<ULONG>(n);
    }
    position_ += done;
    if (written) *written = done;
    return S_OK;
  }
  HRESULT SetSize(ULARGE_INTEGER size) override {
    if (!file_->CanWrite())
      return SetComError(STG_E_ACCESSDENIED, "IStream.SetSize", "The stream was opened for reading only");
    if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) ||
        ::ftruncate(file_->fd, static_cast<off_t>(size)) != 0)
      return SetComError(STG_E_MEDIUMFULL, "IStream.SetSize", file_->path + ": " + std::strerror(errno));
    return S_OK;
  }
  HRESULT Commit(DWORD) override {
    // fsync waits until the system has passed the file's data to the device. A stream opened for
    // reading has nothing to flush and succeeds.
    if (file_->CanWrite() && ::fsync(file_->fd) != 0)
      return SetComError(STG_E_WRITEFAULT, "IStream.Commit", file_->path + ": " + std::strerror(errno));
    return S_OK;
  }
  HRESULT Stat(STATSTG* stat, DWORD flags) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    *stat = STATSTG{};
    // The word struct is required, because the parameter named stat hides the type.
    struct stat info {};
    if (::fstat(file_->fd, &info) != 0) return SetComError(E_FAIL, "IStream.Stat", std::strerror(errno));
    if (!(flags & STATFLAG_NONAME)) stat->pwcsName = file_->path;
    stat->cbSize = static_cast<std::uint64_t>(info.st_size);
    // Only whole seconds are passed on; the fraction of each file time is dropped.
    stat->mtime = UnixToDateTime(info.st_mtim.tv_sec);
    stat->ctime = UnixToDateTime(info.st_ctim.tv_sec);
    stat->atime = UnixToDateTime(info.st_atim.tv_sec);
    stat->grfMode = file_->mode;
    return S_OK;
  }
  HRESULT Clone(IStream** stream) override {
    if (!stream) return STG_E_INVALIDPOINTER;
    *stream = MakeComObject<TFileStream>(file_, position_).Detach();
    return S_OK;
  }

protected:
  std::uint64_t CurrentSize() override {
    struct stat info {};
    // Asked anew on each call, because another stream or process may have changed the length.
    return ::fstat(file_->fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  }

private:
  std::shared_ptr<TFileData> file_;
};

}  // namespace

HRESULT CreateMemoryStream(std::vector<std::uint8_t> initial, IStream** stream) {
  if (!stream) return E_POINTER;
  // Whatever is thrown in here is turned into a result, with a null stream, so no exception
  // reaches a caller that only checks the HRESULT.
  try {
    auto data = std::make_shared<TMemoryData>();
    data->bytes = std::move(initial);
    *stream = MakeComObject<TMemoryStream>(std::move(data)).Detach();
    return S_OK;
  } catch (...) {
    *stream = nullptr;
    return HandleSafeCallException("CreateMemoryStream");
  }
}

HRESULT CreateStreamOnFile(const std::string& path, DWORD mode, IStream** stream) {
  if (!stream) return E_POINTER;
  *stream = nullptr;
  // Non-blocking only for the open itself, so that a FIFO at the path cannot hang the caller.
  int flags = O_CLOEXEC | O_NONBLOCK;
  // The value 3 names no access kind and is refused, so the streams see only the three valid ones.
  // O_CLOEXEC above keeps the descriptor out of programs this process starts.
  switch (mode & 0x3) {
    case STGM_READ: flags |= O_RDONLY; break;
    case STGM_WRITE: flags |= O_WRONLY; break;
    case STGM_READWRITE: flags |= O_RDWR; break;
    default: return SetComError(E_INVALIDARG, "CreateStreamOnFile", "Invalid access mode");
  }
  if (mode & STGM_CREATE) {
    // Creating also truncates, and POSIX leaves O_TRUNC with O_RDONLY undefined, so the pair is
    // refused before open can touch the file.
    if ((mode & 0x3) == STGM_READ)
      return SetComError(E_INVALIDARG, "CreateStreamOnFile", "A file cannot be created for reading only");
    flags |= O_CREAT | O_TRUNC;
  }
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    const int error = errno;
    return SetComError(ErrnoToStorageError(error), "CreateStreamOnFile", path + ": " + std::strerror(error));
  }
  struct stat info {};
  // Looks at the open descriptor, not the path, so the file tested is the file used. The streams
  // depend on pread and pwrite, which fail on a FIFO.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return SetComError(STG_E_ACCESSDENIED, "CreateStreamOnFile", path + ": not a regular file");
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  auto file = std::make_shared<TFileData>();
  // From here on TFileData closes the descriptor; the refusal above had to do it by hand.
  file->fd = fd;
  file->path = path;
  file->mode = mode;
  *stream = MakeComObject<TFileStream>(std::move(file)).Detach();
  return S_OK;
}

// Rewinds first, so the result does not depend on where the stream stood, and leaves the stream at
// its end. A failed call raises through OleCheck; a null stream gives no bytes. A file of 150000
// bytes normally arrives as 65536, 65536 and 18928, and the next read returns 0 and ends the loop.
std::vector<std::uint8_t> ReadAllBytes(IStream* stream) {
  std::vector<std::uint8_t> bytes;
  if (!stream) return bytes;
  OleCheck(stream->Seek(0, STREAM_SEEK_SET, nullptr));
  std::uint8_t buffer[64 * 1024];
  for (;;) {
    ULONG got = 0;
    OleCheck(stream->Read(buffer, sizeof buffer, &got));
    if (got == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  return bytes;
}

}  // namespace qv

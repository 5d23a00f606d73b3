#pragma once
// TFileStream: a stream over a file, opened with the class library's open and share modes.
//
// Share modes are kept between all openers that use TFileStream, in this process or any
// other: each open holds advisory locks (open-file-description locks, so two streams on the
// same file in one process count as two openers) that say what it does and what it denies.
// An open is refused when it wants to read or write what an earlier opener denies, or denies
// what an earlier opener does; programs that do not take these locks are not held back.
// fmShareCompat and fmShareExclusive deny everything, as does fmCreate.

#include <cstdint>
#include <string>

#include "platform/rtl/streams.h"

namespace qv {

// Open modes (one of them, or'ed with one share mode), numbered as in the class library.
inline constexpr std::uint16_t fmCreate = 0xFFFF;  // create or empty the file, read and write, exclusive
inline constexpr std::uint16_t fmOpenRead = 0x0000;
inline constexpr std::uint16_t fmOpenWrite = 0x0001;
inline constexpr std::uint16_t fmOpenReadWrite = 0x0002;
inline constexpr std::uint16_t fmShareCompat = 0x0000;
inline constexpr std::uint16_t fmShareExclusive = 0x0010;
inline constexpr std::uint16_t fmShareDenyWrite = 0x0020;
inline constexpr std::uint16_t fmShareDenyRead = 0x0030;
inline constexpr std::uint16_t fmShareDenyNone = 0x0040;

class TFileStream : public TStream {
public:
  // Opens an existing file (raises EFOpenError "Cannot open file \"<path>\". <reason>") or,
  // with fmCreate, creates or empties one (EFCreateError "Cannot create file \"<path>\".
  // <reason>"); <path> is the absolute path. A file that is not emptied when its share
  // mode refuses the open.
  TFileStream(const std::string& file_name, std::uint16_t mode);
  ~TFileStream() override;

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  // Returns -1 when the position cannot be set (before the beginning).
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  // Cuts or extends the file and puts the position at the new end; raises EOSError on failure.
  void SetSize(std::int64_t size) override;

  const std::string& FileName() const { return file_name_; }
  int Handle() const { return fd_; }

private:
  std::string file_name_;
  int fd_ = -1;
  int lock_fd_ = -1;  // the descriptor that holds the share locks, when not fd_
};

}  // namespace qv

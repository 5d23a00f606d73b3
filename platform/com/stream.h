#pragma once
// Byte streams as objects: ISequentialStream and IStream, with streams over memory and over
// files. Positions and sizes are 64-bit; a seek past the end is allowed and a write there
// fills the gap with zero bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/rtl/date_time.h"

namespace qv {

using LARGE_INTEGER = std::int64_t;
using ULARGE_INTEGER = std::uint64_t;

// Seek origins.
constexpr DWORD STREAM_SEEK_SET = 0;
constexpr DWORD STREAM_SEEK_CUR = 1;
constexpr DWORD STREAM_SEEK_END = 2;

// Stat flags.
constexpr DWORD STATFLAG_DEFAULT = 0;
constexpr DWORD STATFLAG_NONAME = 1;

// Storage element kinds.
constexpr DWORD STGTY_STORAGE = 1;
constexpr DWORD STGTY_STREAM = 2;

// Access modes of CreateStreamOnFile, as the storage mode flags.
constexpr DWORD STGM_READ = 0x0;
constexpr DWORD STGM_WRITE = 0x1;
constexpr DWORD STGM_READWRITE = 0x2;
constexpr DWORD STGM_SHARE_DENY_NONE = 0x40;
constexpr DWORD STGM_CREATE = 0x1000;    // create, or truncate an existing file
constexpr DWORD STGM_FAILIFTHERE = 0x0;  // without STGM_CREATE: the file must exist

// Commit flags.
constexpr DWORD STGC_DEFAULT = 0;

struct STATSTG {
  std::string pwcsName;  // the file name, empty for memory streams or with STATFLAG_NONAME
  DWORD type = STGTY_STREAM;
  ULARGE_INTEGER cbSize = 0;
  TDateTime mtime = 0, ctime = 0, atime = 0;
  DWORD grfMode = 0;
  DWORD grfLocksSupported = 0;
  CLSID clsid{};
  DWORD grfStateBits = 0;
};

struct ISequentialStream : IUnknown {
  static constexpr GUID kIID = MakeGuid("{0C733A30-2A1C-11CE-ADE5-00AA0044773D}");
  using Inherited = IUnknown;

  // Up to `count` bytes from the position; S_OK also when fewer remain (*read tells how many,
  // 0 at the end). `read` may be null.
  virtual HRESULT Read(void* buffer, ULONG count, ULONG* read) = 0;
  // `count` bytes at the position; STG_E_ACCESSDENIED on a read-only stream.
  virtual HRESULT Write(const void* buffer, ULONG count, ULONG* written) = 0;

protected:
  ~ISequentialStream() = default;
};

struct IStream : ISequentialStream {
  static constexpr GUID kIID = MakeGuid("{0000000C-0000-0000-C000-000000000046}");
  using Inherited = ISequentialStream;

  // Moves the position; STG_E_INVALIDFUNCTION for a bad origin or a position before 0.
  virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* new_position) = 0;
  // Truncates or extends (with zero bytes) to `size`; the position does not move.
  virtual HRESULT SetSize(ULARGE_INTEGER size) = 0;
  // Copies up to `count` bytes from this stream's position to `target`'s.
  virtual HRESULT CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written) = 0;
  // Writes buffered data through to the medium.
  virtual HRESULT Commit(DWORD flags) = 0;
  // Streams here are not transacted: S_OK with no effect.
  virtual HRESULT Revert() = 0;
  // Region locks are not supported: STG_E_INVALIDFUNCTION.
  virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lock_type) = 0;
  virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lock_type) = 0;
  virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;
  // A second stream over the same bytes with its own position (starting at this one's).
  virtual HRESULT Clone(IStream** stream) = 0;

protected:
  ~IStream() = default;
};

// A read-write stream over a copy of `initial`, positioned at 0.
HRESULT CreateMemoryStream(std::vector<std::uint8_t> initial, IStream** stream);
// A stream over the file at `path` with the STGM_ access mode; STG_E_FILENOTFOUND,
// STG_E_ACCESSDENIED and the like (with error info) when it cannot be opened.
HRESULT CreateStreamOnFile(const std::string& path, DWORD mode, IStream** stream);

// Every byte of `stream` from its start, leaving the position at its end.
std::vector<std::uint8_t> ReadAllBytes(IStream* stream);

}  // namespace qv

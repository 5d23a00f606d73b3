#pragma once
// The class library's byte streams: TStream, the abstract reader and writer with a
// position, and TMemoryStream, a growable buffer in memory. Files are in file_stream.h.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/object.h"

namespace qv {

// Where Seek counts from.
enum TSeekOrigin : int {
  soFromBeginning = 0,
  soFromCurrent = 1,
  soFromEnd = 2,
};

class TStream : public TObject {
public:
  // Copies up to `count` bytes from the position into buffer and advances; returns the
  // number read, less than count only at the end or on failure.
  virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
  // Writes up to `count` bytes at the position and advances; returns the number written.
  virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
  // Moves the position; returns the new position from the beginning.
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

  std::int64_t Position() { return Seek(0, soFromCurrent); }
  void SetPosition(std::int64_t position) { Seek(position, soFromBeginning); }
  // The number of bytes in the stream; the position is kept. The general form seeks to the
  // end and back; streams that know their size answer without moving.
  virtual std::int64_t Size() const;
  // Streams that cannot change their size ignore it.
  virtual void SetSize(std::int64_t size);

  // Read and Write for exactly `count` bytes: raise EReadError "Stream read error" /
  // EWriteError "Stream write error" when fewer were transferred.
  void ReadBuffer(void* buffer, std::int64_t count);
  void WriteBuffer(const void* buffer, std::int64_t count);
  // Copies `count` bytes from the source's position; count 0 copies the whole source from
  // its beginning. Returns the number of bytes copied.
  std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

class TMemoryStream : public TStream {
public:
  std::int64_t Read(void* buffer, std::int64_t count) override;
  // Grows the buffer as needed; writing beyond the end fills the gap with zero bytes.
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  // Any position at or after 0 may be set, also beyond the end; a negative one makes Read
  // and Write transfer nothing.
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() const override { return static_cast<std::int64_t>(data_.size()); }
  // New bytes are zero; a position beyond the new end moves to the end.
  void SetSize(std::int64_t size) override;

  // The bytes of the stream, valid until the size changes.
  void* Memory() { return data_.data(); }
  const void* Memory() const { return data_.data(); }
  // Empties the stream and puts the position at 0.
  void Clear();

  // Replaces the contents by the whole of `stream` (read from its beginning).
  void LoadFromStream(TStream& stream);
  void LoadFromFile(const std::string& file_name);
  // Writes the whole contents at the stream's position.
  void SaveToStream(TStream& stream) const;
  // Creates or replaces the file.
  void SaveToFile(const std::string& file_name) const;

private:
  void Resize(std::int64_t size);

  std::vector<std::uint8_t> data_;
  std::int64_t position_ = 0;
};

}  // namespace qv

#pragma once
// The tagged value format of the local configuration files and of the middle tier's
// configuration data: each value is a one-byte tag and its payload, integers little-endian.
//
//   tag  value           payload
//   2    8-bit integer   1 byte, signed
//   3    16-bit integer  2 bytes, signed
//   4    32-bit integer  4 bytes, signed
//   6    short string    1 byte length, the bytes
//   8    false           -
//   9    true            -
//   12   long string     4 byte length, the bytes
//   17   date-time       8 bytes, IEEE double (days since 30 December 1899)
//   18   wide string     4 byte character count, UTF-16 characters (read only)
//   20   UTF-8 string    4 byte byte count, the bytes
//
// A Block is raw bytes with no tag. The reader works on bytes held in memory and checks every
// count and length against the bytes left before it uses them, so damaged data raises
// EConfigReadError and never makes it allocate what a length field claims.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"

namespace qv {

QV_DECLARE_EXCEPTION(EConfigReadError, EReadError);

enum TConfigValueTag : std::uint8_t {
  cvInt8 = 2,
  cvInt16 = 3,
  cvInt32 = 4,
  cvString = 6,
  cvFalse = 8,
  cvTrue = 9,
  cvLString = 12,
  cvDate = 17,
  cvWString = 18,
  cvUtf8String = 20,
};

// Writes tagged values through a buffer of 8192 bytes to a stream; Flush (or the destructor)
// sends what is left. Write failures raise EWriteError.
class TConfigWriter {
public:
  explicit TConfigWriter(TStream& stream) : stream_(stream) {}
  ~TConfigWriter();
  TConfigWriter(const TConfigWriter&) = delete;
  TConfigWriter& operator=(const TConfigWriter&) = delete;

  // The smallest of tags 2, 3 and 4 that holds the value.
  void WriteInteger(std::int32_t value);
  // Tag 20 when the text has bytes outside ASCII, else 6 below 256 bytes, else 12.
  void WriteString(std::string_view text);
  void WriteBoolean(bool value);
  void WriteDate(double value);
  // Raw bytes without a tag.
  void WriteBlock(std::string_view bytes);
  void Flush();

private:
  void Put(const void* bytes, std::size_t count);

  TStream& stream_;
  char buffer_[8192];
  std::size_t used_ = 0;
};

// Reads tagged values from bytes in memory (which must outlive the reader).
class TConfigReader {
public:
  explicit TConfigReader(std::string_view bytes) : data_(bytes) {}

  // Accepts tags 2, 3 and 4.
  std::int32_t ReadInteger();
  // Accepts tags 6, 12, 18 and 20; wide strings come back as UTF-8.
  std::string ReadString();
  bool ReadBoolean();
  double ReadDate();
  // `count` raw bytes.
  std::string ReadBlock(std::int64_t count);
  // A count of items that take at least `min_item_bytes` each: raises when negative or when
  // the bytes left cannot hold that many.
  std::int32_t ReadCount(std::size_t min_item_bytes);

  std::size_t Position() const { return pos_; }
  std::size_t BytesLeft() const { return data_.size() - pos_; }

private:
  std::uint8_t Tag();
  void Need(std::uint64_t count) const;
  [[noreturn]] void Unexpected(std::uint8_t tag, const char* wanted) const;

  std::string_view data_;
  std::size_t pos_ = 0;
};

// The bytes of `stream` from its position to its end: its own memory for a memory stream, else
// a copy in `holder`. Used to read tagged values from any stream.
std::string_view RemainingBytes(TStream& stream, std::string& holder);

}  // namespace qv

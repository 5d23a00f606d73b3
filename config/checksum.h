#pragma once
// File checksums: the CRC-32 of IEEE 802.3 (reflected polynomial $EDB88320) over a file's bytes,
// as the configuration stores it beside a file blob.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/reflect/component.h"

namespace qv {

// One CRC-32 step per byte over `length` bytes, continuing from `crc`. The caller supplies the
// initial value ($FFFFFFFF) and the final complement.
std::uint32_t CrcUpdate(const void* bytes, std::size_t length, std::uint32_t crc);

class TChecksum : public TComponent {
public:
  explicit TChecksum(TComponent* owner = nullptr) : TComponent(owner) {}

  // Whether the application handles its pending events after every block read.
  bool Background() const { return background_; }
  void SetBackground(bool value) { background_ = value; }
  // The text returned when the checksum cannot be computed.
  const std::string& ErrorResult() const { return error_result_; }
  void SetErrorResult(const std::string& value) { error_result_ = value; }
  // Told when the block buffer cannot be allocated, and when the file cannot be opened.
  std::function<void(TChecksum&)> OnMemAllocError;
  std::function<void(TChecksum&)> OnFileOpenError;

  // The CRC-32 of the file's bytes as 8 upper-case hexadecimal digits, read in blocks of 32768
  // bytes; reading stops at the end of the file or at a read error. ErrorResult when the file
  // cannot be opened or the buffer not allocated.
  std::string CalculateChecksum(const std::string& path);

private:
  bool background_ = false;
  std::string error_result_ = "********";
};

}  // namespace qv

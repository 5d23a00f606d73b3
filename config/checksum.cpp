/*
 * Computes a file's CRC-32 by passing it block by block through a table-driven update.
 * CalculateChecksum starts from all ones, hands the running value from block to block through
 * CrcUpdate, and complements it once at the end. The 256-entry table is built on first use and
 * shared afterwards.
 */
#include "config/checksum.h"

#include <QCoreApplication>
#include <array>
#include <cstdio>
#include <memory>
#include <new>

namespace qv {
namespace {

constexpr std::size_t kBlockSize = 32768;

const std::array<std::uint32_t, 256>& CrcTable() {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      // For n = 128, seven shifts bring the bit down to 1 and the eighth gives 0xEDB88320.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

}  // namespace

std::uint32_t CrcUpdate(const void* bytes, std::size_t length, std::uint32_t crc) {
  const auto& table = CrcTable();
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < length; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

std::string TChecksum::CalculateChecksum(const std::string& path) {
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kBlockSize]);
  if (!buffer) {
    if (OnMemAllocError) OnMemAllocError(*this);
    return error_result_;
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) {
    if (OnFileOpenError) OnFileOpenError(*this);
    return error_result_;
  }
  std::uint32_t crc = 0xFFFFFFFFu;
  for (;;) {
    const std::size_t read = std::fread(buffer.get(), 1, kBlockSize, file.get());
    crc = CrcUpdate(buffer.get(), read, crc);
    if (background_ && QCoreApplication::instance()) QCoreApplication::processEvents();
    // A file of exactly 32768 bytes needs a second read, which returns 0 and leaves the value
    // unchanged.
    if (read < kBlockSize) break;
  }
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(~crc));
  return text;
}

}  // namespace qv

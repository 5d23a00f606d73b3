// Feeds arbitrary bytes as a module's file to the reader of the type libraries a module
// carries: a damaged file must be refused with an error, never crash or read outside the bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/com/typelib/module_section.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const qv::TModuleReader read = [&](std::uint64_t offset, std::size_t count, void* out) {
    if (offset > size || count > size - offset) return false;
    std::memcpy(out, data + offset, count);
    return true;
  };
  for (std::uint32_t index : {0u, 1u}) {
    std::vector<std::uint8_t> image;
    std::string what;
    (void)qv::ReadModuleTypeLibImage(read, index, 1u << 20, image, what);
  }
  return 0;
}

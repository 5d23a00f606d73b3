#include "platform/com/data_object.h"

#include <cstring>

namespace qv {

HGLOBAL GlobalAllocCopy(const void* bytes, std::size_t count) {
  auto block = std::make_shared<std::vector<std::uint8_t>>(count);
  if (count > 0) std::memcpy(block->data(), bytes, count);
  return block;
}

void ReleaseStgMedium(STGMEDIUM& medium) {
  medium.hGlobal.reset();
  medium.pUnk.Reset();
  medium.pUnkForRelease.Reset();
  medium.tymed = TYMED_NULL;
}

}  // namespace qv

// The library's unload: an installed allocator gives its region back.

#include "native/qvmem/mem_manager.h"

namespace {

__attribute__((destructor)) void ReleaseAtUnload() { qv::qvmem::ReleaseRegion(); }

}  // namespace

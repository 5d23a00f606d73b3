#pragma once
// The task memory allocator of OLE (IMalloc, CoGetMalloc): one allocator per process, over the
// C heap.

#include <cstddef>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"

namespace qv {

constexpr DWORD MEMCTX_TASK = 1;

struct IMalloc : IUnknown {
  static constexpr GUID kIID = MakeGuid("{00000002-0000-0000-C000-000000000046}");
  using Inherited = IUnknown;

  // Null when the memory cannot be had.
  virtual void* Alloc(std::size_t size) = 0;
  virtual void* Realloc(void* block, std::size_t size) = 0;
  virtual void Free(void* block) = 0;

protected:
  ~IMalloc() = default;
};

// The process's task allocator; E_INVALIDARG for any context but MEMCTX_TASK.
HRESULT CoGetMalloc(DWORD context, IMalloc** allocator);

}  // namespace qv

// The task allocator over the C heap.
#include "platform/storage/task_allocator.h"

#include <cstdlib>

#include "platform/com/com_object.h"

namespace qv {
namespace {

// One static instance of this class serves the whole process.
class TTaskAllocator : public TComObjectImpl<false, IMalloc> {
public:
  // Size 0 becomes 1 because malloc(0) may return null, which callers read as out of memory.
  void* Alloc(std::size_t size) override { return std::malloc(size ? size : 1); }
  void* Realloc(void* block, std::size_t size) override { return std::realloc(block, size ? size : 1); }
  void Free(void* block) override { std::free(block); }
};

}  // namespace

HRESULT CoGetMalloc(DWORD context, IMalloc** allocator) {
  if (!allocator) return E_POINTER;
  *allocator = nullptr;
  if (context != MEMCTX_TASK) return E_INVALIDARG;
  static ComPtr<TTaskAllocator> task = MakeComObject<TTaskAllocator>();
  // This reference is the caller's; the static pointer keeps its own.
  task->AddRef();
  *allocator = task.Get();
  return S_OK;
}

}  // namespace qv

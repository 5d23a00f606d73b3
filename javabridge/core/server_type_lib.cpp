#include "javabridge/core/server_type_lib.h"

#include <mutex>
#include <utility>

namespace qv {

namespace {

std::mutex g_mutex;

ComPtr<ITypeLib>& Library() {
  static ComPtr<ITypeLib> library;
  return library;
}

}  // namespace

void SetServerTypeLib(ITypeLib* library) {
  ComPtr<ITypeLib> replaced;
  {
    std::lock_guard lock(g_mutex);
    replaced = std::exchange(Library(), ComPtr<ITypeLib>(library));
  }
  // `replaced` releases the old library here, outside the lock.
}

ComPtr<ITypeLib> ServerTypeLib() {
  std::lock_guard lock(g_mutex);
  return Library();
}

}  // namespace qv

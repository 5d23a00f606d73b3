// qvregsvr LIBRARY [/u]: registers an in-process server library (its DllRegisterServer) or,
// with /u, removes its registration (DllUnregisterServer), in the user's registry. Prints the
// failure's error info and exits with 1 when the library cannot be loaded or refuses.

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/com/activation.h"
#include "platform/com/error_info.h"

int main(int argc, char** argv) {
  const bool unregister = argc == 3 && (std::strcmp(argv[2], "/u") == 0 || std::strcmp(argv[2], "-u") == 0);
  if (argc < 2 || argc > 3 || (argc == 3 && !unregister)) {
    std::fprintf(stderr, "usage: qvregsvr LIBRARY [/u]\n");
    return 2;
  }
  const char* library = argv[1];
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "qvregsvr: cannot load %s: %s\n", library, dlerror());
    return 1;
  }
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  auto proc = reinterpret_cast<qv::DllRegisterServerProc>(dlsym(handle, entry));
  if (!proc) {
    std::fprintf(stderr, "qvregsvr: %s has no %s.\n", library, entry);
    return 1;
  }
  const qv::HRESULT hr = proc();
  if (qv::FAILED(hr)) {
    std::string text = qv::HResultText(hr);
    qv::ComPtr<qv::IErrorInfo> info;
    if (qv::GetErrorInfo(0, info.Put()) == qv::S_OK && info) info->GetDescription(&text);
    std::fprintf(stderr, "qvregsvr: %s of %s failed: %s\n", entry, library, text.c_str());
    return 1;
  }
  std::printf("qvregsvr: %s of %s succeeded.\n", entry, library);
  return 0;
}

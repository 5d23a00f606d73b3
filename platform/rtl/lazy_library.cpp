#include "platform/rtl/lazy_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>

#include "platform/rtl/exceptions.h"

namespace qv {

namespace {
std::atomic<bool> g_ended{false};
void MarkEnded() { g_ended.store(true, std::memory_order_release); }
}  // namespace

bool LazyLibrariesEnded() { return g_ended.load(std::memory_order_acquire); }

std::string BesideProgram(const char* file) {
  std::array<char, 4096> program{};
  const ssize_t length = ::readlink("/proc/self/exe", program.data(), program.size() - 1);
  if (length <= 0) return file;
  const std::filesystem::path beside =
      std::filesystem::path(std::string(program.data(), static_cast<std::size_t>(length))).parent_path() / file;
  std::error_code error;
  return std::filesystem::is_regular_file(beside, error) ? beside.string() : std::string(file);
}

bool TLazyLibrary::Load() {
  std::call_once(once_, [this] {
    const std::string path = place_ == TPlace::BesideProgram ? BesideProgram(file_) : std::string(file_);
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* reason = ::dlerror();
      error_ = reason ? reason : "unknown reason";
      return;
    }
    handle_.store(handle, std::memory_order_release);
    // Registered after the library's own exit handlers, so it runs before them.
    std::atexit(MarkEnded);
  });
  return handle_.load(std::memory_order_acquire) != nullptr;
}

void TLazyLibrary::Require() {
  if (!Load()) throw Exception(std::string("The ") + what_ + " (" + file_ + ") cannot be loaded: " + error_);
}

bool TLazyLibrary::InProcess() const {
  void* handle = ::dlopen(file_, RTLD_NOW | RTLD_NOLOAD);
  if (handle) ::dlclose(handle);
  return handle != nullptr;
}

void* TLazyLibrary::Symbol(const char* name) {
  if (!Load()) return nullptr;
  return ::dlsym(handle_.load(std::memory_order_acquire), name);
}

std::string TLazyLibrary::Error() const { return handle_.load(std::memory_order_acquire) ? std::string() : error_; }

}  // namespace qv

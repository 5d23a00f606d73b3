#pragma once
// Helpers of the fuzz targets: splitting one input into several texts, a check that stops the
// run with a message (libFuzzer then keeps the input as a crash), and a scratch registry.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace qv::fuzz {

// Stops the run when a property of the code under test does not hold.
inline void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// Reads an input piece by piece: bytes for choices, texts up to a NUL byte, the rest.
class TInput {
public:
  TInput(const std::uint8_t* data, std::size_t size) : text_(reinterpret_cast<const char*>(data), size) {}

  bool Empty() const { return at_ >= text_.size(); }
  // The next byte, 0 when none is left.
  std::uint8_t Byte() { return Empty() ? 0 : static_cast<std::uint8_t>(text_[at_++]); }
  // The next `count` bytes, or as many as are left.
  std::string_view Bytes(std::size_t count) {
    std::string_view part = text_.substr(at_ < text_.size() ? at_ : text_.size(), count);
    at_ += part.size();
    return part;
  }
  // The text up to the next NUL byte (which is passed over), or all that is left.
  std::string_view Text() {
    const std::size_t end = text_.find('\0', at_);
    const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
    std::string_view part = text_.substr(at_, stop - at_);
    at_ = end == std::string_view::npos ? text_.size() : end + 1;
    return part;
  }
  // Everything not yet read.
  std::string_view Rest() {
    std::string_view part = text_.substr(at_ < text_.size() ? at_ : text_.size());
    at_ = text_.size();
    return part;
  }

private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// Points the registry at a scratch folder of the run, so that settings the code under test
// reads (options, cipher settings) come from an empty registry and nothing the user keeps is
// touched. Call from LLVMFuzzerInitialize.
// The folder is removed when the run ends.
inline void UseScratchRegistry() {
  static char folder[] = "/tmp/qv-fuzz-registry-XXXXXX";
  Check(::mkdtemp(folder) != nullptr, "no scratch folder for the registry");
  ::setenv("QUORVIA_REGISTRY_DIR", folder, 1);
  ::setenv("QUORVIA_MACHINE_REGISTRY_DIR", folder, 1);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
}

}  // namespace qv::fuzz

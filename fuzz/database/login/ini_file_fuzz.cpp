// Feeds arbitrary files to the reader of ".ini" values. The file lives in memory (a memfd
// read through /proc/self/fd), so no disk is touched. A value found must be trimmed and free
// of line breaks; a missing one gives the default.
//
// Input: the section and the value name, each up to a NUL byte, then the file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "database/login/connection_settings.h"
#include "fuzz/platform/rtl/fuzz_support.h"

namespace {

using qv::fuzz::Check;

int file = -1;
std::string file_path;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  file = ::memfd_create("qv-fuzz.ini", 0);
  Check(file >= 0, "no in-memory file");
  file_path = "/proc/self/fd/" + std::to_string(file);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv::fuzz::TInput input(data, size);
  const std::string section(input.Text());
  const std::string name(input.Text());
  const std::string_view text = input.Rest();
  Check(::ftruncate(file, 0) == 0 && ::pwrite(file, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()),
        "the in-memory file cannot be written");

  const std::string missing = "\x01missing";
  const std::string value = qv::ReadIniValue(file_path, section, name, missing);
  if (value == missing) return 0;
  Check(value.find('\n') == std::string::npos, "an .ini value holds a line break");
  Check(value.size() <= text.size(), "an .ini value is longer than its file");
  Check(value.empty() || (!IsBlank(value.front()) && !IsBlank(value.back())), "an .ini value is not trimmed");
  return 0;
}

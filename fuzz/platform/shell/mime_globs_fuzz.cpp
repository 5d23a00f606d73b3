// Feeds arbitrary glob files of the shared MIME database to the lookup of an extension's type:
// the first line is the extension asked for, the rest the file. Whatever the file holds, the
// lookup answers a type named by one of its lines or nothing, and never fails.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/shell/desktop_opener.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string extension = input.substr(0, newline);
  const std::string globs = newline == std::string::npos ? std::string() : input.substr(newline + 1);
  std::istringstream in(globs);
  const std::string type = qv::desktop::MimeTypeInGlobs(in, extension);
  if (!type.empty() && (type.find('\n') != std::string::npos || globs.find(":" + type + ":") == std::string::npos))
    std::abort();
  return 0;
}

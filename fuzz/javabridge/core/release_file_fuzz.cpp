// Feeds arbitrary texts to the reader of a Java home's "release" file. Whatever the text, the
// version read has no negative part, and a version the report library accepts reads the same from
// its own JAVA_VERSION line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/platform/rtl/fuzz_support.h"
#include "javabridge/core/report_vm_start.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv::report_vm;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const TJavaVersion version = ParseReleaseText(text);
  qv::fuzz::Check(version.major >= 0 && version.minor >= 0 && version.update >= 0, "a version part is negative");
  if (IsAcceptedVersion(version)) {
    const std::string line = "JAVA_VERSION=\"" + std::to_string(version.major) + "." + std::to_string(version.minor) +
                             "." + std::to_string(version.update) + "\"\n";
    const TJavaVersion again = ParseReleaseText(line);
    qv::fuzz::Check(again.major == version.major && again.minor == version.minor && again.update == version.update,
                    "an accepted version does not read back from its own line");
  }
  (void)VersionRefusal(version);
  return 0;
}

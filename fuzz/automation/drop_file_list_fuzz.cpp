// Feeds arbitrary bytes to the reader of a file drop's file list. Damaged lists may raise
// Exception only. A list that reads is built again with wide names and must read to the same
// names (names with a zero character or invalid UTF-8 are passed over: they cannot travel).
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "automation/drop_codecs.h"
#include "fuzz/platform/rtl/fuzz_support.h"
#include "platform/rtl/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> names;
  try {
    names = qv::ReadDropFileList(bytes);
  } catch (const qv::Exception&) {
    return 0;
  }
  for (const std::string& name : names) {
    qv::fuzz::Check(!name.empty(), "an empty name inside a file list");
    if (QString::fromStdString(name).toStdString() != name) return 0;
  }
  const std::vector<std::uint8_t> built = qv::BuildDropFileList(names);
  const std::vector<std::string> back =
      qv::ReadDropFileList(std::string_view(reinterpret_cast<const char*>(built.data()), built.size()));
  qv::fuzz::Check(back == names, "a file list changes when it is built again");
  return 0;
}

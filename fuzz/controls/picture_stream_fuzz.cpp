// Feeds arbitrary bytes to the picture-format recognition and to the OLE column's stream
// reader. The first byte chooses which; the rest are the bytes. A recognised format has an
// extension; an accepted OLE stream never claims more storage than the bytes hold and writes
// back to exactly the bytes it was read from (up to its end).
#include <cstddef>
#include <cstdint>
#include <string>

#include "controls/image_edit.h"
#include "controls/our_ole_ctnrs.h"
#include "fuzz/platform/rtl/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if ((data[0] & 1) == 0) {
    const qv::TPictureFormat format = qv::DetectPictureFormat(bytes);
    qv::fuzz::Check((format == qv::TPictureFormat::pfUnknown) == qv::PictureExtension(format).empty(),
                    "a format without an extension");
    return 0;
  }
  try {
    const qv::TOleStreamData stream = qv::ReadOleStream(bytes);
    qv::fuzz::Check(stream.Storage.size() + 12 <= bytes.size(), "storage beyond the bytes");
    qv::fuzz::Check(qv::WriteOleStream(stream) == bytes.substr(0, 12 + stream.Storage.size()),
                    "the stream does not write back");
  } catch (const qv::EOleError&) {
    // Refused bytes.
  }
  return 0;
}

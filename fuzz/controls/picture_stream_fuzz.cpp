// Feeds arbitrary bytes to the picture-format recognition, to the OLE column's stream reader and
// to the metafile drawing. The first byte chooses which (even: recognition; 3 modulo 4: a
// metafile; else the OLE stream); the rest are the bytes. A recognised format has an extension; an accepted OLE
// stream never claims more storage than the bytes hold and writes back to exactly the bytes it
// was read from (up to its end); a metafile is drawn at its header's size or not at all.
#include <cstddef>
#include <cstdint>
#include <string>

#include "controls/image_edit.h"
#include "controls/our_ole_ctnrs.h"
#include "fuzz/platform/rtl/fuzz_support.h"

namespace {

// Metafile records after a placeable header of at most 64 x 64 units at 96 an inch (two bytes
// choose the size), so that every input is drawn quickly; at most 4 KB of records.
void DrawMetafile(const std::string& bytes) {
  if (bytes.size() < 2) return;
  const int width = 1 + static_cast<unsigned char>(bytes[0]) % 64;
  const int height = 1 + static_cast<unsigned char>(bytes[1]) % 64;
  std::string file;
  auto word = [&file](int value) {
    file.push_back(static_cast<char>(value & 0xFF));
    file.push_back(static_cast<char>((value >> 8) & 0xFF));
  };
  word(0xCDD7);
  word(0x9AC6);
  for (int value : {0, 0, 0, width, height, 96, 0, 0}) word(value);
  int sum = 0;
  for (std::size_t i = 0; i < file.size(); i += 2)
    sum ^= static_cast<unsigned char>(file[i]) | (static_cast<unsigned char>(file[i + 1]) << 8);
  word(sum);
  file.append(bytes, 2, 4096);
  QSize size;
  try {
    const QImage image = qv::DecodePicture(file, qv::TPictureFormat::pfWMF, size);
    qv::fuzz::Check(size == QSize(width, height), "the metafile's size is not its header's");
    qv::fuzz::Check(image.isNull() || image.size() == size, "the metafile was drawn at another size");
  } catch (const qv::Exception&) {
    qv::fuzz::Check(false, "a complete placeable header was refused");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if ((data[0] & 1) == 0) {
    const qv::TPictureFormat format = qv::DetectPictureFormat(bytes);
    qv::fuzz::Check((format == qv::TPictureFormat::pfUnknown) == qv::PictureExtension(format).empty(),
                    "a format without an extension");
    return 0;
  }
  if ((data[0] & 3) == 3) {
    DrawMetafile(bytes);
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

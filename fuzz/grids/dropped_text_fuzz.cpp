// Feeds arbitrary dropped text to the grid's normalisation into its internal block. The first
// byte chooses the layout (bit 0 CSV, bit 1 the internal one); the rest is the text. The
// block never grows past the text, and a text that gives a block has records and fields.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/platform/rtl/fuzz_support.h"
#include "grids/grid_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool csv = (data[0] & 1) != 0, internal = (data[0] & 2) != 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string block;
  int records = -1, fields = -1;
  const bool ok = qv::TGridManager::NormaliseDroppedText(text, csv, internal, block, records, fields);
  qv::fuzz::Check(block.size() <= text.size(), "the block is longer than the text");
  qv::fuzz::Check(!ok || (records > 0 && fields > 0), "a block without records or fields");
  qv::fuzz::Check(records >= 0 && fields >= 0, "negative counts");
  return 0;
}

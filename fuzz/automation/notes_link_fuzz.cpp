// Feeds arbitrary texts to the Notes link decoder. Damaged links may raise Exception only; a
// link that decodes has its ids as 16 or 32 upper-case hexadecimal digits.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "automation/drop_codecs.h"
#include "fuzz/platform/rtl/fuzz_support.h"
#include "platform/rtl/exceptions.h"

namespace {

bool Hex(const std::string& text, std::size_t length) {
  if (text.size() != length) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv::fuzz::TInput input(data, size);
  const std::string_view choice = input.Bytes(1);
  // Half the inputs get the prefix, so that the decoder is reached.
  std::string text(input.Rest());
  if (!choice.empty() && (static_cast<unsigned char>(choice[0]) & 1) != 0) text = "Notes.Link!" + text;
  qv::TNotesLink link;
  try {
    link = qv::DecodeNotesLink(text);
  } catch (const qv::Exception&) {
    return 0;
  }
  qv::fuzz::Check(Hex(link.ReplicaID, 16) && Hex(link.ViewID, 16) && Hex(link.NoteID, 16), "an id is no 16 digits");
  qv::fuzz::Check(Hex(link.ViewUNID, 32) && Hex(link.NoteUNID, 32), "a universal id is no 32 digits");
  qv::fuzz::Check(link.DatabaseName.size() * 2 <= text.size(), "the database name is longer than the link");
  return 0;
}

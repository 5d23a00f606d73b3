// Feeds arbitrary texts to the reader of the user's spelling words. Every text is taken; its
// formatted form must read back as the same words (nothing understood or kept is lost), and the
// tokenizer must split it into words that lie inside it, in order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/spell/spell_words.h"
#include "platform/spell/user_words.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const qv::spell::TUserWords words = qv::spell::ParseUserWords(text);
  if (!(qv::spell::ParseUserWords(qv::spell::FormatUserWords(words)) == words)) std::abort();
  std::size_t end = 0;
  for (const qv::spell::TWordSpan& span : qv::spell::SpellWords(text)) {
    if (span.Length == 0 || span.Start < end || span.Start + span.Length > size) std::abort();
    end = span.Start + span.Length;
  }
  return 0;
}

// Feeds arbitrary texts to the record-link parser and to both forms of the saved-search list
// they carry. Malformed input may raise Exception only. A link that parses is built again
// from its parts (unless it holds a zero byte) and must parse to the same parts, with its query in the normal text
// form; a saved search that reads is written in both forms, and its XML form must read again.
//
// Input: one byte choosing what the rest is (even: a link, odd: a saved search).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/query_list.h"
#include "foundation/record_link.h"
#include "fuzz/platform/rtl/fuzz_support.h"
#include "platform/rtl/exceptions.h"

namespace {

using qv::fuzz::Check;

void SavedSearch(std::string_view text) {
  std::unique_ptr<qv::TQueryList> list;
  try {
    list = qv::TQueryList::Parse(text);
  } catch (const qv::Exception&) {
    return;
  }
  for (int kind : {0, 1, 3, 4}) (void)list->GetText(kind);
  const std::string xml = list->GetXml();
  std::unique_ptr<qv::TQueryList> back;
  try {
    back = qv::TQueryList::Parse(xml);
  } catch (const qv::Exception&) {
    Check(false, "the XML form of a saved search does not read again");
  }
  (void)back->GetXml();
}

void Link(std::string_view text) {
  qv::TRecordLinkParts parts;
  try {
    parts = qv::ParseRecordLink(text);
  } catch (const qv::Exception&) {
    return;
  }
  // The text cipher ends a text at its first zero byte: such a payload cannot travel enciphered.
  if (text.find('\0') != std::string_view::npos) return;
  std::string query;
  std::string link;
  try {
    query = qv::TQueryList::Parse(parts.Query)->GetText(0);
    link = qv::BuildRecordLink(parts, 0);
  } catch (const qv::Exception&) {
    return;  // the query is no saved search
  }
  const qv::TRecordLinkParts back = qv::ParseRecordLink(link);
  Check(back.NotebookKey == parts.NotebookKey, "the notebook key changes through a link");
  Check(back.GridList == parts.GridList && back.GridID == parts.GridID && back.GridIDs == parts.GridIDs,
        "the grid ids change through a link");
  Check(back.Suffix == parts.Suffix, "the suffix changes through a link");
  Check(back.Query == query, "a link does not carry its query in the normal text form");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qv::fuzz::UseScratchRegistry();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv::fuzz::TInput input(data, size);
  const std::string_view choice = input.Bytes(1);
  const std::string_view text = input.Rest();
  if (!choice.empty() && (static_cast<unsigned char>(choice[0]) & 1) != 0) {
    SavedSearch(text);
  } else {
    Link(text);
  }
  return 0;
}

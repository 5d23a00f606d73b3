#include "foundation/record_link.h"

#include <algorithm>

#include "foundation/cipher_settings.h"
#include "foundation/pub_pw_crypt.h"
#include "foundation/query_list.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {
namespace {

constexpr std::string_view kPrefix = "qvid://";

// The field up to the next "|" (all the rest when there is none); `rest` moves past it.
std::string_view NextField(std::string_view& rest) {
  const std::size_t bar = rest.find('|');
  std::string_view field = rest.substr(0, bar);
  rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
  return field;
}

}  // namespace

std::string BuildRecordLink(const TRecordLinkParts& parts, int query_kind) {
  const std::string query = TQueryList::Parse(parts.Query)->GetText(query_kind);
  std::string plain;
  if (parts.GridList) {
    plain = "2|" + parts.NotebookKey + "|" + IntToStr(static_cast<std::int64_t>(parts.GridIDs.size()));
    for (const std::string& grid : parts.GridIDs) plain += "|" + grid;
  } else {
    plain = "1|" + parts.NotebookKey + "|" + parts.GridID;
  }
  plain += "|" + query;
  std::string link = std::string(kPrefix) + PubEncryptText(plain, CipherSetting(csRecordLinkKeyWord));
  if (!parts.Suffix.empty()) link += "/" + parts.Suffix;
  return link;
}

TRecordLinkParts ParseRecordLink(std::string_view link) {
  if (link.substr(0, kPrefix.size()) != kPrefix) throw Exception("Invalid URI (qvid:// missing)");
  std::string_view rest = link.substr(kPrefix.size());
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  TRecordLinkParts parts;
  const std::size_t slash = rest.rfind('/');
  if (slash != std::string_view::npos) {
    parts.Suffix = std::string(rest.substr(slash + 1));
    rest = rest.substr(0, slash);
  }
  std::string plain;
  if (rest.size() >= 2 && (rest[0] == 'Z' || rest[0] == 'z') && rest[1] == '|') {
    plain = std::string(rest.substr(2));
  } else {
    plain = PubDecryptText(rest, CipherSetting(csRecordLinkKeyWord));
  }
  if (plain.empty()) throw Exception("Invalid URI (empty after decode)");

  std::string_view fields = plain;
  const int version = StrToInt(NextField(fields));
  if (version == 1) {
    parts.NotebookKey = std::string(NextField(fields));
    parts.GridID = std::string(NextField(fields));
  } else if (version == 2) {
    parts.NotebookKey = std::string(NextField(fields));
    const int count = StrToInt(NextField(fields));
    // The count comes from outside: it may ask for no more grid ids than fields follow.
    const auto following = fields.empty() ? 0 : std::count(fields.begin(), fields.end(), '|') + 1;
    if (count < 0 || count > following) throw Exception("Invalid URI (grid count out of range)");
    parts.GridList = true;
    parts.GridIDs.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) parts.GridIDs.emplace_back(NextField(fields));
  } else {
    throw Exception("Invalid URI version");
  }
  parts.Query = std::string(fields);
  return parts;
}

}  // namespace qv

#pragma once
// Record links: "qvid://" texts that name a notebook, its grid(s) and a saved search, so that
// the notebook can be reopened on the same records from an e-mail, a document or another
// program. The payload is the plain text
//   "1|" notebook key "|" grid id "|" query                  (version 1)
//   "2|" notebook key "|" n "|" n grid ids, each + "|", query  (version 2)
// enciphered with the DES text cipher under the installation's record-link key word
// ("Record Link Key Word", foundation/cipher_settings.h) and written as hexadecimal; "Z|" or
// "z|" followed by the plain payload is accepted too (other programs write it) and never made.
// A link may end in "/" and a suffix.
//
// The cipher hides the payload; it does not authenticate it. Links come from outside: what
// they carry is only a description of a search, never SQL.

#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct TRecordLinkParts {
  std::string NotebookKey;
  // Version 2: a list of grid ids (GridIDs); version 1: one (GridID).
  bool GridList = false;
  std::string GridID;
  std::vector<std::string> GridIDs;
  std::string Query;
  std::string Suffix;
};

// The link of the parts. The query is read as a saved search and written again in the text
// form of `kind` (raising what reading it raises); the suffix is added after "/" when given.
std::string BuildRecordLink(const TRecordLinkParts& parts, int query_kind);

// The parts of a link. Raises Exception "Invalid URI (qvid:// missing)", "Invalid URI (empty
// after decode)", "Invalid URI version", "Invalid URI (grid count out of range)" or the
// integer conversion error of a version or count that is no integer. Missing fields of a
// version-1 payload are empty.
TRecordLinkParts ParseRecordLink(std::string_view link);

}  // namespace qv

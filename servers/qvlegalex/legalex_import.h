#pragma once
// LegalExImport, the object through which scripts read court-rule timelines from a Legalex
// data folder: a timeline by its code (with the records of its parent timelines merged and
// filtered by record kind), the list of timeline codes, the release date of the data and the
// file date of its "TL.DAT". Creating one connects to the Legalex library and disconnects at
// once, so that creation fails where the library is missing; GetTimeLine and ReleaseDate
// connect for their own length. File names of the data folder are found without regard to
// case (the folders come from Windows machines).

#include <optional>
#include <string>
#include <vector>

#include "platform/com/typelib/dual_dispatch.h"
#include "servers/qvlegalex/legalex_eng.h"
#include "servers/qvlegalex/qvlegalex_tlb.h"

namespace qv::qvlegalex {

class TLegalExImport : public TDualDispatch<::qvlegalex_tlb::ILegalExImport, ISupportErrorInfo> {
public:
  // Raises "Unable to connect to LegalEx DLL." when the library cannot be loaded.
  TLegalExImport();

  HRESULT GetTimeLine(const BStr& time_line_code, std::int32_t flags, ::qvlegalex_tlb::ILegalExArray** value) override;
  HRESULT GetCodes(::qvlegalex_tlb::ILegalExArray** value) override;
  HRESULT get_ReleaseDate(Variant* value) override;
  HRESULT get_FileDate(Variant* value) override;
  HRESULT get_Path(BStr* value) override;
  HRESULT put_Path(const BStr& value) override;
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

private:
  // The timeline's text as the library gives it; nothing when it does not know the code
  // (`read_failed` tells whether the first or the second call said so).
  std::optional<std::string> LoadTimeline(const std::string& code, bool& read_failed);
  // Merges the "F" records of parent `code` (and of its parents) into `lines`; `merged` holds
  // the codes merged so far, so a chain that comes back to one of them ends there.
  void AddParent(const std::string& code, std::vector<std::string>& lines, std::vector<std::string>& merged);

  std::string path_;
  Tv9Legalex connection_;
};

// The path of the file `name` in `folder`, its name compared without regard to case; nothing
// when the folder has no such file.
std::optional<std::string> FindDataFile(const std::string& folder, const std::string& name);

}  // namespace qv::qvlegalex

#pragma once
// The NotesInfo object: the parts of a Notes document link (drop_codecs.h decodes the link).

#include <string_view>

#include "automation/auto_object_view.h"
#include "automation/drop_codecs.h"

namespace qv {

class TQvNotesInfo : public TQvAutoObject {
public:
  explicit TQvNotesInfo(TAutoObjectFactory* factory);
  ~TQvNotesInfo() override;

  // The object of `link`; raises the decoder's errors (no object is made then).
  static ComPtr<TQvNotesInfo> Create(std::string_view link);
  const TNotesLink& Link() const { return link_; }

protected:
  HRESULT ObjQueryInterface(REFIID iid, void** object) override;

private:
  class TFace;
  TNotesLink link_;
  std::unique_ptr<TFace> face_;
};

// The maker of the registration row "NotesInfo": an object of no link (every text empty).
ComPtr<IUnknown> MakeNotesInfoObject(TAutoObjectFactory& factory);

}  // namespace qv

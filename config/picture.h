#pragma once
// A picture as scripts and other objects pass it around: an automation object over the bytes of
// one graphic as it is stored (a picture file's bytes; empty for no graphic). A data set hands
// out a new one for a cell and stores the graphic of one it is given.

#include <string>

#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/guid.h"

namespace qv {

struct IQvPicture : IDispatch {
  static constexpr GUID kIID = MakeGuid("{9C3E5A71-2B84-4D6F-A1E0-7F52C8B4D913}");
  using Inherited = IDispatch;
  // The graphic's bytes; empty when the picture holds none.
  virtual const std::string& Graphic() const = 0;

protected:
  ~IQvPicture() = default;
};

// The picture object: it keeps its own copy of the graphic, so later changes of the cell it came
// from leave it as it was. It has no members of its own for scripts.
class TQvPictureObject : public TComObject<IQvPicture> {
public:
  explicit TQvPictureObject(std::string graphic) : graphic_(std::move(graphic)) {}
  const std::string& Graphic() const override { return graphic_; }

  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep_info, UINT* arg_err) override;

private:
  std::string graphic_;
};

// A new picture object over `graphic`, as a dispatch.
ComPtr<IDispatch> NewPictureDispatch(std::string graphic);

// The picture behind `dispatch`: null when it is no picture object.
ComPtr<IQvPicture> PictureOf(IDispatch* dispatch);

}  // namespace qv

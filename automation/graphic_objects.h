#pragma once
// A font and a picture of the program as the wrapper cache hands them out: neither gets a
// wrapper of its own. A font is seen through an OLE font object (IFontDisp) and a picture through
// an OLE picture object (IPictureDisp); each object handed out shows what the program object
// holds at the time it is read, so a later assignment to the program object shows in every
// object handed out before.

#include <cstdint>
#include <memory>

#include "platform/com/font_object.h"
#include "platform/com/picture_object.h"
#include "platform/reflect/reflected.h"

namespace qv {

class TQvFontHolder : public TReflected {
public:
  TQvFontHolder() : desc_(std::make_shared<TFontDesc>()) {}
  ~TQvFontHolder() override = default;
  TQvFontHolder(const TQvFontHolder&) = delete;
  TQvFontHolder& operator=(const TQvFontHolder&) = delete;

  const TFontDesc& Font() const { return *desc_; }
  void Assign(const TFontDesc& desc) { *desc_ = desc; }
  // A new font object over this font.
  ComPtr<IFontDisp> FontDispatch() const { return CreateSharedFontObject(desc_); }

private:
  std::shared_ptr<TFontDesc> desc_;
};

class TQvPictureHolder : public TReflected {
public:
  TQvPictureHolder() : desc_(std::make_shared<TPictureDesc>()) {}
  ~TQvPictureHolder() override = default;
  TQvPictureHolder(const TQvPictureHolder&) = delete;
  TQvPictureHolder& operator=(const TQvPictureHolder&) = delete;

  const TPictureDesc& Picture() const { return *desc_; }
  // Holds a bitmap of that size in pixels (a new handle), or no picture for a size of 0.
  void AssignBitmap(std::int32_t width_pixels, std::int32_t height_pixels);
  void Clear() { *desc_ = TPictureDesc(); }
  // A new picture object over this picture.
  ComPtr<IPictureDisp> PictureDispatch() const { return CreatePictureObject(desc_); }

private:
  std::shared_ptr<TPictureDesc> desc_;
};

}  // namespace qv

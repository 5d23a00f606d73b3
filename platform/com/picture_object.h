#pragma once
// A small OLE picture object: a picture as an automation client reads it through the standard
// picture dispatch ids (Handle 0, hPal 2, Type 3, Width 4, Height 5), all read-only. Width and
// Height are in HIMETRIC units (hundredths of a millimetre). It has no type information; names
// are resolved by GetIDsOfNames without regard to case.

#include <cstdint>
#include <memory>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"

namespace qv {

constexpr DISPID DISPID_PICT_HANDLE = 0;
constexpr DISPID DISPID_PICT_HPAL = 2;
constexpr DISPID DISPID_PICT_TYPE = 3;
constexpr DISPID DISPID_PICT_WIDTH = 4;
constexpr DISPID DISPID_PICT_HEIGHT = 5;

// The kinds of picture (Type).
constexpr std::int16_t PICTYPE_NONE = 0;
constexpr std::int16_t PICTYPE_BITMAP = 1;

// The standard picture dispatch interface.
struct IPictureDisp : IDispatch {
  static constexpr GUID kIID = MakeGuid("{7BF80981-BF32-101A-8BBB-00AA00300CAB}");
  using Inherited = IDispatch;

protected:
  ~IPictureDisp() = default;
};

// What a picture object shows. There are no system picture handles here: a picture's Handle
// is a number that stands for its present image (never 0 while it holds one; 0 for none).
struct TPictureDesc {
  std::uint32_t handle = 0;
  std::int16_t type = PICTYPE_NONE;
  std::int32_t width = 0;   // HIMETRIC
  std::int32_t height = 0;  // HIMETRIC
  bool operator==(const TPictureDesc&) const = default;
};

// HIMETRIC units of `pixels` at 96 pixels an inch.
constexpr std::int32_t PixelsToHimetric(std::int32_t pixels) {
  return static_cast<std::int32_t>((static_cast<std::int64_t>(pixels) * 2540 + 48) / 96);
}

// A picture object showing `desc` as it is at each read: whoever keeps the description may
// change it later and every object over it shows the change.
ComPtr<IPictureDisp> CreatePictureObject(std::shared_ptr<const TPictureDesc> desc);

}  // namespace qv

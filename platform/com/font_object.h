#pragma once
// A small OLE font object: the font description an automation client reads and sets through
// the standard font dispatch ids (Name 0, Size 2, Bold 3, Italic 4, Underline 5,
// Strikethrough 6, Weight 7, Charset 8). It has no type information; names are resolved by
// GetIDsOfNames without regard to case.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"

namespace qv {

constexpr DISPID DISPID_FONT_NAME = 0;
constexpr DISPID DISPID_FONT_SIZE = 2;
constexpr DISPID DISPID_FONT_BOLD = 3;
constexpr DISPID DISPID_FONT_ITALIC = 4;
constexpr DISPID DISPID_FONT_UNDER = 5;
constexpr DISPID DISPID_FONT_STRIKE = 6;
constexpr DISPID DISPID_FONT_WEIGHT = 7;
constexpr DISPID DISPID_FONT_CHARSET = 8;

// The standard font dispatch interface.
struct IFontDisp : IDispatch {
  static constexpr GUID kIID = MakeGuid("{BEF6E003-A874-101A-8BBA-00AA00300CAB}");
  using Inherited = IDispatch;

protected:
  ~IFontDisp() = default;
};

// What a font object describes. Size is in points; Bold and Weight follow each other (Bold is
// Weight 700 and up).
struct TFontDesc {
  std::string name = "MS Sans Serif";
  double size = 8;
  std::int32_t weight = 400;
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
  std::int16_t charset = 1;
  bool Bold() const { return weight >= 700; }
  bool operator==(const TFontDesc&) const = default;
};

// A new font object holding `desc`; `changed` (may be empty) hears every put with the new
// description.
ComPtr<IFontDisp> CreateFontObject(const TFontDesc& desc, std::function<void(const TFontDesc&)> changed = {});
// A font object over a description that others share: every object over it shows what was
// last put into it, by any of them or by its keeper.
ComPtr<IFontDisp> CreateSharedFontObject(std::shared_ptr<TFontDesc> desc,
                                         std::function<void(const TFontDesc&)> changed = {});
// The description of any font object: read through its dispatch ids (properties it does not
// answer keep the defaults). E_POINTER for null, else the first failing read's code.
HRESULT ReadFontObject(IDispatch* font, TFontDesc& desc);

}  // namespace qv

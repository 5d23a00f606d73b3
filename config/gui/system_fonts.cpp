/*
 * Makes two fonts of a system component on first request and files each in a slot that the
 * component owns. Later calls return the filed font, so the returned reference lasts only as long
 * as the slot's content.
 */
#include "config/gui/system_fonts.h"

#include "config/component_classes.h"

namespace qv {
namespace {

struct TQvFontSlot : TSystemComponent::TFontSlot {
  explicit TQvFontSlot(TQvFont value) : font(std::move(value)) {}
  TQvFont font;
};

// The named font; a name filed without a font gives the platform's default font.
TQvFont NamedFont(TQvConfiguration& session, const std::string& name) {
  std::unique_ptr<TQvFont> font = GetFontProperty(session, name);
  if (font) return *font;
  return TQvFont{QFont(), WindowTextColor()};
}

const TQvFont& FontOf(std::unique_ptr<TSystemComponent::TFontSlot>& slot, const std::function<TQvFont()>& make) {
  // The maker runs only for an empty slot, so a font name changed afterwards has no effect while
  // the slot is filled. The cast below needs a filled slot to hold a TQvFontSlot.
  if (!slot) slot = std::make_unique<TQvFontSlot>(make());
  return static_cast<TQvFontSlot&>(*slot).font;
}

}  // namespace

const TQvFont& GetFindModeFont(TSystemComponent& system, TQvConfiguration& session) {
  return FontOf(system.FindModeFontSlot(), [&] { return NamedFont(session, system.FindModeFontID()); });
}

const TQvFont& GetNotebookCaptionFont(TSystemComponent& system, TQvConfiguration& session) {
  return FontOf(system.NotebookCaptionFontSlot(), [&] {
    if (!system.NotebookCaptionFontID().empty()) return NamedFont(session, system.NotebookCaptionFontID());
    QFont font(QStringLiteral("MS Sans Serif"), 9);
    font.setBold(true);
    return TQvFont{font, WindowTextColor()};
  });
}

}  // namespace qv

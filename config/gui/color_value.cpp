#include "config/gui/color_value.h"

#include <QGuiApplication>
#include <iterator>

namespace qv {

QColor ColorFromBGR(std::int32_t bgr) {
  const auto value = static_cast<std::uint32_t>(bgr);
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

namespace {

// The palette colour of each system colour index: scroll bar, desktop, active caption,
// inactive caption, menu, window, window frame, menu text, window text, caption text, active
// border, inactive border, application work space, highlight, highlight text, button face,
// button shadow, grey text, button text, inactive caption text, button highlight, 3D dark
// shadow, 3D light, info text, info background.
struct TSystemRole {
  QPalette::ColorGroup group;
  QPalette::ColorRole role;
};
constexpr TSystemRole kSystemRoles[] = {
    {QPalette::Active, QPalette::Button},
    {QPalette::Active, QPalette::Dark},
    {QPalette::Active, QPalette::Highlight},
    {QPalette::Inactive, QPalette::Highlight},
    {QPalette::Active, QPalette::Window},
    {QPalette::Active, QPalette::Base},
    {QPalette::Active, QPalette::Shadow},
    {QPalette::Active, QPalette::WindowText},
    {QPalette::Active, QPalette::Text},
    {QPalette::Active, QPalette::HighlightedText},
    {QPalette::Active, QPalette::Window},
    {QPalette::Inactive, QPalette::Window},
    {QPalette::Active, QPalette::Dark},
    {QPalette::Active, QPalette::Highlight},
    {QPalette::Active, QPalette::HighlightedText},
    {QPalette::Active, QPalette::Button},
    {QPalette::Active, QPalette::Dark},
    {QPalette::Disabled, QPalette::Text},
    {QPalette::Active, QPalette::ButtonText},
    {QPalette::Inactive, QPalette::HighlightedText},
    {QPalette::Active, QPalette::Light},
    {QPalette::Active, QPalette::Shadow},
    {QPalette::Active, QPalette::Midlight},
    {QPalette::Active, QPalette::ToolTipText},
    {QPalette::Active, QPalette::ToolTipBase},
};

}  // namespace

QColor ColorValue(std::int32_t value, const QPalette* palette) {
  if (value == clNone) return QColor();
  const auto bits = static_cast<std::uint32_t>(value);
  if ((bits & 0xFF000000u) != 0xFF000000u) return ColorFromBGR(value);
  const std::uint32_t index = bits & 0x00FFFFFFu;
  if (index >= std::size(kSystemRoles)) return QColor();
  const QPalette shown = palette ? *palette : QGuiApplication::palette();
  return shown.color(kSystemRoles[index].group, kSystemRoles[index].role);
}

}  // namespace qv

#pragma once
// The values of the stock properties a control offered to other programs shows (BackColor,
// Font, Cursor) in their OLE forms, and the widget settings they stand for.

#include <QColor>
#include <QFont>
#include <QWidget>
#include <array>
#include <cstdint>

#include "platform/com/font_object.h"

namespace qv {

// OLE colours are 0x00BBGGRR; the high byte is ignored.
inline std::uint32_t OleColor(const QColor& color) {
  return static_cast<std::uint32_t>(color.red()) | static_cast<std::uint32_t>(color.green()) << 8 |
         static_cast<std::uint32_t>(color.blue()) << 16;
}

inline QColor QtColor(std::uint32_t ole) { return QColor(ole & 0xFF, (ole >> 8) & 0xFF, (ole >> 16) & 0xFF); }

// A widget font as a font object describes it, and back (a size of 0 keeps the family's own).
inline TFontDesc FontDescOf(const QFont& font) {
  TFontDesc desc;
  desc.name = font.family().toStdString();
  desc.size = font.pointSizeF() > 0 ? font.pointSizeF() : 8;
  desc.weight = font.bold() ? 700 : 400;
  desc.italic = font.italic();
  desc.underline = font.underline();
  desc.strikethrough = font.strikeOut();
  return desc;
}

inline QFont QtFont(const TFontDesc& desc) {
  QFont font(QString::fromStdString(desc.name));
  if (desc.size > 0) font.setPointSizeF(desc.size);
  font.setBold(desc.Bold());
  font.setItalic(desc.italic);
  font.setUnderline(desc.underline);
  font.setStrikeOut(desc.strikethrough);
  return font;
}

namespace ole_control_detail {

struct TCursorEntry {
  std::int16_t code;
  Qt::CursorShape shape;
};
constexpr std::array<TCursorEntry, 10> kCursors = {{{-2, Qt::ArrowCursor},
                                                    {-3, Qt::CrossCursor},
                                                    {-4, Qt::IBeamCursor},
                                                    {-6, Qt::SizeBDiagCursor},
                                                    {-7, Qt::SizeVerCursor},
                                                    {-8, Qt::SizeFDiagCursor},
                                                    {-9, Qt::SizeHorCursor},
                                                    {-11, Qt::WaitCursor},
                                                    {-12, Qt::DragMoveCursor},
                                                    {-21, Qt::PointingHandCursor}}};

}  // namespace ole_control_detail

// Gives `widget` the standard cursor of a Cursor property value (-2 arrow, -3 cross, -4 I-beam,
// -6..-9 the sizing arrows, -11 hourglass, -12 drag, -21 hand); any other value gives it back
// its parent's cursor.
inline void ApplyCursorCode(QWidget& widget, std::int16_t code) {
  for (const ole_control_detail::TCursorEntry& entry : ole_control_detail::kCursors)
    if (entry.code == code) {
      widget.setCursor(entry.shape);
      return;
    }
  widget.unsetCursor();
}

}  // namespace qv

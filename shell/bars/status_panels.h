#pragma once
// The main window's status bar: three painted panels (widths 40, 140 and 2048). Panel 0 is
// centred; panels 1 and 2 are owner-drawn: a panel other than 2 reading "FIND MODE" is filled
// with the find-mode colour in the find-mode font, every other one in "MS Sans Serif" 8 point
// in the window-text colour. Panel 2's text starts at its left edge, the others are centred.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QWidget>
#include <array>
#include <cstdint>
#include <string>

#include "config/gui/color_value.h"

class QPainter;

namespace qv {

inline constexpr const char* kFindModeText = "FIND MODE";

class TStatusPanels : public QWidget {
  Q_OBJECT

public:
  static constexpr std::array<int, 3> kPanelWidths = {40, 140, 2048};

  explicit TStatusPanels(QWidget* parent = nullptr);
  std::string PanelText(int index) const;
  void SetPanelText(int index, const std::string& text);
  void SetFindModeColor(const QColor& color) { find_color_ = color; }
  QColor FindModeColor() const { return find_color_; }
  void SetFindModeFont(const QFont& font) { find_font_ = font; }
  QFont FindModeFont() const { return find_font_; }
  // The panel's rectangle in the bar.
  QRect PanelRect(int index) const;
  // Draws one panel as the bar does (StatusBarDrawPanel).
  void DrawPanel(QPainter& painter, int index, const QRect& rect) const;
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  std::array<std::string, 3> texts_;
  QColor find_color_ = Qt::yellow;
  QFont find_font_;
};

}  // namespace qv

/*
 * Keeps three texts and paints each in its own fixed-width strip, from left to right. SetPanelText
 * stores a text and schedules a repaint; paintEvent then takes each strip from PanelRect and has
 * DrawPanel fill and write it. The find-mode look follows from the text alone, so no separate flag
 * has to be kept in step.
 */
#include "shell/bars/status_panels.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

namespace qv {

TStatusPanels::TStatusPanels(QWidget* parent) : QWidget(parent) {
  setObjectName("StatusBar");
  find_font_ = font();
  find_font_.setBold(true);
}

std::string TStatusPanels::PanelText(int index) const {
  if (index < 0 || index >= static_cast<int>(texts_.size())) return {};
  return texts_[static_cast<std::size_t>(index)];
}

void TStatusPanels::SetPanelText(int index, const std::string& text) {
  if (index < 0 || index >= static_cast<int>(texts_.size())) return;
  texts_[static_cast<std::size_t>(index)] = text;
  update();
}

// Adds up the widths to the left: panel 2 starts at 40 + 140 = 180. The index must be 0 to 2.
QRect TStatusPanels::PanelRect(int index) const {
  int left = 0;
  for (int i = 0; i < index; ++i) left += kPanelWidths[static_cast<std::size_t>(i)];
  return QRect(left, 0, kPanelWidths[static_cast<std::size_t>(index)], height());
}

void TStatusPanels::DrawPanel(QPainter& painter, int index, const QRect& rect) const {
  const std::string& text = texts_[static_cast<std::size_t>(index)];
  const bool find_mode = index != 2 && text == kFindModeText;
  const QPalette pal = palette();
  // Saving and restoring keeps this panel's font and pen from carrying over to the next one.
  painter.save();
  if (find_mode) {
    painter.fillRect(rect, find_color_);
    painter.setFont(find_font_);
  } else {
    painter.fillRect(rect, pal.color(QPalette::Window));
    QFont plain(QStringLiteral("MS Sans Serif"), 8);
    plain.setStyleHint(QFont::SansSerif);
    painter.setFont(plain);
    painter.setPen(pal.color(QPalette::WindowText));
  }
  const Qt::Alignment horizontal = index == 2 ? Qt::AlignLeft : Qt::AlignHCenter;
  painter.drawText(rect, static_cast<int>(horizontal | Qt::AlignVCenter), QString::fromStdString(text));
  painter.restore();
}

QSize TStatusPanels::sizeHint() const { return QSize(400, fontMetrics().height() + 6); }

void TStatusPanels::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  for (int i = 0; i < static_cast<int>(texts_.size()); ++i) {
    // One pixel stays free on each side, so panel 1 paints 138 of its 140 pixels.
    const QRect rect = PanelRect(i).adjusted(1, 1, -1, -1);
    DrawPanel(painter, i, rect);
  }
}

}  // namespace qv

/*
 * Draws the items of the selected days as bars over a grid of time slots and turns mouse, key and
 * menu input into calls on the calendar's item events. The items stay in linked lists handed out
 * by ItemsAt; ItemRect works out their place afresh for both painting and hit testing, so the two
 * agree. A press makes an item current, a move far enough turns the press into a drag, and the
 * release ends the drag or reports a click. current_item_ is a borrowed pointer, so whoever frees
 * an item must call ForgetItem first.
 */
#include "controls/edit_schedule_part.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "config/gui/color_value.h"
#include "controls/edit_calendar.h"
#include "controls/edit_calendar_item.h"
#include "platform/rtl/date_format.h"

namespace qv {

namespace {

// The width of an item's bar, and where its caption box starts.
constexpr int kBarWidth = 5;
// The caption box starts two pixels past the bar, which leaves room for the dividing line
// PaintItem draws at kBarWidth.
constexpr int kCaptionOffset = 7;

}  // namespace

TEditSchedulePart::TEditSchedulePart(TEditCalendar* calendar, QWidget* parent)
    : TCalendarGridBase(parent), Calendar(calendar) {
  SetGridColor(palette().base().color());
  SetColSizing(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  menu_ = new QMenu(this);
  new_item_ = menu_->addAction(QStringLiteral("New Event..."));
  edit_item_ = menu_->addAction(QStringLiteral("Edit Event..."));
  delete_item_ = menu_->addAction(QStringLiteral("Delete Event"));
  QObject::connect(new_item_, &QAction::triggered, [this] { NewEventCommand(); });
  QObject::connect(edit_item_, &QAction::triggered, [this] { EditEventCommand(); });
  // One action serves both commands; PrepareMenu sets the flag together with the entry's text
  // before the menu opens.
  QObject::connect(delete_item_, &QAction::triggered, [this] {
    if (delete_undeletes_)
      UndeleteEventCommand();
    else
      DeleteEventCommand();
  });
  Rebuild();
}

// Frees the copy of a drag still under way. The copy is owned here, while current_item_ is not.
TEditSchedulePart::~TEditSchedulePart() { delete drag_copy_; }

void TEditSchedulePart::SetHours(int begin, int end, int divisions) {
  begin_hour_ = begin;
  end_hour_ = end == 0 ? 24 : end;
  // The floor of 1 keeps the divisions by divisions_ in DrawCell and NewEventCommand away from
  // zero.
  divisions_ = std::max(1, divisions);
  Rebuild();
}

// The end hour is shown in full: 9 to 17 with 4 divisions gives (17 - 9 + 1) * 4 = 36 slots. An
// end well before the begin gives 0, not a negative count.
int TEditSchedulePart::SlotCount() const { return std::max(0, (end_hour_ - begin_hour_ + 1) * divisions_); }

int TEditSchedulePart::Days() const { return DayCount ? std::max(0, DayCount()) : 0; }

void TEditSchedulePart::Rebuild() {
  // Comes first because current_column_ still refers to the old column layout.
  ForgetCurrent();
  // One column more than the days, for the times; with no days selected one blank day column
  // remains.
  SetColCount(std::max(1, Days()) + 1);
  SetFixedCols(1);
  SetRowCount(SlotCount() + 1);
  SetFixedRows(1);
  SetSelection(kNoSelection);
  SizeChanged();
  viewport()->update();
}

void TEditSchedulePart::SizeChanged() {
  const QFontMetrics metrics(font());
  time_text_width_ = metrics.horizontalAdvance(QStringLiteral("12:00 am"));
  SetColWidth(0, time_text_width_ + 15);
  const int day_columns = std::max(1, ColCount() - 1);
  // The days share what the time column leaves, but get at least 50 pixels each. A viewport 500
  // wide with a time text of 50 and 3 days gives (500 - 50 - 17) / 3 = 144.
  const int day_width = std::max(50, (viewport()->width() - time_text_width_ - 17) / day_columns);
  for (int col = 1; col < ColCount(); ++col) SetColWidth(col, day_width);
  const int row_height = metrics.height() + 6;
  SetDefaultRowHeight(row_height);
  if (RowCount() > 0) SetFixedRowHeight(0, row_height);
}

void TEditSchedulePart::InvalidateColumn(int day) { InvalidateCol(day + 1); }

void TEditSchedulePart::DrawCell(QPainter& painter, int col, int row, const QRect& rect, bool selected) {
  const int top_centre = Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine;
  painter.setPen(palette().buttonText().color());
  if (row == 0 && col == 0) {
    painter.drawText(rect, top_centre, QStringLiteral("Time"));
    return;
  }
  if (row == 0) {
    if (col - 1 < Days() && DateAt)
      painter.drawText(rect, top_centre, QString::fromStdString(FormatDateTime("m/d", DateAt(col - 1))));
    return;
  }
  if (col == 0) {
    // Row 1 is the begin hour, and the result is a fraction of a day. With 9 o'clock and 4
    // divisions, row 7 gives (9 + 6 / 4) / 24, shown as 10:30 am.
    const TDateTime time = (begin_hour_ + static_cast<double>(row - 1) / divisions_) / 24.0;
    painter.drawText(rect, top_centre, QString::fromStdString(FormatDateTime("h:nn am/pm", time)));
    return;
  }
  if (selected) painter.fillRect(rect, palette().highlight());
  painter.setPen(ColorFromBGR(clSilver));
  painter.drawLine(rect.left() + 5, rect.top(), rect.left() + 5, rect.bottom());
}

// `last` is the boundary after the final covered slot, not that slot itself. From 9 o'clock with 4
// divisions, 10:00 to 11:30 gives 4 and 10, so slots 4 to 9 are covered. Untimed items cover the
// whole column.
void TEditSchedulePart::ItemSlots(const TEditCalendarItem& item, int& first, int& last, bool& timed) const {
  timed = item.IsTimed();
  first = 0;
  last = SlotCount();
  if (!timed) return;
  const double start_hour = TimeOf(item.StartDate) * 24.0;
  const double end_hour = TimeOf(item.EndDate) * 24.0;
  // Clamping pulls times outside the shown hours to the edge: with a begin of 9, an item from 7:00
  // to 8:00 ends up as 0 and 0, an empty span.
  first = std::clamp(RoundToEven((start_hour - begin_hour_) * divisions_), 0, SlotCount());
  last = std::clamp(RoundToEven((end_hour - begin_hour_) * divisions_), 0, SlotCount());
}

// Splits the column evenly among all items of the day, holidays included, whether or not their
// times overlap. In a column 150 wide, the second of three items starts 50 pixels in and is 48
// wide.
QRect TEditSchedulePart::ItemRect(int day, const TEditCalendarItem& item) const {
  const int col = day + 1;
  int count = 0;
  int index = -1;
  for (const TEditCalendarItem* other = ItemsAt ? ItemsAt(day) : nullptr; other; other = other->Next) {
    if (other == &item) index = count;
    ++count;
  }
  // An item not in this day's list gets a null rectangle, which callers test for. Past this point
  // count is at least 1, so the division below is sound.
  if (index < 0) return {};
  const int width = ColWidth(col) / count;
  const int left = ColLeft(col) + index * width;
  int first = 0;
  int last = 0;
  bool timed = false;
  ItemSlots(item, first, last, timed);
  const int top = RowTop(1 + first);
  // For an item reaching the end of the day this asks for the top of the row just after the last
  // one.
  const int bottom = RowTop(1 + last) - GridLineWidth();
  return QRect(left, top, width - 2, bottom - top);
}

// A timed item counts as selected when the cell of its first slot is in the selection; an untimed
// one when its column is and the selection starts at the first slot row.
bool TEditSchedulePart::ItemSelected(int day, const TEditCalendarItem& item) const {
  const TGridRect& s = Selection();
  if (s.IsEmpty()) return false;
  int first = 0;
  int last = 0;
  bool timed = false;
  ItemSlots(item, first, last, timed);
  if (timed) return s.Contains(day + 1, 1 + first);
  return day + 1 >= s.Left && day + 1 <= s.Right && s.Top == 1;
}

TEditCalendarItem* TEditSchedulePart::ItemAt(const QPoint& point, int& day) const {
  day = -1;
  int col = -1;
  int row = -1;
  if (!MouseCoord(point, col, row) || col < 1 || col - 1 >= Days() || !ItemsAt) return nullptr;
  // Parts scrolled above this line lie under the header row and must not react to the mouse.
  const int visible_top = RowTop(TopRow());
  const int slot_height = DefaultRowHeight();
  for (TEditCalendarItem* item = ItemsAt(col - 1); item; item = item->Next) {
    if (item->Holiday) continue;
    const QRect rect = ItemRect(col - 1, *item);
    if (rect.isNull()) continue;
    const int top = std::max(rect.top(), visible_top);
    // The extra pixel takes in the line drawn to the right of the bar.
    const QRect bar(rect.left(), top, kBarWidth + 1, rect.bottom() + 1 - top);
    const QRect caption(rect.left() + kCaptionOffset, rect.top(), rect.width() - kCaptionOffset, slot_height);
    // The caption reacts only while the item's top is in view, the same condition under which
    // PaintItem draws it. The space below the caption falls through to the grid, so slots there
    // can still be selected.
    if (bar.contains(point) || (rect.top() >= visible_top && caption.contains(point))) {
      day = col - 1;
      return item;
    }
  }
  return nullptr;
}

void TEditSchedulePart::PaintOver(QPainter& painter) {
  if (!ItemsAt) return;
  const QRect area(ColLeft(FixedCols()), RowTop(TopRow()), viewport()->width(), viewport()->height());
  const QRect slot_area = area & QRect(QPoint(0, 0), viewport()->size());
  painter.save();
  // Keeps items that are partly scrolled away from painting over the header row and the time
  // column.
  painter.setClipRect(slot_area, Qt::IntersectClip);
  for (int col = LeftCol(); col < ColCount() && ColLeft(col) < viewport()->width(); ++col) {
    const int day = col - 1;
    if (day >= Days()) break;
    for (TEditCalendarItem* item = ItemsAt(day); item; item = item->Next) PaintItem(painter, day, *item, slot_area);
  }
  painter.restore();
}

void TEditSchedulePart::PaintItem(QPainter& painter, int day, const TEditCalendarItem& item, const QRect& area) {
  const QRect rect = ItemRect(day, item);
  if (rect.isNull() || rect.right() < area.left() || rect.bottom() < area.top() - 1 || rect.top() > area.bottom())
    return;
  const bool deleted = Calendar && Calendar->IsRecordDeleted(item.ShownRecord());
  const QColor color = deleted ? ColorFromBGR(clSilver) : ColorFromBGR(item.ShownColor());
  const QColor font_color = ColorFromBGR(item.ShownFontColor());
  const bool top_visible = rect.top() >= area.top();
  const bool bottom_visible = rect.bottom() <= area.bottom();
  const int top = std::max(rect.top(), area.top());
  const int bottom = std::min(rect.bottom(), area.bottom());  // inclusive
  const int left = rect.left();
  // One pixel beyond rect.right(), since QRect counts its right edge as inside.
  const int right = rect.left() + rect.width();  // the item's right edge
  if (top_visible) {
    painter.setPen(color);
    painter.drawLine(left, top, right, top);
  }
  if (bottom_visible) {
    painter.setPen(color);
    // The bottom line changes colour at the bar: the first 6 pixels take the font colour, the rest
    // the item's colour.
    painter.drawLine(left + 6, bottom, right, bottom);
    painter.setPen(font_color);
    painter.drawLine(left, bottom, left + 5, bottom);
  }
  bool selected = ItemSelected(day, item);
  // An item whose span rounded to no slots has its bottom above its top. It gets no bar or sides,
  // but its caption box can still be drawn below.
  if (bottom >= top) {
    painter.fillRect(QRect(left, top, kBarWidth, bottom - top + 1), color);
    painter.setPen(font_color);
    painter.drawLine(left + kBarWidth, top, left + kBarWidth, bottom);
    painter.setPen(color);
    painter.drawLine(right, top, right, bottom);
    if (&item == current_item_) {
      painter.fillRect(QRect(left + kBarWidth + 1, top, right - GridLineWidth() - (left + kBarWidth), bottom - top + 1),
                       palette().highlight());
      // Makes the caption use the highlight colours too, since picking an item clears the slot
      // selection that ItemSelected looks at.
      selected = true;
    }
  }
  if (!top_visible) return;
  const QRect box(left + kCaptionOffset, rect.top(), right - (left + kCaptionOffset), DefaultRowHeight());
  if (box.width() <= 0) return;
  painter.fillRect(box, selected ? palette().highlight().color() : GridColor());
  painter.setPen(selected ? palette().highlightedText().color() : QColor(Qt::black));
  painter.save();
  painter.setClipRect(box, Qt::IntersectClip);
  painter.drawText(box.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QString::fromStdString(item.ShownCaption()));
  painter.restore();
  painter.setPen(color);
  painter.drawLine(box.left(), box.bottom(), box.right(), box.bottom());
  painter.setPen(deleted ? ColorFromBGR(clSilver) : font_color);
  painter.setBrush(Qt::NoBrush);
  // drawRect paints one pixel more than the given width and height, so a box 20 high is framed on
  // rows 0 to 18 and the line just drawn on row 19 stays visible.
  painter.drawRect(box.adjusted(0, 0, -1, -2));
}

void TEditSchedulePart::ForgetCurrent() {
  drag_pending_ = false;
  if (!current_item_) return;
  // Cleared before the repaint is asked for, while the column is still needed for it and is reset
  // afterwards.
  current_item_ = nullptr;
  InvalidateColumn(current_column_);
  current_column_ = -1;
}

// Compares the pointers without reading the item.
void TEditSchedulePart::ForgetItem(const TEditCalendarItem* item) {
  if (item && item == current_item_) ForgetCurrent();
}

void TEditSchedulePart::mousePressEvent(QMouseEvent* event) {
  TakeFocus();
  // Another control may refuse to give up the focus; the press is then dropped and the current
  // item kept.
  if (!GridFocused()) return;
  if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return;
  ForgetCurrent();
  const QPoint pos = event->position().toPoint();
  int day = -1;
  TEditCalendarItem* item = ItemAt(pos, day);
  if (!item) {
    GridMousePress(event);
    return;
  }
  current_item_ = item;
  current_column_ = day;
  pick_point_ = pos;
  // A current item and a slot selection exclude each other: picking an item clears the slots, and
  // a press beside the items has already forgotten the item.
  SetSelection(kNoSelection);
  InvalidateColumn(day);
  if (event->button() == Qt::LeftButton) {
    drag_pending_ = true;  // a drag when the pointer moves far enough before the release
  } else if (Calendar && Calendar->OnClickItem) {
    // The right button reports its click at once; the left one waits for the release, as it may
    // become a drag.
    Calendar->OnClickItem(item);
  }
}

void TEditSchedulePart::mouseDoubleClickEvent(QMouseEvent* event) {
  TakeFocus();
  if (!GridFocused() || event->button() != Qt::LeftButton) return;
  // Without this the release that follows a double-click would report one more click.
  drag_pending_ = false;
  bool answered = false;
  if (current_item_ && Calendar && Calendar->OnEditItem) answered = Calendar->OnEditItem(current_item_);
  // The general double-click event is the fallback when no item is current or the edit handler
  // answered false.
  if (!answered && OnDblClick) OnDblClick();
}

void TEditSchedulePart::mouseMoveEvent(QMouseEvent* event) {
  if (drag_copy_) return;
  if (drag_pending_) {
    if ((event->buttons() & Qt::LeftButton) && current_item_ &&
        (event->position().toPoint() - pick_point_).manhattanLength() >= QApplication::startDragDistance()) {
      drag_pending_ = false;
      // A snapshot of the item as it was before the drag, from which EndDrag can restore it. The
      // grab brings the release here even when the pointer has left the schedule.
      drag_copy_ = TEditCalendarItem::CreateCopy(*current_item_);
      grabMouse();
    }
    return;
  }
  GridMouseMove(event);
}

// Offers the dragged item to OnDragItem and, when the answer is false, writes the values of the
// snapshot back. The member is cleared first, so handlers that look at DragCopy no longer see a
// drag.
void TEditSchedulePart::EndDrag() {
  TEditCalendarItem* copy = drag_copy_;
  drag_copy_ = nullptr;
  releaseMouse();
  TEditCalendarItem* item = current_item_;
  // The last test runs after the handler, which may have freed the item; ForgetItem has then
  // cleared current_item_, and `item` must not be touched.
  if (item && Calendar && Calendar->OnDragItem && !Calendar->OnDragItem(item) && current_item_ == item) {
    const bool lock = item->SetUpdateLock(true);
    item->Caption = copy->Caption;
    item->Hint = copy->Hint;
    item->Color = copy->Color;
    item->FontColor = copy->FontColor;
    item->Record = copy->Record;
    item->Holiday = copy->Holiday;
    if (!copy->HasEndDate) item->HasEndDate = false;
    item->SetStartDate(copy->StartDate);
    if (copy->HasEndDate) item->SetEndDate(copy->EndDate);
    item->SetUpdateLock(lock);
    Calendar->UpdateItem(item);
  }
  delete copy;
}

void TEditSchedulePart::mouseReleaseEvent(QMouseEvent* event) {
  if (drag_copy_) {
    EndDrag();
    GridMouseRelease(event);
    // A finished drag neither reports a click nor opens the menu.
    return;
  }
  if (drag_pending_) {
    drag_pending_ = false;
    if (current_item_ && Calendar && Calendar->OnClickItem) Calendar->OnClickItem(current_item_);
  }
  GridMouseRelease(event);
  if (event->button() == Qt::RightButton) {
    // Must run before the popup, so that the entries fit the item picked by the press.
    PrepareMenu();
    if (Calendar && Calendar->CanModify()) menu_->popup(event->globalPosition().toPoint());
  }
}

void TEditSchedulePart::PrepareMenu() {
  const TEditCalendarItem* item = current_item_;
  // A Record of -1 leaves nothing to edit or delete, so both entries are disabled.
  if (item && item->Record != -1) {
    const bool deleted = Calendar && Calendar->IsRecordDeleted(item->Record);
    delete_undeletes_ = deleted;
    delete_item_->setText(deleted ? QStringLiteral("Undelete Event") : QStringLiteral("Delete Event"));
    delete_item_->setEnabled(true);
    edit_item_->setEnabled(!deleted);
  } else {
    delete_undeletes_ = false;
    delete_item_->setText(QStringLiteral("Delete Event"));
    delete_item_->setEnabled(false);
    edit_item_->setEnabled(false);
  }
}

void TEditSchedulePart::keyPressEvent(QKeyEvent* event) {
  if (current_item_) {
    // An ignored key goes on to the parent widget, and the grid does not move its selection while
    // an item is current.
    event->ignore();
    return;
  }
  GridKeyPress(event);
}

void TEditSchedulePart::NewEventCommand() {
  if (!Calendar || !Calendar->OnNewItem || !DateAt) return;
  const TGridRect s = Selection();
  if (s.IsEmpty()) return;
  const TDateTime start_time = (begin_hour_ + static_cast<double>(s.Top - 1) / divisions_) / 24.0;
  // Bottom is used without the - 1 so that the time is the end of the last slot. From 9 o'clock
  // with 4 divisions, rows 5 to 6 give 10:00 to 10:30.
  const TDateTime end_time = (begin_hour_ + static_cast<double>(s.Bottom) / divisions_) / 24.0;
  TEditCalendarItem* items = nullptr;
  // Points at the link to fill next, which keeps the new items in column order, one for each
  // selected day.
  TEditCalendarItem** tail = &items;
  int first_col = -1;
  int last_col = -1;
  for (int col = std::max(1, s.Left); col <= s.Right && col - 1 < Days(); ++col) {
    const TDateTime day = DateAt(col - 1);
    auto* item = new TEditCalendarItem;  // handed to the owner, or freed below
    item->StartDate = day + start_time;
    item->EndDate = day + end_time;
    item->HasEndDate = true;
    *tail = item;
    tail = &item->Next;
    if (first_col < 0) first_col = col;
    last_col = col;
  }
  if (!items) return;
  // An answer of true means the handler has taken over the whole list; otherwise it is freed here.
  if (!Calendar->OnNewItem(items, DateAt(first_col - 1), DateAt(last_col - 1), 2, 6))
    TEditCalendar::FreeCalendarItems(items);
}

void TEditSchedulePart::EditEventCommand() {
  if (current_item_ && Calendar && Calendar->OnEditItem) Calendar->OnEditItem(current_item_);
}

void TEditSchedulePart::DeleteEventCommand() {
  TEditCalendarItem* item = current_item_;
  if (!item || !Calendar || !Calendar->OnDeleteItem) return;
  Calendar->OnDeleteItem(item);
  // The handler may have freed the item, so it is read only if it is still current. A continuation
  // is updated through its Master.
  if (current_item_ == item) Calendar->UpdateItem(item->IsContinuation() ? item->Master : item);
}

void TEditSchedulePart::UndeleteEventCommand() {
  TEditCalendarItem* item = current_item_;
  if (!item || !Calendar || !Calendar->OnUndeleteItem) return;
  Calendar->OnUndeleteItem(item);
  if (current_item_ == item) Calendar->UpdateItem(item->IsContinuation() ? item->Master : item);
}

}  // namespace qv

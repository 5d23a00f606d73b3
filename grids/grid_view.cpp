// The grid on screen: painting of titles, indicator, cells and totals; keys, mouse and scroll
// bars; record navigation, which always ends in MoveBy.

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <utility>

#include "config/gui/color_value.h"
#include "config/qv_configuration.h"
#include "database/connection/open_database.h"
#include "database/connection/session_window.h"
#include "database/data_server/db_server.h"
#include "database/data_server/draw_cell_info.h"
#include "foundation/program_errors.h"
#include "foundation/quiet_exceptions.h"
#include "grids/grid_hooks.h"
#include "grids/grid_manager.h"
#include "platform/rtl/text.h"
#include "shell/window_message.h"

namespace qv {

namespace {

// Used both to draw the glyphs and to place them in the indicator cell, so the drawing coordinates
// and the two sizes must change together.
constexpr int kGlyphWidth = 6;
constexpr int kGlyphHeight = 11;
constexpr int kTextOffset = 2;
constexpr int kSessionMessageDetail = 14;

// The five indicator glyphs, 6 x 11, black on transparent.
std::vector<QImage> MakeIndicatorImages() {
  // The position in this list is the index passed to IndicatorImage; DrawIndicatorCell counts on
  // this order.
  std::vector<QImage> images;
  for (int index = 0; index < 5; ++index) {
    QImage image(kGlyphWidth, kGlyphHeight, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it is cleared before anything is drawn.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(Qt::black);
    p.setBrush(Qt::black);
    switch (index) {
      case 0: {  // arrow
        const QPoint points[] = {{1, 1}, {5, 5}, {1, 9}};
        p.drawPolygon(points, 3);
        break;
      }
      case 1:  // edit star
        p.drawLine(3, 2, 3, 8);
        p.drawLine(0, 5, 5, 5);
        p.drawLine(1, 3, 5, 7);
        p.drawLine(1, 7, 5, 3);
        break;
      case 2:  // insert I-beam
        p.drawLine(1, 1, 4, 1);
        p.drawLine(2, 1, 2, 9);
        p.drawLine(1, 9, 4, 9);
        break;
      case 3:  // deleted cross
        p.drawLine(0, 2, 5, 8);
        p.drawLine(0, 8, 5, 2);
        break;
      default:  // problem: exclamation mark
        p.drawLine(2, 1, 2, 6);
        p.drawLine(3, 1, 3, 6);
        p.drawPoint(2, 9);
        p.drawPoint(3, 9);
        break;
    }
    images.push_back(image);
  }
  return images;
}

// Right and Bottom lie just outside the rectangle, whereas QRect takes a width and a height; hence
// the differences.
QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); }

// A tri-state attribute over a default: 1 true, 2 false, otherwise the default.
bool TriStateOr(TriState value, bool fallback) { return value == 1 ? true : value == 2 ? false : fallback; }

// Guards the drawing flag and the drawing-cell position.
class TDrawingScope {
public:
  // Only the flag is set here; DrawDataCell fills in the position. The destructor clears all
  // three, so the early returns in DrawCell leave no stale position behind.
  TDrawingScope(bool& flag, int& col, int& record) : flag_(flag), col_(col), record_(record) { flag_ = true; }
  ~TDrawingScope() {
    flag_ = false;
    col_ = -1;
    record_ = -1;
  }
  TDrawingScope(const TDrawingScope&) = delete;
  TDrawingScope& operator=(const TDrawingScope&) = delete;

private:
  bool& flag_;
  int& col_;
  int& record_;
};

}  // namespace

const QImage& TGridManager::IndicatorImage(int index) const {
  // Drawn once at the first call and then shared by all grids.
  static const std::vector<QImage> images = MakeIndicatorImages();
  return images.at(static_cast<std::size_t>(std::clamp(index, 0, 4)));
}

// The font is built at first use and kept in the entry, so later changes to the grid's fonts reach
// the column only after its slot has been emptied.
const TQvFont& TGridManager::ColumnFont(TColumnIndex& entry, bool label) {
  std::unique_ptr<TQvFont>& slot = label ? entry.LabelFont : entry.DataFont;
  if (!slot) {
    slot = std::make_unique<TQvFont>(label ? fonts_.LabelFont : fonts_.DataFont);
    TQvConfiguration* session = Session();
    // The conditional yields a temporary string, whose life the reference extends to the end of
    // the block.
    const std::string& id = entry.Column ? (label ? entry.Column->LabelFontID() : entry.Column->DataFontID()) : "";
    // A font name the session does not know leaves the grid's own label or data font in place.
    if (session && !id.empty() && HasFont(*session, id)) {
      if (std::unique_ptr<TQvFont> named = GetFontProperty(*session, id)) *slot = *named;
    }
  }
  return *slot;
}

// Selection alone is not enough: the grid must also draw the focused cell as selected or select
// whole rows. The position plays no part.
bool TGridManager::IsCellHighlighted(int, int, TGridDrawState state) {
  return state.Contains(gdSelected) && (Options().Contains(goDrawFocusSelected) || Options().Contains(goRowSelect));
}

// Fills the cell with the canvas's current brush and writes one clipped line of text, so callers
// set font, pen and brush beforehand. Mode 0 aligns left and 2 aligns right; another mode or a
// null text draws nothing, not even the background.
void TGridManager::DrawCellText(QPainter& canvas, const TRect& rect, int x_offset, int mode, const char* text,
                                int y_offset) {
  if (!text || (mode != 0 && mode != 2)) return;
  const QRect box = ToQRect(rect);
  canvas.save();
  canvas.setClipRect(box);
  canvas.fillRect(box, canvas.brush());
  const QString shown = QString::fromUtf8(text);
  const QFontMetrics metrics(canvas.font());
  // drawText wants the baseline, not the top: with Top 20, offset 2 and an ascent of 11 the text
  // stands on 33.
  const int baseline = rect.Top + y_offset + metrics.ascent();
  // Right-aligned text keeps 3 pixels free: with Right 100 and a text 40 wide it begins at 57.
  const int x = mode == 0 ? rect.Left + x_offset : rect.Right - 3 - metrics.horizontalAdvance(shown);
  canvas.drawText(x, baseline, shown);
  canvas.restore();
}

void TGridManager::DrawCell(int col, int row, const TRect& rect, TGridDrawState state) {
  TDBServer* server = Server();
  // While the server is fetching, nothing is painted, which keeps painting from reading records at
  // that time.
  if (server && server->IsFetching()) return;
  QPainter* canvas = Canvas();
  if (!canvas) return;
  TDrawingScope scope(drawing_, drawing_col_, drawing_record_);
  const bool fixed = state.Contains(gdFixed);
  canvas->setFont(fixed ? fonts_.LabelFont.font : fonts_.DataFont.font);
  canvas->setPen(fixed ? fonts_.LabelFont.color : fonts_.DataFont.color);
  canvas->setBrush(fixed ? ColorValue(clBtnFace, &palette()) : Color());
  // A negative `r` is a title row and a negative `c` the indicator column; the branches below rest
  // on these signs.
  const int r = row - TitleOffset;
  const int c = col - IndicatorOffset;
  // The cell being edited is left unpainted, as its open editor stands there.
  if (Editing() && col == Col() && row == Row()) return;
  // Calculated values are brought up to date before the cell's text is read further down.
  if (r >= 0 && r < GetRecordCount() && !state.Contains(gdBottomFixed)) RecordCalculation(r);
  TColumnIndex* entry = c >= 0 && c < DisplayColumnListCount() ? &DisplayColumnEntry(c) : nullptr;
  const QRect box = ToQRect(rect);
  if (r < 0 || state.Contains(gdBottomFixed)) {
    canvas->fillRect(box, canvas->brush());
    if (entry && entry->Column) {
      if (state.Contains(gdBottomFixed)) {
        // For bottom fixed cells `row` counts the total rows and is no grid row, so it goes to the
        // column unchanged.
        const int total_row = row;
        const int alignment = entry->Column->GetTotalAlignment(total_row);
        const TQvFont& font = ColumnFont(*entry, false);
        canvas->setFont(font.font);
        canvas->setPen(font.color);
        const std::string text = entry->Column->GetTotalText(total_row);
        // Alignment 0 becomes text mode 0 and 1 becomes mode 2; with other values the total is not
        // written and only the background shows.
        if (alignment == 0 || alignment == 1)
          DrawCellText(*canvas, rect, kTextOffset, alignment == 0 ? 0 : 2, text.c_str(), kTextOffset);
      } else {
        const TQvFont& font = ColumnFont(*entry, true);
        canvas->setFont(font.font);
        canvas->setPen(font.color);
        const std::string caption = entry->Column->GetCaption();
        DrawCellText(*canvas, rect, kTextOffset, 0, caption.c_str(), kTextOffset);
      }
    }
  } else if (c < 0) {
    canvas->fillRect(box, canvas->brush());
    DrawIndicatorCell(*canvas, row, rect);
  } else if (entry) {
    DrawDataCell(*canvas, c, r, rect, state);
  }
  // A light line along the left and top edges makes fixed cells look raised. It comes last, since
  // the fills above would cover it.
  if (fixed && Options().Contains(goFixedVertLine) && Options().Contains(goFixedHorzLine)) {
    canvas->setPen(ColorValue(clBtnHighlight, &palette()));
    canvas->drawLine(rect.Left, rect.Bottom - 1, rect.Left, rect.Top);
    canvas->drawLine(rect.Left, rect.Top, rect.Right - 1, rect.Top);
  }
}

void TGridManager::DrawIndicatorCell(QPainter& canvas, int row, const TRect& rect) {
  // The last grid row is the one for a new record, so no stored record is asked for its bookmark
  // or status.
  const bool trailing = row == RowCount() - 1;
  const int record = row - TitleOffset;
  // In query mode the column shows the connectors between the query rows and none of the glyphs.
  if (InQueryMode()) {
    const TQueryRowCode connector = GetQueryRowCode(record);
    QFont font("MS Sans");
    font.setPointSize(9);
    font.setBold(true);
    canvas.setFont(font);
    DrawCellText(canvas, rect, kTextOffset, connector.RightAligned ? 2 : 0, connector.Code.c_str(), kTextOffset);
    return;
  }
  // The bookmark corner is drawn in each bookmarked row, whereas all that follows is drawn only in
  // the current one.
  if (!trailing && GetRecordBookmarked(record)) {
    const QPoint corner[] = {
        {rect.Left + 1, rect.Top + 1}, {rect.Left + 1, rect.Top + 6}, {rect.Left + 6, rect.Top + 1}};
    canvas.save();
    canvas.setPen(QColor(Qt::blue));
    canvas.setBrush(QColor(Qt::white));
    canvas.drawPolygon(corner, 3);
    canvas.restore();
  }
  if (row != Row()) return;
  // The arrow keeps 2 pixels from the right edge and a second glyph stands 7 pixels to its left:
  // with Right 20 they begin at 12 and 5. In a row 17 high, y is 3 below the top.
  const int x = rect.Right - kGlyphWidth - 2;
  const int y = rect.Top + (rect.Bottom - rect.Top - kGlyphHeight) / 2;
  canvas.drawImage(x, y, IndicatorImage(0));
  TDBServer* server = Server();
  if (trailing) {
    canvas.drawImage(x - 7, y, IndicatorImage(2));
  } else if ((state_ == gmInsert || state_ == gmBrowse) && !(server && server->IsFetching()) && dataset_ &&
             record >= 0 && record < dataset_->GetRecordCount()) {
    const int status = dataset_->GetRecordStatus(record);
    // The first test that holds wins, so a record that is both deleted and modified shows the
    // cross. The cross goes over the arrow, the other two glyphs beside it.
    if (status & 0x40) {
      canvas.drawImage(x - 7, y, IndicatorImage(4));
    } else if (status & rsGridDeleted) {
      canvas.drawImage(x, y, IndicatorImage(3));
    } else if (status & rsGridModified) {
      canvas.drawImage(x - 7, y, IndicatorImage(1));
    }
  }
}

// Answers for one of the two highlights per call: the column is configured "Y" for required or "O"
// for optional, and the cell's own setting overrides that. With "Y" configured and 2 in the cell,
// the answer for required is false. The dataset must exist, which DrawDataCell checks first.
bool TGridManager::IsRequiredHighlight(TColumnIndex& entry, int record, bool required) {
  if (!entry.Column || entry.DataIndex < 0) return false;
  const std::string configured = UpperCase(entry.Column->GetRequired());
  bool on = configured == (required ? "Y" : "O");
  IDrawCellInfo* info = dataset_->GetCellInfo(entry.DataIndex, record);
  if (info && info->GetExists()) on = TriStateOr(required ? info->GetRequired() : info->GetOptional(), on);
  return on;
}

// Settles font and colours in layers, each overriding the one before: grid, column, record state,
// configured colours, required or optional background, highlight. Only then is the text drawn, by
// the column's editor.
void TGridManager::DrawDataCell(QPainter& canvas, int c, int r, const TRect& rect, TGridDrawState state) {
  TColumnIndex& entry = DisplayColumnEntry(c);
  TColumnComponent* column = entry.Column;
  auto* editor = column ? dynamic_cast<IGridEditor*>(column->Editor()) : nullptr;
  const int trailing_row = RowCount() - 1;
  // The trailing row counts as not existing even if the dataset has a record at that index, so it
  // is drawn empty.
  const bool exists = dataset_ && r >= 0 && r < dataset_->GetRecordCount() && r + TitleOffset != trailing_row;
  const QPalette& pal = palette();
  // Passed to the editor with the text: 3 for a deleted record, 5 for a pseudo record, 9 for a
  // read-only cell, 0 otherwise.
  int kind = 0;
  IDrawCellInfo* cell_info = nullptr;
  bool deleted = false;
  if (exists) {
    const TQvFont& font = ColumnFont(entry, false);
    canvas.setFont(font.font);
    canvas.setPen(font.color);
    cell_info = entry.DataIndex >= 0 ? dataset_->GetCellInfo(entry.DataIndex, r) : nullptr;
    const int status = dataset_->GetRecordStatus(r);
    const bool verdict = (column && column->ReadOnly()) || (cell_info && cell_info->GetReadOnly() == 1);
    // Deleted outranks pseudo, and both outrank read-only, so a deleted record in a read-only
    // column keeps the deleted font.
    if (status & rsGridDeleted) {
      deleted = true;
      canvas.setFont(fonts_.DeletedFont.font);
      canvas.setPen(fonts_.DeletedFont.color);
      kind = 3;
    } else if ((status & 0x0B) == rsGridPseudo) {
      canvas.setFont(fonts_.PseudoFont.font);
      canvas.setPen(fonts_.PseudoFont.color);
      kind = 5;
    } else {
      const bool stored = (status & rsGridStored) != 0;
      // A stored record needs the right to update and its own write permission. A new one needs
      // the right to add and a column whose key is not numbered by the save. In query mode nothing
      // counts as read-only.
      const bool read_only = !InQueryMode() && (verdict || (stored && !CanUpdate) ||
                                                (!stored && (!CanAdd || (column && column->KeyNumberedBySave()))) ||
                                                (stored && RecordLacksWrite(r)));
      // The editor has a say: where ShowsReadOnly declines, or the column has no editor, the cell
      // keeps its ordinary font.
      if (read_only && editor && editor->ShowsReadOnly(true)) {
        canvas.setFont(fonts_.ReadOnlyFont.font);
        canvas.setPen(fonts_.ReadOnlyFont.color);
        kind = 9;
      }
    }
  }
  // Colours: column, then record, then cell.
  if (column) {
    if (ColorIsSet(column->GetBackgroundColor())) canvas.setBrush(ColorValue(column->GetBackgroundColor(), &pal));
    if (ColorIsSet(column->GetForegroundColor())) canvas.setPen(ColorValue(column->GetForegroundColor(), &pal));
  }
  if (exists) {
    // Index -1 asks for the record's own info. It comes first, so that a colour set for the single
    // cell wins.
    for (IDrawCellInfo* info : {dataset_->GetCellInfo(-1, r), cell_info}) {
      if (!info || !info->GetExists()) continue;
      if (ColorIsSet(info->GetBackgroundColor())) canvas.setBrush(ColorValue(info->GetBackgroundColor(), &pal));
      if (ColorIsSet(info->GetForegroundColor())) canvas.setPen(ColorValue(info->GetForegroundColor(), &pal));
    }
  }
  // Only empty cells of records that are not deleted get these backgrounds, and required is tried
  // before optional. They replace a background configured above but leave the text colour alone.
  if (exists && !deleted && entry.DataIndex >= 0 && (state_ == gmInsert || state_ == gmBrowse) && grid_component_) {
    const std::int32_t required_color = grid_component_->RequiredBackgroundColor();
    const std::int32_t optional_color = grid_component_->OptionalBackgroundColor();
    const bool empty = GetAsString(c, r).empty();
    if (ColorIsSet(required_color) && empty && IsRequiredHighlight(entry, r, true)) {
      canvas.setBrush(ColorValue(required_color, &pal));
    } else if (ColorIsSet(optional_color) && empty && IsRequiredHighlight(entry, r, false)) {
      canvas.setBrush(ColorValue(optional_color, &pal));
    }
  }
  const QRect box = ToQRect(rect);
  canvas.fillRect(box, canvas.brush());
  // The highlight disappears when the grid loses the focus or an editor is open.
  const bool highlighted = IsCellHighlighted(c + IndicatorOffset, r + TitleOffset, state) && hasFocus() && !Editing();
  if (highlighted) {
    canvas.setBrush(ColorValue(clHighlight, &pal));
    canvas.setPen(ColorValue(clHighlightText, &pal));
  }
  // The cell can hide itself with 2 but cannot show itself when its column is hidden; other values
  // leave the matter to the column.
  const bool visible =
      (!column || column->IsVisible()) && entry.ConfiguredVisible && !(cell_info && cell_info->GetVisible() == 2);
  if (visible) {
    canvas.fillRect(box, canvas.brush());
    if (ContentDrawing && editor) {
      // Set before the call, so that code run by the editor's drawing can tell which cell is being
      // painted. The scope in DrawCell resets both.
      drawing_col_ = c;
      drawing_record_ = r;
      editor->SetGridManager(this);
      if (r + TitleOffset == trailing_row) {
        editor->DrawGridCell(*this, rect, kind, std::string());
      } else if (exists) {
        editor->DrawGridCell(*this, rect, kind, GetCellText(c, r));
      }
    }
  } else if (!highlighted && grid_component_) {
    // A hidden cell is filled without its text. Without a valid hidden colour it keeps the
    // background worked out above.
    const QColor hidden = ColorValue(grid_component_->GetHiddenCellColor(), &pal);
    if (hidden.isValid()) {
      canvas.setBrush(hidden);
      canvas.setPen(hidden);
    }
    canvas.fillRect(box, canvas.brush());
  } else {
    // A hidden cell that is highlighted shows the highlight colour, so the selection stays visible
    // there, but still no text.
    canvas.fillRect(box, canvas.brush());
  }
  if (ContentDrawing && !design_mode_ && Options().Contains(goDrawFocusSelected) && c + IndicatorOffset == Col() &&
      r + TitleOffset == Row()) {
    canvas.save();
    canvas.setPen(QPen(pal.color(QPalette::Text), 1, Qt::DotLine));
    canvas.setBrush(Qt::NoBrush);
    // An outline one pixel wide drawn by drawRect reaches one pixel beyond width and height, so
    // the box is reduced to stay inside the cell.
    canvas.drawRect(box.adjusted(0, 0, -1, -1));
    canvas.restore();
  }
}

// --- Navigation.

void TGridManager::First() { MoveBy(TitleOffset - Row()); }
// Aims at the last record, not at the trailing row: with 12 rows and a title offset of 1 the
// target is row 10, while row 11 is for new records.
void TGridManager::Last() { MoveBy(RowCount() - Row() - TitleOffset - 1); }
void TGridManager::Next() { MoveBy(1); }
void TGridManager::Previous() { MoveBy(-1); }

void TGridManager::New() {
  // The target lies one past the last row; MoveBy clamps it to the trailing row.
  MoveBy(RowCount() - Row());
  FocusFirstEditable(true);
}

bool TGridManager::CanSelectRecord(int record) {
  const int count = GetRecordCount();
  // An index outside the records stands for the trailing row, which is open for a query when
  // finding is allowed and otherwise when adding is.
  if (record >= count || record < 0) return InQueryMode() ? CanFind : CanAdd;
  return !GetRecordDeleted(record);
}

// Skips rows that may not be entered. With a title offset of 1 and record 2 deleted, going forward
// from row 3 gives row 4.
int TGridManager::NextSelectableRow(int row, bool forward) {
  const int count = GetRecordCount();
  if (count <= 0) return TitleOffset;
  int record = row - TitleOffset;
  if (forward) {
    // The bound includes `count` itself, which is the trailing row's index, so going forward may
    // end on the row for a new record.
    for (; record <= count; ++record)
      if (CanSelectRecord(record)) return record + TitleOffset;
    return TitleOffset;
  }
  for (; record >= 0; --record)
    if (CanSelectRecord(record)) return record + TitleOffset;
  // Nothing to enter before: search forward from the first record row; when nothing at all
  // may be entered that answers the first record row, so the search ends.
  return NextSelectableRow(TitleOffset, true);
}

bool TGridManager::CanLeaveRecord(int record) {
  if (InQueryMode() || record < 0 || record >= GetRecordCount()) return true;
  // Required fields are checked only for a modified record, so one that merely lacks values can be
  // passed through unchanged.
  if (!GetRecordModified(record)) return true;
  try {
    return CheckRequiredFields(record);
  } catch (const EMissingColException&) {
    return false;  // the user goes back to the record
  }
}

void TGridManager::KeepLeaveTargetKeys() {
  // Works only while MoveBy is asking to leave a record, and only once per move: a later call
  // would read the keys from rows that have already shifted.
  if (leave_target_row_ >= 0 && !leave_target_keys_) leave_target_keys_ = GetPrimaryKeyValues(leave_target_row_);
}

// The common path of record moves: post the edit, find a row that may be entered, leave the old
// record, then set row and state and announce the change. A refusal on the way leaves the grid on
// its row.
void TGridManager::MoveBy(int delta) {
  if (delta == 0) return;
  ShowBulkProgress();
  if (!PostPendingEdit()) return;
  const int last = RowCount() - 1;
  // Clamping comes before skipping: Page Down near the end goes to the last row, and
  // NextSelectableRow then judges that row.
  int target = std::clamp(Row() + delta, static_cast<int>(TitleOffset), std::max<int>(TitleOffset, last));
  target = NextSelectableRow(target, delta > 0);
  if (target == Row()) return;
  // The key values of the target's record are only needed when leaving changes the rows; what
  // may change them takes them first (KeepLeaveTargetKeys).
  std::unique_ptr<TPrimaryKeyValuesList> keys;
  const int count_before = GetRecordCount();
  bool can_leave = false;
  {
    // Sets the target row for the time of CanLeaveRecord. Its destructor hands the keys taken
    // meanwhile to `keys` and restores the former row and keys, so a move started inside another,
    // or an exception, leaves the outer move's values intact.
    struct TLeaveTarget {
      TGridManager& grid;
      int row;
      std::unique_ptr<TPrimaryKeyValuesList> keys;
      std::unique_ptr<TPrimaryKeyValuesList>& taken;
      ~TLeaveTarget() {
        taken = std::move(grid.leave_target_keys_);
        grid.leave_target_row_ = row;
        grid.leave_target_keys_ = std::move(keys);
      }
    } leave_target{*this, std::exchange(leave_target_row_, target), std::move(leave_target_keys_), keys};
    can_leave = CanLeaveRecord(GetCurrentRecord());
  }
  if (!can_leave) return;
  // When leaving the record has changed the number of rows, the target's row number may mean
  // another record, so it is looked up by its key. If it is not found, the old number is clamped
  // and used.
  if (GetRecordCount() != count_before && keys && keys->Count() > 0) {
    const int found = FindRecordByKey(*keys);
    target = found >= 0 ? found : target;
    target = std::clamp(target, static_cast<int>(TitleOffset), std::max<int>(TitleOffset, RowCount() - 1));
    target = NextSelectableRow(target, delta > 0);
    if (target == Row()) return;
  }
  SetRow(target);
  // The row decides between the two states: insert on the trailing row, browse elsewhere. Other
  // states, such as a query, are kept.
  if (state_ == gmInsert || state_ == gmBrowse) SetState(Row() == RowCount() - 1 ? gmInsert : gmBrowse);
  if (display_mode_ == dmDetail) {
    // The detail controls are filled with the new record before anyone is told of the change.
    PopulateDetail(-1, nullptr);
    CurrentRecordChanged();
    return;
  }
  // The whole view is repainted: the rows left and entered need no rectangles of their own.
  viewport()->update();
  CurrentRecordChanged();
}

bool TGridManager::SelectColumn(int grid_col) {
  // The shown columns: the invisible ones are listed last and have no grid column.
  const int count = std::min(DisplayColumnListCount(), ColCount() - IndicatorOffset);
  if (count <= 0) return false;
  // A column outside the shown range becomes the nearest one, so Left in the first column stays
  // there.
  const int c = std::clamp(grid_col - IndicatorOffset, 0, count - 1);
  const int target = c + IndicatorOffset;
  if (display_mode_ == dmDetail && target == Col()) return false;
  if (display_mode_ == dmTabular) {
    const int before = Col();
    // A field that refuses to be left keeps the edit open: the grid stays on its column.
    if (!PostCellEdit()) return false;
    // Posting the edit may itself have moved the grid to another column. That move stands, and the
    // column asked for is dropped.
    if (Col() != before) return true;
  }
  if (target != Col()) FocusCell(target, Row(), true);
  // Taken after the focus has moved, so a refused edit above leaves the old current column in
  // place.
  current_column_ = DisplayColumnEntry(c).Column;
  ShowColumnHint(current_column_);
  if (display_mode_ == dmDetail && current_column_) {
    if (auto* editor = dynamic_cast<IGridEditor*>(current_column_->Editor())) editor->MakeActive();
  }
  return true;
}

void TGridManager::DoExitFirst() {
  // Reached only when TabWrap is off: Tab going back from the first field has nowhere to go inside
  // the grid.
  if (OnExitFirst) OnExitFirst(*this);
}

void TGridManager::DoExitLast() {
  if (OnExitLast) OnExitLast(*this);
}

// Tab and Shift+Tab: one step along DataEntryOrder if it is filled, else along the grid columns.
// Past either end the step goes on in the neighbouring record, and at the grid's ends it calls the
// exit handlers, or stays put when TabWrap is on.
void TGridManager::MoveInNavigationOrder(bool forward) {
  const int first_record_row = TitleOffset;
  const int trailing_row = RowCount() - 1;
  if (!DataEntryOrder.empty()) {
    const auto at = std::find(DataEntryOrder.begin(), DataEntryOrder.end(), current_column_);
    // A current column missing from the order gives no position to step from, so the error is
    // reported and the focus stays.
    if (at == DataEntryOrder.end()) {
      ReportConfigurationError(Session(), "TGridManager.KeyDown: Out of Navigation order - KeyDown");
      return;
    }
    const int position = static_cast<int>(at - DataEntryOrder.begin()) + (forward ? 1 : -1);
    auto column_of = [this](TColumnComponent* column) {
      // A null entry in the order leads to the first shown column.
      return column ? GetColumnIndexOfComponent(*column) + IndicatorOffset : IndicatorOffset;
    };
    if (position < 0) {
      if (Row() != first_record_row) {
        // The column is selected first, which posts the edit; the record changes only if that was
        // not refused.
        if (SelectColumn(column_of(DataEntryOrder.back()))) Previous();
      } else if (!TabWrap) {
        DoExitFirst();
      }
    } else if (position >= static_cast<int>(DataEntryOrder.size())) {
      // In this order, stepping past the last column ends on the trailing row and also on the row
      // above it, whereas the plain column order below ends only on the trailing row.
      if (Row() == trailing_row || Row() == trailing_row - 1) {
        if (!TabWrap) DoExitLast();
      } else if (SelectColumn(column_of(DataEntryOrder.front()))) {
        Next();
      }
    } else {
      SelectColumn(column_of(DataEntryOrder[static_cast<std::size_t>(position)]));
    }
    return;
  }
  // With four shown columns and the focus in the last, the target lies past last_col, so the step
  // leads to the first column of the next record.
  const int target = Col() + (forward ? 1 : -1);
  const int last_col = ColCount() - 1;
  if (target >= IndicatorOffset && target <= last_col) {
    SelectColumn(target);
  } else if (target < IndicatorOffset) {
    if (Row() == first_record_row) {
      if (!TabWrap) DoExitFirst();
    } else if (SelectColumn(last_col)) {
      Previous();
    }
  } else if (Row() == trailing_row) {
    if (!TabWrap) DoExitLast();
  } else if (SelectColumn(IndicatorOffset)) {
    Next();
  }
}

void TGridManager::FocusNextField(bool forward) {
  // The editor being left knows that the focus moves on, for the duration.
  struct TMoving {
    IGridEditor* editor;
    ~TMoving() {
      if (editor) editor->SetMovingToNextCell(false);
    }
  } moving{EditorOfColumn(current_column_)};
  if (moving.editor) moving.editor->SetMovingToNextCell(true);
  if (display_mode_ == dmTabular) {
    // KeyDown takes the key by reference and clears it, so it needs a variable of its own.
    int key = Qt::Key_Tab;
    KeyDown(key, forward ? Qt::NoModifier : Qt::ShiftModifier);
  } else if (IsFocusWithin(InternalScroll()) || hasFocus()) {
    FocusNextControl(forward);
  }
}

void TGridManager::FocusFirstEditable(bool force) {
  if (display_mode_deferred_) return;
  // An editor that is enabled and not read-only.
  auto editable = [this](TColumnComponent* column) {
    IGridEditor* editor = EditorOfColumn(column);
    QWidget* widget = editor ? editor->EditorWidget() : nullptr;
    // An editor without a window counts as enabled, as it has nothing that could be disabled.
    return editor && (!widget || widget->isEnabled()) && !editor->ReadOnly();
  };
  // Without `force`, a current column that can already be edited is kept.
  if (!force && current_column_ && editable(current_column_)) return;
  if (display_mode_ == dmDetail) {
    // The detail controls must exist before one of them can take the focus.
    if (!detail_shown_) SetupDetailLayout(nullptr);
    FocusDetailControl(force);
    return;
  }
  const int count = std::min(DisplayColumnListCount(), ColCount() - IndicatorOffset);
  if (count <= 0) return;
  // Stays 0 when no column qualifies, so the first shown column gets the focus even if it is
  // read-only.
  int chosen = 0;
  for (int c = 0; c < count; ++c) {
    TColumnComponent* column = DisplayColumnEntry(c).Column;
    // A column without an editor qualifies as long as it is not read-only itself.
    if (column && !column->ReadOnly() && (!EditorOfColumn(column) || editable(column))) {
      chosen = c;
      break;
    }
  }
  if (chosen + IndicatorOffset != Col()) FocusCell(chosen + IndicatorOffset, Row(), true);
  current_column_ = DisplayColumnEntry(chosen).Column;
  ShowColumnHint(current_column_);
}

// Tells whether a click may go on. It may where clicks take no focus or in design mode; otherwise
// the grid tries to get the focus, and the answer is whether it did.
bool TGridManager::CanFocusOnClick() {
  if (!FocusOnClick || focusPolicy() == Qt::NoFocus || design_mode_) return true;
  if (notebook_) {
    TGridManager* active = notebook_->ActiveGrid();
    if (active) {
      // The edit is posted as it is left: a value the field refuses keeps the focus there.
      active->post_edit_ = true;
      // The notebook's active grid has to let go of its control first; if it refuses, this grid
      // does not ask for the focus and the click is dropped.
      if (active->ExitActiveControl(true)) setFocus(Qt::MouseFocusReason);
    } else if (UpperCase(notebook_->CurrentTabName()) == "EXPLORER") {
      setFocus(Qt::MouseFocusReason);
    }
  } else {
    setFocus(Qt::MouseFocusReason);
  }
  return hasFocus();
}

// --- Keys.

void TGridManager::FinishKeyMove(TGridCoord target, TGridCoord top_left, bool shift) {
  // The open edit is posted as for any other move (its value stored, or the move refused).
  if (Editing() && !PostPendingEdit()) return;
  TGridDrawInfo info;
  CalcDrawInfo(info);
  const int last_row = RowCount() - 1;
  const int last_col = ColCount() - 1;
  // The upper bound is raised to at least the lower one, because std::clamp requires that order
  // and the grid may have nothing but fixed columns.
  top_left.X = std::clamp(top_left.X, FixedCols(), std::max(FixedCols(), last_col));
  top_left.Y = std::clamp(top_left.Y, static_cast<int>(TitleOffset), std::max<int>(TitleOffset, last_row));
  if (top_left.X != LeftCol() || top_left.Y != TopRow()) MoveTopLeft(top_left.X, top_left.Y);
  target.X = std::clamp(target.X, FixedCols(), std::max(FixedCols(), last_col));
  target.Y = std::clamp(target.Y, FixedRows(), std::max(FixedRows(), last_row));
  const bool row_changes = target.Y != Row();
  // The record is checked only when the row changes; a move within the row passes without it.
  if (row_changes && !CanLeaveRecord(GetCurrentRecord())) return;
  if (!row_changes && target.X == Col()) return;
  FocusCell(target.X, target.Y, !shift);
  const int c = Col() - IndicatorOffset;
  // The move may end in a column without a list entry, such as the indicator; the current column
  // then stays as it was.
  if (c >= 0 && c < DisplayColumnListCount()) current_column_ = DisplayColumnEntry(c).Column;
  if (row_changes) CurrentRecordChanged();
}

void TGridManager::KeyDown(int& key, Qt::KeyboardModifiers shift) {
  // `key` goes in and out: 0 on return means consumed. A key the grid may not accept is consumed
  // as well.
  if (!CanGridAcceptKey(key, shift)) key = 0;
  if (key == 0) return;
  const bool ctrl = shift.testFlag(Qt::ControlModifier);
  const bool with_shift = shift.testFlag(Qt::ShiftModifier);
  const int visible_rows = std::max(1, VisibleRowCount());
  const int handled = key;
  // Cleared at the start, so each branch counts as handled unless it puts the key back.
  key = 0;
  if (display_mode_ == dmDetail) {
    // In detail display the page keys step by one record, and the jumps to either end need Ctrl.
    // All other keys are consumed without effect.
    switch (handled) {
      case Qt::Key_PageUp: Previous(); break;
      case Qt::Key_PageDown: Next(); break;
      case Qt::Key_End:
      case Qt::Key_Down:
        if (ctrl) Last();
        break;
      case Qt::Key_Home:
      case Qt::Key_Up:
        if (ctrl) First();
        break;
      default: break;
    }
    return;
  }
  const int last_row = RowCount() - 1;
  const int last_col = ColCount() - 1;
  TGridCoord target{Col(), Row()};
  TGridCoord top_left{LeftCol(), TopRow()};
  const bool row_select = Options().Contains(goRowSelect);
  if (ctrl) {
    switch (handled) {
      case Qt::Key_PageUp: target.Y = TitleOffset; break;
      case Qt::Key_End: target = {last_col, last_row}; break;
      case Qt::Key_PageDown: target.Y = last_row; break;
      case Qt::Key_Home: target = {FixedCols(), FixedRows()}; break;
      case Qt::Key_Left:
        target.X = FixedCols();
        // The scroll position moves with the target, so the first column comes into view even when
        // the cell was focused already.
        top_left.X = FixedCols();
        break;
      case Qt::Key_Up: --target.Y; break;
      case Qt::Key_Right:
        target.X = last_col;
        top_left.X = last_col;
        break;
      case Qt::Key_Down: ++target.Y; break;
      case Qt::Key_Insert: CopyToClipboard(shift, Qt::Key_Insert); return;
      default: return;
    }
    FinishKeyMove(target, top_left, false);
    return;
  }
  if (!with_shift) {
    switch (handled) {
      case Qt::Key_Tab:
        if (!shift.testFlag(Qt::AltModifier)) MoveInNavigationOrder(true);
        break;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        // Not editing, the Enter character that follows opens the editor (KeyPress).
        if (Editing()) {
          PostCellEdit();
        } else {
          key = handled;
        }
        break;
      case Qt::Key_Escape:
        // With the editor always shown, Escape does not cancel the edit here.
        if (!Options().Contains(goAlwaysShowEditor)) CancelCellEdit();
        break;
      case Qt::Key_F2:
        if (!Editing()) ShowEditorWithCaretAtEnd();
        break;
      case Qt::Key_PageUp: MoveBy(-visible_rows); break;
      case Qt::Key_PageDown: MoveBy(visible_rows); break;
      case Qt::Key_End:
        // With a single shown column, or whole rows selected, there is nowhere to go sideways, so
        // End and Home move between records instead.
        if (ColCount() - IndicatorOffset == 1 || row_select) {
          Last();
        } else {
          SelectColumn(last_col);
        }
        break;
      case Qt::Key_Home:
        if (ColCount() - IndicatorOffset == 1 || row_select) {
          First();
        } else {
          SelectColumn(IndicatorOffset);
        }
        break;
      case Qt::Key_Left:
        if (row_select) {
          Previous();
        } else {
          SelectColumn(Col() - 1);
        }
        break;
      case Qt::Key_Up: Previous(); break;
      case Qt::Key_Right:
        if (row_select) {
          Next();
        } else {
          SelectColumn(Col() + 1);
        }
        break;
      case Qt::Key_Down: Next(); break;
      // A key not handled here goes back to the caller, unlike in the Ctrl and detail branches.
      default: key = handled; break;
    }
    return;
  }
  int k = handled;
  if (IsRightToLeft() && (k == Qt::Key_Left || k == Qt::Key_Right))
    k = k == Qt::Key_Left ? Qt::Key_Right : Qt::Key_Left;
  switch (k) {
    case Qt::Key_Tab: MoveInNavigationOrder(false); return;
    case Qt::Key_Shift: return;
    case Qt::Key_PageUp:
      // Target and top row shift by the same amount, so the cell keeps its place on the screen as
      // far as the grid's ends allow.
      target.Y -= visible_rows;
      top_left.Y -= visible_rows;
      break;
    case Qt::Key_PageDown:
      target.Y += visible_rows;
      top_left.Y += visible_rows;
      break;
    case Qt::Key_End: target.X = last_col; break;
    case Qt::Key_Home: target.X = FixedCols(); break;
    case Qt::Key_Left: --target.X; break;
    case Qt::Key_Up: --target.Y; break;
    case Qt::Key_Right: ++target.X; break;
    case Qt::Key_Down: ++target.Y; break;
    case Qt::Key_Insert: PasteFromClipboard(); return;
    case Qt::Key_Delete: CutToClipboard(shift); return;
    default: key = handled; return;
  }
  FinishKeyMove(target, top_left, true);
}

void TGridManager::KeyPress(char& key) {
  // The second half of Enter: KeyDown lets the key through when no editor is open, and its
  // character opens one here.
  if (key == '\r') {
    if (display_mode_ == dmTabular) {
      if (Editing()) {
        PostCellEdit();
      } else {
        ShowCellEditor();
      }
    }
    key = 0;
    return;
  }
  // Delete (127) is a command key, never typed text.
  const auto code = static_cast<unsigned char>(key);
  // 8 is Backspace. The code is unsigned, so bytes from 128 upwards also count as typed text and
  // not as negative values.
  if (DisplayColumnListCount() > 0 && cell_editor_allowed_ && (code == 8 || (code >= 32 && code != 127))) {
    ShowEditorWithKey(key);
    key = 0;
    return;
  }
  TDrawGrid::KeyPress(key);
}

// --- Mouse.

void TGridManager::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y, bool double_click) {
  if (DisplayColumnListCount() == 0) return;
  const TGridCoord hit = MouseCoord(x, y);
  // A point outside the cells gives a negative coordinate.
  if (hit.X < 0 || hit.Y < 0) return;
  // The bands of right and bottom fixed cells lie along the client area's right and bottom edges.
  if (x >= ClientWidth() - RightFixedCols() * DefaultRightFixedColWidth() ||
      y >= ClientHeight() - BottomFixedRows() * DefaultBottomFixedRowHeight())
    return;
  if (double_click && button == Qt::LeftButton) {
    if (hit.X < IndicatorOffset && hit.Y >= TitleOffset) {
      try {
        // If the active field refuses to be left, the switch is given up and the main window gets
        // no message.
        SetDisplayMode(dmDetail);
      } catch (const ECancelActive&) {
        return;
      }
      if (TQvConfiguration* session = Session(); session && session->MainWindow())
        session->MainWindow()->DispatchSessionMessage(kSessionMessageDetail, 0);
      return;
    }
    if (hit.Y < TitleOffset && hit.X >= IndicatorOffset) {
      // A double click on a column border fits the column left of it; elsewhere on a title it
      // sorts by the column.
      if (MouseCoord(x + 5, y).X > hit.X) {
        AutoSizeColumn(hit.X);
      } else if (const int left = MouseCoord(x - 6, y).X; left >= 0 && left < hit.X) {
        // Just right of a border the column to the left is meant: 6 pixels back must already lie
        // in another column.
        AutoSizeColumn(left);
      } else {
        MenuColumn = hit.X;
        // A double click starts a new ascending order and does not extend the old one; that is the
        // meaning of the two flags.
        Sort(hit.X, false, true);
      }
      return;
    }
  }
  if (Sizing(x, y) || (hit.Y < TitleOffset && Options().Contains(goColMoving))) {
    // The edit is stored before the base class starts sizing or moving a column.
    PostCellEdit();
    TDrawGrid::MouseDown(button, shift, x, y, double_click);
    return;
  }
  if (button != Qt::LeftButton) return;
  const int trailing_row = RowCount() - 1;
  if (hit.X == Col() && hit.Y == Row()) {
    if (Editing() || !CanFocusOnClick() || shift.testFlag(Qt::ShiftModifier)) return;
    if (Row() == trailing_row && !InQueryMode() && !CanAdd) return;
    {
      // The base class handles press and release with the editor barred. It is opened only
      // afterwards, by the calls below, which pass on the mouse position.
      const bool was = cell_editor_allowed_;
      cell_editor_allowed_ = false;
      TDrawGrid::MouseDown(button, shift, x, y, double_click);
      TDrawGrid::MouseUp(button, shift, x, y);
      cell_editor_allowed_ = was;
    }
    if (hit.X < IndicatorOffset) return;
    if (Row() == trailing_row) {
      // The trailing row has no record for a cell widget to act on, so the editor opens directly.
      ShowEditorWithMouse(x, y, double_click);
    } else if (ClickCellWidget(x, y, double_click, hit.Y - TitleOffset, hit.X - IndicatorOffset) != 1) {
      ShowEditorWithMouse(x, y, double_click);
    }
    return;
  }
  if (!CanFocusOnClick()) return;
  const int before_col = Col();
  PostCellEdit();
  // Posting the edit has moved the grid to another column, so the clicked cell no longer counts.
  if (Col() != before_col) return;
  if (hit.Y < TitleOffset) return;
  if (hit.Y == Row()) {
    if (hit.X >= IndicatorOffset) {
      FocusCell(hit.X, hit.Y, true);
      current_column_ = DisplayColumnEntry(hit.X - IndicatorOffset).Column;
      ShowColumnHint(current_column_);
    }
    return;
  }
  // Both the old record and the clicked one are asked before anything moves, so a refusal leaves
  // the grid as it was.
  if (!CanLeaveRecord(GetCurrentRecord()) || !CanSelectRecord(hit.Y - TitleOffset)) return;
  const int before = Row();
  // A click on the indicator changes the record but keeps the column.
  FocusCell(hit.X >= IndicatorOffset ? hit.X : Col(), hit.Y, true);
  if (hit.X >= IndicatorOffset) {
    current_column_ = DisplayColumnEntry(hit.X - IndicatorOffset).Column;
    ShowColumnHint(current_column_);
  }
  if (state_ == gmInsert || state_ == gmBrowse) SetState(Row() == trailing_row ? gmInsert : gmBrowse);
  if (Row() != before) {
    CurrentRecordChanged();
    // The arrow moves from one row to the other, so the indicator cells of both are repainted.
    InvalidateCell(0, before);
    InvalidateCell(0, Row());
  }
}

void TGridManager::AutoSizeColumn(int grid_col) {
  const int c = grid_col - IndicatorOffset;
  if (grid_col <= 0 || c < 0 || c >= DisplayColumnListCount() || grid_col >= ColCount()) return;
  const QFontMetrics metrics(font());
  TColumnComponent* column = DisplayColumnEntry(c).Column;
  int widest = column ? metrics.horizontalAdvance(QString::fromStdString(column->GetCaption())) : 0;
  for (int record = 0; record < GetRecordCount(); ++record) {
    const std::string text = GetCellDisplayValue(grid_col, record + TitleOffset);
    // Cell texts get 10 pixels of room and the caption none. All records are measured, so the time
    // grows with their number.
    widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(text)) + 10);
  }
  // One column gets no more than the room beside column 0: with a grid 400 wide, column 0 at 20
  // and a text of 500, the width becomes 379.
  SetColWidths(grid_col, std::max(0, std::min(widest, width() - ColWidths(0) - 1)));
}

void TGridManager::Sort(int grid_col, bool add, bool ascending) {
  const int c = grid_col - IndicatorOffset;
  if (!grid_component_ || !grid_component_->SortColumns() || c < 0 || c >= DisplayColumnListCount()) return;
  TColumnComponent* column = DisplayColumnEntry(c).Column;
  if (!column) return;
  // The edit is stored while the rows still have their old order, so the value goes to the right
  // record.
  PostCellEdit();
  // Row numbers mean nothing after sorting, so the current record is remembered by its key and
  // looked up again at the end.
  const std::unique_ptr<TPrimaryKeyValuesList> keys = GetPrimaryKeyValues(Row());
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Qt stacks override cursors, so each one set must be restored once; the destructor does that
  // even when sorting throws.
  struct TRestoreCursor {
    ~TRestoreCursor() { QApplication::restoreOverrideCursor(); }
  } restore_cursor;
  TReflectedStringList* sort = grid_component_->SortColumns();
  if (!add) sort->Clear();
  // The sort column's cells are recalculated for all records first, so the order does not rest on
  // outdated values.
  for (int record = 0; record < GetRecordCount(); ++record) RecalculateCell(c, record);
  // A trailing " D" marks a descending column. Without `add` the list has just been cleared, so
  // this column becomes the only one.
  sort->Add(column->SourceColumnName() + (ascending ? "" : " D"));
  Sort();
  if (IsDatasetActive()) dataset_->ApplyFilter();
  if (const int found = keys ? FindRecordByKey(*keys) : -1; found >= 0) MoveToRowQuietly(found);
  if (IsHeaderGrid()) CurrentRecordChanged();
  InvalidateGrid();
}

// The editor is barred while the base class handles the release, so letting the button go does not
// open it.
void TGridManager::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
  const bool was = cell_editor_allowed_;
  cell_editor_allowed_ = false;
  TDrawGrid::MouseUp(button, shift, x, y);
  cell_editor_allowed_ = was;
}

// Rebuilds the variable part of the title menu for the clicked column. `col` must have a list
// entry, which mousePressEvent checks before the call.
void TGridManager::PopupTitleMenu(int col, const QPoint& global) {
  MenuColumn = col;
  // Back to the five fixed items, then the menu items of the clicked column.
  constexpr int kFixedTitleItems = 5;
  const QList<QAction*> actions = title_menu_->actions();
  // `actions` is a copy of the menu's list, so removing an action does not disturb the loop.
  for (int i = kFixedTitleItems; i < actions.size(); ++i) {
    title_menu_->removeAction(actions[i]);
    // The separator made by addSeparator belongs to the menu and would stay in memory after being
    // removed, so it is deleted here.
    if (actions[i]->parent() == title_menu_) delete actions[i];
  }
  for (QAction* item : column_menu_items_) delete item;
  column_menu_items_.clear();
  TColumnComponent* column = DisplayColumnEntry(col - IndicatorOffset).Column;
  const int children = column ? column->GetRelatedCount() : 0;
  for (int i = 0; i < children; ++i) {
    TQvComponent* child = column->GetSortedRelated(i);
    if (!child || child->ComponentTypeKey() != kMenuItemTypeKey) continue;
    // Added along with the first item, so a column without menu items gets no separator at the
    // menu's end.
    if (column_menu_items_.empty()) title_menu_->addSeparator();
    column_menu_items_.push_back(MakeMenuAction(*child));
    title_menu_->addAction(column_menu_items_.back());
  }
  // popup() returns at once; the chosen action runs later and finds its column in MenuColumn.
  title_menu_->popup(global);
}

void TGridManager::keyPressEvent(QKeyEvent* event) {
  // While an event is being handed to the editor, one arriving here is swallowed. Accepting it
  // also keeps Qt from passing it on to the parent.
  if (handing_to_editor_) {
    event->accept();
    return;
  }
  TDrawGrid::keyPressEvent(event);
}

void TGridManager::mouseDoubleClickEvent(QMouseEvent* event) {
  if (handing_to_editor_) {
    event->accept();
    return;
  }
  TDrawGrid::mouseDoubleClickEvent(event);
}

void TGridManager::mousePressEvent(QMouseEvent* event) {
  if (handing_to_editor_) {
    event->accept();
    return;
  }
  if (event->button() == Qt::LeftButton && event->modifiers().testFlag(Qt::ControlModifier)) {
    const QPoint at = event->position().toPoint();
    const TGridCoord hit = MouseCoord(at.x(), at.y());
    // Ctrl+click on a record's indicator bookmarks it; the trailing row has no record.
    if (hit.X >= 0 && hit.X < IndicatorOffset && hit.Y >= TitleOffset && hit.Y < RowCount() - 1) {
      const int record = hit.Y - TitleOffset;
      // Each Ctrl+click turns the mark over. The click goes no further, so the current record
      // stays as it is.
      SetRecordBookmarked(record, !GetRecordBookmarked(record));
      event->accept();
      return;
    }
  }
  if (event->button() == Qt::RightButton) {
    const QPoint at = event->position().toPoint();
    const TGridCoord hit = MouseCoord(at.x(), at.y());
    const int c = hit.X - IndicatorOffset;
    if (hit.Y >= 0 && hit.Y < TitleOffset && c >= 0 && c < DisplayColumnListCount()) {
      PopupTitleMenu(hit.X, event->globalPosition().toPoint());
    } else if (hit.X >= 0 && hit.X < IndicatorOffset && hit.Y >= 1 && hit.Y <= RowCount() - TitleOffset) {
      // Remembered for the menu's actions, because a right click does not move the grid to that
      // row.
      MenuRow = hit.Y;
      const TRect cell = CellRect(hit.X, hit.Y);
      cell_menu_->popup(viewport()->mapToGlobal(QPoint(cell.Right - 2, cell.Bottom - 2)));
    }
    // Right clicks end here even where no menu opens; the base class does not see them.
    event->accept();
    return;
  }
  TDrawGrid::mousePressEvent(event);
}

// The menus are opened by mousePressEvent; accepting the event keeps a parent from opening one of
// its own.
void TGridManager::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

void TGridManager::focusInEvent(QFocusEvent* event) {
  const bool was = cell_editor_allowed_;
  // Gaining the focus must not open the cell editor by itself.
  cell_editor_allowed_ = false;
  TDrawGrid::focusInEvent(event);
  cell_editor_allowed_ = was;
}

// --- Scroll bars.

void TGridManager::ScrollBarAction(Qt::Orientation bar, int action, int thumb) {
  // Using a scroll bar takes the focus as a click does, so it does nothing when the active field
  // will not be left.
  if (!CanFocusOnClick()) return;
  if (bar == Qt::Horizontal) {
    TDrawGrid::ScrollBarAction(bar, action, thumb);
    return;
  }
  const int rows = RowCount();
  const int visible = std::max(1, VisibleRowCount());
  const bool thumb_action = action == QAbstractSlider::SliderMove || action == kThumbPosition;
  const int position = thumb_action ? std::clamp(thumb, 0, 127) : 0;
  // The thumb runs from 0 to 127 whatever the number of rows: with 50 rows, position 64 gives 64 /
  // 127 * 50, cut to row 25.
  const int at = static_cast<int>(std::trunc(position / 127.0 * rows));
  if (display_mode_ == dmDetail) {
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub: Previous(); break;
      case QAbstractSlider::SliderSingleStepAdd: Next(); break;
      case QAbstractSlider::SliderPageStepSub: MoveBy(-visible); break;
      case QAbstractSlider::SliderPageStepAdd: MoveBy(visible); break;
      case QAbstractSlider::SliderToMinimum: First(); break;
      case QAbstractSlider::SliderToMaximum: Last(); break;
      default:
        if (!thumb_action) break;
        if (position == 0) {
          First();
        } else if (position == 127 || at >= rows - TitleOffset) {
          Last();
        } else {
          // In detail display the thumb moves to another record, so the row is turned into a
          // distance for MoveBy and its checks apply.
          MoveBy(at - Row());
        }
        break;
    }
    return;
  }
  // In tabular display only the view scrolls; the current record stays, even out of sight.
  int top = TopRow();
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: top -= 1; break;
    case QAbstractSlider::SliderSingleStepAdd: top += 1; break;
    case QAbstractSlider::SliderPageStepSub: top -= visible; break;
    case QAbstractSlider::SliderPageStepAdd: top += visible; break;
    case QAbstractSlider::SliderToMinimum: top = 1; break;
    case QAbstractSlider::SliderToMaximum: top = rows - visible; break;
    default:
      if (!thumb_action) return;
      if (position == 127) {
        top = rows - visible;
      } else if (position == 0) {
        top = 1;
      } else {
        // The row the thumb stands for is put in the middle: row 25 with 10 visible rows gives 20
        // as the top row.
        top = at - visible / 2;
      }
      break;
  }
  // The lower bound is applied last, so it wins when all rows fit: 6 rows with 10 visible give -4,
  // which becomes 1.
  top = std::max(1, std::min(top, rows - visible));
  if (top != TopRow()) SetTopRow(top);
  UpdateScrollPos();
}

// --- Private messages.

void TGridManager::GridActivated() {
  // The active grid's database is the one unnamed database references mean.
  if (Server() && Session()) SelectMainDatabase(*Session(), dataset_->GetDatabase());
  // The scroll area of the detail display is asked separately from the grid itself; the focus in
  // either one counts.
  auto focus_inside = [this] { return IsFocusWithin(this) || IsFocusWithin(internal_scroll_.get()); };
  if (!focus_inside()) {
    auto* editor = current_column_ ? dynamic_cast<IGridEditor*>(current_column_->Editor()) : nullptr;
    if (editor && editor->Visible()) {
      editor->MakeActive();
    } else {
      setFocus(Qt::OtherFocusReason);
    }
    // If the focus could not be brought here, the hook and the accessibility events are left out,
    // unless the display mode is still deferred and there is nothing to focus yet.
    if (!focus_inside() && !display_mode_deferred_) return;
  }
  if (grid_component_)
    RunHook(grid_component_->GridActiveCode(), grid_component_.get(), "grid active", "GridActiveCode");
  // Sent after the hook, so screen readers hear of the state the hook has left.
  NotifyGridAccessible(*this, EVENT_OBJECT_FOCUS);
  NotifyGridAccessible(*this, EVENT_OBJECT_SELECTION);
}

void TGridManager::GridDeactivated() {
  if (grid_component_)
    RunHook(grid_component_->GridInactiveCode(), grid_component_.get(), "grid inactive", "GridInActiveCode");
}

void TGridManager::HandleGridMessage(std::uint32_t msg) {
  // The subtraction is unsigned: a message below the base becomes a very large number and ends in
  // the default branch.
  switch (msg - kMsgPrivateBase) {
    case 0x00: FocusNextField(true); break;
    case 0x01: FocusNextField(false); break;
    case 0x0B: GridDeactivated(); break;
    case 0x0C: GridActivated(); break;
    case 0x0D: PostCellEdit(); break;
    case PM_GRIDREFRESH - kMsgPrivateBase:
      // One refresh for every permission change queued meanwhile.
      QCoreApplication::removePostedEvents(this, TWindowMessageEvent::TypeOf(PM_GRIDREFRESH));
      // The permissions come first, since the columns' states are then updated under the new
      // rights.
      UpdatePermissions();
      UpdateColumnStates(nullptr);
      break;
    default: break;
  }
}

// Handles the message before returning, whereas Post queues it and it comes back later through
// event().
void TGridManager::Dispatch(TMessage& message) { HandleGridMessage(message.msg); }

void TGridManager::Post(const TMessage& message) {
  PostWindowMessage(this, new TWindowMessageEvent(message.msg, message.wparam, message.lparam));
}

bool TGridManager::event(QEvent* event) {
  if (TWindowMessageEvent* message = TWindowMessageEvent::Of(event)) {
    // Only the grid's own range and the refresh message are taken; other window messages go on to
    // the base class.
    if ((message->Msg() >= kMsgPrivateBase && message->Msg() <= kMsgPrivateBase + 0x0D) ||
        message->Msg() == PM_GRIDREFRESH) {
      HandleGridMessage(message->Msg());
      return true;
    }
  }
  if (event->type() == QEvent::ToolTip) {
    // The indicator column's hint: the row's connector in query state, else its place.
    const QPoint at = viewport()->mapFromGlobal(static_cast<QHelpEvent*>(event)->globalPos());
    const TGridCoord hit = MouseCoord(at.x(), at.y());
    // Only the indicator column has a hint, and only if it is shown; an empty string hides the
    // tip.
    const std::string hint = hit.X == 0 && IndicatorOffset > 0 ? IndicatorHint(hit.Y) : std::string();
    if (hint.empty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      // The tip disappears after 2500 milliseconds.
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), QString::fromStdString(hint), this, {}, 2500);
    }
    return true;
  }
  return TDrawGrid::event(event);
}

}  // namespace qv

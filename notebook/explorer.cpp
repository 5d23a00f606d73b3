// The explorer panel: layout, titles and status, the tree and the grid with its column styles.

#include "notebook/explorer.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

#include "controls/splitter.h"
#include "foundation/standard_helpers.h"
#include "grids/grid_manager.h"

namespace qv {

namespace {

QFont PanelFont() {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPointSize(8);
  return font;
}

// Integer division rounded to the nearest integer, halves to the even one.
int RoundedRatio(long long numerator, long long denominator) {
  // A panel of width 0 reaches this through SplitterPercentage and reads as 0 percent.
  if (denominator == 0) return 0;
  // nearbyint follows the current rounding mode, by default halves to even: 5 / 2 gives 2 and 7 /
  // 2 gives 4.
  return static_cast<int>(std::nearbyint(static_cast<double>(numerator) / static_cast<double>(denominator)));
}

QLabel* MakeTextPanel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFont(PanelFont());
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  // Without this QLabel would guess the format, and a title with tags in it could be shown as rich
  // text.
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return label;
}

QFrame* MakeHolder(QWidget* parent) {
  auto* frame = new QFrame(parent);
  frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  return frame;
}

// What a panel shows of its held text: the doubled ampersands single again.
QString Shown(const std::string& held) {
  std::string shown;
  shown.reserve(held.size());
  for (std::size_t i = 0; i < held.size(); ++i) {
    shown += held[i];
    // Skips the second half of a pair, so "a&&b" shows as "a&b" and three in a row as two. A lone
    // ampersand stays.
    if (held[i] == '&' && i + 1 < held.size() && held[i + 1] == '&') ++i;
  }
  return QString::fromStdString(shown);
}

}  // namespace

// ---- TCellStyle ----

TCellStyle::TCellStyle() : Font(PanelFont()), Color(QApplication::palette().color(QPalette::Base)) {}

// ---- TExplorerGrid ----

TExplorerGrid::TExplorerGrid(QWidget* parent) : TStringGrid(parent) {
  // DrawCell paints the backgrounds, texts and frames itself.
  SetDefaultDrawing(false);
  SetDefaultRowHeight(16);
  TGridOptions options;
  options.Include(goFixedVertLine);
  options.Include(goFixedHorzLine);
  options.Include(goColSizing);
  SetOptions(options);
  setFont(PanelFont());
}

TExplorerGrid::~TExplorerGrid() = default;

void TExplorerGrid::Clear() {
  // Runs over the old counts, before they are cut below, so the cells outside the new size are
  // emptied too. The column styles are kept.
  for (int row = 0; row < RowCount(); ++row)
    for (int col = 0; col < ColCount(); ++col)
      if (!Cells(col, row).empty()) SetCells(col, row, "");
  SetColCount(1);
  SetRowCount(2);
  SetFixedRows(1);
  SetFixedCols(0);
  SetColWidths(0, std::max(0, width() - 2));
}

void TExplorerGrid::SetColumnTitle(int column, const std::string& text) {
  // The grid only ever grows here: column 3 on a one-column grid makes four columns, while a lower
  // column leaves the count alone.
  if (ColCount() < column + 1) SetColCount(column + 1);
  SetCells(column, 0, text);
}

TCellStyle& TExplorerGrid::GetCellStyle(int column) {
  // `column` must not be negative. The vector holds pointers, so a reference returned earlier
  // stays valid when it grows; SetCellStyle on the same column ends it.
  if (column >= static_cast<int>(styles_.size())) styles_.resize(static_cast<std::size_t>(column) + 1);
  auto& style = styles_[static_cast<std::size_t>(column)];
  if (!style) style = std::make_unique<TCellStyle>();
  return *style;
}

void TExplorerGrid::SetCellStyle(int column, const TCellStyle* source) {
  if (column >= static_cast<int>(styles_.size())) styles_.resize(static_cast<std::size_t>(column) + 1);
  // The grid keeps its own copy, so later changes to `source` have no effect. Null puts the column
  // back to the default style.
  styles_[static_cast<std::size_t>(column)] =
      source ? std::make_unique<TCellStyle>(*source) : std::make_unique<TCellStyle>();
}

void TExplorerGrid::AutoSizeColumns() {
  const QFontMetrics metrics(font());
  const int client = ClientWidth();
  // Plain ASCII texts are measured from the advances of their characters, each measured once;
  // other texts as a whole.
  int advance[128];
  // -1 marks a character not yet measured.
  std::fill(std::begin(advance), std::end(advance), -1);
  auto width_of = [&](const std::string& text) {
    int width = 0;
    const std::size_t length = std::min<std::size_t>(text.size(), 255);
    for (std::size_t i = 0; i < length; ++i) {
      const auto ch = static_cast<unsigned char>(text[i]);
      // One character outside 32 to 127 drops the running sum and has the whole text measured,
      // since a single byte of UTF-8 is not a character.
      if (ch < 32 || ch >= 128) return metrics.horizontalAdvance(QString::fromStdString(text).left(255));
      if (advance[ch] < 0) advance[ch] = metrics.horizontalAdvance(QChar(ch));
      width += advance[ch];
    }
    return width;
  };
  for (int col = 0; col < ColCount(); ++col) {
    int widest = 0;
    for (int row = 0; row < RowCount(); ++row) {
      const std::string text = Cells(col, row);
      if (text.empty()) continue;
      // A text 40 pixels wide asks for 48; one of 500 in a client area of 300 is held to 300.
      widest = std::max(widest, std::min(width_of(text) + 8, client));
    }
    // The lower limit keeps an empty column wide enough to see and grab. It also wins over a
    // client area narrower than 25.
    SetColWidths(col, std::clamp(widest, 25, 10240));
  }
}

void TExplorerGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state) {
  QPainter* canvas = Canvas();
  if (!canvas) return;
  const bool fixed = state.Contains(gdFixed);
  const bool selected = state.Contains(gdSelected);
  const bool focused = state.Contains(gdFocused);
  // Null exactly for fixed cells; the uses of `style` below depend on that. A column without a
  // style gets its default one here, during painting.
  const TCellStyle* style = fixed ? nullptr : &GetCellStyle(col);
  const QPalette& palette = QApplication::palette();
  canvas->save();
  canvas->setFont(style ? style->Font : font());
  QColor background = fixed ? FixedColor() : style->Color;
  // A style whose colour was left invalid falls back to the palette.
  if (!background.isValid()) background = palette.color(fixed ? QPalette::Button : QPalette::Base);
  QColor text_color = palette.color(QPalette::Text);
  canvas->fillRect(rect.ToQRect(), background);
  const Qt::Alignment alignment = style ? style->Alignment : Qt::AlignLeft;
  const QString text = QString::fromStdString(Cells(col, row)).left(255);
  TRect area = rect;
  if (!fixed && selected && col == 0) {
    // In column 0 the selection covers the text, not the whole cell. The 6 extra pixels exceed the
    // 4 that `inner` takes off, so a text that fits is not elided. A text 40 wide in a cell of 100
    // gives 46: centred, the area starts 27 from the left edge.
    const int extent = std::min(canvas->fontMetrics().horizontalAdvance(text) + 6, rect.Right - rect.Left);
    if (alignment & Qt::AlignRight) {
      area.Left = rect.Right - extent;
    } else if (alignment & Qt::AlignHCenter) {
      area.Left = rect.Left + (rect.Right - rect.Left - extent) / 2;
      area.Right = area.Left + extent;
    } else {
      area.Right = rect.Left + extent;
    }
  }
  if (!fixed && selected && focused) {
    canvas->fillRect(area.ToQRect(), palette.color(QPalette::Highlight));
    text_color = palette.color(QPalette::HighlightedText);
  }
  // Called after the fills and before the text, so anything the base class draws lies over the
  // background and under the text.
  TStringGrid::DrawCell(col, row, area, state);
  canvas->setPen(text_color);
  const QRect inner(area.Left + 2, area.Top + 2, std::max(0, area.Right - area.Left - 4),
                    std::max(0, area.Bottom - area.Top - 2));
  const QString elided = canvas->fontMetrics().elidedText(text, Qt::ElideRight, inner.width());
  canvas->drawText(inner, static_cast<int>(alignment | Qt::AlignTop) | Qt::TextExpandTabs, elided);
  if (fixed && Ctl3D()) {
    canvas->setPen(palette.color(QPalette::Light));
    canvas->drawLine(rect.Left, rect.Top, rect.Left, rect.Bottom - 1);
    canvas->drawLine(rect.Left, rect.Top, rect.Right - 1, rect.Top);
  }
  if (selected && !fixed) {
    canvas->setPen(QPen(palette.color(QPalette::Text), 1, Qt::DotLine));
    // drawRect with a one-pixel pen reaches one pixel past the given width and height, hence the
    // -1.
    canvas->drawRect(area.ToQRect().adjusted(0, 0, -1, -1));
  }
  canvas->restore();
}

bool TExplorerGrid::SelectCell(int col, int row) { return col == 0 && TStringGrid::SelectCell(col, row); }

void TExplorerGrid::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TExplorerGrid::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y, bool double_click) {
  // The second press of a double click is not reported to OnMouseDown, but the base class still
  // gets it.
  if (OnMouseDown && !double_click) OnMouseDown(this, button, x, y);
  TStringGrid::MouseDown(button, shift, x, y, double_click);
}

void TExplorerGrid::mousePressEvent(QMouseEvent* event) {
  // A refused press ends here; the base class does not see it, so it changes neither the cell nor
  // the focus.
  if (CanTakeClick && !CanTakeClick()) return;
  TStringGrid::mousePressEvent(event);
}

// ---- TMyTreeView ----

TMyTreeView::TMyTreeView(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setRootIsDecorated(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Each change of the current item restarts the timer, so changes at 0, 100 and 200 ms give one
  // report at about 450 ms. The item is read when the timer fires and can be null.
  change_timer_.setSingleShot(true);
  change_timer_.setInterval(250);
  QObject::connect(&change_timer_, &QTimer::timeout, this, [this] {
    if (OnChange) OnChange(currentItem());
  });
  QObject::connect(this, &QTreeWidget::currentItemChanged, this,
                   [this](QTreeWidgetItem*, QTreeWidgetItem*) { change_timer_.start(); });
  QObject::connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
    if (OnExpanding) OnExpanding(item);
  });
}

void TMyTreeView::FlushChange() {
  if (!change_timer_.isActive()) return;
  // Stopped first, so that the same change is not reported again by the timer.
  change_timer_.stop();
  if (OnChange) OnChange(currentItem());
}

void TMyTreeView::mousePressEvent(QMouseEvent* event) {
  if (CanTakeClick && !CanTakeClick()) return;
  QTreeWidget::mousePressEvent(event);
}

// ---- TExplorer ----

TExplorer::TExplorer(QWidget* parent)
    : QFrame(parent),
      left_title_(MakeTextPanel(this)),
      right_title_(MakeTextPanel(this)),
      splitter_(new TSplitter(this)),
      tree_panel_(MakeHolder(this)),
      tree_(new TMyTreeView(tree_panel_)),
      grid_panel_(MakeHolder(this)),
      grid_(new TExplorerGrid(grid_panel_)),
      status_panel_(new QFrame(this)),
      left_status_(MakeTextPanel(status_panel_)),
      right_status_(MakeTextPanel(status_panel_)) {
  // The initializers above follow the member order of the header: each holder panel must be
  // declared before the widgets created inside it, or they would get an unset parent.
  resize(300, 200);
  splitter_left_ = 100;
  left_status_width_ = 150;
  splitter_->setCursor(Qt::SizeHorCursor);
  splitter_->OnMoved = [this](TSplitter* splitter) {
    // The dragged position is taken over directly; Layout then puts the splitter at the same x and
    // moves the panes along with it.
    splitter_left_ = splitter->x();
    Layout();
  };
  // If LetActiveGridGo returns false the click goes through unchanged. Otherwise the tree asks for
  // the focus first, and the click counts only if the focus really arrived.
  tree_->CanTakeClick = [this] {
    if (!LetActiveGridGo()) return true;
    tree_->setFocus(Qt::MouseFocusReason);
    return tree_->hasFocus();
  };
  // Unlike the tree, the grid takes the click in either case; only the focus change depends on
  // LetActiveGridGo.
  grid_->CanTakeClick = [this] {
    if (LetActiveGridGo()) grid_->setFocus(Qt::MouseFocusReason);
    return true;
  };
  right_status_->hide();
  // Even an empty title is stored with its leading space. LeftTitle and RightTitle need that, as
  // substr(1) on an empty string throws.
  SetLeftTitle("");
  SetRightTitle("");
  SetLeftStatus("");
  grid_->Clear();
  Layout();
}

TExplorer::~TExplorer() = default;

bool TExplorer::LetActiveGridGo() {
  TGridManager* active = GetActiveNotebookGrid();
  // False also when there is no active grid, which is the default of GetActiveNotebookGrid.
  return active && active->ExitActiveControl(true);
}

void TExplorer::SetPanelHeights(int value) {
  if (value == panel_heights_) return;
  panel_heights_ = value;
  Layout();
  update();
}

void TExplorer::SetSplitterLeft(int value) {
  if (value == splitter_left_) return;
  splitter_left_ = value;
  Layout();
  update();
}

void TExplorer::SetSplitterWidth(int value) {
  if (value == splitter_width_) return;
  splitter_width_ = value;
  Layout();
  update();
}

int TExplorer::SplitterPercentage() const {
  // Widened before the multiplication so that it cannot overflow an int. A splitter at 100 in a
  // width of 300 gives 33.
  return RoundedRatio(static_cast<long long>(splitter_left_) * 100, width());
}

void TExplorer::SetSplitterPercentage(int value) {
  // 50 percent of 1000 sets 500, but 50 percent of 300 would be 150 and is raised to 200, so the
  // percentage read back can differ from the one written.
  SetSplitterLeft(std::max(200, RoundedRatio(static_cast<long long>(value) * width(), 100)));
}

void TExplorer::SetLeftStatusWidth(int value) {
  if (value == left_status_width_) return;
  left_status_width_ = value;
  Layout();
  update();
}

void TExplorer::SetPanelText(QLabel* label, std::string& held, const std::string& text) {
  // The space sets the text off from the frame. "A&B" is held as " A&&B", and the label shows "
  // A&B".
  held = " " + EscapeAmpersands(text);
  label->setText(Shown(held));
  // Paints at once, so a new text appears even while the caller keeps the event loop busy.
  label->repaint();
}

// Leaves out the leading space and returns at most 256 characters, ampersands still doubled.
std::string TExplorer::LeftTitle() const { return left_title_text_.substr(1, 256); }
void TExplorer::SetLeftTitle(const std::string& text) { SetPanelText(left_title_, left_title_text_, text); }
std::string TExplorer::RightTitle() const { return right_title_text_.substr(1, 256); }
void TExplorer::SetRightTitle(const std::string& text) { SetPanelText(right_title_, right_title_text_, text); }

std::string TExplorer::LeftStatus() const {
  // A cleared status is held without the leading space, so it has to be caught before substr(1).
  return left_status_text_.empty() ? std::string() : left_status_text_.substr(1, 256);
}

void TExplorer::SetLeftStatus(const std::string& text) {
  if (text.empty()) {
    left_status_text_.clear();
    left_status_->clear();
    return;
  }
  SetPanelText(left_status_, left_status_text_, text);
}

std::string TExplorer::RightStatus() const {
  return right_status_text_.empty() ? std::string() : right_status_text_.substr(1, 256);
}

void TExplorer::SetRightStatus(const std::string& text) {
  if (text.empty()) {
    right_status_text_.clear();
    right_status_->clear();
  } else {
    SetPanelText(right_status_, right_status_text_, text);
  }
  right_status_->setVisible(!text.empty());
  // Must follow the change of the text: Layout looks at right_status_text_ to decide whether the
  // status line is split.
  Layout();
}

void TExplorer::Clear() {
  tree_->clear();
  grid_->Clear();
}

void TExplorer::Explore(int row) {
  // A row out of range, such as -1 or the title row 0, leaves the current row as it is, and that
  // one is explored.
  if (row > 0 && row < grid_->RowCount()) grid_->SetRow(row);
  ExploreGridRow();
}

void TExplorer::ExploreGridRow() {
  QTreeWidgetItem* node = tree_->currentItem();
  if (!node) return;
  // Row 0 holds the column titles, so grid row 1 stands for child 0. This relies on the grid
  // listing the children in tree order.
  const int index = grid_->Row() - 1;
  if (index < 0 || index >= node->childCount()) return;
  QTreeWidgetItem* child = node->child(index);
  // This also starts the tree's delay timer, so OnChange follows about 250 ms later and not within
  // this call.
  tree_->setCurrentItem(child);
  // The children are listed before the node opens.
  if (tree_->OnExpanding && !child->isExpanded()) tree_->OnExpanding(child);
  // Expanding emits itemExpanded, which can call OnExpanding a second time for the same child; a
  // handler has to cope with children already listed.
  child->setExpanded(true);
}

// Works from the stored sizes alone, so it can be called after any change. At 300 x 200 with bars
// of 21 and the splitter at 100, width 4: the status line starts at 179, the panes at 23 with a
// height of 154, and the right pane at 104 with a width of 196. The max calls keep a small panel
// from giving negative sizes.
void TExplorer::Layout() {
  const int w = width();
  const int h = height();
  status_panel_->setGeometry(0, h - panel_heights_, w, panel_heights_);
  if (right_status_text_.empty()) {
    left_status_->setGeometry(0, 0, w, panel_heights_);
  } else {
    left_status_->setGeometry(0, 0, left_status_width_, panel_heights_);
    right_status_->setGeometry(left_status_width_, 0, std::max(0, w - left_status_width_), panel_heights_);
  }
  const int status_top = status_panel_->y();
  splitter_->setGeometry(splitter_left_, 0, splitter_width_, std::max(0, status_top - 2));
  left_title_->setGeometry(0, 0, splitter_left_, panel_heights_);
  const int right_left = splitter_left_ + splitter_width_;
  right_title_->setGeometry(right_left, 0, std::max(0, w - right_left), panel_heights_);
  const int pane_top = panel_heights_ + 2;
  const int pane_height = std::max(0, status_top - pane_top - 2);
  tree_panel_->setGeometry(0, pane_top, splitter_left_, pane_height);
  grid_panel_->setGeometry(right_left, pane_top, std::max(0, w - right_left), pane_height);
  // Comes after the holders are placed, since contentsRect is their new inner area without the
  // frame.
  tree_->setGeometry(tree_panel_->contentsRect());
  grid_->setGeometry(grid_panel_->contentsRect());
}

void TExplorer::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // The splitter keeps its distance from the left in pixels, so a change of width goes to the
  // right pane.
  Layout();
}

}  // namespace qv

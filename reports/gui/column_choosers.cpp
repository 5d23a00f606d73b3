// The column choosers of the report wizard.

#include "reports/gui/column_choosers.h"

#include <QDialogButtonBox>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "config/column_component.h"
#include "config/qv_configuration.h"
#include "grids/grid_manager.h"
#include "platform/rtl/text.h"
#include "shell/main_window/embedding.h"
#include "shell/main_window/main_window_services.h"

namespace qv {

namespace {

// Each item carries its grid column index under this role, so a row can move between lists or
// change position and still lead back to its column.
constexpr int kIndexRole = Qt::UserRole;
constexpr int kOrderColumn = 1;
constexpr int kBreakColumn = 2;

bool HiddenForUser(const TColumnComponent& column) { return !column.Shown(); }

// Decides by the name of the column's edit control alone; the column's data is not looked at.
bool Totallable(const TColumnComponent& column) {
  constexpr std::array kKinds = {"number", "calculator", "percent", "percentage", "currency"};
  return std::any_of(kKinds.begin(), kKinds.end(),
                     [&](const char* kind) { return SameText(column.EditControl(), kind); });
}

// An item without the role would read as 0, which is a valid column index, so the constructors set
// it on each item they build.
int IndexOf(const QTreeWidgetItem& item) { return item.data(0, kIndexRole).toInt(); }

// The accessibility object of the session's main window, which lists the choosers.
IAccessibilityObject* AccessibilityOf(TGridManager& grid) {
  // Gives null when there is no session, no main window or a main window of another kind; the two
  // helpers below then do nothing.
  TQvConfiguration* session = grid.Session();
  auto* window = session ? dynamic_cast<TEmbedding*>(session->MainWindow()) : nullptr;
  return window ? window->Accessibility() : nullptr;
}

// Called at the end of a chooser's constructor and paired with LeaveAccessibility in its
// destructor, so the list of forms does not keep a pointer to a deleted dialog.
void JoinAccessibility(TGridManager& grid, QWidget* form) {
  if (IAccessibilityObject* object = AccessibilityOf(grid)) object->AddForm(form);
}

void LeaveAccessibility(TGridManager& grid, QWidget* form) {
  if (IAccessibilityObject* object = AccessibilityOf(grid)) object->RemoveForm(form);
}

}  // namespace

// The result is empty only when all three names are empty. A column with no caption and the source
// name "QTY" shows as "QTY".
std::string ChooserCaption(const TColumnComponent& column) {
  if (!column.GetCaption().empty()) return column.GetCaption();
  if (!column.SourceColumnName().empty()) return column.SourceColumnName();
  return column.TargetColumnName();
}

// ---------------------------------------------------------------- TGetColumnList

TGetColumnList* TGetColumnList::Create(TGridManager& grid, QWidget* owner) {
  return new TGetColumnList(grid, false, owner);
}

TGetColumnList* TGetColumnList::CreateNumeric(TGridManager& grid, QWidget* owner) {
  return new TGetColumnList(grid, true, owner);
}

// Builds one unchecked item for each column that passes the filter. The grid is kept by reference
// and read again later, by CheckedName and by the destructor, so it must outlive the dialog.
TGetColumnList::TGetColumnList(TGridManager& grid, bool numeric, QWidget* owner)
    : QDialog(owner),
      lvColumns(new QTreeWidget(this)),
      bSelectAll(new QPushButton("Select &All", this)),
      bSelectNone(new QPushButton("Select &None", this)),
      OK(new QPushButton("OK", this)),
      Cancel(new QPushButton("Cancel", this)),
      grid_(grid) {
  // The object names of OK and Cancel differ from their member names, so a lookup by object name
  // must use the strings set here.
  setObjectName("GetColumnList");
  setWindowTitle("Select Columns");
  lvColumns->setObjectName("lvColumns");
  bSelectAll->setObjectName("bSelectAll");
  bSelectNone->setObjectName("bSelectNone");
  OK->setObjectName("BitBtn1");
  Cancel->setObjectName("BitBtn2");
  lvColumns->setHeaderLabels({"Column Name"});
  lvColumns->setHeaderHidden(true);
  // A stretched last section would override the column width that eventFilter sets.
  lvColumns->header()->setStretchLastSection(false);
  lvColumns->setRootIsDecorated(false);
  lvColumns->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvColumns->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (int index = 0; index < grid.GetColumnCount(); ++index) {
    const TColumnComponent* column = grid.GetColumnComponent(index);
    if (!column || HiddenForUser(*column)) continue;
    // The numeric list asks only for a totallable editor, so a row there may have an empty
    // caption; the full list leaves out columns that have nothing to show.
    if (numeric ? !Totallable(*column) : ChooserCaption(*column).empty()) continue;
    auto* item = new QTreeWidgetItem(lvColumns, QStringList{QString::fromStdString(ChooserCaption(*column))});
    item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
    item->setCheckState(0, Qt::Unchecked);
    // The index is the grid's, not the row number: with column 1 hidden, row 1 holds index 2.
    item->setData(0, kIndexRole, index);
  }
  // The filter sits on the viewport, whose width is the space left for the column after frame and
  // scroll bar. It is in place before the dialog is first laid out, so the first resize already
  // sets the width.
  lvColumns->viewport()->installEventFilter(this);
  // NoUpdate makes the first row current for the keyboard without selecting it.
  if (HasColumns()) lvColumns->setCurrentItem(lvColumns->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
  OK->setDefault(true);
  connect(bSelectAll, &QPushButton::clicked, this, [this] { CheckAll(true); });
  connect(bSelectNone, &QPushButton::clicked, this, [this] { CheckAll(false); });
  connect(OK, &QPushButton::clicked, this, &QDialog::accept);
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lvColumns, 1);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* button : {bSelectAll, bSelectNone}) buttons->addWidget(button);
  buttons->addStretch(1);
  for (QPushButton* button : {OK, Cancel}) buttons->addWidget(button);
  layout->addLayout(buttons);
  resize(300, 360);
  JoinAccessibility(grid_, this);
}

TGetColumnList::~TGetColumnList() { LeaveAccessibility(grid_, this); }

bool TGetColumnList::HasColumns() const { return lvColumns->topLevelItemCount() > 0; }

// Compares stored indexes, not row numbers. The index of a column that was filtered out matches no
// row, and nothing changes.
void TGetColumnList::CheckColumn(int index) {
  for (int row = 0; row < lvColumns->topLevelItemCount(); ++row)
    if (IndexOf(*lvColumns->topLevelItem(row)) == index) lvColumns->topLevelItem(row)->setCheckState(0, Qt::Checked);
}

// Collected afresh on each call, in list order. The position i taken by CheckedName and
// CheckedCaption therefore shifts when an earlier row is checked or unchecked.
std::vector<QTreeWidgetItem*> TGetColumnList::Checked() const {
  std::vector<QTreeWidgetItem*> items;
  for (int row = 0; row < lvColumns->topLevelItemCount(); ++row)
    if (lvColumns->topLevelItem(row)->checkState(0) == Qt::Checked) items.push_back(lvColumns->topLevelItem(row));
  return items;
}

int TGetColumnList::CheckedCount() const { return static_cast<int>(Checked().size()); }

// The argument counts checked items, not rows. With rows for columns 0, 2 and 5 and the last two
// checked, 0 gives the name of column 2, 1 that of column 5, and 2 an empty string.
std::string TGetColumnList::CheckedName(int i) const {
  const std::vector<QTreeWidgetItem*> items = Checked();
  if (i < 0 || i >= static_cast<int>(items.size())) return {};
  const TColumnComponent* column = grid_.GetColumnComponent(IndexOf(*items[static_cast<std::size_t>(i)]));
  return column ? column->SourceColumnName() : std::string();
}

// Reads the text stored in the item, so unlike CheckedName it does not go back to the grid.
std::string TGetColumnList::CheckedCaption(int i) const {
  const std::vector<QTreeWidgetItem*> items = Checked();
  if (i < 0 || i >= static_cast<int>(items.size())) return {};
  return items[static_cast<std::size_t>(i)]->text(0).toStdString();
}

void TGetColumnList::CheckAll(bool on) {
  for (int row = 0; row < lvColumns->topLevelItemCount(); ++row)
    lvColumns->topLevelItem(row)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

// A viewport 284 wide gives a column of 276, and one narrower than 8 gives 0 rather than a
// negative width. The event is still passed on, so the list handles its own resize as usual.
bool TGetColumnList::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lvColumns->viewport() && event->type() == QEvent::Resize)
    lvColumns->setColumnWidth(0, std::max(0, lvColumns->viewport()->width() - 8));
  return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- TGroupColumnsView

TGroupColumnsView::TGroupColumnsView(QWidget* parent) : QTreeWidget(parent) {
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setDragEnabled(true);
  setAcceptDrops(true);
  // The view starts the drags itself, while the overridden drag and drop handlers decide what is
  // accepted and do the move.
  setDragDropMode(QAbstractItemView::InternalMove);
  setRootIsDecorated(false);
}

// The rows are noted in list order before anything moves, so a scattered selection ends up
// together and in the same order. With A B C D, B and D selected and A as target, the result is B
// D A C.
void TGroupColumnsView::MoveSelectedBefore(QTreeWidgetItem* target) {
  std::vector<QTreeWidgetItem*> moving;
  for (int row = 0; row < topLevelItemCount(); ++row)
    if (topLevelItem(row)->isSelected()) moving.push_back(topLevelItem(row));
  if (moving.empty()) return;
  // A target among the moved rows: the rows go before the first row after it that stays.
  while (target && target->isSelected()) {
    const int row = indexOfTopLevelItem(target) + 1;
    // Running off the end leaves null, which means append. With A B C D, B and C selected and B as
    // target, the search stops at D and the order stays as it was.
    target = row < topLevelItemCount() ? topLevelItem(row) : nullptr;
  }
  // Each index is looked up anew because every removal shifts the rows below it. A taken item
  // belongs to no list until it is inserted again, so nothing may leave the function between the
  // two loops.
  for (QTreeWidgetItem* item : moving) takeTopLevelItem(indexOfTopLevelItem(item));
  // Must come after the removal: rows taken from above the target have moved it up.
  int at = target ? indexOfTopLevelItem(target) : topLevelItemCount();
  for (QTreeWidgetItem* item : moving) {
    insertTopLevelItem(at++, item);
    // Taking a row out drops its selection, so it is restored for the user to go on dragging the
    // same rows.
    item->setSelected(true);
  }
}

// The source is the widget that began the drag; it is null for a drag from another application,
// which is refused as well.
void TGroupColumnsView::dragEnterEvent(QDragEnterEvent* event) {
  if (event->source() == this)
    event->acceptProposedAction();
  else
    event->ignore();
}

void TGroupColumnsView::dragMoveEvent(QDragMoveEvent* event) {
  if (event->source() == this)
    event->acceptProposedAction();
  else
    event->ignore();
}

void TGroupColumnsView::dropEvent(QDropEvent* event) {
  if (event->source() != this) {
    event->ignore();
    return;
  }
  // Below the last row itemAt gives null, and the selected rows go to the end.
  MoveSelectedBefore(itemAt(event->position().toPoint()));
  // The rows are moved here; the view must not remove them as a move's source.
  event->setDropAction(Qt::CopyAction);
  // Plain accept keeps the action set above; acceptProposedAction would put the proposed move
  // back.
  event->accept();
}

// ---------------------------------------------------------------- TGetGroupColumnList

TGetGroupColumnList::TGetGroupColumnList(TGridManager& grid, const std::vector<TNBReportGridOptions::TGrouping>& groups,
                                         QWidget* owner)
    : QDialog(owner),
      lvAvailCols(new QTreeWidget(this)),
      lvGroupCols(new TGroupColumnsView(this)),
      bbAdd(new QPushButton(">", this)),
      bbRemove(new QPushButton("<", this)),
      bOrder(new QPushButton("A/D", this)),
      bBreak(new QPushButton("Break", this)),
      OK(new QPushButton("OK", this)),
      Cancel(new QPushButton("Cancel", this)),
      grid_(grid) {
  setObjectName("GetGroupColumnList");
  setWindowTitle("Select Grouping Columns");
  lvAvailCols->setObjectName("lvAvailCols");
  bOrder->setObjectName("bOrder");
  bBreak->setObjectName("bBreak");
  OK->setObjectName("BitBtn1");
  Cancel->setObjectName("BitBtn2");
  lvAvailCols->setHeaderLabels({"Column"});
  lvAvailCols->setColumnWidth(0, 200);
  lvAvailCols->setRootIsDecorated(false);
  lvAvailCols->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvGroupCols->setObjectName("lvGroupCols");
  lvGroupCols->setHeaderLabels({"Column", "Order", "Break"});
  // GroupDoubleClicked has these widths built in as its limits 100 and 150, so a change here needs
  // the same change there.
  lvGroupCols->setColumnWidth(0, 100);
  lvGroupCols->setColumnWidth(kOrderColumn, 50);
  lvGroupCols->setColumnWidth(kBreakColumn, 50);
  lvGroupCols->header()->setStretchLastSection(false);
  bbAdd->setObjectName("bbAdd");
  bbRemove->setObjectName("bbRemove");
  for (int index = 0; index < grid.GetColumnCount(); ++index) {
    const TColumnComponent* column = grid.GetColumnComponent(index);
    if (!column || HiddenForUser(*column) || ChooserCaption(*column).empty()) continue;
    // The same rule as ChosenName, so the names this dialog returns can be passed in again as
    // groups and find their columns.
    const std::string& name =
        column->SourceColumnName().empty() ? column->TargetColumnName() : column->SourceColumnName();
    // Created without a parent because its list is not yet known; either branch below hands it to
    // one, which then owns it.
    auto* item = new QTreeWidgetItem(QStringList{QString::fromStdString(ChooserCaption(*column))});
    item->setData(0, kIndexRole, index);
    // The first grouping with a matching name wins. A grouping that matches no listed column gets
    // no row.
    const auto group = std::find_if(groups.begin(), groups.end(),
                                    [&](const TNBReportGridOptions::TGrouping& g) { return SameText(g.column, name); });
    if (group == groups.end())
      lvAvailCols->addTopLevelItem(item);
    else
      AddGroupRow(item, group->ascending, group->page_break_before);
  }
  OK->setDefault(true);
  connect(bbAdd, &QPushButton::clicked, this, [this] { Add(); });
  connect(bbRemove, &QPushButton::clicked, this, [this] { Remove(); });
  connect(bOrder, &QPushButton::clicked, this, [this] { ToggleOrder(); });
  connect(bBreak, &QPushButton::clicked, this, [this] { ToggleBreak(); });
  connect(OK, &QPushButton::clicked, this, &QDialog::accept);
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Add works on the selection, so a double click moves all selected rows, not just the one under
  // the mouse.
  connect(lvAvailCols, &QTreeWidget::itemDoubleClicked, this, [this] { Add(); });
  // Mouse events of the list arrive at its viewport, so that is where the double click has to be
  // caught.
  lvGroupCols->viewport()->installEventFilter(this);
  auto* layout = new QGridLayout(this);
  layout->addWidget(lvAvailCols, 0, 0, 4, 1);
  layout->addWidget(bbAdd, 1, 1);
  layout->addWidget(bbRemove, 2, 1);
  layout->addWidget(lvGroupCols, 0, 2, 4, 1);
  auto* marks = new QHBoxLayout;
  marks->addWidget(bOrder);
  marks->addWidget(bBreak);
  marks->addStretch(1);
  layout->addLayout(marks, 4, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OK);
  buttons->addWidget(Cancel);
  layout->addLayout(buttons, 5, 0, 1, 3);
  resize(520, 360);
  JoinAccessibility(grid_, this);
}

TGetGroupColumnList::~TGetGroupColumnList() { LeaveAccessibility(grid_, this); }

// The cell texts are the only record of order and page break. ChosenAscending, ChosenPageBreak and
// the toggles compare these strings, so a change of wording must be made in all of them.
void TGetGroupColumnList::AddGroupRow(QTreeWidgetItem* item, bool ascending, bool page_break) {
  item->setText(kOrderColumn, ascending ? "Asc" : "Desc");
  item->setText(kBreakColumn, page_break ? "Y" : "N");
  item->setFlags(item->flags() & ~Qt::ItemIsDropEnabled);
  lvGroupCols->addTopLevelItem(item);
}

// The one range check behind the Chosen methods: a bad position gives null here, which they turn
// into null, empty or false.
QTreeWidgetItem* TGetGroupColumnList::Row(int i) const {
  return i >= 0 && i < lvGroupCols->topLevelItemCount() ? lvGroupCols->topLevelItem(i) : nullptr;
}

int TGetGroupColumnList::ChosenCount() const { return lvGroupCols->topLevelItemCount(); }

// The row leads to the column through its stored index, so the result stays right after the rows
// have been dragged into another order.
TColumnComponent* TGetGroupColumnList::ChosenColumn(int i) const {
  QTreeWidgetItem* row = Row(i);
  return row ? grid_.GetColumnComponent(IndexOf(*row)) : nullptr;
}

std::string TGetGroupColumnList::ChosenName(int i) const {
  const TColumnComponent* column = ChosenColumn(i);
  if (!column) return {};
  return column->SourceColumnName().empty() ? column->TargetColumnName() : column->SourceColumnName();
}

std::string TGetGroupColumnList::ChosenCaption(int i) const {
  QTreeWidgetItem* row = Row(i);
  return row ? row->text(0).toStdString() : std::string();
}

// False means descending or out of range; compare the position with ChosenCount to tell them
// apart.
bool TGetGroupColumnList::ChosenAscending(int i) const {
  QTreeWidgetItem* row = Row(i);
  return row && row->text(kOrderColumn) == "Asc";
}

bool TGetGroupColumnList::ChosenPageBreak(int i) const {
  QTreeWidgetItem* row = Row(i);
  return row && row->text(kBreakColumn) == "Y";
}

// The selected rows are collected first, since taking them out while walking the list would shift
// the rows still to be visited. They join the end of the grouping list as ascending and without a
// page break.
void TGetGroupColumnList::Add() {
  std::vector<QTreeWidgetItem*> moving;
  for (int row = 0; row < lvAvailCols->topLevelItemCount(); ++row)
    if (lvAvailCols->topLevelItem(row)->isSelected()) moving.push_back(lvAvailCols->topLevelItem(row));
  for (QTreeWidgetItem* item : moving) {
    lvAvailCols->takeTopLevelItem(lvAvailCols->indexOfTopLevelItem(item));
    item->setSelected(false);
    AddGroupRow(item, true, false);
  }
}

void TGetGroupColumnList::Remove() {
  std::vector<QTreeWidgetItem*> moving;
  for (int row = 0; row < lvGroupCols->topLevelItemCount(); ++row)
    if (lvGroupCols->topLevelItem(row)->isSelected()) moving.push_back(lvGroupCols->topLevelItem(row));
  for (QTreeWidgetItem* item : moving) {
    lvGroupCols->takeTopLevelItem(lvGroupCols->indexOfTopLevelItem(item));
    item->setSelected(false);
    // The marks are not remembered: a column that is added again starts with Asc and N.
    item->setText(kOrderColumn, {});
    item->setText(kBreakColumn, {});
    // Back at its column position.
    int at = 0;
    while (at < lvAvailCols->topLevelItemCount() && IndexOf(*lvAvailCols->topLevelItem(at)) < IndexOf(*item)) ++at;
    // The available list stays sorted by column index, since the constructor fills it in that
    // order and Add only takes rows away. With 0, 3 and 7 in the list, column 5 goes in at
    // position 2, before 7.
    lvAvailCols->insertTopLevelItem(at, item);
  }
}

// Acts on the current row alone, even when several are selected, and does nothing when there is
// none.
void TGetGroupColumnList::ToggleOrder() {
  if (QTreeWidgetItem* row = lvGroupCols->currentItem())
    row->setText(kOrderColumn, row->text(kOrderColumn) == "Asc" ? "Desc" : "Asc");
}

void TGetGroupColumnList::ToggleBreak() {
  if (QTreeWidgetItem* row = lvGroupCols->currentItem())
    row->setText(kBreakColumn, row->text(kBreakColumn) == "N" ? "Y" : "N");
}

// The x position chooses the action: 40 removes the row, 120 flips its order and 170 flips its
// page break. Exactly 100 or 150 does nothing, nor does a click below the rows.
void TGetGroupColumnList::GroupDoubleClicked(QPoint pos) {
  QTreeWidgetItem* row = lvGroupCols->itemAt(pos);
  if (!row) return;
  if (pos.x() < 100) {
    // Remove takes all selected rows, so the selection is first cut down to the one clicked.
    lvGroupCols->clearSelection();
    row->setSelected(true);
    Remove();
  } else if (pos.x() > 100 && pos.x() < 150) {
    // The toggles work on the current row, so the clicked row is made current first.
    lvGroupCols->setCurrentItem(row);
    ToggleOrder();
  } else if (pos.x() > 150) {
    lvGroupCols->setCurrentItem(row);
    ToggleBreak();
  }
}

// The position is relative to the viewport, as itemAt expects. Returning true ends the event here,
// so the list does not also apply its own double-click handling to a row that may just have moved.
bool TGetGroupColumnList::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lvGroupCols->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    GroupDoubleClicked(static_cast<QMouseEvent*>(event)->position().toPoint());
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace qv

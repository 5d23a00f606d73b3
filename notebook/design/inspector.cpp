/*
 * Shows the published properties of an editor and of its column in two grids, one per tab.
 * SetControl stores the editor and calls Refresh, which has ListProperties rebuild the rows with
 * text from InspectedValue and then lets FormResize refit the value columns, as the row count may
 * have changed. Switching tabs goes through Refresh too. The editor is held by a QPointer, so one
 * destroyed in the meantime reads as null and is not touched.
 */
#include "notebook/design/inspector.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHeaderView>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "controls/base_control.h"
#include "foundation/fixed_format.h"
#include "notebook/design/form_editor.h"
#include "platform/reflect/published.h"
#include "platform/reflect/reflected.h"

namespace qv {
namespace {

// Both Qt headers are hidden, so row 0 takes their place with the titles and data rows start at 1.
QTableWidget* PropertyTable(QWidget* parent, bool always_edit) {
  auto* grid = new QTableWidget(1, 2, parent);
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  grid->verticalHeader()->setDefaultSectionSize(16);
  grid->horizontalHeader()->setDefaultSectionSize(50);
  grid->setFrameShape(QFrame::NoFrame);
  grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  grid->setEditTriggers(always_edit ? QAbstractItemView::AllEditTriggers
                                    : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  grid->setItem(0, 0, new QTableWidgetItem("Property"));
  grid->setItem(0, 1, new QTableWidgetItem("Value"));
  // With the enabled flag alone the title cells cannot be edited, even in the grid that opens its
  // editor on every trigger.
  for (int c = 0; c < 2; ++c) grid->item(0, c)->setFlags(Qt::ItemIsEnabled);
  return grid;
}

// Lists the published properties of `object` but its event hooks, sorted by name, from row 1.
void ListProperties(QTableWidget& grid, const TReflected* object) {
  // Cutting the table to its title row deletes the items of the object listed before; a null
  // object leaves just that row.
  grid.setRowCount(1);
  if (!object) return;
  std::vector<const TPropInfo*> properties;
  for (const TPropInfo* info : object->ClassType().Properties())
    if (info->Kind() != tkMethod) properties.push_back(info);
  // Names compare by character code, so capitals come before small letters: "Width" sorts ahead of
  // "align".
  std::sort(properties.begin(), properties.end(),
            [](const TPropInfo* a, const TPropInfo* b) { return a->Name() < b->Name(); });
  grid.setRowCount(static_cast<int>(properties.size()) + 1);
  for (std::size_t k = 0; k < properties.size(); ++k) {
    const int row = static_cast<int>(k) + 1;
    auto* name = new QTableWidgetItem(QString::fromStdString(properties[k]->Name()));
    name->setFlags(Qt::ItemIsEnabled);
    grid.setItem(row, 0, name);
    // The value cell keeps the default item flags and is therefore editable, unlike the name cell
    // beside it. The table owns both items.
    grid.setItem(row, 1, new QTableWidgetItem(QString::fromStdString(InspectedValue(*object, properties[k]->Name()))));
  }
}

}  // namespace

std::string InspectedValue(const TReflected& object, const std::string& name) {
  const TPropInfo* info = object.ClassType().FindProperty(name);
  if (!info) return {};
  try {
    switch (info->Kind()) {
      case tkInteger:
      case tkSet: return std::to_string(info->GetValue(object).ToInt64());
      case tkChar: {
        // A text of exactly one character is taken as it is; otherwise the value counts as a
        // character code, so 65 gives "A".
        const Variant value = info->GetValue(object);
        const std::string text = value.ToString();
        return text.size() == 1 ? text : std::string(1, static_cast<char>(value.ToInt()));
      }
      case tkEnumeration: return info->GetEnumName(object);
      case tkFloat: return FloatToStrDot(info->GetValue(object).ToDouble());
      case tkString: return info->GetValue(object).ToString();
      default: return {};
    }
  } catch (const std::exception&) {
    return {};  // a property that cannot be read shows nothing
  }
}

TInspector::TInspector() {
  setWindowTitle("Inspector");
  setObjectName("Inspector");
  QFont font("Arial");
  font.setPixelSize(12);
  setFont(font);
  setGeometry(7, 139, 188, 544);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* panel = new QFrame(this);
  panel->setObjectName("Panel1");
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* panel_layout = new QVBoxLayout(panel);
  panel_layout->setContentsMargins(1, 1, 1, 1);
  Notebook1 = new QStackedWidget(panel);
  PropertiesGrid = PropertyTable(Notebook1, true);
  WindowsGrid = PropertyTable(Notebook1, false);
  Notebook1->addWidget(PropertiesGrid);
  Notebook1->addWidget(WindowsGrid);
  panel_layout->addWidget(Notebook1);
  layout->addWidget(panel, 1);
  TabSet1 = new QTabBar(this);
  TabSet1->setShape(QTabBar::RoundedSouth);
  QFont tabs("MS Sans Serif");
  tabs.setPixelSize(11);
  TabSet1->setFont(tabs);
  TabSet1->addTab("Properties");
  TabSet1->addTab("Windows");
  layout->addWidget(TabSet1);
  TabSet1->setCurrentIndex(0);
  Notebook1->setCurrentIndex(0);
  // Connected after the tabs are added and the first one chosen, because addTab already emits
  // currentChanged and would run Refresh in a half-built window.
  QObject::connect(TabSet1, &QTabBar::currentChanged, this, [this](int index) {
    Notebook1->setCurrentIndex(index);
    Refresh();
  });
  for (QTableWidget* grid : {PropertiesGrid, WindowsGrid}) {
    grid->setColumnWidth(0, grid->width() / 2);
    grid->setCurrentCell(0, 1);
  }
  // Set before show(), so the window first appears minimized.
  setWindowState(Qt::WindowMinimized);
  show();
}

void TInspector::SetControl(QWidget* control) {
  control_ = control;
  Refresh();
}

void TInspector::Refresh() {
  QWidget* control = control_;
  if (!control) return;
  if (TColumnComponent* column = TFormEditor::ColumnOf(control))
    ListProperties(*PropertiesGrid, static_cast<const TReflected*>(column));
  // The cast gives null for a widget that is not a TReflected, and the grid then keeps its title
  // row only.
  ListProperties(*WindowsGrid, dynamic_cast<const TReflected*>(control));
  FormResize();
}

void TInspector::FormResize() {
  for (QTableWidget* grid : {PropertiesGrid, WindowsGrid}) {
    const int rows_height = grid->rowCount() * grid->verticalHeader()->defaultSectionSize();
    const bool fits = rows_height <= grid->viewport()->height();
    // Column 0 keeps its width and column 1 gets the rest, less 25 pixels; 20 of these come back
    // when all rows fit and no scroll bar is needed. With a grid 186 wide and column 0 at 50, that
    // is 131 pixels, or 111 with a scroll bar.
    grid->setColumnWidth(1, std::max(0, grid->width() - grid->columnWidth(0) - 25 + (fits ? 20 : 0)));
  }
}

void TInspector::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FormResize();
}

void TInspector::closeEvent(QCloseEvent* event) {
  // Ignoring the event stops Qt's own close handling, so the window object stays with its grids
  // and can be shown again.
  event->ignore();
  hide();
}

}  // namespace qv

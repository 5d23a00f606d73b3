// TGridManager: creation, setup, the display columns, activation, sorting and destruction.

#include "grids/grid_manager.h"

#include <QAction>
#include <QFontMetrics>
#include <QLabel>
#include <algorithm>
#include <climits>

#include "config/components_config.h"
#include "config/qv_configuration.h"
#include "foundation/program_errors.h"
#include "foundation/quiet_exceptions.h"
#include "foundation/trace_service.h"
#include "grids/flag_scope.h"
#include "grids/grid_hooks.h"
#include "grids/live_grids.h"
#include "platform/dbengine/field_type.h"
#include "platform/reflect/object_wrappers.h"
#include "platform/rtl/text.h"
#include "script/engine/symbol.h"
#include "script/host/script_host_services.h"

namespace qv {

namespace {

// The space a cell leaves above and below its text (the text is drawn this far inside).
constexpr int kCellTextMargin = 2;

// The name and key of a component as the trace and error texts show them.
std::string KeyText(const TQvComponent* component) {
  // A null component reads as key "0", so callers can build trace and error texts without testing
  // for a component first.
  return component ? std::to_string(component->ComponentKey()) : std::string("0");
}

// The flags can switch bold and italic on but not off: with false, the base font's own setting
// stays. CopyWith(bold font, false, true) is therefore bold and italic.
QFont CopyWith(const QFont& base, bool bold, bool italic) {
  QFont font = base;
  if (bold) font.setBold(true);
  if (italic) font.setItalic(true);
  return font;
}

// The session font `name`; false (and nothing changed) when the session has none of that name.
bool SessionFont(TQvConfiguration* session, const std::string& name, TQvFont& font) {
  // The tests run from left to right, so HasFont is not asked without a session or with an empty
  // name. `font` is assigned after the lookup has succeeded, which lets callers chain attempts on
  // the same variable.
  if (!session || name.empty() || !HasFont(*session, name)) return false;
  std::unique_ptr<TQvFont> found = GetFontProperty(*session, name);
  if (!found) return false;
  font = *found;
  return true;
}

// The fallback of the read-only, deleted and pseudo fonts: the session font `name` with the
// data font's family and size, else a copy of the data font in grey (when `grey`) and italic.
TQvFont DerivedFont(TQvConfiguration* session, const std::string& id, const std::string& name, const TQvFont& data_font,
                    bool grey) {
  // The font configured by `id` wins and is returned untouched, with its own family and size. The
  // shared session font `name` comes second and keeps its colour and style, but is fitted to the
  // data font. `grey` has an effect in the last fallback alone, where neither font exists.
  TQvFont font;
  if (SessionFont(session, id, font)) return font;
  if (SessionFont(session, name, font)) {
    font.font.setFamily(data_font.font.family());
    font.font.setPointSize(data_font.font.pointSize());
    return font;
  }
  font = data_font;
  font.font.setItalic(true);
  if (grey) font.color = QColor(0x80, 0x80, 0x80);
  return font;
}

}  // namespace

// The data font must be settled first, because the other four fall back on it. A label font that
// is missing becomes a bold copy of the data font. Read-only and deleted fall back to grey italic.
// Pseudo passes false for `grey` and so stays in the data font's colour.
TGridFonts ResolveGridFonts(TGridComponent& component) {
  TQvConfiguration* session = component.Session();
  TGridFonts fonts;
  if (!SessionFont(session, component.DataFontID(), fonts.DataFont)) {
    fonts.DataFont.font = QFont("Arial", 10);
    fonts.DataFont.color = QColor(0, 0, 0);
  }
  if (!SessionFont(session, component.LabelFontID(), fonts.LabelFont)) {
    fonts.LabelFont = fonts.DataFont;
    fonts.LabelFont.font = CopyWith(fonts.DataFont.font, true, false);
  }
  fonts.ReadOnlyFont = DerivedFont(session, component.ReadOnlyFontID(), "ReadOnly Data Font", fonts.DataFont, true);
  fonts.DeletedFont = DerivedFont(session, component.DeletedFontID(), "Deleted Data Font", fonts.DataFont, true);
  fonts.PseudoFont = DerivedFont(session, component.PseudoFontID(), "Relation Setup Data Font", fonts.DataFont, false);
  return fonts;
}

IScriptGrid* TColumnIndex::ParentGrid() const { return grid_; }
TReflected* TColumnIndex::ProgramObject() const { return Column; }

// Copies the value together with what it points to, so the list does not depend on the caller's
// memory. The entry is held by a unique_ptr because `record` points into the entry's own members:
// when entries_ grows, the pointers to the entries move but the entries stay where they are. A
// TEntry held by value would leave `record` pointing at its old place, even for a short text
// stored inside the std::string.
void TPrimaryKeyValuesList::AddValue(const TVarRec& value) {
  auto entry = std::make_unique<TEntry>();
  entry->record = value;
  switch (value.VType) {
    case vtPChar:
      entry->text = value.VPChar ? value.VPChar : "";
      entry->record.VPChar = entry->text.c_str();
      break;
    // Both string kinds are stored as text and retyped to vtPChar, because `record` now points at
    // characters and no longer at a std::string. A null pointer becomes the empty text, as for
    // vtPChar above.
    case vtAnsiString:
    case vtString:
      entry->text = value.VAnsiString ? *value.VAnsiString : std::string();
      entry->record.VType = vtPChar;
      entry->record.VPChar = entry->text.c_str();
      break;
    // The extended value is narrowed to a double, and the type must change with it: a reader that
    // still saw vtExtended would read a double's storage as a long double. A null pointer becomes
    // 0.
    case vtExtended:
      entry->number = value.VExtended ? static_cast<double>(*value.VExtended) : 0;
      entry->record.VType = vtQvNumber;
      entry->record.VDouble = &entry->number;
      break;
    // These types already point at a double, so the type stays and the pointer alone is redirected
    // to the entry's copy. Unlike the extended case, a null pointer is kept as null and does not
    // turn into 0.
    case vtQvNumber:
    case vtQvDateTime:
    case vtCurrency:
      if (value.VDouble) {
        entry->number = *value.VDouble;
        entry->record.VDouble = &entry->number;
      }
      break;
    case vtQvBytes8:
      if (value.VBytes) {
        std::copy(value.VBytes, value.VBytes + 8, entry->bytes);
        entry->record.VBytes = entry->bytes;
      }
      break;
    // Types without a case are stored as the plain copy of the record made at the top, with no
    // storage of their own in the entry.
    default: break;
  }
  entries_.push_back(std::move(entry));
}

// The box starts without a parent and hidden; SetParentControl later gives it one. It keeps a
// plain pointer to the grid, which owns the box through internal_scroll_ and so outlives it.
TNoFlickerScrollBox::TNoFlickerScrollBox(TGridManager* grid) : QScrollArea(nullptr), grid_(grid) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // QScrollArea takes ownership of the widget set here, so it needs no delete of its own.
  setWidget(new QWidget);
  hide();
}

QV_ENUM_INFO(TGridDisplayMode, dmDetail, dmTabular)

QV_PUBLISH(TGridManager) {
  p.ReadOnly("InQueryMode", [](const TGridManager& g) { return g.InQueryMode(); });
  // Both the state and the mode have to be gmBrowse; a grid where the two differ does not count as
  // browsing.
  p.ReadOnly("InBrowseMode", [](const TGridManager& g) { return g.State() == gmBrowse && g.GetMode() == gmBrowse; });
  p.ReadOnly("Mode", [](const TGridManager& g) { return static_cast<int>(g.GetMode()); });
  // The grid component's permissions; a change recomputes the grid's own.
  auto allow = [&p](const char* name, bool TCustomGridComponent::*field) {
    // One pair of accessors serves the four permissions through the member pointer `field`.
    // Without a grid component the property reads false and a write is dropped. After a write,
    // UpdatePermissions has to run, since the grid keeps permissions of its own that are worked
    // out from the component's.
    p.Property(
        name, [field](const TGridManager& g) { return g.GridComponent() && g.GridComponent()->*field; },
        [field](TGridManager& g, bool on) {
          if (!g.GridComponent()) return;
          g.GridComponent()->*field = on;
          g.UpdatePermissions();
        });
  };
  allow("AllowAdd", &TCustomGridComponent::allowAdd_);
  allow("AllowUpdate", &TCustomGridComponent::allowUpdate_);
  allow("AllowFind", &TCustomGridComponent::allowFind_);
  allow("AllowDelete", &TCustomGridComponent::allowDelete_);
  p.Property(
      "SingleNewRow", [](const TGridManager& g) { return g.GridComponent() && g.GridComponent()->SingleNewRow(); },
      [](TGridManager& g, bool on) {
        if (g.GridComponent()) g.GridComponent()->singleNewRow_ = on;
      });
  // Reads as clNone while there is no grid component. A write stores the colour and then restyles
  // the editors of all display columns for the current record, as the new colour would otherwise
  // not reach editors that are already styled.
  auto colour = [&p](const char* name, std::int32_t TCustomGridComponent::*field) {
    p.Property(
        name, [field](const TGridManager& g) { return g.GridComponent() ? g.GridComponent()->*field : clNone; },
        [field](TGridManager& g, std::int32_t value) {
          if (!g.GridComponent()) return;
          g.GridComponent()->*field = value;
          const int record = g.GetCurrentRecord();
          for (int col = 0; col < g.DisplayColumnListCount(); ++col) g.StyleCellEditor(col, record);
        });
  };
  colour("RequiredBackgroundColor", &TCustomGridComponent::requiredBackgroundColor_);
  colour("OptionalBackgroundColor", &TCustomGridComponent::optionalBackgroundColor_);
  p.Property(
      "HiddenCellColor",
      [](const TGridManager& g) { return g.GridComponent() ? g.GridComponent()->GetHiddenCellColor() : clNone; },
      [](TGridManager& g, std::int32_t value) {
        if (g.GridComponent()) g.GridComponent()->SetHiddenCellColor(value);
      });
  // Answers -1 when there is no data set or no server, which keeps "no data yet" apart from a real
  // count of 0.
  p.ReadOnly("BrowseRecordCount", [](const TGridManager& g) {
    return g.Dataset() && g.Dataset()->Server() ? g.Dataset()->GetBrowseRecordCount() : -1;
  });
  // The records the server holds less those left for browsing: with 120 raw records and 100 to
  // browse the answer is 20. Without a server it is 0, not the -1 of BrowseRecordCount.
  p.ReadOnly("RecordsRejected", [](const TGridManager& g) {
    TDBServer* server = g.Dataset() ? g.Dataset()->Server() : nullptr;
    return server ? server->GetRawRecordCount() - g.Dataset()->GetBrowseRecordCount() : 0;
  });
  p.ReadOnly("SortDescription",
             [](const TGridManager& g) { return g.Dataset() ? g.Dataset()->GetSortDescription() : std::string(); });
  p.ReadOnly("SearchCriteriaDescription", [](const TGridManager& g) {
    return const_cast<TGridManager&>(g).GetSearchCriteriaDescription(std::string());
  });
  p.ReadOnly("IsHeaderGrid", [](const TGridManager& g) { return g.IsHeaderGrid(); });
  p.ReadOnly("GridName", [](const TGridManager& g) { return g.GridName(); });
  p.ReadOnly("ObjectKind", [](const TGridManager& g) { return g.ObjectKind(); });
  p.ReadOnly("RecordCount", [](const TGridManager& g) { return const_cast<TGridManager&>(g).GetRecordCount(); });
  p.Property(
      "CurrentRecord", [](const TGridManager& g) { return const_cast<TGridManager&>(g).GetCurrentRecord(); },
      [](TGridManager& g, int record) { g.SetCurrentRecord(record); });
  p.ReadOnly("ColumnCount", [](const TGridManager& g) { return g.DisplayColumnListCount(); });
  p.ReadOnly("Dataset", [](const TGridManager& g) { return g.Dataset(); });
  // Writing the list (or an array of names to it) reorders and hides the columns.
  p.ReadOnly("DisplayColumns", [](const TGridManager& g) { return const_cast<TGridManager&>(g).DisplayColumnsList(); });
  p.Property(
      "DisplayMode", [](const TGridManager& g) { return const_cast<TGridManager&>(g).GetDisplayMode(); },
      [](TGridManager& g, TGridDisplayMode mode) { g.SetDisplayMode(mode); });
  p.Property(
      "Pasting", [](const TGridManager& g) { return g.Pasting; }, [](TGridManager& g, bool on) { g.SetPasting(on); });
  p.Property("RecordConsistency", &TGridManager::RecordConsistency);
  p.Property(
      "Modified", [](const TGridManager& g) { return const_cast<TGridManager&>(g).GetModified(); },
      [](TGridManager& g, bool on) { g.SetModified(on); });
  p.Property(
      "DetailUpdating", [](const TGridManager& g) { return const_cast<TGridManager&>(g).DetailUpdating(); },
      [](TGridManager& g, bool on) { g.SetDetailUpdating(on); });
  p.ReadOnly("Showing", [](const TGridManager& g) { return g.isVisible(); });
  // The automation table, in the order of its member ids (0x500000 on).
  p.Method("WriteDetailImage", &TGridManager::WriteDetailImage);
  // Sort is overloaded, so the cast is needed to pick the version without arguments.
  p.Method("Sort", static_cast<void (TGridManager::*)()>(&TGridManager::Sort));
  p.Method("SetRecordDefaults", &TGridManager::SetRecordDefaults);
}

// --- Creation.

TGridManager::TGridManager(std::unique_ptr<TGridComponent> component)
    : TDrawGrid(nullptr), grid_component_(std::move(component)) {
  // 1. Reference count 0; the live flags stay off until ActivateGrid.
  serial_id_ = live_grids::Register(this);
  // The handler is in place before GridSetup fills the list below. That filling does not come back
  // as a column change, because TDisplayNamesFill raises a flag that DisplayColumnNamesChanged
  // tests first.
  display_column_names_.OnChange = [this](TObject*) { DisplayColumnNamesChanged(); };
  // 2. The detail container and the detail image.
  internal_scroll_ = std::make_unique<TNoFlickerScrollBox>(this);
  detail_image_ = std::make_unique<QLabel>();
  detail_image_->hide();
  // 3. The grid base.
  setToolTip(QString());
  // 4. The grid component.
  if (grid_component_) {
    // Sort() takes its order from this list and clears the data set's old sort keys just when the
    // list exists, so a component without one is given an empty list.
    if (!grid_component_->SortColumns()) grid_component_->SetSortColumns(new TReflectedStringList());
    grid_component_->SetGridManager(this);
    // The fonts are needed further down, where the row height is measured from the data font.
    fonts_ = ResolveGridFonts(*grid_component_);
    // 5.
    SetBottomFixedRows(std::max(0, grid_component_->TotalRows()));
  } else {
    // With no component there is no session to ask for fonts, so all five are the same plain Arial
    // 10, without the bold and italic variants ResolveGridFonts would make.
    fonts_.DataFont.font = QFont("Arial", 10);
    fonts_.LabelFont = fonts_.ReadOnlyFont = fonts_.DeletedFont = fonts_.PseudoFont = fonts_.DataFont;
  }
  // 7.
  SetScrollBars(ssBoth);
  // 8.
  GridSetup();
  // 9.
  SetColWidths(0, 16);
  SetDefaultDrawing(false);
  TGridOptions options = Options();
  options.Include(goDrawFocusSelected);
  options.Include(goColSizing);
  options.Include(goColMoving);
  options.Include(goTabs);
  options.Include(goRangeSelect);
  SetOptions(options);
  // The configured height counts in the pixels of the small font it was set for: a row is at
  // least as high as a line of the data font with the cell's margins above and below it.
  const int configured =
      grid_component_ && grid_component_->RowHeight() > 0 ? grid_component_->RowHeight() : DefaultRowHeight();
  // The larger value wins. With a configured height of 17 and a line spacing of 16, the text needs
  // 16 + 2 * 2 = 20, so rows are 20 high; a configured height of 30 would stay 30.
  SetDefaultRowHeight(std::max(configured, QFontMetrics(fonts_.DataFont.font).lineSpacing() + 2 * kCellTextMargin));
  setFont(fonts_.DataFont.font);
  SetColor(QColor(Qt::white));
  // Starts on for a header grid and off for the others; the published property can change it
  // later.
  RecordConsistency = IsHeaderGrid();
  // 11-12.
  BuildMenus();
  // 13.
  custom_props_ = std::make_unique<TSymbolTable>("TGridManager");
  RegisterDropTargets();
}

// First cuts the links by which other objects reach this grid, then releases what the grid owns,
// and at the end leaves the register of live grids and lets go of its object wrappers. The server
// is looked up before the data set is reset.
TGridManager::~TGridManager() {
  if (TDBServer* server = Server()) {
    // The links are cleared under the condition that they still name this grid. Another grid may
    // have put itself there since, and its link must stay.
    if (server->Setup().Grid == this) server->Setup().Grid = nullptr;
    if (server->GridManager() == this) server->SetGridManager(nullptr);
  }
  // The listeners are lambdas that captured `this`. They have to be removed before the pointer is
  // dropped, or a data set that lives on would call into a destroyed grid.
  if (dataset_) {
    dataset_->RemoveDataListener(data_cookie_);
    dataset_->RemoveRefreshListener(refresh_cookie_);
    dataset_->RemoveRecordListener(record_cookie_);
    // This registration handed out the address of the member data_changed_, so it must end before
    // the member does. The cookie is zero when ActivateDataset has not registered one.
    if (count_cookie_) dataset_->UnRegisterGridRecordCountChangedVar(count_cookie_);
  }
  dataset_.reset();
  // The entries hold plain pointers to the columns of the grid component, so they go before the
  // component does.
  display_columns_.clear();
  grid_component_.reset();
  custom_props_.reset();
  owned_link_.reset();
  detail_image_.reset();
  internal_scroll_.reset();
  live_grids::Unregister(serial_id_);
  ReleaseObjectWrappersOf(this);
}

std::string TGridManager::GridName() const { return grid_component_ ? grid_component_->ComponentName() : ""; }

bool TGridManager::IsHeaderGrid() const {
  return grid_component_ && (grid_component_->HeaderOrFooter() == 'h' || grid_component_->HeaderOrFooter() == 'H');
}

// The action is a child of the grid, and Qt deletes it with the grid. The handler keeps a plain
// pointer to the menu item's component, which therefore has to exist for as long as the action can
// be triggered. A child that is not a TCustomMenuItemComponent still gets an action with text,
// hint and visibility, but nothing is connected to it.
QAction* TGridManager::MakeMenuAction(TQvComponent& child) {
  auto* item_component = dynamic_cast<TCustomMenuItemComponent*>(&child);
  auto* item = new QAction(this);
  if (!child.Text().empty()) item->setText(QString::fromStdString(child.Text()));
  item->setToolTip(QString::fromStdString(child.HintText()));
  item->setVisible(child.IsVisible());
  if (item_component) {
    item->setCheckable(item_component->Checked());
    item->setChecked(item_component->Checked());
    item->setEnabled(item_component->Enabled());
    connect(item, &QAction::triggered, this, [this, item_component] { RunConfiguredMenuItem(*item_component); });
  }
  return item;
}

void TGridManager::BuildMenus() {
  title_menu_ = new QMenu(this);
  for (const char* caption :
       {"Ascending Sort", "Descending Sort", "Add to Sort Ascending", "Add to Sort Descending", "Copy Column"})
    title_menu_->addAction(QString::fromUtf8(caption));
  cell_menu_ = new QMenu(this);
  for (const char* caption : {"Bookmark",
                              "-",
                              "Cut",
                              "Copy",
                              "Paste",
                              "Clear",
                              "-",
                              "Delete",
                              "Undelete",
                              "Refresh Data",
                              "Show Errors",
                              "-",
                              "Show Detail",
                              "Open Notebook",
                              "Open Relation Notebook",
                              "-",
                              "And Criteria",
                              "Or Criteria",
                              "Does Not match Criteria",
                              "Contains no Records",
                              "Start new Expression",
                              "-",
                              "Filter with Criteria",
                              "Filter and Find"}) {
    // The string_view makes this a comparison of characters. Comparing the two `const char*`
    // directly would compare addresses.
    if (std::string_view(caption) == "-")
      cell_menu_->addSeparator();
    else
      cell_menu_->addAction(QString::fromUtf8(caption));
  }
  // The configured items come from GridSetup, which the constructor has to run before BuildMenus.
  // They go below the standard entries behind a separator of their own, and without configured
  // items no stray separator is left at the end of the menu.
  if (!configured_menu_items_.empty()) {
    cell_menu_->addSeparator();
    for (QAction* item : configured_menu_items_) cell_menu_->addAction(item);
  }
  ConnectMenus();
}

// --- Column setup.

void TGridManager::GridSetup() {
  // While the depth is above zero, DisplayColumnListChanged and the write-back in ColWidthsChanged
  // do nothing. Without this, a notification during the setup would work on a half-built column
  // list. It is a counter, not a flag, so that such sections can nest.
  ++column_update_depth_;
  struct TKeyed {
    std::int32_t key;
    std::unique_ptr<TColumnIndex> entry;
    int width;
  };
  std::vector<TKeyed> columns;
  std::vector<std::pair<std::int32_t, QAction*>> menu_items;
  TGridComponent* component = grid_component_.get();
  const int children = component ? component->GetRelatedCount() : 0;
  for (int i = 0; i < children; ++i) {
    TQvComponent* child = component->GetSortedRelated(i);
    if (!child) continue;
    for (int p = 0; !uses_record_variables_ && p < child->GetExternalPropertyCount(); ++p) {
      TQvProperty& property = child->GetExternalProperty(p);
      for (int v = 0; v < property.GetVariableCount(); ++v) {
        const std::string& name = property.GetVariableName(v);
        uses_record_variables_ = name.size() > 1 && name[1] == '@';
        break;
      }
    }
    if (auto* column = dynamic_cast<TColumnComponent*>(child)) {
      const bool visible = column->IsVisible();
      // INT_MAX sends a column that is not visible behind the visible ones in the sort below.
      const std::int32_t key = visible ? column->SortOrder() : INT_MAX;
      auto entry = std::make_unique<TColumnIndex>(this, i, column);
      entry->ConfiguredVisible = visible;
      // The width also carries the column's standing. -1 means not visible, and such a column gets
      // no grid column at all. 0 means it has a grid column that is hidden in the tabular view. A
      // configured width of 0 stands for the default, so 0 becomes 100 while 80 stays 80.
      int width = -1;
      if (visible)
        width = column->GetHiddenInTabular() ? 0 : (column->ColumnWidth() == 0 ? 100 : column->ColumnWidth());
      columns.push_back({key, std::move(entry), width});
      if (!column->TargetColumnName().empty()) {
        if (column->SourceTableName().empty())
          ReportConfigurationError(Session(), "TGridManager.GridSetup: '" + column->GetCaption() +
                                                  "' has no SourceTableName configured, but has a TargetColumnName.");
        TUpdateColumn update;
        update.SourceTableName = column->SourceTableName();
        update.SourceColumnName = column->SourceColumnName();
        update.TargetColumnName = column->TargetColumnName();
        update.PrimaryKey = column->PrimaryKey();
        update.Timestamp = column->Timestamp();
        update.NullValue = column->NullValue();
        update.ComponentName = column->ComponentName();
        update.ComponentKey = std::to_string(column->ComponentKey());
        // The key text is built for the message below, where it shows which target name collided.
        const std::string text = UpdateColumnKey(update);
        // A refused duplicate affects the update list alone: the column has its display entry
        // already and is still added to source_columns_ below.
        if (!AddUpdateColumn(target_columns_, update))
          ReportConfigurationError(Session(), "TGridManager.GridSetup: '" + column->GetCaption() +
                                                  "' had duplicate target column name (" + text +
                                                  ") updates to column will be ignored");
      }
      // Columns that are not visible are listed here too, and their primary keys count as well:
      // SetDatasetKey later hands primary_key_columns_ to the data set.
      source_columns_.AddObject(column->SourceColumnName(), column);
      if (column->PrimaryKey()) primary_key_columns_.Add(column->SourceColumnName());
    } else if (auto* order = dynamic_cast<TCustomTableUpdateOrderComponent*>(child)) {
      table_update_order_.push_back(
          {order->SourceTableName(), order->SortOrder(), order->Database(), order->TargetTableName()});
    } else if (child->ComponentTypeKey() == kMenuItemTypeKey) {
      auto* item_component = dynamic_cast<TCustomMenuItemComponent*>(child);
      menu_items.emplace_back(item_component ? item_component->SortOrder() : 0, MakeMenuAction(*child));
    }
  }
  // A stable sort keeps entries with the same SortOrder in the order of the component's children,
  // so the result is the same on each run. The menu items below are sorted the same way.
  std::stable_sort(table_update_order_.begin(), table_update_order_.end(),
                   [](const TUpdateOrderEntry& a, const TUpdateOrderEntry& b) { return a.SortOrder < b.SortOrder; });
  std::stable_sort(menu_items.begin(), menu_items.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [key, item] : menu_items) configured_menu_items_.push_back(item);
  // The display order: by key, duplicates in the order met; invisible columns last.
  std::stable_sort(columns.begin(), columns.end(), [](const TKeyed& a, const TKeyed& b) { return a.key < b.key; });
  // Counts the columns that get a grid column, including those hidden with width 0. Widths of 80,
  // 0 and -1 give 2, and with an IndicatorOffset of 1 the grid then has 3 columns.
  int visible = 0;
  for (const TKeyed& keyed : columns) visible += keyed.width >= 0;
  // Like the base grid's own column count, a count at or below the fixed columns lowers them.
  if (visible + IndicatorOffset <= FixedCols()) SetFixedCols(visible + IndicatorOffset - 1);
  SetColCount(visible + IndicatorOffset);
  int k = 0;
  // Since the columns that are not visible come last, display column d sits at grid column d +
  // IndicatorOffset, a relation the rest of the class builds on. Those last entries join
  // display_columns_ as well, so the list can be longer than the grid has columns.
  for (TKeyed& keyed : columns) {
    if (keyed.width >= 0) SetColWidths(k++ + IndicatorOffset, keyed.width);
    display_columns_.push_back(std::move(keyed.entry));
  }
  // The depth has to drop before the call below, which would otherwise return without filling the
  // list of names.
  --column_update_depth_;
  DisplayColumnListChanged();
}

// Rebuilds the list of names from the display columns. DisplayColumnNamesChanged goes the other
// way, from an edited list to the columns; the filling flag keeps the two from calling each other
// in a circle.
void TGridManager::DisplayColumnListChanged() {
  if (column_update_depth_ > 0) return;
  const TDisplayNamesFill filling(*this);
  display_column_names_.Clear();
  for (const auto& entry : display_columns_)
    if (!entry->Column->GetHiddenInTabular() && entry->ConfiguredVisible)
      display_column_names_.Add(entry->Column->SourceColumnName());
}

// Remembers the flag's earlier value, so a fill inside another fill does not switch the guard off
// too early.
TGridManager::TDisplayNamesFill::TDisplayNamesFill(TGridManager& grid)
    : grid_(grid), was_(grid.filling_display_names_) {
  grid_.filling_display_names_ = true;
  grid_.display_column_names_.BeginUpdate();
}

TGridManager::TDisplayNamesFill::~TDisplayNamesFill() {
  // EndUpdate comes before the flag is restored, so a change it reports for the batch still finds
  // the guard raised and is not taken for an edit by a script.
  grid_.display_column_names_.EndUpdate();
  grid_.filling_display_names_ = was_;
}

void TGridManager::DisplayColumnNamesChanged() {
  if (filling_display_names_) return;
  std::vector<std::string> names;
  // The names are copied out first because SetDisplayColumns ends in ApplyColumnWidths, which
  // clears this very list and fills it again.
  for (int i = 0; i < display_column_names_.Count(); ++i) names.push_back(display_column_names_.Strings(i));
  SetDisplayColumns(names);
}

// Moves the named columns to the front in the order given and hides the others. With columns A, B,
// C, D and the names C, A: C goes from place 2 to 0, giving C, A, B, D; A is then already at place
// 1; B and D are hidden. A call made while the columns are being updated is ignored.
void TGridManager::SetDisplayColumns(const std::vector<std::string>& names) {
  if (column_update_depth_ > 0) return;
  ++column_update_depth_;
  std::vector<std::string> list = names;
  // Runs from the end so that erasing a name does not shift those still to be checked.
  for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i) {
    const std::string& name = list[static_cast<std::size_t>(i)];
    const int col = GetColumnIndex(name);
    if (col < 0) {
      ReportConfigurationError(Session(), "The column '" + name + "' is not a valid column name.");
      list.erase(list.begin() + i);
    } else if (!DisplayColumnEntry(col).ConfiguredVisible) {
      ReportConfigurationError(Session(), "The column '" + name + "' is not a visible column.");
      list.erase(list.begin() + i);
    }
  }
  // With no usable name left, because the list was empty or its names were all refused, the
  // columns shown now are taken in their present order. The grid so keeps its columns and does not
  // hide them all.
  if (list.empty())
    for (const auto& entry : display_columns_)
      if (entry->ConfiguredVisible && !entry->Column->GetHiddenInTabular())
        list.push_back(entry->Column->SourceColumnName());
  std::vector<TColumnComponent*> named;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // The place is looked up again for each name, since the moves made for earlier names have
    // shifted the columns.
    const int col = GetColumnIndex(list[i]);
    if (col < 0) continue;
    TColumnIndex& entry = DisplayColumnEntry(col);
    entry.Column->SetHiddenInTabular(false);
    named.push_back(entry.Column);
    // A name may occur twice, which can make the list longer than the columns, so the target is
    // capped at the last place. With columns A, B and the names A, B, A, the third name gets
    // min(2, 1) = 1 and moves A behind B.
    const int target = static_cast<int>(std::min(i, display_columns_.size() - 1));
    if (col != target) {
      // The entry is moved out before its slot is erased, or the erase would destroy it. After the
      // erase the vector is one shorter, so a target at the old last place inserts at the end.
      auto moved = std::move(display_columns_[static_cast<std::size_t>(col)]);
      display_columns_.erase(display_columns_.begin() + col);
      display_columns_.insert(display_columns_.begin() + target, std::move(moved));
    }
  }
  for (const auto& entry : display_columns_)
    if (std::find(named.begin(), named.end(), entry->Column) == named.end()) entry->Column->SetHiddenInTabular(true);
  --column_update_depth_;
  ApplyColumnWidths();
}

// A hidden column keeps its grid column with width 0 and is not removed, so display and grid
// positions stay in step. Its name is left out of the list scripts see.
void TGridManager::ApplyColumnWidths() {
  const TDisplayNamesFill filling(*this);
  display_column_names_.Clear();
  for (std::size_t i = 0; i < display_columns_.size(); ++i) {
    TColumnComponent* column = display_columns_[i]->Column;
    const bool hidden = column->GetHiddenInTabular() || !display_columns_[i]->ConfiguredVisible;
    if (!hidden) display_column_names_.Add(column->SourceColumnName());
    const int grid_col = static_cast<int>(i) + IndicatorOffset;
    // The list may hold more entries than the grid has columns, as those configured as not visible
    // got none in GridSetup.
    if (grid_col < ColCount())
      SetColWidths(grid_col, hidden ? 0 : (column->ColumnWidth() == 0 ? 100 : column->ColumnWidth()));
  }
}

// The arguments are grid columns. With an IndicatorOffset of 1, a move from 3 to 1 becomes display
// place 2 to 0, and A, B, C turns into C, A, B. A move that touches a place outside the display
// columns leaves the list alone, but the base is told in either case.
void TGridManager::ColumnMoved(int from_index, int to_index) {
  const int from = from_index - IndicatorOffset, to = to_index - IndicatorOffset;
  if (from >= 0 && to >= 0 && from < DisplayColumnListCount() && to < DisplayColumnListCount()) {
    ++column_update_depth_;
    auto moved = std::move(display_columns_[static_cast<std::size_t>(from)]);
    display_columns_.erase(display_columns_.begin() + from);
    display_columns_.insert(display_columns_.begin() + to, std::move(moved));
    --column_update_depth_;
    DisplayColumnListChanged();
    InvalidateGrid();
  }
  TDrawGrid::ColumnMoved(from_index, to_index);
}

// Carries a new width from the grid back to the column component, where ApplyColumnWidths finds it
// again. A width of 0 is skipped because it marks a hidden column; storing it would lose the width
// the column should have when it is shown once more.
void TGridManager::ColWidthsChanged() {
  TDrawGrid::ColWidthsChanged();
  if (column_update_depth_ > 0) return;
  for (int col = 0; col < DisplayColumnListCount() && col + IndicatorOffset < ColCount(); ++col) {
    TColumnComponent* column = DisplayColumnEntry(col).Column;
    const int width = ColWidths(col + IndicatorOffset);
    if (width > 0 && width != column->ColumnWidth()) column->columnWidth_ = width;
  }
}

// --- The data set.

bool TGridManager::CheckInactive() {
  // The refusal is the exception itself. When the call returns at all, the answer is false.
  if (IsDatasetActive()) throw EGridManagerError("You can't change database properties while the grid is active.");
  return false;
}

bool TGridManager::IsDatasetActive() const { return dataset_ && dataset_->GetActive(); }

void TGridManager::SetDatasetKey(std::int32_t key) {
  // Setting the same key again does nothing, even on an active grid. The activity check comes
  // before the new key is stored, so a refused change leaves the old key in place.
  if (key == dataset_key_) return;
  CheckInactive();
  dataset_key_ = key;
  TTraceSection section("Creating grids main dataset %1(%2) %3(%4)",
                        {GridName(), KeyText(grid_component_.get()), "<unknown>", std::to_string(key)});
  try {
    if (InstanceID == 0)
      ReportConfigurationError(Session(), "TGridManager.SetDatasetKey: InstanceID never initialized!");
    // These settings override the configured ones for this build: a header grid gets ShareData=0
    // and the other grids get 1.
    const std::vector<std::string> overrides = {std::string("ShareData=") + (IsHeaderGrid() ? "0" : "1"),
                                                "InstanceID=" + std::to_string(InstanceID)};
    TQvConfiguration* session = Session();
    if (!session) throw EGridManagerError("TGridManager.SetDatasetKey: The grid has no session.");
    TQvComponent* built =
        session->ComponentsConfig().BuildComponent(*session, nullptr, grid_component_.get(), key, -1, overrides);
    TDataSetComponent* data_set = VerifyComponentClass<TDataSetComponent>(built);
    // The old listeners go first, as AddDatasetListeners overwrites the cookies needed to remove
    // them.
    if (dataset_) {
      dataset_->RemoveDataListener(data_cookie_);
      dataset_->RemoveRefreshListener(refresh_cookie_);
      dataset_->RemoveRecordListener(record_cookie_);
    }
    dataset_.reset(data_set);
    data_set->interactive_ = true;
    data_set->applyCriteria_ = IsHeaderGrid();
    data_set->retrieveAfterCommit_ = data_set->GetShareData() && CanFind;
    std::vector<std::string> keys;
    // The key columns were collected by GridSetup, so the columns must be set up before a data set
    // is chosen.
    for (int i = 0; i < primary_key_columns_.Count(); ++i) keys.push_back(primary_key_columns_.Strings(i));
    data_set->SetPrimaryKeys(keys);
    AddDatasetListeners();
  } catch (const std::exception& e) {
    section.Fail(e.what());
    throw;
  }
}

// The cookies are kept because they are the one handle for removing the lambdas, which hold
// `this`. The record listener is not added here but in ActivateDataset, once the data set is
// active.
void TGridManager::AddDatasetListeners() {
  if (!dataset_) return;
  data_cookie_ = dataset_->AddDataListener(
      [this](TDataSetComponent&, int column, int row) { CellChangedNotification(column, row); });
  refresh_cookie_ = dataset_->AddRefreshListener([this](TDataSetComponent&) { DataChanged(); });
}

// An unchanged filter costs nothing. An inactive data set takes the new filter without a display
// reset, which ActivateDataset does later anyway.
void TGridManager::SetDatasetFilter(const std::string& filter) {
  if (!dataset_ || filter == dataset_->GetFilter()) return;
  dataset_->SetFilter(filter);
  if (dataset_->GetActive()) ResetDisplay(-1);
}

void TGridManager::ActivateDataset(TGMState state) {
  if (!dataset_) return;
  // Registered before SetActive, so that count changes during the activation are already noted in
  // data_changed_.
  count_cookie_ = dataset_->SetRecordCountChangedVar(&data_changed_);
  dataset_->SetActive(true);
  if (TDBServer* server = Server()) server->Setup().Grid = this;
  record_cookie_ = dataset_->AddRecordListener([this](TDataSetComponent&, int row) { InvalidateRowOfRecord(row); });
  // Has to follow SetActive, because the mapping returns at once on an inactive data set. It ends
  // with the sort, so the display reset below works with sorted records.
  MapColumnsToFields();
  SetState(state);
  ResetDisplay(-1);
  UpdateColumnStates(nullptr);
  // A single row is added however many columns have a default search value, hence the break.
  for (const auto& entry : display_columns_)
    if (!entry->Column->DefaultSearchValue().empty()) {
      AddRow();
      break;
    }
}

void TGridManager::MapColumnsToFields() {
  if (!IsDatasetActive()) return;
  TTraceSection section("MapColumnsToFields: %1(%2)", {GridName(), KeyText(grid_component_.get())});
  try {
    for (std::size_t i = 0; i < display_columns_.size(); ++i) {
      TColumnIndex& entry = *display_columns_[i];
      TColumnComponent* column = entry.Column;
      // Looks at later columns alone, so a pair is reported once. Three columns sharing a name
      // make three pairs and three reports.
      for (std::size_t j = i + 1; j < display_columns_.size(); ++j) {
        TColumnComponent* other = display_columns_[j]->Column;
        if (other->SourceColumnName() == column->SourceColumnName())
          ReportConfigurationError(Session(), "TGridManager.MapColumnsToFields: The columns " +
                                                  column->ComponentName() + "(" + KeyText(column) + ") and " +
                                                  other->ComponentName() + "(" + KeyText(other) +
                                                  ") share the same source column name " + column->SourceColumnName());
      }
      // The column's editor becomes a hidden child of the grid: it shows only when a cell is
      // edited, never as a layer over the cells.
      try {
        if (auto* editor = dynamic_cast<IGridEditor*>(column->GetInternalControl())) {
          editor->SetGridManager(this);
          if (QWidget* widget = editor->EditorWidget()) {
            widget->setParent(viewport());
            widget->hide();
          }
        }
      } catch (const std::exception&) {
        // Reported by the column, which hides itself; the grid goes on without its editor.
      }
      if (column->SourceColumnName().empty()) {
        entry.DataIndex = -1;
        ReportConfigurationError(Session(), "TGridManager.MapColumnsToFields: Column " + column->ComponentName() + "(" +
                                                KeyText(column) + ") does not have a source column name defined");
        continue;
      }
      // Remembers whether the configuration decided about searching. If it did not, the column
      // starts as searchable, and the branch for calculated columns below takes that back. An
      // explicit setting is left as it is in both cases.
      const bool explicit_use = column->UseInSearchSet();
      if (!explicit_use) column->SetUseInSearch(true);
      const std::string& name = column->SourceColumnName();
      entry.DataIndex = dataset_->GetColumnIndex(name);
      // A column that is to be written to a target but is missing from the data set is a
      // configuration error. It is not turned into a calculated column, and its DataIndex stays
      // negative.
      if (entry.DataIndex < 0 && !column->TargetColumnName().empty()) {
        ReportConfigurationError(Session(), "TGridManager.MapColumnsToFields: Column " + name +
                                                " not found in Dataset with TargetColumnName set to " +
                                                column->TargetColumnName());
        continue;
      }
      if (entry.DataIndex < 0) {
        // A source name the data set does not know becomes a calculated column. The index is asked
        // for again, since the column has one now that it was added.
        dataset_->AddCalculatedColumn(name);
        entry.Calculated = true;
        entry.DataIndex = dataset_->GetColumnIndex(name);
        if (!explicit_use) column->SetUseInSearch(false);
      } else if (IColumnEditor* editor = column->Editor()) {
        // Every text field with a declared size bounds its editor's text, on every database
        // (whose drivers name the same declaration with different text types).
        const TFieldType type = dataset_->GetColumnType(entry.DataIndex);
        // An Oracle memo that reports size 1 is treated as having no size; taken literally, it
        // would hold the editor to one character. Where no size applies, the editor is given 0.
        const int size = dataset_->GetColumnSize(entry.DataIndex);
        const bool sized =
            IsTextType(type) && !(type == ftMemo && size == 1 && dataset_->GetDatabaseType() == dbtOracle);
        editor->SetFieldFacts(type, sized ? size : 0);
        editor->SetMaxLength(sized ? size : 0);
      }
      // Even after the attempt to add a calculated column the index may be missing, and the calls
      // below need a real field.
      if (entry.DataIndex < 0) continue;
      const int field = entry.DataIndex;
      // The three tests differ. "percent" may stand anywhere in the control's name but has to be
      // in lower case. "currency" must be the whole name in any case. A time column needs both the
      // control "calendar" and the format "t".
      dataset_->SetUnixMode(field, column->UnixMode());
      dataset_->SetIsPercentColumn(field, column->EditControl().find("percent") != std::string::npos);
      dataset_->SetIsCurrency(field, LowerCase(column->EditControl()) == "currency");
      dataset_->SetIsTime(field,
                          LowerCase(column->EditControl()) == "calendar" && LowerCase(column->GetFormat()) == "t");
    }
  } catch (const std::exception& e) {
    section.Fail(e.what());
    throw;
  }
  // The sort needs the DataIndex values just worked out, so it can't run any earlier.
  Sort();
}

std::string TGridManager::GridKeyText() const { return KeyText(grid_component_.get()); }

// Hands the component's sort list to the data set as sort keys, in list order, and then sorts if
// the data set is active. On an inactive one the keys are set without sorting. A name that is no
// display column is removed from the component's own list, so it is not tried again.
void TGridManager::Sort() {
  if (!dataset_ || !grid_component_) return;
  TReflectedStringList* sort = grid_component_->SortColumns();
  if (sort) {
    dataset_->ClearSort();
    // The loop has no step of its own: after a delete the next item has moved to place i, so i
    // advances for kept items alone.
    for (int i = 0; i < sort->Count();) {
      std::string item = sort->Strings(i);
      std::string name = item;
      bool ascending = true, valid = true;
      // An item is a name, optionally followed by a direction of which the first letter counts.
      // "Amount" and "Amount asc" sort ascending and "Amount desc" descending. "Amount x" is not
      // valid: it stays in the list but adds no sort key.
      const std::size_t blank = item.find(' ');
      if (blank != std::string::npos) {
        name = item.substr(0, blank);
        const std::string rest = Trim(item.substr(blank + 1));
        const char letter = rest.empty() ? 'A' : static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
        ascending = letter == 'A';
        valid = letter == 'A' || letter == 'D';
      }
      const int col = GetColumnIndex(name);
      if (col < 0) {
        sort->Delete(i);
        continue;
      }
      ++i;
      if (!valid) continue;
      TColumnIndex& entry = DisplayColumnEntry(col);
      // A calculated column is worked out for all records first, so that the sort compares current
      // values.
      if (entry.Calculated)
        for (int record = 0; record < dataset_->GetRecordCount(); ++record) RecalculateCell(col, record);
      dataset_->AddToSort(entry.Column, entry.DataIndex, ascending);
    }
  }
  if (dataset_->GetActive()) dataset_->Sort();
}

void TGridManager::SortColumnsChanged() {
  Sort();
  if (IsDatasetActive()) dataset_->ApplyFilter();
  if (IsHeaderGrid()) CurrentRecordChanged();
}

// link_object_ is a plain pointer to the object owned_link_ holds. Both are set together, and
// setting a new link destroys the former one.
void TGridManager::SetLinkObject(std::unique_ptr<TObject> link) {
  owned_link_ = std::move(link);
  link_object_ = owned_link_.get();
}

// The detail box and the image become siblings of the grid under the same parent, not its
// children. Qt hides a widget when its parent changes, so the grid is reparented just when the
// parent really differs.
void TGridManager::SetParentControl(QWidget* parent) {
  internal_scroll_->setParent(parent);
  detail_image_->setParent(parent);
  if (parentWidget() != parent) setParent(parent);
}

// Throws when there is no notebook or no window, so a caller gets a usable widget or an exception.
// GetHeaderGrid below answers null in its place.
QWidget* TGridManager::GetNotebookWindow() {
  if (!notebook_ || !notebook_->NotebookWindow()) throw Exception("This grid is not linked to a notebook.");
  return notebook_->NotebookWindow();
}

IGridManager* TGridManager::GetHeaderGrid() { return notebook_ ? notebook_->HeaderGrid() : nullptr; }

// Does its work once. The flag is set at the end, so if a step throws, the next call starts over.
void TGridManager::InitialShow() {
  if (initial_show_done_) return;
  if (display_mode_ == dmDetail) PopulateDetail(-1, nullptr);
  UpdateColumnStates(nullptr);
  if (IsHeaderGrid() && isVisible()) setFocus();
  initial_show_done_ = true;
}

void TGridManager::SetDesignMode(bool on) {
  // The active control has to be left first. When it refuses, the exception comes before the mode
  // or any editor has changed.
  if (!ExitActiveControl(true)) throw ECancelActive("Cannot change design mode");
  if (internal_scroll_->isVisible()) internal_scroll_->setFocus();
  design_mode_ = on;
  for (const auto& entry : display_columns_)
    if (auto* editor = dynamic_cast<IGridEditor*>(entry->Column->Editor())) editor->SetDesignMode(on);
  // On return from design mode the current column's editor becomes active again. This comes after
  // all editors have left design mode.
  if (!on && current_column_)
    if (auto* editor = dynamic_cast<IGridEditor*>(current_column_->Editor())) editor->MakeActive();
}

void TGridManager::UpdateColumnStates(TColumnComponent* column) {
  if (!column_states_enabled_) return;
  // With a column given, that one alone is laid out and reads the record state by itself. The rest
  // of the method is for the pass over all columns.
  if (column) {
    column->Layout();
    return;
  }
  // The current record's state is the same for every column: read it once for the pass.
  TColumnComponent::TLayoutRecord record = TColumnComponent::ReadLayoutRecord(*this);
  record.cell_attributes = RecordHasCellInfo(record.row);
  // A column of this grid's own component is laid out at its place in the pass, which is the
  // display column GetColumnIndexOfComponent finds unless an earlier entry shows it too.
  const bool own = grid_component_ && grid_component_->GridManager() == this;
  const bool record_move = record_states_ && display_mode_ == dmTabular && !record.query;
  // The columns side by side, and for each whether an earlier entry shows it too. The grid keeps
  // both from its last pass and works them out again only when the list changed (a layout of
  // this pass that starts another pass works on lists of its own).
  std::vector<TColumnComponent*> nested_columns;
  std::vector<char> nested_repeated;
  // Read before the line below raises the flag, as afterwards an outer pass would look nested too.
  // A nested pass must not touch the kept lists, because the outer loop is still walking them.
  const bool nested = pass_columns_busy_;
  std::vector<TColumnComponent*>& columns = nested ? nested_columns : pass_columns_;
  std::vector<char>& repeated = nested ? nested_repeated : pass_repeated_;
  TFlagScope busy(pass_columns_busy_, true);
  bool same = !nested && columns.size() == display_columns_.size();
  for (std::size_t i = 0; same && i < columns.size(); ++i) same = columns[i] == display_columns_[i]->Column;
  if (!same) {
    columns.clear();
    columns.reserve(display_columns_.size());
    for (const auto& entry : display_columns_) columns.push_back(entry->Column);
    repeated.assign(columns.size(), 0);
    // Marks a column that occurred earlier in the list: A, B, A gives 0, 0, 1. The search stops
    // before i, so a column does not find itself.
    for (std::size_t i = 0; i < columns.size(); ++i)
      repeated[i] = std::find(columns.begin(), columns.begin() + static_cast<std::ptrdiff_t>(i), columns[i]) !=
                    columns.begin() + static_cast<std::ptrdiff_t>(i);
  }
  // Walks the side list and not display_columns_, so a layout that changes the display columns
  // does not upset the loop.
  for (std::size_t i = 0; i < columns.size(); ++i) {
    TColumnComponent* column = columns[i];
    // The two quicker layouts take their place i as given, which holds just for the first
    // occurrence of a column that belongs to this grid's component. Any other column goes through
    // the general Layout, with the shared record state handed along.
    const bool first = own && !repeated[i] && column->ParentComponent() == grid_component_.get();
    if (first && record_move) {
      column->LayoutRecordInGrid(record, static_cast<int>(i));
    } else if (first) {
      column->LayoutInGrid(record, static_cast<int>(i));
    } else {
      column->Layout(&record);
    }
  }
}

// Tries in turn the configured column, a field called "name" or "memo", the first field whose type
// passes the test below, and the first display column. A configured value that starts with '!' is
// a script expression and not a column name, so it is passed over here. With no columns at all the
// answer is empty.
std::string TGridManager::GetNameColumn() {
  if (grid_component_ && !grid_component_->NameColumn().empty() && grid_component_->NameColumn()[0] != '!')
    return grid_component_->NameColumn();
  if (dataset_ && dataset_->GetActive()) {
    for (const char* name : {"name", "memo"})
      if (dataset_->GetColumnIndex(name) >= 0) return name;
    for (int field = 0; field < dataset_->GetColumnCount(); ++field) {
      const int type = dataset_->GetColumnType(field);
      if (type == 1 || type == 23) return dataset_->GetColumnName(field);
    }
  }
  return display_columns_.empty() ? std::string() : display_columns_.front()->Column->SourceColumnName();
}

std::string TGridManager::GetRecordName(int record) {
  if (record < 0 || !grid_component_) return {};
  const std::string& configured = grid_component_->NameColumn();
  // A leading '!' makes the rest an expression: "!X" runs as "Result := X". The script gets the
  // record's Row object as its argument, or no argument when no row object could be made. An empty
  // or Null result gives an empty name.
  if (!configured.empty() && configured[0] == '!') {
    TQvConfiguration* session = Session();
    if (!session) return {};
    TOvraEnvironment* environment = &ScriptEnvironmentOf(*session);
    Variant result;
    TScriptCall call;
    call.self = grid_component_.get();
    call.event_name = "NameColumn";
    call.grid = this;
    call.sender = this;
    call.script_name = "NameColumn property " + KeyText(grid_component_.get());
    call.result = &result;
    ComPtr<IDispatch> row = RowObject(record);
    if (row) call.args.push_back(Variant(static_cast<IDispatch*>(row.Get())));
    environment->ExecuteCodeProtected("Result := " + configured.substr(1), call);
    return result.IsEmpty() || result.IsNull() ? std::string() : result.ToString();
  }
  // GetNameColumn is asked when nothing is configured. A configured name that is no display column
  // gives an empty record name, not a fallback column.
  const int col = GetColumnIndex(configured.empty() ? GetNameColumn() : configured);
  if (col < 0) return {};
  // The cell text is asked for in grid coordinates, so both the display column and the record
  // number are shifted by their offsets.
  return GetCellDisplayValue(col + IndicatorOffset, record + TitleOffset);
}

ComPtr<IDispatch> TGridManager::RowObject(int record, bool pseudo) { return MakeGridRowObject(*this, pseudo, record); }

ComPtr<IDispatch> TGridManager::DataSetObject() {
  return dataset_ ? MakeGridDataSetObject(*dataset_) : ComPtr<IDispatch>();
}

// The flag marks the move as made by the program while the base carries it out. The earlier value
// is put back, not false, so that a call made inside another such move leaves the outer one
// marked. SetRow does the same.
void TGridManager::SetCol(int value) {
  const bool was = internal_move_;
  internal_move_ = true;
  TDrawGrid::SetCol(value);
  internal_move_ = was;
}

void TGridManager::SetRow(int value) {
  const bool was = internal_move_;
  internal_move_ = true;
  TDrawGrid::SetRow(value);
  internal_move_ = was;
}

}  // namespace qv

/*
 * Opens a second notebook beside the one being designed and turns changes on the form into
 * property rows. The host at the end creates the notebook, hands it the grid and container,
 * attaches it to the window and only then calls StartDesign, which needs all of these. From there
 * the form editor reports through SelectionChanged and ControlPlaced. Both steer the header grid
 * to a component, and the property grid on tab 1 takes the values. inherited_selection_ decides
 * whether that component is the control's own or the one it inherits from. The destructor commits
 * and undoes the hooks.
 */
#include "notebook/design/design_mode_notebook.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "config/column_component.h"
#include "config/component_template_list.h"
#include "config/components_config.h"
#include "config/qv_configuration.h"
#include "foundation/modal_message.h"
#include "foundation/program_errors.h"
#include "grids/data_grid.h"
#include "grids/design_mode_host.h"
#include "grids/grid_editor.h"
#include "notebook/data_section.h"
#include "notebook/data_section_set.h"
#include "notebook/design/form_editor.h"
#include "notebook/section_tab_set.h"
#include "platform/reflect/published.h"
#include "shell/main_window/embedding.h"

namespace qv {
namespace {

constexpr const char* kCaption = "Design Mode Component Notebook";

// The widget that stands for a notebook window on screen: its MDI frame, else itself.
QWidget* Placed(TWorksheet& window) { return window.Frame() ? static_cast<QWidget*>(window.Frame()) : &window; }

// The record of `grid` whose column `col` reads `text`; -1 when none.
int RecordWith(TDataGrid& grid, int col, const std::string& text) {
  // Cells are compared as text, so keys must be passed through std::to_string. With duplicates the
  // first record wins.
  for (int r = 0; r < grid.GetRecordCount(); ++r)
    if (grid.GetCellText(col, r) == text) return r;
  return -1;
}

// The editor widget of a control's column (a caption label stands for it).
QWidget* EditorOf(QWidget* control) {
  TColumnComponent* column = TFormEditor::ColumnOf(control);
  auto* editor = column ? dynamic_cast<IGridEditor*>(column->Editor()) : nullptr;
  return editor ? editor->EditorWidget() : nullptr;
}

}  // namespace

TDesignModeNotebook::TDesignModeNotebook(TQvConfiguration& configuration, int show_mode)
    : TWorksheet(configuration, show_mode) {}

std::int32_t TDesignModeNotebook::ComponentWorksheet(TQvConfiguration& configuration) {
  TQvComponentTemplateList* templates = configuration.Templates();
  if (templates && templates->FindTemplate(kComponentWorksheetKey)) return kComponentWorksheetKey;
  // A failed name lookup is expected to throw, and the catch just moves on to the next name.
  // Without a template list both rounds do nothing and the exception below is raised.
  for (const char* name : {"CompWS", "ComponentComWS"}) {
    try {
      if (templates) return templates->GetComponentKeyByName(name);
    } catch (const std::exception&) {
      // not this name: the next one
    }
  }
  throw Exception("There is no component worksheet with either ID " + std::to_string(kComponentWorksheetKey) +
                  " or name 'CompWS' or name 'ComponentComWS'");
}

// The key is looked up first, so a missing worksheet raises before any window exists. OpenNormal
// takes over the unique_ptr; the pointer returned here is the one CloseDesignNotebook later
// deletes.
TDesignModeNotebook* TDesignModeNotebook::Create(TQvConfiguration& configuration, int show_mode) {
  const std::int32_t key = ComponentWorksheet(configuration);
  auto* window = static_cast<TDesignModeNotebook*>(
      OpenNormal(std::unique_ptr<TWorksheet>(new TDesignModeNotebook(configuration, show_mode)), key, show_mode));
  window->caption_ = kCaption;
  window->setWindowTitle(kCaption);
  // The caption stays this notebook's own when the header record changes.
  // Its saves show in the next notebooks opened on the edited components.
  if (TDataSectionSet* set = window->SectionSet()) {
    // caption_ is read when the callback runs, not now, so the longer caption that
    // AttachToNotebook sets later is kept as well.
    set->OnRefreshCaption = [window] { window->setWindowTitle(QString::fromStdString(window->caption_)); };
    set->OnCommitted = [window] { window->ReloadSavedComponents(); };
  }
  return window;
}

void TDesignModeNotebook::ReloadSavedComponents() {
  TQvConfiguration* session = Configuration();
  TDataGrid* header = HeaderGrid();
  TQvComponentTemplateList* templates = session ? session->Templates() : nullptr;
  if (!header || !templates) return;
  const int col = header->GetColumnIndex("component_key");
  if (col < 0) return;
  std::vector<std::int32_t> keys;
  // Records without a positive key, such as a row not yet given one, name no component that could
  // be loaded.
  for (int r = 0; r < header->GetRecordCount(); ++r)
    if (const std::int32_t key = header->GetAsInteger(col, r); key > 0) keys.push_back(key);
  try {
    templates->LoadFromDatabase(*session, &keys);
    // Reached only when the load succeeded. A failure is reported instead of thrown, so it does
    // not travel back into the commit that called this.
    session->ComponentsConfig().MarkChanged();
  } catch (const std::exception& error) {
    ReportConfigurationError(session, "The saved components could not be read again: " + std::string(error.what()));
  }
}

// The commit comes first, while the notebook and its hooks are still whole; in find mode it is
// skipped. Its exceptions are shown here because one that left a destructor would end the program.
TDesignModeNotebook::~TDesignModeNotebook() {
  if (TDataSectionSet* set = SectionSet(); set && !set->FindMode()) {
    try {
      set->Commit();
    } catch (const std::exception& error) {
      ModalShowMessage(error.what());
    }
  }
  // The handler installed by StartDesign captures this object, so it must be gone before the
  // object is. The QPointer is null if the edited notebook's tab set was destroyed earlier.
  if (edited_tab_set_) edited_tab_set_->OnChange = saved_tab_handler_;
  // The container test covers a start with Shift held, when the form editor was attached without
  // this notebook and DesignNotebook() does not point here.
  if (TFormEditor* editor = FormEditor();
      editor && (editor->DesignNotebook() == this || (EditedContainer && editor->Container() == EditedContainer)))
    AttachFormEditor(nullptr, nullptr);
  inspector_.reset();
}

void TDesignModeNotebook::AttachToNotebook(TWorksheet* window) {
  if (!window || window == edited_notebook_) return;
  edited_notebook_ = window;
  if (!window->windowTitle().isEmpty()) {
    caption_ = std::string(kCaption) + " - " + window->windowTitle().toStdString();
    setWindowTitle(QString::fromStdString(caption_));
  }
  QWidget* edited = Placed(*window);
  QWidget* self = Placed(*this);
  edited->move(0, edited->y());
  int left = edited->x() + edited->width();
  int client_width = 0;
  if (TEmbedding* main = MainWindow()) client_width = main->MdiArea ? main->MdiArea->width() : main->width();
  // Keeps the right edge inside the client area, at the price of overlap: with a client width of
  // 1000, an edited window 600 wide and this one 500 wide, left goes from 600 to 500. A window
  // wider than the client area would give a negative left, which the max below turns into 0.
  if (client_width > 0 && left + self->width() >= client_width) left = client_width - self->width();
  self->move(std::max(0, left), edited->y());
}

void TDesignModeNotebook::StartDesign(const std::vector<std::int32_t>& keys) {
  if (TDataSectionSet* set = SectionSet()) {
    set->SetGuaranteeAllFinds(true);
    set->AutoUpdate = true;
  }
  inspector_ = std::make_unique<TInspector>();
  if (edited_notebook_ && edited_notebook_->SectionSet()) {
    edited_tab_set_ = edited_notebook_->SectionSet()->TabSet();
    if (edited_tab_set_) {
      // The old handler is saved before it is replaced, for the destructor to put back.
      // StartDesign must run only once per notebook, or the second run would save this notebook's
      // own handler as the old one.
      saved_tab_handler_ = edited_tab_set_->OnChange;
      edited_tab_set_->OnChange = [this](TSpecTabSet&, int new_tab, bool& allow) { EditedTabChanging(new_tab, allow); };
    }
  }
  // With Shift held nothing that is moved is recorded.
  const bool record = !(QApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
  AttachFormEditor(EditedContainer, record ? this : nullptr);
  SelectComponents(keys);
}

void TDesignModeNotebook::EditedTabChanging(int new_tab, bool& allow) {
  // Set before anything else, so the edited notebook stays on its tab even when no component can
  // be selected.
  allow = false;
  if (edited_notebook_ && edited_notebook_->SectionSet())
    SelectComponent(edited_notebook_->SectionSet()->TabKey(new_tab));
}

void TDesignModeNotebook::SelectComponent(std::int32_t key) {
  if (key > 0) SelectComponents({key});
}

TDataGrid* TDesignModeNotebook::HeaderGrid() const { return SectionSet() ? SectionSet()->GetHeaderGrid() : nullptr; }

// Tries the loaded header records first and runs a find only when a key is missing. All keys are
// to be listed, but only the last becomes current: for {10, 20, 30} the header ends on 30. An
// empty list or a single key of 0 or less changes nothing.
void TDesignModeNotebook::SelectComponents(const std::vector<std::int32_t>& keys) {
  if (keys.empty() || (keys.size() == 1 && keys.front() <= 0)) return;
  TDataGrid* header = HeaderGrid();
  if (!header) return;
  const int col = header->GetColumnIndex("component_key");
  int last = -1;
  bool all = col >= 0;
  for (std::size_t i = 0; all && i < keys.size(); ++i) {
    // When the loop runs to its end, last holds the record of the final key, which the shortcut
    // below selects without a find.
    last = RecordWith(*header, col, std::to_string(keys[i]));
    all = last >= 0;
  }
  if (all) {
    if (header->GetCurrentRecord() != last) header->SetCurrentRecord(last);
    return;
  }
  TDataSectionSet* set = SectionSet();
  // If find mode cannot be entered, the present selection stays.
  if (!set->FindMode() && !set->EnterFindMode()) return;
  if (col < 0) return;
  for (std::int32_t key : keys) {
    // Skips keys already entered, so a duplicate in the list makes no second search row. The
    // record count is the index one past the last row, which gives each new key a row of its own.
    if (key <= 0 || RecordWith(*header, col, std::to_string(key)) >= 0) continue;
    header->SetAsInteger(col, header->GetRecordCount(), key);
  }
  header->Find();
  // The find can change the records, so the row number has to be looked up again.
  last = RecordWith(*header, col, std::to_string(keys.back()));
  if (last >= 0 && header->GetCurrentRecord() != last) header->SetCurrentRecord(last);
}

TDataGrid* TDesignModeNotebook::PropertyGrid() {
  TDataSectionSet* set = SectionSet();
  if (!set || set->GetBinderCount() < 1) return nullptr;
  // The tab is switched before its grid is fetched, so callers may find the notebook on another
  // tab than before.
  if (set->GetTabNumber() != 1) set->SetTabNumber(1);
  return set->GetTabByNumber(1);
}

void TDesignModeNotebook::SetComponentProperties(std::int32_t component_key,
                                                 const std::vector<std::pair<int, std::string>>& pairs) {
  // After a double click the header stands on the inherited component. Selecting component_key
  // would move it away, so the rows then go to the component that is current.
  if (!inherited_selection_) SelectComponent(component_key);
  TDataGrid* grid = PropertyGrid();
  if (!grid) return;
  const int key_col = grid->GetColumnIndex("property_key");
  const int value_col = grid->GetColumnIndex("property_value");
  if (key_col < 0 || value_col < 0) return;
  for (const auto& [property, value] : pairs) {
    const std::string key = std::to_string(property);
    if (const int record = RecordWith(*grid, key_col, key); record >= 0) {
      grid->SetAsString(value_col, record, value);
    } else {
      grid->InsertRow({"property_key", "property_value"}, {key.c_str(), value.c_str()});
    }
  }
}

// Reaching zero gives up the binder data but does not delete the notebook; its lifetime is not
// governed by this count.
int TDesignModeNotebook::Release() {
  if (--references_ == 0)
    if (TDataSectionSet* set = SectionSet()) set->ReleaseBinderData();
  return references_;
}

// No control, several controls or a control without a column leave the header as it is. So does a
// repeated single click on the same control, while a double click always goes on.
void TDesignModeNotebook::SelectionChanged(QWidget* control, bool double_click) {
  TColumnComponent* column = control ? TFormEditor::ColumnOf(control) : nullptr;
  if (!column || (control == last_selected_ && !double_click)) {
    last_selected_ = control;
    return;
  }
  inherited_selection_ = double_click;
  std::int32_t key = column->ComponentKey();
  if (double_click) {
    // A double click goes one step up from the current header record: if that is component 500
    // with inherited key 120, 120 is selected, and a further double click reads the inherited key
    // of 120. Key 0 means none, and SelectComponent ignores it.
    key = 0;
    if (TDataGrid* header = HeaderGrid()) {
      const int col = header->GetColumnIndex("inherited_component_key");
      const int record = header->GetCurrentRecord();
      if (col >= 0 && record >= 0) key = header->GetAsInteger(col, record);
    }
  }
  SelectComponent(key);
  last_selected_ = control;
  if (inspector_) inspector_->SetControl(EditorOf(control));
}

// Stores the place twice: in the live column, then in the property rows. Existing rows are updated
// in the loop, and missing ones are added afterwards. A moved caption label touches only caption
// values, a moved control mainly its own.
void TDesignModeNotebook::ControlPlaced(QWidget* control, int top, int left, int height, int width,
                                        bool caption_visible) {
  TColumnComponent* column = control ? TFormEditor::ColumnOf(control) : nullptr;
  if (!column) return;
  if (!inherited_selection_) SelectComponent(column->ComponentKey());
  const bool label = dynamic_cast<TFocusLabel*>(control) != nullptr;
  // The column keeps the new place too: the grid's next layout pass (a record change, a binder
  // refresh still pending) places its editor and caption from the column, and would otherwise
  // put them back where they were before the move.
  if (label) {
    SetPropValue(*column, "CaptionTop", Variant(top));
    // A caption is placed by its right edge: left 40 and width 60 give 100, the same value as in
    // the kPropCaptionRight row.
    SetPropValue(*column, "CaptionLeft", Variant(left + width));
  } else {
    SetPropValue(*column, "ControlTop", Variant(top));
    SetPropValue(*column, "ControlLeft", Variant(left));
    SetPropValue(*column, "ControlHeight", Variant(height));
    SetPropValue(*column, "ControlWidth", Variant(width));
  }
  TDataGrid* grid = PropertyGrid();
  const int key_col = grid ? grid->GetColumnIndex("property_key") : -1;
  const int value_col = grid ? grid->GetColumnIndex("property_value") : -1;
  if (key_col >= 0 && value_col >= 0) {
    std::vector<int> present;
    for (int r = 0; r < grid->GetRecordCount(); ++r) {
      const std::string text = grid->GetCellText(key_col, r);
      int key = 0;
      try {
        key = std::stoi(text);
      } catch (const std::exception&) {
        continue;  // a row without a numeric key is no layout row
      }
      const auto put = [&](int value) { grid->SetAsString(value_col, r, std::to_string(value)); };
      switch (key) {
        case kPropControlTop:
          if (!label) put(top);
          break;
        case kPropControlLeft:
          if (!label) put(left);
          break;
        case kPropControlHeight:
          if (!label) put(height);
          break;
        case kPropControlWidth:
          if (!label) put(width);
          break;
        case kPropCaptionTop:
          if (label) put(top);
          break;
        case kPropCaptionRight:
          if (label) put(left + width);
          break;
        case kPropCaptionSize:
          if (label) put(control->font().pointSize());
          break;
        case kPropCaptionVisible: grid->SetAsString(value_col, r, caption_visible ? "Y" : "N"); break;
        default: continue;
      }
      // The caption size is only updated where a row exists and never inserted, so it need not be
      // remembered as present.
      if (key != kPropCaptionSize) present.push_back(key);
    }
    const auto missing = [&present](int key) {
      return std::find(present.begin(), present.end(), key) == present.end();
    };
    const auto insert = [&](int key, const std::string& value) {
      if (!missing(key)) return;
      const std::string text = std::to_string(key);
      grid->InsertRow({"property_key", "property_value"}, {text.c_str(), value.c_str()});
    };
    if (!label) {
      if (!caption_visible) insert(kPropCaptionVisible, "N");
      insert(kPropControlTop, std::to_string(top));
      insert(kPropControlLeft, std::to_string(left));
      // A height of 24 adds no row, but a row that exists has already been set to 24 in the loop.
      if (height != 24) insert(kPropControlHeight, std::to_string(height));
      insert(kPropControlWidth, std::to_string(width));
    }
    // For a control these rows are only added when missing, with a place worked out from it: top
    // 50 and left 120 give caption top 53 and right edge 117. Caption rows already there keep
    // their values.
    insert(kPropCaptionTop, std::to_string(label ? top : top + 3));
    insert(kPropCaptionRight, std::to_string(label ? left + width : left - 3));
  }
  if (inspector_) inspector_->SetControl(EditorOf(control));
}

void TDesignModeNotebook::SaveTopSectionHeight() {
  if (!edited_notebook_ || !edited_notebook_->WorksheetComponent() || !edited_notebook_->SectionSet()) return;
  TDataSection* header = edited_notebook_->SectionSet()->HeaderSection();
  if (!header) return;
  SetComponentProperties(edited_notebook_->WorksheetComponent()->ComponentKey(),
                         {{kPropTopSectionHeight, std::to_string(header->height())}});
}

void TDesignModeNotebook::SaveTabularColumnWidths() {
  if (!EditedGrid || !Configuration()) return;
  TQvConfiguration& session = *Configuration();
  for (int c = 0; c < EditedGrid->DisplayColumnListCount(); ++c) {
    TColumnComponent* column = EditedGrid->DisplayColumnEntry(c).Column;
    if (!column) continue;
    // Builds a fresh copy of the column from the configuration to compare with, so only widths
    // that differ are written. The unique_ptr below frees the copy in each round.
    TQvComponent* built =
        session.ComponentsConfig().BuildComponent(session, nullptr, nullptr, column->ComponentKey(), -1);
    std::unique_ptr<TColumnComponent> copy(VerifyComponentClass<TColumnComponent>(built));
    if (copy && copy->ColumnWidth() != column->ColumnWidth())
      SetComponentProperties(column->ComponentKey(), {{kPropColumnWidth, std::to_string(column->ColumnWidth())}});
  }
}

void TDesignModeNotebook::FormClose(QObject* sender, TCloseAction& action) {
  TBaseForm::FormClose(sender, action);
  // Set after the base handling so that it overrides whatever action that chose.
  action = TCloseAction::caMinimize;
}

// --- The grids' design-mode host --------------------------------------------------------------

namespace {

class TDesignModeHost : public IDesignModeHost {
public:
  QObject* StartDesignNotebook(TDataGrid& grid, std::int32_t column_key) override {
    TQvConfiguration* session = grid.Session();
    if (!session) throw Exception("This grid has no session.");
    grid.GetNotebookWindow();  // raises for a grid outside a notebook
    TWorksheet* window = nullptr;
    // The grid sits somewhere below its notebook window, so the parents are climbed until the
    // first TWorksheet.
    for (QWidget* w = &grid; w && !window; w = w->parentWidget()) window = dynamic_cast<TWorksheet*>(w);
    if (!window || !window->WorksheetComponent() || !window->SectionSet())
      throw Exception("This grid is not linked to a notebook.");
    TDesignModeNotebook* notebook = TDesignModeNotebook::Create(*session, 0);
    try {
      notebook->EditedGrid = &grid;
      notebook->EditedContainer = grid.InternalScroll()->Content();
      notebook->AttachToNotebook(window);
      // The order runs from the outside in, because SelectComponents makes the last key current:
      // the column if one was given, else the tab or the grid. The header grid belongs to no tab,
      // so it skips the tab search.
      std::vector<std::int32_t> keys{window->WorksheetComponent()->ComponentKey()};
      if (grid.GridComponent()) keys.push_back(grid.GridComponent()->ComponentKey());
      TDataSectionSet& set = *window->SectionSet();
      if (&grid != set.GetHeaderGrid())
        for (int n = 1; n <= set.GetTabCount(); ++n)
          if (set.GetTabGrid(n) == &grid) keys.push_back(set.GetTabComponentKey(n));
      if (column_key > 0) keys.push_back(column_key);
      notebook->StartDesign(keys);
    } catch (...) {
      // The destructor also undoes a start that got only part of the way, such as a replaced tab
      // handler.
      delete notebook;
      throw;
    }
    // Puts the edited notebook back in front of the newly opened one.
    window->raise();
    window->activateWindow();
    return notebook;
  }
  void CloseDesignNotebook(QObject* notebook) override {
    auto* window = dynamic_cast<TDesignModeNotebook*>(notebook);
    if (!window) return;
    // Hidden first, because the destructor may still commit and show a message.
    window->hide();
    delete window;
  }
  bool FormEditorActive() const override { return IsFormEditorActive(); }
};

// Holds no state and has static storage, so the pointer given to SetDesignModeHost stays valid
// until UninstallDesignMode clears it.
TDesignModeHost g_host;

}  // namespace

void InstallDesignMode() { SetDesignModeHost(&g_host); }
void UninstallDesignMode() { SetDesignModeHost(nullptr); }

}  // namespace qv

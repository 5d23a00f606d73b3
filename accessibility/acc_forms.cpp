/*
 * Builds the accessibility objects for whole windows and hangs the objects of their controls
 * beneath them. MakeFormObject picks the class by testing the form's dynamic type, and that
 * class's BuildChildren then fills its child table. For windows with a fixed layout the children
 * come from rows of control kind and object name, which MakeChild resolves with a search under the
 * form; notebook grids, criteria editors and search hits are read from the live widgets instead.
 * The login, wizard, search result and column picker objects build their children in their
 * constructors, while the notebook, report form and viewer constructors only set texts. Child
 * order is part of the result, since keys and positions follow the order in which rows are added.
 */
#include "accessibility/acc_forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTreeWidget>
#include <functional>
#include <vector>

#include "accessibility/acc_grids.h"
#include "config/component_classes.h"
#include "controls/base_control.h"
#include "controls/qv_check.h"
#include "controls/qv_edit.h"
#include "controls/qv_full_button.h"
#include "controls/qv_look_dy.h"
#include "controls/qv_lookup.h"
#include "controls/qv_radio.h"
#include "foundation/gui/control_hash.h"
#include "foundation/standard_helpers.h"
#include "notebook/data_section.h"
#include "notebook/data_section_set.h"
#include "notebook/worksheet.h"
#include "reports/gui/column_choosers.h"
#include "reports/gui/cr_view_dlg.h"
#include "reports/gui/nb_report_wizard.h"
#include "reports/gui/report_dialog.h"
#include "shell/desktop/global_search_results.h"

namespace qv {

namespace {

// The role given to wizard pages; the other objects here take their roles from the acc constants.
constexpr std::int32_t kRolePageTab = 37;

// The control of `form` named `name`; null when the form has none.
QWidget* Named(QWidget* form, const char* name) {
  // The search is recursive, so a control nested in panels or tab sheets is found too. Starting
  // from a narrower widget limits the match to that part of the window, which the wizard pages
  // rely on because several sheets use the same control names.
  return form ? form->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
}

// The caption of a label or button named `name` ('&' kept); empty when missing.
std::string CaptionOf(QWidget* form, const char* name) {
  // Buttons count as well as labels because some editors are named by a check box: the row for
  // eFirmName gives cbFirmName as its label.
  QWidget* control = Named(form, name);
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text().toStdString();
  if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text().toStdString();
  return {};
}

// The group box of a radio group: the control itself, or the group box it holds.
QWidget* RadioGroupOf(QWidget* control) {
  // A null control also returns here, so the search below always has a widget to start from. Only
  // direct children are considered, so a group box nested deeper is not taken for the radio group
  // itself. When there is none, the control is handed on unchanged.
  if (!control || qobject_cast<QGroupBox*>(control)) return control;
  auto* box = control->findChild<QGroupBox*>(QString(), Qt::FindDirectChildrenOnly);
  return box ? box : control;
}

// One child of a fixed list: the kind of object and the control's name; `label` names the
// label whose caption names a drop-down or edit box.
enum class TKind { kText, kCheckBox, kRadio, kRadioGroup, kButton, kDropDown, kEditBox, kListView, kListBox, kGroup };
struct TChild {
  TKind kind;
  const char* name;
  const char* label = nullptr;
};

// Turns one row into an object whose parent is `parent`. The control is not tested for null: a
// name that is not found still goes to the constructor, so the row is not dropped here and the
// rows after it keep their positions.
ComPtr<TAccComponent> MakeChild(const TChild& row, QWidget* form, TAccComponent* parent) {
  QWidget* control = Named(form, row.name);
  // The label is looked up under the same widget as the control. A row without one, such as
  // eTitle2, passes an empty caption; only drop-downs and edit boxes use it.
  const std::string caption = row.label ? CaptionOf(form, row.label) : std::string();
  switch (row.kind) {
    case TKind::kText: return MakeAccObject<TAccText>(control, parent);
    case TKind::kCheckBox: return MakeAccObject<TAccCheckbox>(control, parent);
    case TKind::kRadio: return MakeAccObject<TAccRadio>(control, parent);
    case TKind::kRadioGroup: return MakeAccObject<TAccRadioGroup>(RadioGroupOf(control), parent);
    case TKind::kButton: return MakeAccObject<TAccButton>(control, parent);
    case TKind::kDropDown: return MakeAccObject<TAccDropDown>(control, parent, caption);
    case TKind::kEditBox: return MakeAccObject<TAccEditBox>(control, parent, caption);
    case TKind::kListView: return MakeAccObject<TAccListView>(control, parent);
    case TKind::kListBox: return MakeAccObject<TAccListBox>(control, parent);
    case TKind::kGroup: return MakeAccObject<TAccGroupBox>(control, parent);
  }
  // Reached only for a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new kind has no case.
  return {};
}

}  // namespace

namespace {

// Appends the rows as children of `parent`, keys 1, 2, ... after those it holds.
void AddChildren(TAccComponent& parent, QWidget* form, const std::vector<TChild>& rows) {
  // The count is read anew for each row, so the keys continue from whatever the parent holds: with
  // six children present the next row gets key 7. The temporary ComPtr lives to the end of the
  // statement and keeps the new child alive while AddChild runs.
  for (const TChild& row : rows) parent.AddChild(parent.Children().GetCount() + 1, MakeChild(row, form, &parent).Get());
}

}  // namespace

// ---- The login dialog

TAccLogin::TAccLogin(QWidget* dialog, TAccComponent* parent) : TAccForm(dialog, parent) {
  SetTexts(acc::ROLE_SYSTEM_WINDOW, "Login screen", "The window used to enter login information", "Close this window");
  // In a constructor the virtual call reaches this class's own BuildChildren, not one of a further
  // derived class.
  BuildChildren();
}

void TAccLogin::BuildChildren() {
  // Emptying the table first restarts the keys at 1, so a second call gives the same numbering:
  // cbDBType is 1 and cbAutoStart, the last row, is 15. Inserting a row shifts the key of every
  // row after it.
  Children().Clear();
  AddChildren(*this, Widget(),
              {{TKind::kDropDown, "cbDBType", "lbDBType"},
               {TKind::kDropDown, "cbServer", "lbServer"},
               {TKind::kDropDown, "cbDatabase", "lbDatabase"},
               {TKind::kRadio, "rbTrustedConnection"},
               {TKind::kRadio, "rbStandardSecurity"},
               {TKind::kEditBox, "UserName", "lbUserName"},
               {TKind::kEditBox, "Password", "lbPassword"},
               {TKind::kCheckBox, "cbRememberPassword"},
               {TKind::kCheckBox, "cbUseLocalConfig"},
               {TKind::kButton, "ConnectButton"},
               {TKind::kButton, "LocalizeButton"},
               {TKind::kButton, "SaveAliasButton"},
               {TKind::kButton, "CancelButton"},
               {TKind::kButton, "HelpButton"},
               {TKind::kCheckBox, "cbAutoStart"}});
  TAccForm::BuildChildren();
}

// Leaves out the parent's bits, so the login window is not reported unavailable or invisible
// merely because its parent object is.
std::int32_t TAccLogin::StateBits(bool consume_alert) { return OwnStateBits(consume_alert); }

// ---- Notebooks

namespace {

// Null when the widget is null or not a TWorksheet, as well as when the window has no section set;
// callers need only this one test.
TDataSectionSet* SectionSetOf(QWidget* notebook) {
  auto* window = dynamic_cast<TWorksheet*>(notebook);
  return window ? window->SectionSet() : nullptr;
}

}  // namespace

// The name is taken from the worksheet component and is empty when there is none. The grids are
// not built here; they appear once BuildChildren is called.
TAccWorksheet::TAccWorksheet(QWidget* notebook, TAccComponent* parent) : TAccForm(notebook, parent) {
  auto* window = dynamic_cast<TWorksheet*>(notebook);
  TWorksheetComponent* worksheet = window ? window->WorksheetComponent() : nullptr;
  SetTexts(acc::ROLE_SYSTEM_WINDOW, StripAmpersands(worksheet ? worksheet->Text() : std::string()), "A notebook",
           "Close this notebook");
}

// The number of grid children a notebook should have, the header grid included. Without a section
// set it is 0; with a single section, or no tabs, it is 1 for the header alone. Two sections and
// three tabs give 3: the header and the grids of tabs 1 and 2.
int TAccWorksheet::GridCount() const {
  TDataSectionSet* set = SectionSetOf(Widget());
  if (!set) return 0;
  const int tabs = set->GetTabCount();
  return set->GetNumberSections() > 1 && tabs > 0 ? tabs : 1;
}

void TAccWorksheet::BuildChildren() {
  // The old grid objects leave the table with their rows and cells.
  for (int i = 1; i <= Children().GetCount(); ++i)
    if (TAccComponent* child = Child(i)) child->Detach();
  // Detaching has to come first, because after this the old grids can no longer be reached through
  // the table.
  Children().Clear();
  if (TDataSectionSet* set = SectionSetOf(Widget())) {
    // The header grid takes key 1 and stands in for tab 0, which is why the loop below starts at
    // tab 1 and uses tab + 1 as the key. With a GridCount of 3 the keys are 1 for the header, 2
    // for tab 1 and 3 for tab 2.
    AddChild(1, MakeAccObject<TAccGrid>(set->HeaderSection(), 0, this, set->CaptionText()).Get());
    // Section 1 supplies the grids of all further tabs. If it is not a TDataSection the pointer is
    // null, and those grids are still added, with no section and an empty caption, so the number
    // of children agrees with GridCount.
    auto* binder = set->GetNumberSections() > 1 ? dynamic_cast<TDataSection*>(set->GetSection(1)) : nullptr;
    for (int tab = 1; tab < GridCount(); ++tab)
      AddChild(tab + 1, MakeAccObject<TAccGrid>(binder, tab, this, binder ? set->GetIndTabCaption(tab) : "").Get());
  }
  TAccForm::BuildChildren();
}

// Writes the count only on success; on the two early returns the caller's variable is left as it
// was. Once the section set is gone the answer is 0, even if grids from an earlier build are still
// in the table.
HRESULT TAccWorksheet::OnGetChildCount(std::int32_t* count) {
  if (!Connected()) return RPC_E_DISCONNECTED;
  if (!IsAlive()) return S_FALSE;
  *count = SectionSetOf(Widget()) ? Children().GetCount() : 0;
  return S_OK;
}

HRESULT TAccWorksheet::OnGetHelp(const Variant& child, BStr* text) {
  *text = BStr();
  // The text has already been emptied, so this return and the later ones leave the caller a
  // defined value.
  if (!Connected()) return RPC_E_DISCONNECTED;
  auto* window = dynamic_cast<TWorksheet*>(Widget());
  TWorksheetComponent* worksheet = window ? window->WorksheetComponent() : nullptr;
  // The hint belongs to the notebook itself. A question about a child, or a window without a
  // worksheet component, goes to the inherited answer.
  if (!IsSelf(child) || !worksheet) return TAccForm::OnGetHelp(child, text);
  *text = BStr(worksheet->HintText());
  return S_OK;
}

HRESULT TAccWorksheet::OnGetHelpTopic(BStr* help_file, const Variant& child, std::int32_t* topic) {
  *help_file = BStr();
  *topic = 0;
  // Both outputs are cleared before this test, so a disconnected object reports topic 0 and no
  // file.
  if (!Connected()) return RPC_E_DISCONNECTED;
  auto* window = dynamic_cast<TWorksheet*>(Widget());
  TWorksheetComponent* worksheet = window ? window->WorksheetComponent() : nullptr;
  // Past this point the topic is written first, because the help file is then looked up from that
  // same number.
  if (!IsSelf(child) || !worksheet) return TAccForm::OnGetHelpTopic(help_file, child, topic);
  *topic = worksheet->HelpContext();
  *help_file = BStr(AccHelpFile(*topic));
  return S_OK;
}

// ---- Report dialog and viewer

TAccReportForm::TAccReportForm(QWidget* dialog, TAccComponent* parent) : TAccForm(dialog, parent) {
  SetTexts(acc::ROLE_SYSTEM_WINDOW, dialog ? dialog->windowTitle().toStdString() : std::string(), "A report form",
           "Close this form");
}

// Builds the fixed controls first and then one object for each recognised criteria editor. It can
// be called again whenever the criteria are laid out anew.
void TAccReportForm::BuildChildren() {
  // A second layout of the criteria replaces the first one's children.
  for (int i = 1; i <= Children().GetCount(); ++i)
    if (TAccComponent* child = Child(i)) child->Detach();
  // The keys start over from here: the five fixed controls take 1 to 5 and the first criteria
  // editor gets 6.
  Children().Clear();
  QWidget* form = Widget();
  AddChildren(*this, form,
              {{TKind::kDropDown, "ReportFormat", "Label1"},
               {TKind::kEditBox, "ReportTitle", "Label2"},
               {TKind::kButton, "ClearBtn"},
               {TKind::kButton, "OKBtn"},
               {TKind::kButton, "CancelBtn"}});
  // The criteria editors of the user panel, by the kind of editor.
  if (QWidget* criteria = Named(form, "Criteria")) {
    // Visits direct children only, so an editor nested inside another widget of the panel gets no
    // object of its own.
    for (QObject* object : criteria->children()) {
      auto* editor = dynamic_cast<TQvBaseControl*>(object);
      // Labels and other helpers on the panel are not TQvBaseControl objects and are passed over.
      if (!editor) continue;
      // Criteria editors are named by their column's caption rather than by a label on the form.
      // An editor without a column gets an empty caption.
      TColumnComponent* column = editor->ColumnComponent();
      const std::string caption = column ? column->GetCaption() : std::string();
      ComPtr<TAccComponent> child;
      // The first cast that succeeds decides the kind, so if a class fits two of these tests the
      // order of the branches matters.
      if (dynamic_cast<TQvFullButton*>(editor))
        child = MakeAccObject<TAccButton>(editor, this);
      else if (dynamic_cast<TQvCheck*>(editor))
        child = MakeAccObject<TAccCheckbox>(editor, this);
      else if (dynamic_cast<TQvRadio*>(editor))
        child = MakeAccObject<TAccRadio>(editor, this);
      else if (dynamic_cast<TQvCombo*>(editor) || dynamic_cast<TQvLookDy*>(editor))
        child = MakeAccObject<TAccDropDown>(editor, this, caption);
      else if (dynamic_cast<TQvEdit*>(editor))
        child = MakeAccObject<TAccEditBox>(editor, this, caption);
      // An editor of none of these kinds leaves the pointer null and takes no key, so the
      // numbering has no gaps.
      if (child) AddChild(Children().GetCount() + 1, child.Get());
    }
  }
  TAccForm::BuildChildren();
}

TAccCRViewer::TAccCRViewer(QWidget* viewer, TAccComponent* parent) : TAccForm(viewer, parent) {
  SetTexts(acc::ROLE_SYSTEM_WINDOW, viewer ? viewer->windowTitle().toStdString() : std::string(),
           "A Crystal Reports report viewer", "Close this viewer");
}

// ---- The notebook report wizard

TAccReportWizardPage::TAccReportWizardPage(QWidget* sheet, TAccReportWizard* wizard) : TAccControl(sheet, wizard) {
  // The title is read once, when the page object is made. A page has neither a description nor a
  // default action.
  SetTexts(kRolePageTab, sheet ? sheet->windowTitle().toStdString() : std::string(), {}, {});
}

void TAccReportWizardPage::Add(TAccComponent* child) { AddChild(Children().GetCount() + 1, child); }

// Adds to the inherited state that a page other than the wizard's current one cannot be seen. A
// page whose sheet is gone, or that has no parent, counts as hidden too.
std::int32_t TAccReportWizardPage::StateBits(bool consume_alert) {
  std::int32_t bits = TAccControl::StateBits(consume_alert);
  // The static cast holds because the constructor accepts only a TAccReportWizard as the parent.
  auto* wizard = static_cast<TAccReportWizard*>(Parent());
  if (!Widget() || !wizard || wizard->CurrentPage() != Widget())
    bits |= acc::STATE_SYSTEM_INVISIBLE | acc::STATE_SYSTEM_OFFSCREEN;
  return bits;
}

namespace {

// A page over the sheet `name` of `wizard` with the listed children; a group row lists the
// rows that follow it up to `group_end` as its own.
struct TPageRow {
  TChild child;
  std::vector<TChild> inner = {};  // a group box's children
};

// Makes a page object with its children but does not add it to the wizard; the caller does that
// and chooses the key. All names are searched under `sheet`, so rgColumns on one page is never
// confused with the rgColumns of another.
ComPtr<TAccReportWizardPage> MakePage(TAccReportWizard& wizard, QWidget* sheet, const std::vector<TPageRow>& rows) {
  ComPtr<TAccReportWizardPage> page = MakeAccObject<TAccReportWizardPage>(sheet, &wizard);
  for (const TPageRow& row : rows) {
    ComPtr<TAccComponent> child = MakeChild(row.child, sheet, page.Get());
    // Inner rows are looked up inside the group box and become children of its object, with keys
    // from 1 within that group. In the gbGroupBy row, bGroupColumns is therefore child 1 of the
    // group, not of the page.
    for (const TChild& inner : row.inner)
      child->AddChild(child->Children().GetCount() + 1,
                      MakeChild(inner, Named(sheet, row.child.name), child.Get()).Get());
    page->Add(child.Get());
  }
  page->BuildChildren();
  return page;
}

// Shared by the tsMain page and the pages made in AddPage, so a change here affects both.
const std::vector<TChild> kGroupByChildren = {
    {TKind::kButton, "bGroupColumns"}, {TKind::kListBox, "lbGroupColumns"}, {TKind::kCheckBox, "cbNoDetail"}};
const std::vector<TChild> kTotalsChildren = {{TKind::kButton, "bTotalColumns"}, {TKind::kListBox, "lbTotalColumns"}};

}  // namespace

TAccReportWizard::TAccReportWizard(QWidget* wizard, TAccComponent* parent) : TAccForm(wizard, parent) {
  SetTexts(acc::ROLE_SYSTEM_WINDOW, wizard ? wizard->windowTitle().toStdString() : std::string(),
           "A Notebook Report Wizard window", "Close the report wizard");
  BuildChildren();
}

// Builds the buttons and the fixed pages only. Pages that came from AddPage are dropped by a
// rebuild and have to be added again.
void TAccReportWizard::BuildChildren() {
  for (int i = 1; i <= Children().GetCount(); ++i)
    if (TAccComponent* child = Child(i)) child->Detach();
  Children().Clear();
  QWidget* form = Widget();
  // The six buttons take keys 1 to 6, so the fixed pages follow from 7: tsInfo is 7, tsTitle 8,
  // tsRecords 9 and tsMain 10.
  AddChildren(*this, form,
              {{TKind::kButton, "bHelp"},
               {TKind::kButton, "bCancel"},
               {TKind::kButton, "bBack"},
               {TKind::kButton, "bNext"},
               {TKind::kButton, "bSave"},
               {TKind::kButton, "bFinish"}});
  // Captures by reference, which is fine because the lambda is used only within this call.
  const auto add_page = [&](const char* sheet, const std::vector<TPageRow>& rows) {
    AddChild(Children().GetCount() + 1, MakePage(*this, Named(form, sheet), rows).Get());
  };
  add_page("tsInfo", {{{TKind::kText, "Label5"}},
                      {{TKind::kText, "Label6"}},
                      {{TKind::kText, "Label7"}},
                      {{TKind::kText, "Label8"}},
                      {{TKind::kCheckBox, "cbDisplayStep1"}}});
  add_page("tsTitle", {{{TKind::kText, "Label2"}},
                       {{TKind::kCheckBox, "cbFirmName"}},
                       {{TKind::kEditBox, "eFirmName", "cbFirmName"}},
                       {{TKind::kEditBox, "eTitle", "lblTitle"}},
                       {{TKind::kEditBox, "eTitle2"}},
                       {{TKind::kCheckBox, "cbSearchCriteria"}},
                       {{TKind::kCheckBox, "cbEnlargePage"}},
                       {{TKind::kCheckBox, "cbFitDataToPage"}},
                       {{TKind::kCheckBox, "cbOnePageHeader"}},
                       {{TKind::kRadioGroup, "rgOrientation"}},
                       {{TKind::kDropDown, "cbPaperSize", "lblPaperSize"}},
                       {{TKind::kDropDown, "cbFormat", "lblFormat"}},
                       {{TKind::kButton, "bPreviewTitle"}}});
  // The step after this finds the page as the last child and its page-break check box as child 3.
  // No other page may be added in between, and the check box has to stay the third row.
  add_page("tsRecords", {{{TKind::kText, "Label9"}},
                         {{TKind::kRadioGroup, "rgReportOn"}},
                         {{TKind::kCheckBox, "cbPageBreakBeforeEachRecord"}},
                         {{TKind::kText, "Label24"}}});
  // The page-break check box is described by the label beside it.
  if (TAccComponent* records = Child(Children().GetCount()); records && records->Children().GetCount() >= 3)
    if (auto* check = dynamic_cast<TAccCheckbox*>(records->Child(3)))
      check->SetDescription(StripAmpersands(CaptionOf(form, "Label24")));
  add_page("tsMain", {{{TKind::kText, "Label14"}},
                      {{TKind::kRadioGroup, "rgColumnLayout"}},
                      {{TKind::kRadioGroup, "rgColumns"}},
                      {{TKind::kGroup, "gbGroupBy"}, kGroupByChildren},
                      {{TKind::kGroup, "gbTotals"}, kTotalsChildren}});
  // The only sheet tested for beforehand: a wizard without it gets no such page, whereas the other
  // pages are added without a test.
  if (Named(form, "tsTabs"))
    add_page("tsTabs",
             {{{TKind::kText, "Label13"}}, {{TKind::kButton, "bSelectNone"}}, {{TKind::kButton, "bSelectAll"}}});
  TAccForm::BuildChildren();
}

// Records which sheet is showing; the pages compare their own sheet with it when asked for their
// state. Setting the same sheet again sends no event.
void TAccReportWizard::SetCurrentPage(QWidget* sheet) {
  if (!IsAlive() || sheet == current_page_.data()) return;
  // Stored before the event goes out, so a client that asks for a page's state in response already
  // gets the new answer.
  current_page_ = sheet;
  Notify(acc::EVENT_OBJECT_STATECHANGE);
}

// Adds the object of a sheet created after the wizard was built. Its key is the low 32 bits of the
// sheet's address, so a sheet at 0x7f1200345678 gets key 0x00345678, unlike the fixed children,
// which are numbered by position.
void TAccReportWizard::AddPage(QWidget* sheet) {
  if (!IsAlive() || !sheet) return;
  // Makes a repeated call replace the page instead of adding a second one under the same key.
  RemovePage(sheet);
  ComPtr<TAccReportWizardPage> page = MakePage(*this, sheet,
                                               {{{TKind::kText, "lTabCaption"}},
                                                {{TKind::kText, "lInfo1"}},
                                                {{TKind::kRadioGroup, "rgColumnLayout"}},
                                                {{TKind::kRadioGroup, "rgColumns"}},
                                                {{TKind::kCheckBox, "chkMaxRecords"}},
                                                {{TKind::kEditBox, "edtMaxRecords", "chkMaxRecords"}},
                                                {{TKind::kGroup, "gbGroupBy"}, kGroupByChildren},
                                                {{TKind::kGroup, "gbTotals"}, kTotalsChildren}});
  // Keys of the pages added later are the sheets' addresses (32 bits of them suffice to tell
  // the sheets of one wizard apart).
  AddChild(static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(sheet)), page.Get());
  Notify(acc::EVENT_OBJECT_STATECHANGE);
}

// Removes the pages that describe this sheet and sends no event itself. The search goes by
// position and described widget, so it works for both numbered keys and address keys.
void TAccReportWizard::RemovePage(QWidget* sheet) {
  // Runs from the end so that a deletion does not shift the entries still to be visited.
  for (int i = Children().GetCount(); i >= 1; --i) {
    TAccComponent* child = Child(i);
    if (child && child->Described() == sheet && dynamic_cast<TAccReportWizardPage*>(child)) {
      // This reference keeps the object alive through Detach and the deletion from the table; it
      // is released at the end of the block.
      const ComPtr<IDispatch> held(child->Dispatch());
      child->Detach();
      // The table's Delete counts from 0 while Child counts from 1.
      Children().Delete(i - 1);
    }
  }
}

// ---- Global search results

TAccGlobalSearchResults::TAccGlobalSearchResults(QWidget* results, TAccComponent* parent) : TAccForm(results, parent) {
  SetTexts(acc::ROLE_SYSTEM_LIST, "A global search result list", "Global search results", "Close this form");
  BuildChildren();
}

void TAccGlobalSearchResults::BuildChildren() {
  for (int i = 1; i <= Children().GetCount(); ++i)
    if (TAccComponent* child = Child(i)) child->Detach();
  Children().Clear();
  // Any other widget, or a null one, leaves the list without items.
  auto* results = dynamic_cast<TGlobalSearchResults*>(Widget());
  // The items mirror the tree as it stands now; after the hits change, BuildChildren has to run
  // again. The `true` lets each top-level item build objects for its own children.
  if (QTreeWidget* tree = results ? results->HitsTree() : nullptr)
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
      AddChild(i + 1, MakeAccObject<TAccGlobalSearchItem>(tree->topLevelItem(i), tree, this, true).Get());
  TAccForm::BuildChildren();
}

// One node of the results tree, at either level. A QTreeWidgetItem is not a QObject, so no control
// is passed to the base; the object keeps the tree and the node itself. Those members are set in
// the initializer list because BuildChildren, called at the end, already needs them.
TAccGlobalSearchItem::TAccGlobalSearchItem(QTreeWidgetItem* node, QWidget* tree, TAccComponent* parent,
                                           bool with_children)
    : TAccClickable(nullptr, parent), tree_(tree), node_(node), with_children_(with_children) {
  SetTexts(acc::ROLE_SYSTEM_LISTITEM, node ? node->text(0).toStdString() : std::string(), "Global search result item",
           "Click this control");
  BuildChildren();
}

// Returns the node only if it is still found in the tree, and null otherwise. The stored pointer
// is merely compared, not read through, because the node may have been freed since. Callers should
// use this instead of node_.
QTreeWidgetItem* TAccGlobalSearchItem::Node() const {
  auto* tree = qobject_cast<QTreeWidget*>(tree_.data());
  if (!tree || !node_) return nullptr;
  // The node must still be one of the tree's (a rebuilt tree frees its old nodes).
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* top = tree->topLevelItem(i);
    if (top == node_) return node_;
    // Two levels are enough, since items at the second level are made without children.
    for (int j = 0; j < top->childCount(); ++j)
      if (top->child(j) == node_) return node_;
  }
  return nullptr;
}

// An item made with with_children_ false, or whose node has left the tree, ends up with no
// children.
void TAccGlobalSearchItem::BuildChildren() {
  Children().Clear();
  if (QTreeWidgetItem* node = with_children_ ? Node() : nullptr)
    for (int i = 0; i < node->childCount(); ++i)
      AddChild(i + 1, MakeAccObject<TAccGlobalSearchItem>(node->child(i), tree_.data(), this, false).Get());
  TAccClickable::BuildChildren();
}

// Acts as a double click on the node. It replaces the inherited action because there is no widget
// to click. A child id is passed on to that child as SELF, and an unknown one gives S_FALSE.
HRESULT TAccGlobalSearchItem::OnDoDefaultAction(const Variant& child) {
  if (!Connected()) return RPC_E_DISCONNECTED;
  if (!IsSelf(child)) {
    TAccComponent* forwarded = ChildFor(child);
    return forwarded ? forwarded->OnDoDefaultAction(Variant(acc::CHILDID_SELF)) : S_FALSE;
  }
  QTreeWidgetItem* node = Node();
  auto* tree = qobject_cast<QTreeWidget*>(tree_.data());
  if (!node || !tree) return S_FALSE;
  // Made current before the signal, so a slot that reads the tree's current item sees the right
  // node.
  tree->setCurrentItem(node);
  // Neither the node nor the tree is used after this, since a connected slot may rebuild the tree.
  emit tree->itemDoubleClicked(node, 0);
  return S_OK;
}

// ---- Column pickers

TAccGetColList::TAccGetColList(QWidget* picker, TAccComponent* parent) : TAccForm(picker, parent) {
  SetTexts(acc::ROLE_SYSTEM_WINDOW, "Select Columns", "The window used to select grid columns from a list",
           "Close this window");
  BuildChildren();
}

void TAccGetColList::BuildChildren() {
  // Keys restart at 1: the list view is child 1 and the four buttons follow as 2 to 5.
  Children().Clear();
  AddChildren(*this, Widget(),
              {{TKind::kListView, "lvColumns"},
               {TKind::kButton, "bSelectAll"},
               {TKind::kButton, "bSelectNone"},
               {TKind::kButton, "BitBtn1"},
               {TKind::kButton, "BitBtn2"}});
  TAccForm::BuildChildren();
}

TAccGetGroupColList::TAccGetGroupColList(QWidget* picker, TAccComponent* parent) : TAccForm(picker, parent) {
  SetTexts(acc::ROLE_SYSTEM_WINDOW, "Select Columns", "The window used to select grid columns from a list",
           "Close this window");
  BuildChildren();
}

void TAccGetGroupColList::BuildChildren() {
  // The two list views become children 1 and 2, and the six buttons 3 to 8.
  Children().Clear();
  AddChildren(*this, Widget(),
              {{TKind::kListView, "lvAvailCols"},
               {TKind::kListView, "lvGroupCols"},
               {TKind::kButton, "bbAdd"},
               {TKind::kButton, "bbRemove"},
               {TKind::kButton, "bOrder"},
               {TKind::kButton, "bBreak"},
               {TKind::kButton, "BitBtn1"},
               {TKind::kButton, "BitBtn2"}});
  TAccForm::BuildChildren();
}

// ---- The table of form classes

ComPtr<TAccComponent> MakeFormObject(QWidget* form, TAccComponent* parent) {
  using TMaker = std::function<ComPtr<TAccComponent>(QWidget*, TAccComponent*)>;
  // One supported form class: a test of the widget's dynamic type and the function that makes its
  // object.
  struct TFormClass {
    bool (*is)(QWidget*);
    TMaker make;
  };
  // Built once, on the first call. Because dynamic_cast also accepts derived classes, a class
  // derived from another one listed has to stand before it to get its own object.
  static const TFormClass kClasses[] = {
      {[](QWidget* w) { return dynamic_cast<TWorksheet*>(w) != nullptr; },
       [](QWidget* w, TAccComponent* p) -> ComPtr<TAccComponent> { return MakeAccObject<TAccWorksheet>(w, p); }},
      {[](QWidget* w) { return dynamic_cast<TReportDlg*>(w) != nullptr; },
       [](QWidget* w, TAccComponent* p) -> ComPtr<TAccComponent> { return MakeAccObject<TAccReportForm>(w, p); }},
      {[](QWidget* w) { return dynamic_cast<TCRViewDlg*>(w) != nullptr; },
       [](QWidget* w, TAccComponent* p) -> ComPtr<TAccComponent> { return MakeAccObject<TAccCRViewer>(w, p); }},
      {[](QWidget* w) { return dynamic_cast<TNBReportWizard*>(w) != nullptr; },
       [](QWidget* w, TAccComponent* p) -> ComPtr<TAccComponent> { return MakeAccObject<TAccReportWizard>(w, p); }},
      {[](QWidget* w) { return dynamic_cast<TGlobalSearchResults*>(w) != nullptr; },
       [](QWidget* w, TAccComponent* p) -> ComPtr<TAccComponent> {
         return MakeAccObject<TAccGlobalSearchResults>(w, p);
       }},
      {[](QWidget* w) { return dynamic_cast<TGetColumnList*>(w) != nullptr; },
       [](QWidget* w, TAccComponent* p) -> ComPtr<TAccComponent> { return MakeAccObject<TAccGetColList>(w, p); }},
      {[](QWidget* w) { return dynamic_cast<TGetGroupColumnList*>(w) != nullptr; },
       [](QWidget* w, TAccComponent* p) -> ComPtr<TAccComponent> { return MakeAccObject<TAccGetGroupColList>(w, p); }},
  };
  if (!form) return {};
  // The first entry that matches wins and the rest are not tried.
  for (const TFormClass& entry : kClasses)
    if (entry.is(form)) return entry.make(form, parent);
  // A form of no listed class gives an empty pointer, as a null form does, so callers have to
  // check the result. The login object is not made through this table.
  return {};
}

}  // namespace qv

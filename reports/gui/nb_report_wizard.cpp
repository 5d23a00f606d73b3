// The notebook report wizard: its steps, the tab pages, the options JSON and the report runs.

#include "reports/gui/nb_report_wizard.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>
#include <optional>

#include "automation/gui/application_object.h"
#include "automation/uri_info.h"
#include "automation/wrapper_cache.h"
#include "config/column_component.h"
#include "config/component_classes.h"
#include "config/dataset_component.h"
#include "config/qv_configuration.h"
#include "grids/data_grid.h"
#include "notebook/data_section.h"
#include "notebook/data_section_set.h"
#include "notebook/worksheet.h"
#include "platform/com/bstr.h"
#include "platform/messages/messages.h"
#include "platform/registry/registry.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "reports/gui/column_choosers.h"
#include "reports/gui/please_wait_form.h"
#include "reports/gui/report_wizard_objects.h"
#include "reports/gui/reporting_engine.h"
#include "reports/gui/saved_report_info.h"
#include "reports/report_library.h"
#include "script/engine/symbol.h"
#include "script/host/ovra_environment.h"
#include "script/host/script_host_services.h"
#include "script/host/shell_open_document.h"
#include "script/host/temp_file_names.h"
#include "shell/main_window/embedding.h"
#include "shell/main_window/main_window_services.h"
#include "shell/modal_state.h"

namespace qv {

namespace {

constexpr const char* kOptionsKey = "\\Software\\Quorvia, Inc.\\Quorvia 2000\\Options";
constexpr const char* kWizardCaption = "Notebook Report Wizard -- Step ";
constexpr const char* kBeforeWizardLabel = "Before wizard code";
constexpr const char* kTabCaptionSuffix = " Tab Columns";

const char* YesNo(bool on) { return on ? "Y" : "N"; }

// Searching goes on behind the match in the source text, not in the output, so a replacement that
// contains the searched text is not replaced again: "a'b" becomes "a''b". The searched text must
// not be empty, since an empty one matches without moving forward.
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
  std::string out;
  for (std::size_t at = 0;;) {
    const std::size_t found = text.find(from, at);
    out.append(text, at, found == std::string::npos ? std::string::npos : found - at);
    if (found == std::string::npos) return out;
    out += to;
    at = found + from.size();
  }
}

std::string DoubleQuotes(const std::string& text) { return ReplaceAll(text, "'", "''"); }

// Qt takes a single ampersand in a caption as the mark of a shortcut key, so "R&D" is passed as
// "R&&D" to show up as typed.
std::string DoubleAmpersands(const std::string& text) { return ReplaceAll(text, "&", "&&"); }

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// The wizard's position among the main windows' accessibility objects.
IAccessibilityObject* AccessibilityOf(TQvConfiguration& session) {
  // Null when the main window is not a TEmbedding, so each caller tests the result before telling
  // it about a form or page.
  auto* window = dynamic_cast<TEmbedding*>(session.MainWindow());
  return window ? window->Accessibility() : nullptr;
}

// With any_case off the name must match exactly, as for the stored column choices; the options
// text looks totals and groupings up with it on.
TColumnComponent* ColumnOfSource(TGridManager& grid, const std::string& name, bool any_case) {
  for (int index = 0; index < grid.GetColumnCount(); ++index) {
    TColumnComponent* column = grid.GetColumnComponent(index);
    if (column && (any_case ? SameText(column->SourceColumnName(), name) : column->SourceColumnName() == name))
      return column;
  }
  return nullptr;
}

// Compares the column objects themselves, not their names, and gives -1 for one the grid does not
// hold.
int DisplayIndexOf(TGridManager& grid, const TColumnComponent* column) {
  for (int index = 0; index < grid.GetColumnCount(); ++index)
    if (grid.GetColumnComponent(index) == column) return index;
  return -1;
}

// Rounds half to even, as the screen positions of the choosers are.
int HalfToEven(double value) { return static_cast<int>(std::nearbyint(value)); }

// A missing library and one of another class end in the same exception, so callers get a usable
// reference or an error.
TReportingLibrary& ProcessLibrary() {
  auto* library = dynamic_cast<TReportingLibrary*>(ProcessReportingLibrary());
  if (!library) throw Exception(kReportingLibraryNotAvailable);
  return *library;
}

// The text of the exception in flight, raised again as a plain error.
std::string CurrentText() {
  // Has to be called from inside a catch block: a bare throw with no exception in flight ends the
  // program.
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

// The notebook window that holds `set` (the set's own top-level window when it has none).
QWidget* NotebookWindowOf(TDataSectionSet& set) {
  // Starts at the set itself and climbs through its parents to the nearest TWorksheet.
  for (QWidget* widget = &set; widget; widget = widget->parentWidget())
    if (dynamic_cast<TWorksheet*>(widget)) return widget;
  return set.window();
}

bool ReportingUsable() {
  IReportingLibrary* library = ProcessReportingLibrary();
  return library && library->Loaded() && library->ReportingAvailable();
}

}  // namespace

// ---------------------------------------------------------------- text tables

const std::vector<std::string>& PaperSizeNames() {
  // The position is the paper number: the wizard's sizes 1, 5, 7 and 9 pick Letter, Legal,
  // Executive and A4. Inserting a name in the middle would shift the ones behind it.
  static const std::vector<std::string> names = {
      "Default", "Letter", "LetterSmall", "Tabloid", "Ledger", "Legal",  "Statement", "Executive", "A3",   "A4",
      "A4Small", "A5",     "B4",          "B5",      "Folio",  "Quarto", "qr10X14",   "qr11X17",   "Note", "Env9",
      "Env10",   "Env11",  "Env12",       "Env14",   "CSheet", "DSheet", "ESheet",    "Custom"};
  return names;
}

const std::vector<int>& WizardPaperSizes() {
  // Runs parallel to the entries of cbPaperSize, so entry 3 of the box is paper number 9. Both
  // lists must change together.
  static const std::vector<int> sizes = {1, 5, 7, 9};
  return sizes;
}

std::string JsonEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Plain char may be signed. Without the conversion a byte of 0x80 or more could count as below
    // 0x20 and be escaped as a control character.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (u < 0x20) {
          static const char* const kHex = "0123456789abcdef";
          out += "\\u00";
          out += kHex[u >> 4];
          out += kHex[u & 15];
        } else {
          out += c;
        }
    }
  }
  return out;
}

// ---------------------------------------------------------------- TNBRadioGroup

TNBRadioGroup::TNBRadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QWidget(parent), box_(new QGroupBox(caption, this)), group_(new QButtonGroup(this)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(box_);
  auto* layout = new QVBoxLayout(box_);
  for (int i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(items[i], box_);
    // The button's id is its position in the list, which lets ItemIndex return the checked id
    // directly.
    group_->addButton(button, i);
    layout->addWidget(button);
  }
  // Qt sends idClicked for a click and not for setChecked, so SetItemIndex does not call OnClick.
  // RefreshPage can therefore set the groups without starting a chooser.
  connect(group_, &QButtonGroup::idClicked, this, [this](int) {
    if (OnClick) OnClick();
  });
}

// Gives -1 when no button is checked; callers that store the index raise it to 0 first.
int TNBRadioGroup::ItemIndex() const { return group_->checkedId(); }

void TNBRadioGroup::SetItemIndex(int index) {
  // An index without a button leaves the earlier choice standing.
  if (QAbstractButton* button = group_->button(index)) button->setChecked(true);
}

int TNBRadioGroup::Count() const { return static_cast<int>(group_->buttons().size()); }

// ---------------------------------------------------------------- construction

QV_PUBLISH(TNBReportWizard) {
  p.Property("UseFirmName", &TNBReportWizard::GetUseFirmName, &TNBReportWizard::SetUseFirmName);
  p.Property("FirmName", &TNBReportWizard::GetFirmName, &TNBReportWizard::SetFirmName);
  p.Property("Title", &TNBReportWizard::GetTitle, &TNBReportWizard::SetTitleText);
  p.Property("Title2", &TNBReportWizard::GetTitle2, &TNBReportWizard::SetTitle2);
  p.Property("NoFrames", &TNBReportWizard::GetNoFrames, [](TNBReportWizard&, bool) {});
  p.Property("UseColor", &TNBReportWizard::GetUseColor, [](TNBReportWizard&, bool) {});
  p.Property("WhichRecords", &TNBReportWizard::GetWhichRecords, &TNBReportWizard::SetWhichRecords);
  p.Property("PageBreakBeforeEachRecord", &TNBReportWizard::GetPageBreakBeforeEachRecord,
             &TNBReportWizard::SetPageBreakBeforeEachRecord);
  p.Property("PageBreakBeforeGroup", &TNBReportWizard::GetPageBreakBeforeGroup,
             &TNBReportWizard::SetPageBreakBeforeGroup);
  p.Property("DontDisplayDetail", &TNBReportWizard::GetDontDisplayDetail, &TNBReportWizard::SetDontDisplayDetail);
  p.Property("ShowSearchCriteria", &TNBReportWizard::GetShowSearchCriteria, &TNBReportWizard::SetShowSearchCriteria);
  p.Property("ShowSortDescription", &TNBReportWizard::GetShowSortDescription, &TNBReportWizard::SetShowSortDescription);
  p.Property("OnePageHeader", &TNBReportWizard::GetOnePageHeader, &TNBReportWizard::SetOnePageHeader);
  p.Property("Orientation", &TNBReportWizard::GetOrientation, &TNBReportWizard::SetOrientation);
  // Reads give the paper number, not the entry index, and a write is accepted without effect.
  p.Property("PaperSize", &TNBReportWizard::GetPaperSize, [](TNBReportWizard&, int) {});
  p.Property("EnlargePageToFitData", &TNBReportWizard::GetEnlargePageToFitData,
             &TNBReportWizard::SetEnlargePageToFitData);
  p.Property("FitDataToPage", &TNBReportWizard::GetFitDataToPage, &TNBReportWizard::SetFitDataToPage);
  p.Property("ReportFormat", &TNBReportWizard::GetReportFormat, &TNBReportWizard::SetReportFormat);
  p.ReadOnly("OptionsCount", &TNBReportWizard::OptionsCount);
  p.ReadOnly("EnabledOptionsCount", &TNBReportWizard::EnabledOptionsCount);
  p.ReadOnly("__CustomProps", &TNBReportWizard::CustomProps);
  p.MemberProperty("Options", &TNBReportWizard::OptionsObject);
  p.MemberProperty("EnabledOptions", &TNBReportWizard::EnabledOptionsObject);
  p.Method("Execute", &TNBReportWizard::ExecuteMethod);
  p.Method("CreateScript", &TNBReportWizard::CreateScriptMethod);
}

TNBReportWizard::TNBReportWizard(QWidget* owner, TQvConfiguration& session)
    : QDialog(owner), session_(session), custom_props_(std::make_unique<TSymbolTable>("TNBReportWizard")) {
  // Comes before the first ShowPage, whose RefreshButtons asks whether reporting can be used and
  // enables the buttons by the answer.
  StartReportEngine(session);
  BuildForm();
  // No options set exists yet, so these choices stay in the controls until Attach copies them into
  // the header's set.
  rgOrientation->SetItemIndex(0);
  cbFormat->setCurrentIndex(0);
  // Must precede ShowPage, because the stored value decides whether the wizard opens on the
  // information step or on the title step.
  ReadDisplayStep1();
  ShowPage(cbDisplayStep1->isChecked() ? tsInfo : tsTitle);
  if (IAccessibilityObject* object = AccessibilityOf(session_)) object->AddForm(this);
}

TNBReportWizard::TNBReportWizard(TQvConfiguration& session)
    : QDialog(nullptr),
      session_(session),
      custom_props_(std::make_unique<TSymbolTable>("TNBReportWizard")),
      hidden_wizard_(true) {
  // This constructor serves the hidden wizard: it starts no report engine, reads no registry value
  // and does not register with accessibility. It opens on the title step, as the information step
  // has no reader.
  BuildForm();
  rgOrientation->SetItemIndex(0);
  cbFormat->setCurrentIndex(0);
  ShowPage(tsTitle);
}

TNBReportWizard::~TNBReportWizard() {
  // Script wrappers are released before anything they reach through the wizard is taken down.
  ReleaseObjectWrappers(this);
  if (!hidden_wizard_)
    if (IAccessibilityObject* object = AccessibilityOf(session_)) object->RemoveForm(this);
  // The sets hold a reference to the wizard and release their own wrappers as they go, so they are
  // destroyed while the wizard's members still exist.
  options_.clear();
  // Undoes what Attach changed in the notebook. A notebook that is itself being destroyed is left
  // alone, and one that was visible at Attach keeps its self reference.
  if (notebook_ && !notebook_->Destroying()) {
    notebook_->SetGuaranteeAllFinds(saved_guarantee_all_finds_);
    if (notebook_hidden_)
      if (auto* window = dynamic_cast<TWorksheet*>(NotebookWindowOf(*notebook_))) window->ReleaseSelfReference();
  }
}

void TNBReportWizard::BuildForm() {
  setObjectName("NBReportWizard");
  pcWizard = new QStackedWidget(this);
  pcWizard->setObjectName("pcWizard");
  // The order of these calls is the order of the steps: information, title, records, main columns,
  // tabs. Step numbers and the Back and Next buttons go by position in the stack, and tab pages
  // are added behind these five.
  BuildInfoPage();
  BuildTitlePage();
  BuildRecordsPage();
  tsMain = new QWidget;
  tsMain->setObjectName("tsMain");
  tsMain->setWindowTitle("Main Columns");
  BuildColumnControls(tsMain, nullptr, 8);
  pcWizard->addWidget(tsMain);
  BuildTabsPage();

  bHelp = new QPushButton("Help", this);
  bHelp->setObjectName("bHelp");
  bCancel = new QPushButton("Close", this);
  bCancel->setObjectName("bCancel");
  bBack = new QPushButton("&Back", this);
  bBack->setObjectName("bBack");
  bNext = new QPushButton("&Next", this);
  bNext->setObjectName("bNext");
  bNext->setDefault(true);
  bSave = new QPushButton("&Save", this);
  bSave->setObjectName("bSave");
  bFinish = new QPushButton("&Run", this);
  bFinish->setObjectName("bFinish");
  // QDialog lets a focused push button with autoDefault take the Enter key. Switching that off for
  // these leaves Enter with Next.
  for (QPushButton* button : {bHelp, bCancel, bBack, bSave, bFinish}) button->setAutoDefault(false);
  connect(bNext, &QPushButton::clicked, this, [this] { NextClick(); });
  connect(bBack, &QPushButton::clicked, this, [this] { BackClick(); });
  connect(bFinish, &QPushButton::clicked, this, [this] { FinishClick(); });
  connect(bSave, &QPushButton::clicked, this, [this] { SaveClick(); });
  // A modal wizard must end its exec loop, which reject does. One shown without a loop is just
  // hidden and keeps its choices for the next Show.
  connect(bCancel, &QPushButton::clicked, this, [this] {
    if (shown_modally_)
      reject();
    else
      hide();
  });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pcWizard, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(bHelp);
  buttons->addStretch(1);
  for (QPushButton* button : {bCancel, bBack, bNext, bSave, bFinish}) buttons->addWidget(button);
  layout->addLayout(buttons);
  resize(470, 400);
}

void TNBReportWizard::BuildInfoPage() {
  tsInfo = new QWidget;
  tsInfo->setObjectName("tsInfo");
  tsInfo->setWindowTitle("Report Information");
  auto* layout = new QVBoxLayout(tsInfo);
  auto* welcome = new QLabel(
      "This wizard turns the notebook in front of you into a report. Choose the title, the paper and the format, "
      "which records, the columns of the main grid and of the tabs to show, how to group them and what to total.\n\n"
      "Run produces the report and opens it; Save keeps these choices under Reports > Saved Reports.",
      tsInfo);
  welcome->setObjectName("Label5");
  welcome->setWordWrap(true);
  layout->addWidget(welcome);
  layout->addStretch(1);
  cbDisplayStep1 = new QCheckBox("&Display this step the next time the notebook report wizard is run.", tsInfo);
  cbDisplayStep1->setObjectName("cbDisplayStep1");
  cbDisplayStep1->setChecked(true);
  layout->addWidget(cbDisplayStep1);
  // Listens to clicked and not toggled, so setting the box from the registry value does not write
  // that value straight back.
  connect(cbDisplayStep1, &QCheckBox::clicked, this, [this] { WriteDisplayStep1(); });
  pcWizard->addWidget(tsInfo);
}

void TNBReportWizard::BuildTitlePage() {
  tsTitle = new QWidget;
  tsTitle->setObjectName("tsTitle");
  tsTitle->setWindowTitle("Report Title");
  auto* layout = new QGridLayout(tsTitle);
  cbFirmName = new QCheckBox("F&irm Name:", tsTitle);
  cbFirmName->setObjectName("cbFirmName");
  eFirmName = new QLineEdit(tsTitle);
  eFirmName->setObjectName("eFirmName");
  eFirmName->setEnabled(false);
  auto* title_label = new QLabel("&Title:", tsTitle);
  title_label->setObjectName("lblTitle");
  eTitle = new QLineEdit(tsTitle);
  eTitle->setObjectName("eTitle");
  title_label->setBuddy(eTitle);
  eTitle2 = new QLineEdit(tsTitle);
  eTitle2->setObjectName("eTitle2");
  cbSearchCriteria = new QCheckBox("Include Search &Criteria in Title", tsTitle);
  cbSearchCriteria->setObjectName("cbSearchCriteria");
  cbIncSortColumns = new QCheckBox("Include &Sort Columns in Title", tsTitle);
  cbIncSortColumns->setObjectName("cbIncSortColumns");
  cbEnlargePage = new QCheckBox("Enlarge Page to Fit Data", tsTitle);
  cbEnlargePage->setObjectName("cbEnlargePage");
  cbFitDataToPage = new QCheckBox("Fit Data to Page", tsTitle);
  cbFitDataToPage->setObjectName("cbFitDataToPage");
  cbOnePageHeader = new QCheckBox("Only Show Title on First Page", tsTitle);
  cbOnePageHeader->setObjectName("cbOnePageHeader");
  rgOrientation = new TNBRadioGroup("Orientation", {"Portrait", "Landscape"}, tsTitle);
  rgOrientation->setObjectName("rgOrientation");
  cbPaperSize = new QComboBox(tsTitle);
  cbPaperSize->setObjectName("cbPaperSize");
  // The entries must keep the order of WizardPaperSizes, since the index chosen here is turned
  // into a paper number there.
  cbPaperSize->addItems({"Letter", "Legal", "Executive", "A4"});
  cbFormat = new QComboBox(tsTitle);
  cbFormat->setObjectName("cbFormat");
  cbFormat->addItems({"PDF", "HTML", "DOC"});
  bPreviewTitle = new QPushButton("&Preview Title", tsTitle);
  bPreviewTitle->setObjectName("bPreviewTitle");
  bPreviewTitle->setAutoDefault(false);

  layout->addWidget(cbFirmName, 0, 0);
  layout->addWidget(eFirmName, 0, 1, 1, 2);
  layout->addWidget(title_label, 1, 0);
  layout->addWidget(eTitle, 1, 1, 1, 2);
  layout->addWidget(eTitle2, 2, 1, 1, 2);
  layout->addWidget(cbSearchCriteria, 3, 0, 1, 2);
  layout->addWidget(cbIncSortColumns, 4, 0, 1, 2);
  layout->addWidget(cbEnlargePage, 5, 0, 1, 2);
  layout->addWidget(cbFitDataToPage, 6, 0, 1, 2);
  layout->addWidget(cbOnePageHeader, 7, 0, 1, 2);
  layout->addWidget(rgOrientation, 3, 2, 3, 1);
  layout->addWidget(cbPaperSize, 6, 2);
  layout->addWidget(cbFormat, 7, 2);
  layout->addWidget(bPreviewTitle, 8, 2);

  // The title step's handlers store their value through this helper. While loading_ is set the
  // controls are being filled from the set, and writing back would store half-loaded values;
  // before Attach there is no set, and the value waits in the control.
  const auto header = [this](auto change) {
    if (loading_) return;
    if (TNBOptionsSet* set = HeaderSet()) set->ChangeHeader(change);
  };
  connect(cbFirmName, &QCheckBox::clicked, this, [this, header] {
    const bool on = cbFirmName->isChecked();
    eFirmName->setEnabled(on);
    if (on && eFirmName->isVisible()) eFirmName->setFocus();
    header([on](auto& values) { values.UseFirmName = on; });
  });
  connect(eFirmName, &QLineEdit::textChanged, this,
          [header](const QString& text) { header([&](auto& values) { values.FirmName = S(text); }); });
  connect(eTitle, &QLineEdit::textChanged, this,
          [header](const QString& text) { header([&](auto& values) { values.Title = S(text); }); });
  connect(eTitle2, &QLineEdit::textChanged, this,
          [header](const QString& text) { header([&](auto& values) { values.Title2 = S(text); }); });
  connect(cbSearchCriteria, &QCheckBox::clicked, this,
          [header](bool on) { header([on](auto& values) { values.ShowSearchCriteria = on; }); });
  connect(cbIncSortColumns, &QCheckBox::clicked, this,
          [header](bool on) { header([on](auto& values) { values.ShowSortDescription = on; }); });
  // Enlarging the page and fitting the data exclude each other: checking one unchecks the other,
  // whose own handler runs with false and stops there. Because toggled also fires for setChecked,
  // a script's write follows the same path and is stored too.
  connect(cbEnlargePage, &QCheckBox::toggled, this, [this, header](bool on) {
    if (on && cbFitDataToPage->isChecked()) cbFitDataToPage->setChecked(false);
    header([on](auto& values) { values.EnlargePageToFitData = on; });
  });
  connect(cbFitDataToPage, &QCheckBox::toggled, this, [this, header](bool on) {
    if (on && cbEnlargePage->isChecked()) cbEnlargePage->setChecked(false);
    header([on](auto& values) { values.FitDataToPage = on; });
  });
  connect(cbOnePageHeader, &QCheckBox::clicked, this,
          [header](bool on) { header([on](auto& values) { values.OnePageHeader = on; }); });
  rgOrientation->OnClick = [this, header] {
    const int index = rgOrientation->ItemIndex();
    header([index](auto& values) { values.Orientation = index; });
  };
  connect(cbPaperSize, &QComboBox::currentIndexChanged, this,
          [header](int index) { header([index](auto& values) { values.PaperSize = index; }); });
  connect(cbFormat, &QComboBox::currentIndexChanged, this, [this, header](int) {
    const std::string format = S(cbFormat->currentText());
    // Fitting the data to the page is offered for PDF alone. The box is unchecked before it is
    // disabled, and its toggled handler takes the false on to the header's set.
    if (SameText(format, "PDF")) {
      cbFitDataToPage->setEnabled(true);
    } else {
      cbFitDataToPage->setChecked(false);
      cbFitDataToPage->setEnabled(false);
    }
    header([&](auto& values) { values.ReportFormat = format; });
  });
  connect(bPreviewTitle, &QPushButton::clicked, this, [this] { PreviewTitleClick(); });
  pcWizard->addWidget(tsTitle);
}

void TNBReportWizard::BuildRecordsPage() {
  tsRecords = new QWidget;
  tsRecords->setObjectName("tsRecords");
  tsRecords->setWindowTitle("Select Which Records");
  auto* layout = new QVBoxLayout(tsRecords);
  rgReportOn = new TNBRadioGroup("Records", {"All records", "Bookmarked records"}, tsRecords);
  rgReportOn->setObjectName("rgReportOn");
  rgReportOn->SetItemIndex(0);
  cbPageBreakBeforeEachRecord = new QCheckBox("Page Break Before Each Main Record", tsRecords);
  cbPageBreakBeforeEachRecord->setObjectName("cbPageBreakBeforeEachRecord");
  // The captions stay blank until Attach fills in the two limits. The group is hidden, yet its
  // index still counts: OptionsJson reads it to decide whether to write the record limit entry.
  rgRecordLimit = new TNBRadioGroup("Record limit", {"", ""}, tsRecords);
  rgRecordLimit->setObjectName("rgRecordLimit");
  rgRecordLimit->SetItemIndex(0);
  rgRecordLimit->hide();
  layout->addWidget(rgReportOn);
  layout->addWidget(cbPageBreakBeforeEachRecord);
  layout->addWidget(rgRecordLimit);
  layout->addStretch(1);
  rgReportOn->OnClick = [this] {
    if (loading_) return;
    if (TNBOptionsSet* set = HeaderSet()) set->SetWhichRecords(rgReportOn->ItemIndex());
  };
  rgRecordLimit->OnClick = [this] {
    if (loading_) return;
    const int index = rgRecordLimit->ItemIndex();
    if (TNBOptionsSet* set = HeaderSet()) set->ChangeHeader([index](auto& values) { values.RecordLimit = index; });
  };
  connect(cbPageBreakBeforeEachRecord, &QCheckBox::clicked, this, [this](bool on) {
    if (loading_) return;
    if (TNBOptionsSet* set = HeaderSet()) set->SetPageBreakBeforeEachRecord(on);
  });
  pcWizard->addWidget(tsRecords);
}

void TNBReportWizard::BuildTabsPage() {
  tsTabs = new QWidget;
  tsTabs->setObjectName("tsTabs");
  tsTabs->setWindowTitle("Select Tabs");
  auto* layout = new QVBoxLayout(tsTabs);
  sbTabs = new QScrollArea(tsTabs);
  sbTabs->setObjectName("sbTabs");
  sbTabsContent = new QWidget;
  sbTabs->setWidget(sbTabsContent);
  // The content widget keeps the size BuildTabs gives it, which is what makes the scroll bars
  // appear for a long list of tabs.
  sbTabs->setWidgetResizable(false);
  layout->addWidget(sbTabs, 1);
  auto* buttons = new QHBoxLayout;
  bSelectNone = new QPushButton("Select &None", tsTabs);
  bSelectNone->setObjectName("bSelectNone");
  bSelectAll = new QPushButton("Select &All", tsTabs);
  bSelectAll->setObjectName("bSelectAll");
  for (QPushButton* button : {bSelectNone, bSelectAll}) {
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  buttons->addStretch(1);
  layout->addLayout(buttons);
  connect(bSelectNone, &QPushButton::clicked, this, [this] { SelectAllClick(false); });
  connect(bSelectAll, &QPushButton::clicked, this, [this] { SelectAllClick(true); });
  pcWizard->addWidget(tsTabs);
}

void TNBReportWizard::BuildColumnControls(QWidget* page, TNBOptionsSet* set, int top) {
  // The entries follow the values of TNBRLayout (0 horizontal, 1 vertical, 2 detail view), so the
  // index is passed to SetLayout as it is.
  auto* layout_group =
      new TNBRadioGroup(" Column &Layout ", {"Horizontal", "Vertical", "Vertical - Two Columns"}, page);
  layout_group->setObjectName("rgColumnLayout");
  layout_group->setGeometry(8, top, 209, 92);
  // The index equals nbrDisplayed, nbrAllColumns or nbrChooseColumns; reordering the entries would
  // change what a click stores.
  auto* columns = new TNBRadioGroup(" &Columns ", {"Displayed", "All Columns", "Choose Columns..."}, page);
  columns->setObjectName("rgColumns");
  columns->setGeometry(224, top, 209, 92);
  columns->SetItemIndex(0);
  layout_group->SetItemIndex(0);
  // The gap leaves room for the record limit row of a tab page: with top 93 the upper groups end
  // at 185, the row sits at about 191 to 212, and the lower boxes start at 216.
  const int groups_top = top + 123;
  auto* group_box = new QGroupBox("Group By...", page);
  group_box->setObjectName("gbGroupBy");
  group_box->setGeometry(8, groups_top, 209, 89);
  auto* group_button = new QPushButton("Select Columns", group_box);
  group_button->setObjectName("bGroupColumns");
  group_button->setGeometry(8, 16, 83, 25);
  auto* group_list = new QListWidget(group_box);
  group_list->setObjectName("lbGroupColumns");
  group_list->setGeometry(96, 10, 105, 70);
  auto* no_detail = new QCheckBox("No Detail", group_box);
  no_detail->setObjectName("cbNoDetail");
  no_detail->setGeometry(16, 56, 73, 17);
  no_detail->setEnabled(false);
  auto* totals_box = new QGroupBox("Totals...", page);
  totals_box->setObjectName("gbTotals");
  totals_box->setGeometry(224, groups_top, 209, 89);
  auto* totals_button = new QPushButton("Select Columns", totals_box);
  totals_button->setObjectName("bTotalColumns");
  totals_button->setGeometry(8, 16, 83, 25);
  auto* totals_list = new QListWidget(totals_box);
  totals_list->setObjectName("lbTotalColumns");
  totals_list->setGeometry(96, 10, 105, 70);
  // The places are the ones the page was drawn for; a wider font widens the buttons and the
  // box and moves the lists over.
  for (QPushButton* button : {group_button, totals_button}) {
    button->setAutoDefault(false);
    // At the drawn width of 83 the button's right edge is 90, and the list stays at 96 with a
    // width of 105. A 120 wide button ends at 127, so the list moves to 133 and shrinks to 209 -
    // 133 - 8 = 68.
    button->resize(std::max(83, button->sizeHint().width()), button->height());
  }
  no_detail->resize(std::max(73, no_detail->sizeHint().width()), 17);
  for (QListWidget* list : {group_list, totals_list}) {
    auto* button = list == group_list ? group_button : totals_button;
    const int left = std::max(96, button->geometry().right() + 6);
    list->setGeometry(left, 10, std::max(40, 209 - left - 8), 70);
  }
  (void)set;

  // The handlers capture the page and look its set up at click time. The sets are replaced when
  // BuildTabs runs again, so a captured set could be one that no longer exists.
  layout_group->OnClick = [this, page, layout_group] {
    if (loading_) return;
    if (TNBOptionsSet* owner = SetOfPage(page)) owner->SetLayout(layout_group->ItemIndex());
  };
  columns->OnClick = [this, page] { ColumnChoice(page); };
  connect(group_button, &QPushButton::clicked, this, [this, page] { GroupingChoice(page); });
  connect(totals_button, &QPushButton::clicked, this, [this, page] { TotalsChoice(page); });
  connect(no_detail, &QCheckBox::clicked, this, [this, page](bool on) {
    if (loading_) return;
    if (TNBOptionsSet* owner = SetOfPage(page)) owner->SetDontDisplayDetail(on);
  });
}

QWidget* TNBReportWizard::BuildTabPage(TNBOptionsSet& set, const std::string& caption) {
  auto* page = new QWidget;
  page->setObjectName(Q("tsTab" + std::to_string(set.TabIndex())));
  page->setWindowTitle(Q(caption + kTabCaptionSuffix));
  // This property ties the page to its options set; SetOfPage reads it back. The main page needs
  // none, as it is recognised by its pointer.
  page->setProperty("tabIndex", set.TabIndex());
  auto* title = new QLabel(Q(caption + " Column Layout and Selection"), page);
  title->setObjectName("lTabCaption");
  title->move(8, 8);
  title->setStyleSheet("font-weight: bold; color: maroon;");
  auto* info = new QLabel(
      "This step allows you to customize how the fields appear for each tab record. First choose the layout of the "
      "columns and then which columns to display. Optionally, select columns to group by and columns to total. No "
      "Detail is used when grouping data to only display the group totals and not the individual records. Maximum "
      "Tab Records can be used to control the number of records to display.",
      page);
  info->setObjectName("lInfo1");
  info->setWordWrap(true);
  info->setGeometry(8, 24, 427, 66);
  BuildColumnControls(page, &set, 93);
  auto* limit = new QCheckBox("Maximum Tab Records:", page);
  limit->setObjectName("chkMaxRecords");
  limit->setGeometry(16, 192, 150, 20);
  auto* count = new QLineEdit(page);
  count->setObjectName("edtMaxRecords");
  count->setGeometry(152, 191, 30, 21);
  count->setEnabled(false);
  // A set starts with -1 for no limit, which is shown as 0.
  count->setText(Q(std::to_string(set.GetMaxRecords() > 0 ? set.GetMaxRecords() : 0)));
  // Tab order: layout, columns, then the grouping and totals, then the record limit.
  QWidget::setTabOrder(page->findChild<QWidget*>("rgColumnLayout"), page->findChild<QWidget*>("rgColumns"));
  // Checking the box just opens the field, and the limit is stored when editing ends. Unchecking
  // stores 0 at once, which the options text treats as no limit.
  connect(limit, &QCheckBox::clicked, this, [this, page, limit, count] {
    if (loading_) return;
    TNBOptionsSet* owner = SetOfPage(page);
    if (limit->isChecked()) {
      count->setEnabled(true);
      if (count->isVisible()) count->setFocus();
    } else {
      count->setEnabled(false);
      count->setText("0");
      if (owner) owner->SetMaxRecords(0);
    }
  });
  connect(count, &QLineEdit::editingFinished, this, [this, page, count] {
    if (loading_) return;
    bool ok = false;
    int value = count->text().trimmed().toInt(&ok);
    // Text that is no number, zero and negative numbers all become 1: "abc" and "-5" both end as a
    // limit of one record. Lifting the limit is left to the check box.
    if (!ok || value <= 0) {
      value = 1;
      count->setText("1");
    }
    if (TNBOptionsSet* owner = SetOfPage(page)) owner->SetMaxRecords(value);
  });
  return page;
}

// ---------------------------------------------------------------- the registry value

void TNBReportWizard::ReadDisplayStep1() {
  TRegistry registry;
  // When the key cannot be opened the box keeps its default, checked, and nothing is written.
  if (!registry.OpenKeyReadOnly(kOptionsKey)) return;
  bool read = false;
  IgnoreFailure("a missing or foreign value is written anew", [&] {
    // Raising here sends a missing value down the same path as one that cannot be read as a
    // Boolean: read stays false, and the box's present state is written.
    if (!registry.ValueExists(kDisplayStep1Value)) throw Exception("missing");
    cbDisplayStep1->setChecked(registry.ReadBool(kDisplayStep1Value));
    read = true;
  });
  if (read) return;
  // The read-only key is closed first, as WriteDisplayStep1 opens the same key again for writing.
  registry.CloseKey();
  WriteDisplayStep1();
}

void TNBReportWizard::WriteDisplayStep1() {
  TRegistry registry;
  if (!registry.OpenKey(kOptionsKey, true)) return;
  const bool on = cbDisplayStep1->isChecked();
  // A failed first write is answered by deleting the value and writing it once more, which helps
  // when the stored value is in the way. A second failure is dropped, since the setting merely
  // decides which step opens first.
  if (!IgnoreFailure("written again after the old value goes", [&] { registry.WriteBool(kDisplayStep1Value, on); })) {
    registry.DeleteValue(kDisplayStep1Value);
    IgnoreFailure("the value stays unwritten", [&] { registry.WriteBool(kDisplayStep1Value, on); });
  }
}

// ---------------------------------------------------------------- attaching

void TNBReportWizard::SetNotebook(IDispatch* notebook) { notebook_reference_ = ComPtr<IDispatch>(notebook); }

void TNBReportWizard::Attach(TDataSectionSet& notebook, bool from_automation) {
  // Set before anything else, because the sets made in BuildTabs ask the wizard for its notebook
  // to find their tab names.
  notebook_ = &notebook;
  // The state is remembered as it is now, for the destructor, which treats a notebook that was
  // hidden at this point differently.
  if (QWidget* window = NotebookWindowOf(notebook)) notebook_hidden_ = !window->isVisible();
  // A reference given earlier through SetNotebook is kept; otherwise the notebook's own automation
  // object is taken.
  if (!notebook_reference_) notebook_reference_ = ComPtr<IDispatch>(notebook.NotebookAutomation());
  // With fewer than two sections there are no tabs to choose, so the tabs step leaves the stack
  // and the wizard has four steps instead of five. removeWidget does not delete the page, so it is
  // hidden and the pointer stays usable.
  if (notebook.GetNumberSections() < 2) {
    binder_section_ = nullptr;
    if (pcWizard->indexOf(tsTabs) >= 0) pcWizard->removeWidget(tsTabs);
    tsTabs->hide();
  } else {
    notebook.ShowBinder();
    binder_section_ = notebook.GetActiveDataSection();
    // The tab sets need a binder as their section. When the header is the active section, the
    // first binder stands in.
    if (binder_section_ == notebook.HeaderSection()) binder_section_ = notebook.Binders().front();
  }
  BuildTabs(notebook.GetRawTabList());
  // The old value is saved before it is switched on, and the destructor puts it back.
  saved_guarantee_all_finds_ = notebook.GuaranteeAllFinds();
  notebook.SetGuaranteeAllFinds(true);

  TDataGrid* header_grid = notebook.GetHeaderGrid();
  TSystemComponent* system = session_.SystemComponentObject();
  TDataSetComponent* data = header_grid ? header_grid->Dataset() : nullptr;
  int max_records = data ? data->GetMaxRecords() : 0;
  // A value of 0 or less counts as not set and falls back to the system component's: a dataset
  // with 0 and a system with 500 label the first limit "500". The upper limit below works the same
  // way.
  if (max_records <= 0 && system) max_records = system->GetMaxRecords();
  int max_limit = data ? data->MaxRecordsLimit() : 0;
  if (max_limit <= 0 && system) max_limit = system->MaxRecordsLimit();
  const QList<QAbstractButton*> limits = rgRecordLimit->Box()->findChildren<QAbstractButton*>();
  if (limits.size() == 2) {
    limits[0]->setText(Q(std::to_string(max_records)));
    limits[1]->setText(Q(std::to_string(max_limit)));
  }

  TNBOptionsSet& header = *HeaderSet();
  header.SetGrid(header_grid);
  // Under automation the refreshes are held back while the steps are copied. The flag has to come
  // down on both ways out, or the set would stop refreshing its page for good.
  header.SetUpdating(from_automation);
  try {
    CopyStepsIntoHeader();
    // Bookmarks in the header grid make the report start with the bookmarked records; without them
    // the choice on the records step stands.
    header.SetWhichRecords(header_grid && header_grid->HasBookmarks() ? nbrBookmarked : rgReportOn->ItemIndex());
  } catch (...) {
    header.SetUpdating(false);
    throw;
  }
  header.SetUpdating(false);
  // One refresh after the flag is down makes up for those skipped above.
  RefreshPage(header);

  cbIncSortColumns->setEnabled(data && data->HasSort());
  if (header_grid && header_grid->GetDisplayMode() == dmDetail) {
    header.SetLayout(nbrDetailView);
  }
  if (header_grid) {
    const std::unique_ptr<TGetColumnList> totals(TGetColumnList::CreateNumeric(*header_grid));
    // Without a numeric column there is nothing to total, so the button is switched off and totals
    // left from before are cleared.
    if (!totals->HasColumns()) {
      tsMain->findChild<QPushButton*>("bTotalColumns")->setEnabled(false);
      header.SetTotalColumns({});
    }
  }
  // Runs after the options are filled, so the script sees and can change the real starting values.
  // The flag keeps a later Attach or ExecuteShow from running it again.
  if (!before_script_ran_) RunBeforeWizardCode(true);
  RefreshButtons();
}

void TNBReportWizard::CopyStepsIntoHeader() {
  TNBOptionsSet& header = *HeaderSet();
  // The controls are read in a single change so that the page refreshes once, at the end. A
  // refresh between two values would write the set's old values over controls not read yet.
  header.ChangeHeader([this](TNBOptionsSet::THeaderValues& values) {
    values.UseFirmName = cbFirmName->isChecked();
    values.FirmName = S(eFirmName->text());
    values.Title = S(eTitle->text());
    values.Title2 = S(eTitle2->text());
    values.ShowSearchCriteria = cbSearchCriteria->isChecked();
    values.ShowSortDescription = cbIncSortColumns->isChecked();
    values.EnlargePageToFitData = cbEnlargePage->isChecked();
    values.FitDataToPage = cbFitDataToPage->isChecked();
    values.OnePageHeader = cbOnePageHeader->isChecked();
    // A group or box without a selection reports -1, which is stored as the first entry.
    values.Orientation = std::max(0, rgOrientation->ItemIndex());
    values.PaperSize = std::max(0, cbPaperSize->currentIndex());
    values.ReportFormat = S(cbFormat->currentText());
    values.RecordLimit = std::max(0, rgRecordLimit->ItemIndex());
    values.PageBreakBeforeEachRecord = cbPageBreakBeforeEachRecord->isChecked();
  });
}

void TNBReportWizard::BuildTabs(const std::vector<std::string>& raw) {
  // The same tab list again keeps the boxes, pages and sets, so choices already made survive a
  // second Attach.
  if (!options_.empty() && raw == raw_tab_list_) return;
  raw_tab_list_ = raw;
  for (QCheckBox* box : tab_boxes_) delete box;
  tab_boxes_.clear();
  for (auto& [index, page] : tab_pages_) {
    pcWizard->removeWidget(page);
    delete page;
  }
  tab_pages_.clear();
  if (binder_section_) {
    // The scroll box has its width only once the wizard is laid out: until then the wizard's
    // own width less its margins stands for it.
    const int box_width = std::max(sbTabs->viewport()->width(), width() - 40);
    // With a box width of 430 a column is (430 - 25) / 2 = 202 wide: the check boxes are 198 wide
    // and start at x 8 and x 210.
    const int column = (box_width - 25) / 2;
    int running = 0;
    int row_top = 4;
    bool second = false;
    // Position 0 is the header grid, which has its own step and no check box.
    for (std::size_t position = 1; position < raw.size(); ++position) {
      if (raw[position] == "Explorer" || !notebook_->GetTabOriginalVisible(static_cast<int>(position))) continue;
      const std::string caption = DoubleAmpersands(raw[position]);
      auto* box = new QCheckBox(Q(caption), sbTabsContent);
      box->setObjectName(Q("cb_Tab_" + std::to_string(running++)));
      box->setToolTip(Q("Select this to display a report section for " + caption + "."));
      // The box keeps the tab's position and not its running number. The two differ as soon as a
      // tab before it was skipped.
      box->setProperty("tabIndex", static_cast<int>(position));
      box->setGeometry(second ? 8 + column : 8, row_top, column - 4, 17);
      // The row moves down after the right-hand box. Three tabs land at (8, 4), (8 + column, 4)
      // and (8, 28).
      if (second) row_top += 24;
      second = !second;
      connect(box, &QCheckBox::clicked, this, [this] { TabSelectionChanged(); });
      tab_boxes_.push_back(box);
    }
    sbTabsContent->resize(2 * column + 16, row_top + 24);
  }
  options_.clear();
  options_.push_back(std::make_unique<TNBOptionsSet>(*this, 0, nullptr));
  // Tabs without a check box get a set too, so that a tab's position is also its index in
  // options_. The lookups by position depend on this.
  if (binder_section_)
    for (std::size_t position = 1; position < raw.size(); ++position)
      options_.push_back(std::make_unique<TNBOptionsSet>(*this, static_cast<int>(position), binder_section_));
  TNBOptionsSet& header = *HeaderSet();
  TSystemComponent* system = session_.SystemComponentObject();
  header.SetUpdating(true);
  header.ChangeHeader([&](TNBOptionsSet::THeaderValues& values) {
    values.FirmName = system ? system->FirmName() : std::string();
    values.UseFirmName = true;
    // Ampersands in the caption mark shortcut keys and are dropped: "&Orders" gives the title
    // "Orders Report". An empty caption leaves the title empty.
    if (!notebook_->CaptionText().empty()) values.Title = ReplaceAll(notebook_->CaptionText(), "&", "") + " Report";
  });
  header.SetUpdating(false);
  // The set has these values already. The loading flag keeps the text handlers from storing them a
  // second time.
  loading_ = true;
  cbFirmName->setChecked(true);
  eFirmName->setEnabled(true);
  eFirmName->setText(Q(header.Header().FirmName));
  // With no title from the notebook, text already in the field is left there, and Attach copies it
  // into the set afterwards.
  if (!header.Header().Title.empty()) eTitle->setText(Q(header.Header().Title));
  loading_ = false;
}

// ---------------------------------------------------------------- tabs and pages

bool TNBReportWizard::TabPageExists(int index) const { return tab_pages_.count(index) > 0; }

void TNBReportWizard::SetTabChecked(int index, bool on) {
  for (QCheckBox* box : tab_boxes_)
    if (box->property("tabIndex").toInt() == index) box->setChecked(on);
  // setChecked does not send clicked, the signal the boxes listen to, so the pages are brought in
  // line by hand.
  TabSelectionChanged();
}

void TNBReportWizard::SelectAllClick(bool on) {
  for (QCheckBox* box : tab_boxes_) box->setChecked(on);
  TabSelectionChanged();
}

// Brings the tab pages in line with the check boxes: a checked tab without a page gets one, an
// unchecked tab with a page loses it, and the rest are left alone. Calling it without a change
// just refreshes the buttons.
void TNBReportWizard::TabSelectionChanged() {
  QWidget* shown = pcWizard->currentWidget();
  bool shown_removed = false;
  for (QCheckBox* box : tab_boxes_) {
    const int index = box->property("tabIndex").toInt();
    const auto page = tab_pages_.find(index);
    if (box->isChecked() && page == tab_pages_.end() && binder_section_ && index < static_cast<int>(options_.size())) {
      TNBOptionsSet& set = *options_[static_cast<std::size_t>(index)];
      // Holds back refreshes and list checks while the page is being built and the starting values
      // are set.
      set.SetUpdating(true);
      set.SetGrid(binder_section_->GetTabByNumberParams(index, 2));
      QWidget* built = BuildTabPage(set, S(box->text()));
      // After the fixed steps, before the first tab page of a higher index.
      int at = pcWizard->count();
      for (const auto& [other, other_page] : tab_pages_)
        if (other > index) {
          // With pages for tabs 2 and 5 at places 5 and 6, a new page for tab 3 goes to place 6,
          // just before that of tab 5. The pages thus stay in tab order whatever the order of the
          // clicks.
          at = std::min(at, pcWizard->indexOf(other_page));
        }
      pcWizard->insertWidget(at, built);
      // The page must be entered here before RefreshPage runs, since that finds a tab's page
      // through this map.
      tab_pages_[index] = built;
      TGridManager* grid = set.GridIfConnected();
      // Layout and column mode start afresh whenever the page is built. Grouping and record limit
      // are not touched, so those kept from an earlier page show up again.
      set.SetLayout(grid && grid->GetDisplayMode() == dmTabular ? nbrHorizontal : nbrDetailView);
      set.SetWhichColumns(nbrDisplayed);
      if (grid) {
        const std::unique_ptr<TGetColumnList> totals(TGetColumnList::CreateNumeric(*grid));
        if (!totals->HasColumns()) {
          built->findChild<QPushButton*>("bTotalColumns")->setEnabled(false);
          set.SetTotalColumns({});
        }
      }
      set.SetUpdating(false);
      RefreshPage(set);
      if (IAccessibilityObject* object = AccessibilityOf(session_)) object->AddReportWizardPage(this, built);
    } else if (!box->isChecked() && page != tab_pages_.end()) {
      if (page->second == shown) shown_removed = true;
      if (IAccessibilityObject* object = AccessibilityOf(session_)) object->RemoveReportWizardPage(this, page->second);
      // The set in options_ outlives the page. It is the missing page that makes GetEnabled false
      // and keeps the tab out of the report.
      pcWizard->removeWidget(page->second);
      page->second->deleteLater();
      tab_pages_.erase(page);
    }
  }
  if (shown_removed) {
    // When the shown step was removed, the wizard returns to the step before it, or to the tabs
    // step if that one is gone as well. ShowPage refreshes the buttons itself.
    ShowPage(previous_page_ && pcWizard->indexOf(previous_page_) >= 0 ? previous_page_ : tsTabs);
    return;
  }
  RefreshButtons();
}

TNBOptionsSet* TNBReportWizard::SetOfPage(QWidget* page) {
  if (page == tsMain) return HeaderSet();
  // A page without the property reads as 0, which gives null here; index 0 is reached through
  // tsMain alone.
  const int index = page->property("tabIndex").toInt();
  return index > 0 && index < static_cast<int>(options_.size()) ? options_[static_cast<std::size_t>(index)].get()
                                                                : nullptr;
}

void TNBReportWizard::RefreshPage(TNBOptionsSet& set) {
  if (set.Updating()) return;
  // The old flag is restored at the end and not simply cleared, because a refresh can run inside a
  // load that is still going on.
  const bool loading = loading_;
  loading_ = true;
  QWidget* page = set.TabIndex() == 0 ? tsMain : nullptr;
  if (set.TabIndex() > 0)
    if (const auto found = tab_pages_.find(set.TabIndex()); found != tab_pages_.end()) page = found->second;
  if (page) {
    // The enum values double as button positions, so they are passed on without a table.
    if (auto* layout = page->findChild<TNBRadioGroup*>("rgColumnLayout")) layout->SetItemIndex(set.GetLayout());
    if (auto* columns = page->findChild<TNBRadioGroup*>("rgColumns")) columns->SetItemIndex(set.GetWhichColumns());
    if (auto* no_detail = page->findChild<QCheckBox*>("cbNoDetail")) no_detail->setChecked(set.GetDontDisplayDetail());
    if (auto* groups = page->findChild<QListWidget*>("lbGroupColumns")) {
      groups->clear();
      for (const auto& [name, group] : set.GroupColumns()) groups->addItem(Q(group.caption));
      // No Detail hides the single records and leaves the group totals, so the box is open just
      // while there is a grouping.
      if (auto* no_detail = page->findChild<QCheckBox*>("cbNoDetail")) no_detail->setEnabled(groups->count() > 0);
    }
    if (auto* totals = page->findChild<QListWidget*>("lbTotalColumns")) {
      totals->clear();
      // Uses the grid already connected and does not fetch one merely for display. A total whose
      // column the grid does not know is left out of the list but stays in the set.
      if (TGridManager* grid = set.GridIfConnected())
        for (const std::string& name : set.TotalColumns())
          if (const TColumnComponent* column = ColumnOfSource(*grid, name, false))
            totals->addItem(Q(ChooserCaption(*column)));
    }
    if (set.TabIndex() > 0) {
      auto* limit = page->findChild<QCheckBox*>("chkMaxRecords");
      auto* count = page->findChild<QLineEdit*>("edtMaxRecords");
      if (limit && count) {
        // Both the starting value -1 and a cleared limit of 0 show as an unchecked box with the
        // field closed.
        const bool on = set.GetMaxRecords() > 0;
        limit->setChecked(on);
        count->setEnabled(on);
        count->setText(Q(std::to_string(on ? set.GetMaxRecords() : 0)));
      }
    }
  }
  if (set.TabIndex() == 0) {
    const TNBOptionsSet::THeaderValues& values = set.Header();
    cbFirmName->setChecked(values.UseFirmName);
    eFirmName->setEnabled(values.UseFirmName);
    // The text is set just when it differs. Typing in the field leads here through ChangeHeader,
    // and setText would throw the cursor to the end after each key.
    if (S(eFirmName->text()) != values.FirmName) eFirmName->setText(Q(values.FirmName));
    if (S(eTitle->text()) != values.Title) eTitle->setText(Q(values.Title));
    if (S(eTitle2->text()) != values.Title2) eTitle2->setText(Q(values.Title2));
    cbSearchCriteria->setChecked(values.ShowSearchCriteria);
    cbIncSortColumns->setChecked(values.ShowSortDescription);
    cbEnlargePage->setChecked(values.EnlargePageToFitData);
    cbFitDataToPage->setChecked(values.FitDataToPage);
    cbOnePageHeader->setChecked(values.OnePageHeader);
    // Only the low seven bits choose the button, as in SetOrientation: 129 selects the second one.
    rgOrientation->SetItemIndex(values.Orientation & 0x7f);
    if (values.PaperSize >= 0 && values.PaperSize < cbPaperSize->count())
      cbPaperSize->setCurrentIndex(values.PaperSize);
    if (const int format = cbFormat->findText(Q(values.ReportFormat)); format >= 0) cbFormat->setCurrentIndex(format);
    rgRecordLimit->SetItemIndex(values.RecordLimit);
    rgReportOn->SetItemIndex(set.GetWhichRecords());
    cbPageBreakBeforeEachRecord->setChecked(values.PageBreakBeforeEachRecord);
  }
  loading_ = loading;
  last_refreshed_ = set.TabIndex();
}

// ---------------------------------------------------------------- choices

bool TNBReportWizard::RunChooser(QDialog& chooser) {
  // The size has to be settled first, as the position is worked out from it. The chooser is
  // centred on the mouse: a width of 401 moves it 200 to the left, since 200.5 rounds to the even
  // number, and 403 moves it 202.
  chooser.adjustSize();
  const QPoint cursor = QCursor::pos();
  chooser.move(cursor.x() - HalfToEven(chooser.width() / 2.0), cursor.y() - HalfToEven(chooser.height() / 2.0));
  TModalStateGuard modal(nullptr);
  return chooser.exec() == QDialog::Accepted;
}

std::optional<std::vector<std::string>> TNBReportWizard::ChooseColumns(TGetColumnList& chooser, TGridManager& grid,
                                                                       const std::vector<std::string>& checked) {
  // Starts the chooser with the present choice checked. A stored name the grid no longer has is
  // passed over and is therefore missing from the result if the person accepts.
  for (const std::string& name : checked)
    if (const TColumnComponent* column = ColumnOfSource(grid, name, false))
      chooser.CheckColumn(DisplayIndexOf(grid, column));
  // No value means cancelled and leaves the caller's columns alone; an empty vector means accepted
  // with nothing checked.
  if (!RunChooser(chooser)) return std::nullopt;
  std::vector<std::string> names;
  for (int i = 0; i < chooser.CheckedCount(); ++i) names.push_back(chooser.CheckedName(i));
  return names;
}

void TNBReportWizard::PostClick() {
  // The press and release at the client origin put the window system's idea of the mouse
  // back onto the wizard once the chooser has gone.
  QPointer<QWidget> target = this;
  // Waits for the event loop, so the click that opened the chooser has been handled before these
  // two events arrive. The guarded pointer covers a wizard that is gone by then.
  QTimer::singleShot(0, this, [target] {
    if (!target) return;
    const QPointF origin(0, 0);
    QMouseEvent press(QEvent::MouseButtonPress, origin, target->mapToGlobal(origin), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, origin, target->mapToGlobal(origin), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
  });
}

void TNBReportWizard::ColumnChoice(QWidget* page) {
  if (loading_) return;
  TNBOptionsSet* set = SetOfPage(page);
  auto* group = page->findChild<TNBRadioGroup*>("rgColumns");
  if (!set || !group) return;
  const int which = group->ItemIndex();
  // The chosen names must be cleared as well, because WriteColumns uses them whenever there are
  // some, whatever the mode says. Clearing comes second without harm, as an empty list does not
  // change the mode.
  if (which != nbrChooseColumns) {
    set->SetWhichColumns(which);
    set->SetColumns({});
    return;
  }
  set->SetWhichColumns(nbrChooseColumns);
  TGridManager* grid = set->Grid();
  if (!grid) return;
  const std::unique_ptr<TGetColumnList> chooser(TGetColumnList::Create(*grid, this));
  if (std::optional<std::vector<std::string>> names = ChooseColumns(*chooser, *grid, set->Columns()))
    set->SetColumns(std::move(*names));
  // Choosing nothing, or cancelling with nothing chosen before, falls back to the displayed
  // columns, so the mode does not stay on an empty choice.
  if (set->Columns().empty()) {
    set->SetWhichColumns(nbrDisplayed);
    set->SetColumns({});
  }
  PostClick();
}

void TNBReportWizard::TotalsChoice(QWidget* page) {
  if (loading_) return;
  TNBOptionsSet* set = SetOfPage(page);
  if (!set) return;
  TGridManager* grid = set->Grid();
  if (!grid) return;
  const std::unique_ptr<TGetColumnList> chooser(TGetColumnList::CreateNumeric(*grid, this));
  // The grid may have no numeric column left to offer; the totals are then emptied without showing
  // a chooser.
  if (!chooser->HasColumns()) {
    set->SetTotalColumns({});
    return;
  }
  if (std::optional<std::vector<std::string>> names = ChooseColumns(*chooser, *grid, set->TotalColumns()))
    set->SetTotalColumns(std::move(*names));
  PostClick();
}

void TNBReportWizard::GroupingChoice(QWidget* page) {
  if (loading_) return;
  TNBOptionsSet* set = SetOfPage(page);
  if (!set) return;
  TGridManager* grid = set->Grid();
  if (!grid) return;
  // The chooser opens with the present grouping, including the order and the page break of each
  // column.
  std::vector<TNBReportGridOptions::TGrouping> current;
  for (const auto& [name, group] : set->GroupColumns())
    current.push_back({name, group.page_break_before, group.ascending});
  TGetGroupColumnList chooser(*grid, current, this);
  if (RunChooser(chooser)) {
    std::vector<std::pair<std::string, TNBGroupObject>> groups;
    for (int i = 0; i < chooser.ChosenCount(); ++i) {
      TColumnComponent* column = chooser.ChosenColumn(i);
      if (!column) continue;
      TNBGroupObject group;
      group.column = column;
      group.caption = chooser.ChosenCaption(i);
      group.ascending = chooser.ChosenAscending(i);
      group.page_break_before = chooser.ChosenPageBreak(i);
      groups.emplace_back(chooser.ChosenName(i), group);
    }
    // The grouping is replaced as a whole with the chooser's order, which refreshes the page once.
    // A cancelled chooser leaves it as it was.
    set->SetGroupColumns(std::move(groups));
    if (auto* no_detail = page->findChild<QCheckBox*>("cbNoDetail"); no_detail && set->GroupColumns().empty()) {
      no_detail->setChecked(false);
      no_detail->setEnabled(false);
    }
  }
  PostClick();
}

// ---------------------------------------------------------------- buttons, caption, pages

int TNBReportWizard::PageNumber() const { return pcWizard->currentIndex() + 1; }
int TNBReportWizard::PageCount() const { return pcWizard->count(); }

void TNBReportWizard::ShowPage(QWidget* page) {
  QWidget* current = pcWizard->currentWidget();
  // Remembers the step left behind, for TabSelectionChanged to return to. Showing the same page
  // again must not overwrite it.
  if (current != page) previous_page_ = current;
  pcWizard->setCurrentWidget(page);
  RefreshButtons();
  // Accessibility hears of real page changes alone, and a hidden wizard was not registered with
  // it.
  if (!hidden_wizard_ && current != page)
    if (IAccessibilityObject* object = AccessibilityOf(session_)) object->SetReportWizardPage(this, page);
}

void TNBReportWizard::RefreshButtons() {
  // A visible wizard has its buttons switched off when the reporting library cannot run; a hidden
  // one does not depend on that.
  const bool usable = hidden_wizard_ || ReportingUsable();
  const int index = pcWizard->currentIndex();
  bNext->setEnabled(usable && index < pcWizard->count() - 1);
  bBack->setEnabled(usable && index > 0);
  bSave->setEnabled(usable);
  bFinish->setEnabled(usable);
  QWidget* page = pcWizard->currentWidget();
  // The second of five steps reads "Notebook Report Wizard -- Step 2 of 5  (Report Title)". The
  // total grows with each checked tab.
  setWindowTitle(Q(kWizardCaption + std::to_string(index + 1) + " of " + std::to_string(pcWizard->count()) + "  (" +
                   S(page ? page->windowTitle() : QString()) + ")"));
  if (!bNext->isEnabled() && bNext->hasFocus()) bFinish->setFocus();
}

void TNBReportWizard::NextClick() {
  const int index = pcWizard->currentIndex();
  if (index < pcWizard->count() - 1) ShowPage(pcWizard->widget(index + 1));
}

void TNBReportWizard::BackClick() {
  const int index = pcWizard->currentIndex();
  if (index > 0) ShowPage(pcWizard->widget(index - 1));
}

void TNBReportWizard::Show() {
  show();
  raise();
}

void TNBReportWizard::closeEvent(QCloseEvent* event) { QDialog::closeEvent(event); }

void TNBReportWizard::keyPressEvent(QKeyEvent* event) {
  // Escape closes the innermost thing first: the title preview, then a wizard shown without a
  // modal loop. A modal one falls through to QDialog, which rejects it.
  if (pnlPreview && pnlPreview->isVisible() && event->key() == Qt::Key_Escape) {
    pnlPreview->hide();
    return;
  }
  if (!shown_modally_ && event->key() == Qt::Key_Escape) {
    hide();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TNBReportWizard::PreviewTitleClick() {
  // An earlier preview is thrown away and built anew, so it shows the texts as they are now.
  delete pnlPreview;
  pnlPreview = new QWidget(this);
  pnlPreview->setObjectName("pnlPreview");
  pnlPreview->setAutoFillBackground(true);
  QPalette palette = pnlPreview->palette();
  palette.setColor(QPalette::Window, Qt::white);
  pnlPreview->setPalette(palette);
  // The panel covers the whole wizard, which also keeps the controls below it from being clicked.
  pnlPreview->setGeometry(rect());
  const int width = rect().width();
  int top = 40;
  // Each line takes 24 units. With the firm name and both titles the lines start at 40, 64 and 88,
  // and the search and sort text follows at 112 + 8 = 120; an absent line moves the rest up.
  const auto line = [&](const std::string& text, int points) {
    auto* label = new QLabel(Q(DoubleAmpersands(text)), pnlPreview);
    label->setTextFormat(Qt::PlainText);
    label->setFont(QFont("Arial", points));
    label->setAlignment(Qt::AlignHCenter);
    label->setGeometry(0, top, width, 24);
    top += 24;
  };
  if (GetUseFirmName()) line(GetFirmName(), 14);
  if (!GetTitle().empty()) line(GetTitle(), 12);
  if (!GetTitle2().empty()) line(GetTitle2(), 12);
  std::string details;
  if (GetShowSearchCriteria()) {
    std::string search = notebook_ ? notebook_->GetSearchCriteriaDescription() : std::string();
    details = "Search: " + (search.empty() ? std::string("Query All") : search);
  }
  if (GetShowSortDescription()) {
    TDataGrid* header = notebook_ ? notebook_->GetHeaderGrid() : nullptr;
    TDataSetComponent* data = header ? header->Dataset() : nullptr;
    if (!details.empty()) details += "\n\r";
    details += "Sort: " + (data ? data->GetSortDescription() : std::string());
  }
  auto* label = new QLabel(Q(DoubleAmpersands(details)), pnlPreview);
  label->setObjectName("lSearchSort");
  label->setTextFormat(Qt::PlainText);
  label->setFont(QFont("Arial", 9));
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignHCenter);
  label->setGeometry(0, top + 8, width, 128);
  auto* close = new QPushButton("Close", pnlPreview);
  close->setObjectName("bClosePreview");
  close->setToolTip("Click to close title preview and return to wizard.");
  close->setGeometry(width - 12 - 43, rect().height() - 8 - 17, 43, 17);
  close->setDefault(true);
  connect(close, &QPushButton::clicked, pnlPreview, &QWidget::hide);
  pnlPreview->show();
  pnlPreview->raise();
  close->setFocus();
}

// ---------------------------------------------------------------- published members

TNBOptionsSet* TNBReportWizard::HeaderSet() const { return options_.empty() ? nullptr : options_.front().get(); }

bool TNBReportWizard::GetUseFirmName() const { return cbFirmName->isChecked(); }
void TNBReportWizard::SetUseFirmName(bool on) {
  cbFirmName->setChecked(on);
  // setChecked does not run the clicked handler, so the name field is opened or closed here and
  // the set is told directly.
  eFirmName->setEnabled(on);
  if (TNBOptionsSet* set = HeaderSet()) set->ChangeHeader([on](auto& values) { values.UseFirmName = on; });
}
// The name counts just while its box is checked. The field keeps its text, so checking the box
// again brings the name back.
std::string TNBReportWizard::GetFirmName() const { return GetUseFirmName() ? S(eFirmName->text()) : std::string(); }
void TNBReportWizard::SetFirmName(const std::string& text) {
  // The set is not told here: setText sends textChanged, and the field's handler stores the value.
  if (S(eFirmName->text()) != text) eFirmName->setText(Q(text));
}
std::string TNBReportWizard::GetTitle() const { return S(eTitle->text()); }
void TNBReportWizard::SetTitleText(const std::string& text) {
  if (S(eTitle->text()) != text) eTitle->setText(Q(text));
}
std::string TNBReportWizard::GetTitle2() const { return S(eTitle2->text()); }
void TNBReportWizard::SetTitle2(const std::string& text) {
  if (S(eTitle2->text()) != text) eTitle2->setText(Q(text));
}
int TNBReportWizard::GetWhichRecords() const { return std::max(0, rgReportOn->ItemIndex()); }
void TNBReportWizard::SetWhichRecords(int which) {
  // Anything but 0 and 1 is taken as all records.
  const int index = which == 0 || which == 1 ? which : 0;
  rgReportOn->SetItemIndex(index);
  if (TNBOptionsSet* set = HeaderSet()) set->SetWhichRecords(index);
}
bool TNBReportWizard::GetPageBreakBeforeEachRecord() const {
  return cbPageBreakBeforeEachRecord->isEnabled() && cbPageBreakBeforeEachRecord->isChecked();
}
void TNBReportWizard::SetPageBreakBeforeEachRecord(bool on) {
  cbPageBreakBeforeEachRecord->setChecked(on);
  if (TNBOptionsSet* set = HeaderSet()) set->SetPageBreakBeforeEachRecord(on);
}
bool TNBReportWizard::GetPageBreakBeforeGroup() const {
  // This value has no control on the form; it lives in the header's first grouping column and
  // reads false before Attach or without a grouping.
  const TNBOptionsSet* set = HeaderSet();
  return set && set->GetPageBreakBeforeGroup();
}
void TNBReportWizard::SetPageBreakBeforeGroup(bool on) {
  if (TNBOptionsSet* set = HeaderSet()) set->SetPageBreakBeforeGroup(on);
}
bool TNBReportWizard::GetDontDisplayDetail() const {
  const TNBOptionsSet* set = HeaderSet();
  return set && set->GetDontDisplayDetail();
}
void TNBReportWizard::SetDontDisplayDetail(bool on) {
  if (TNBOptionsSet* set = HeaderSet()) set->SetDontDisplayDetail(on);
}
bool TNBReportWizard::GetShowSearchCriteria() const { return cbSearchCriteria->isChecked(); }
void TNBReportWizard::SetShowSearchCriteria(bool on) {
  cbSearchCriteria->setChecked(on);
  if (TNBOptionsSet* set = HeaderSet()) set->ChangeHeader([on](auto& values) { values.ShowSearchCriteria = on; });
}
bool TNBReportWizard::GetShowSortDescription() const { return cbIncSortColumns->isChecked(); }
void TNBReportWizard::SetShowSortDescription(bool on) {
  cbIncSortColumns->setChecked(on);
  if (TNBOptionsSet* set = HeaderSet()) set->ChangeHeader([on](auto& values) { values.ShowSortDescription = on; });
}
bool TNBReportWizard::GetOnePageHeader() const { return cbOnePageHeader->isChecked(); }
void TNBReportWizard::SetOnePageHeader(bool on) {
  cbOnePageHeader->setChecked(on);
  if (TNBOptionsSet* set = HeaderSet()) set->ChangeHeader([on](auto& values) { values.OnePageHeader = on; });
}
int TNBReportWizard::GetOrientation() const { return std::max(0, rgOrientation->ItemIndex()); }
void TNBReportWizard::SetOrientation(int orientation) {
  rgOrientation->SetItemIndex(orientation & 0x7f);
  if (TNBOptionsSet* set = HeaderSet()) set->SetOrientation(orientation & 0x7f);
}
int TNBReportWizard::GetPaperSize() const {
  const int index = cbPaperSize->currentIndex();
  const std::vector<int>& sizes = WizardPaperSizes();
  // Turns the entry index into the paper number: entry 2 gives 7, Executive. Without a selection
  // the first size, Letter, is used.
  return index >= 0 && index < static_cast<int>(sizes.size()) ? sizes[static_cast<std::size_t>(index)] : sizes.front();
}
bool TNBReportWizard::GetEnlargePageToFitData() const { return cbEnlargePage->isChecked(); }
// The toggled handler does the rest: it stores the value and unchecks the opposite option.
void TNBReportWizard::SetEnlargePageToFitData(bool on) { cbEnlargePage->setChecked(on); }
bool TNBReportWizard::GetFitDataToPage() const { return cbFitDataToPage->isChecked(); }
void TNBReportWizard::SetFitDataToPage(bool on) { cbFitDataToPage->setChecked(on); }
std::string TNBReportWizard::GetReportFormat() const { return S(cbFormat->currentText()); }
void TNBReportWizard::SetReportFormat(const std::string& format) {
  // The format is matched in upper case, so "pdf" finds PDF. An unknown format leaves the present
  // one standing.
  const int index = cbFormat->findText(Q(UpperCase(format)));
  if (index >= 0) cbFormat->setCurrentIndex(index);
}

int TNBReportWizard::EnabledOptionsCount() const {
  // The header grid is always part of the report, so the count starts at 1.
  int count = 1;
  for (const QCheckBox* box : tab_boxes_) count += box->isChecked() ? 1 : 0;
  return count;
}

TNBOptionsSet& TNBReportWizard::OptionsAt(int index) {
  // The index is the tab's position in the notebook, with 0 for the header, and also reaches tabs
  // that are not checked.
  if (index < 0 || index >= static_cast<int>(options_.size()))
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  return *options_[static_cast<std::size_t>(index)];
}

TNBOptionsSet& TNBReportWizard::OptionsNamed(const std::string& tab) {
  if (!notebook_) throw Exception("Cannot find tab, because this report has no notebook attached.");
  return OptionsAt(notebook_->GetTabIndex(tab));
}

TNBOptionsSet* TNBReportWizard::EnabledOptions(int index) {
  if (index == 0) return HeaderSet();
  // Counts checked tabs instead of positions: with tabs 2 and 5 checked, index 1 gives the set of
  // tab 2 and index 2 that of tab 5. An index past the last one gives null and does not raise.
  int n = 0;
  for (QCheckBox* box : tab_boxes_) {
    if (!box->isChecked()) continue;
    if (++n == index) {
      const int tab = box->property("tabIndex").toInt();
      return tab < static_cast<int>(options_.size()) ? options_[static_cast<std::size_t>(tab)].get() : nullptr;
    }
  }
  return nullptr;
}

std::string TNBReportWizard::CreateScript(int) const { return {}; }

std::string TNBReportWizard::CreateScriptMethod(const Variant& kind) {
  const Variant value = kind.Deref();
  // A script that leaves the argument out, or passes Empty or Null, gets kind 0.
  return CreateScript(value.IsMissing() || value.IsEmpty() || value.IsNull() ? 0 : value.ToInt());
}

bool TNBReportWizard::ExecuteMethod(const Variant& show) {
  Variant value = show.Deref();
  // An absent, Empty or Null argument means the report runs straight away, without showing the
  // wizard.
  return ExecuteShow(!value.IsMissing() && !value.IsEmpty() && !value.IsNull() && value.ToBool());
}

ComPtr<IDispatch> TNBReportWizard::OptionsObject(const Variant& tab) {
  const Variant value = tab.Deref();
  // No argument means the header's set, a text is taken as a tab's name, and anything else is
  // converted to a position. Unlike EnabledOptionsObject, a position out of range raises.
  if (value.IsMissing()) return ObjectToDispatch(&OptionsAt(0));
  if (value.IsString()) return ObjectToDispatch(&OptionsNamed(std::string(value.StrView())));
  return ObjectToDispatch(&OptionsAt(value.ToInt()));
}

ComPtr<IDispatch> TNBReportWizard::EnabledOptionsObject(const Variant& index) {
  const Variant value = index.Deref();
  TNBOptionsSet* set = EnabledOptions(value.IsMissing() ? 0 : value.ToInt());
  return set ? ObjectToDispatch(set) : ComPtr<IDispatch>();
}

ComPtr<IDispatch> TNBReportWizard::AutomationObject() { return ObjectToDispatch(this); }

// ---------------------------------------------------------------- the options JSON

std::string TNBReportWizard::OptionsJson() {
  // The text is put together by hand in three parts: the notebook's name, the report's options and
  // one entry per enabled grid. The header set exists whenever a notebook is attached, as
  // BuildTabs makes it.
  if (!notebook_) throw Exception("The report has no notebook attached.");
  TNBOptionsSet& header = *HeaderSet();
  const TNBOptionsSet::THeaderValues& values = header.Header();
  TWorksheetComponent* worksheet = notebook_->Worksheet();
  std::string query;
  {
    const ComPtr<TURIInfo> uri = notebook_->GetURI();
    BStr text;
    if (uri) uri->get_Query(&text);
    query = text.str();
  }
  const auto text = [](const std::string& value) { return JsonEscape(value); };
  // Titles have their apostrophes doubled before the JSON escaping: O'Neil "A" is written as
  // O''Neil \"A\". The other texts are escaped for JSON alone.
  const auto quoted = [](const std::string& value) { return JsonEscape(DoubleQuotes(value)); };
  // The paper number is used below as an index into the names, so entry 3, with number 9, is
  // written as A4.
  const int paper = GetPaperSize();
  std::string out;
  out += "{\"report\":{";
  out += "\"NB\":\"" + text(worksheet ? worksheet->ComponentName() : std::string()) + "\",";
  out += "\"options\":{";
  out += "\"QRY\":\"" + text(query) + "\",\"QQ\":\"\",\"QT\":\"\",";
  out += std::string("\"include_firm_name\":\"") + YesNo(values.UseFirmName) + "\",";
  out += "\"firm\":\"" + quoted(values.UseFirmName ? values.FirmName : std::string()) + "\",";
  out += "\"title\":\"" + quoted(values.Title) + "\",";
  out += "\"disclaimer\":\"" + quoted(values.Title2) + "\",";
  out += std::string("\"paper_orientation\":\"") + (values.Orientation == 1 ? "Landscape" : "Portrait") + "\",";
  out += "\"paper_size\":\"" + PaperSizeNames()[static_cast<std::size_t>(paper)] + "\",";
  out += std::string("\"include_search\":\"") + YesNo(values.ShowSearchCriteria) + "\",";
  out += std::string("\"include_sort\":\"") + YesNo(values.ShowSortDescription) + "\",";
  out += std::string("\"one_page_header\":\"") + YesNo(values.OnePageHeader) + "\",";
  out += "\"format\":\"" + text(GetReportFormat()) + "\",";
  out += "\"run\":\"N\",";
  out += "\"CNT\":\"-1\",";
  // Written for the first record limit alone; with the second one chosen the entry is left out
  // altogether.
  if (rgRecordLimit->ItemIndex() <= 0) out += "\"RL\":\"maxRecord\",";
  out += std::string("\"pagebreak\": \"") + YesNo(GetPageBreakBeforeEachRecord()) + "\",";
  if (header.GetWhichRecords() != nbrAll) out += "\"bookmarks\": \"Y\",";
  out += std::string("\"fit_page_width_to_data\":\"") + YesNo(values.EnlargePageToFitData) + "\",";
  // Closes the options object, so this last entry carries no comma. An entry added after it has to
  // move the closing brace.
  out += std::string("\"fit_data_to_page_width\":\"") + YesNo(values.FitDataToPage) + "\"},";
  out += "\"grids\":[";
  bool first = true;
  for (const std::unique_ptr<TNBOptionsSet>& set : options_) {
    // The header always passes. A tab passes while its page exists, which means while its box is
    // checked.
    if (!set->GetEnabled()) continue;
    if (!first) out += ",";
    first = false;
    WriteGrid(out, *set);
  }
  out += "]}}";
  return out;
}

void TNBReportWizard::WriteGrid(std::string& out, TNBOptionsSet& set) {
  // An enabled set without a grid raises here, and the report stops before the library is called.
  TGridManager& grid = set.GridOrRaise();
  // The header's grid is written with an empty id, the tabs with their names.
  out += "{\"id\":\"" + JsonEscape(set.TabIndex() == 0 ? std::string() : set.TabName()) +
         "\",\"dont_display_detail\":\"" + YesNo(set.GetDontDisplayDetail()) + "\",";
  // Totals the grid does not know are left out, and the entry is written just when one remains, so
  // no empty list appears.
  if (!set.TotalColumns().empty()) {
    std::string totals;
    for (const std::string& name : set.TotalColumns()) {
      if (!ColumnOfSource(grid, name, true)) continue;
      if (!totals.empty()) totals += ",";
      totals += "{\"name\":\"" + JsonEscape(name) + "\"}";
    }
    if (!totals.empty()) out += "\"total\":[" + totals + "],";
  }
  if (!set.GroupColumns().empty()) {
    std::string sort;
    for (const auto& [name, group] : set.GroupColumns()) {
      // A grouping is dropped when neither its name nor its column object is found in the grid.
      // One that passes is written with the column's present source name.
      if (!ColumnOfSource(grid, name, true) && DisplayIndexOf(grid, group.column) < 0) continue;
      if (!sort.empty()) sort += ",";
      const std::string source = group.column ? group.column->SourceColumnName() : name;
      // Ascending is written as "^" and descending as "-". A descending column city with a page
      // break gives {"order":"-","name":"city","break":"Y","type":"group"}.
      sort += std::string("{\"order\":\"") + (group.ascending ? "^" : "-") + "\",\"name\":\"" + JsonEscape(source) +
              "\",\"break\":\"" + YesNo(group.page_break_before) + "\",\"type\":\"group\"}";
    }
    if (!sort.empty()) out += "\"sort\":[" + sort + "],";
  }
  static const char* const kLayouts[] = {"horizontal", "vertical", "columned"};
  out += "\"layout\":{";
  // The table follows the values of TNBRLayout, and SetLayout lets nothing but 0 to 2 through.
  out += std::string("\"type\":\"") + kLayouts[set.GetLayout()] + "\",";
  // With chosen columns neither entry is written, and the list of columns speaks for itself.
  if (set.GetWhichColumns() == nbrAllColumns) out += "\"include_columns\":\"all\",";
  if (set.GetWhichColumns() == nbrDisplayed) out += "\"include_columns\":\"default\",";
  out += "\"columns\":[";
  WriteColumns(out, set, grid);
  out += "]}";
  // The header's limit is not written here, as the records step covers it; 0 and -1 mean no limit
  // and leave the entry out.
  if (set.TabIndex() > 0 && set.GetMaxRecords() > 0)
    out += ",\"options\":{\"CNT\":\"" + std::to_string(set.GetMaxRecords()) + "\"}";
  out += "}";
}

void TNBReportWizard::WriteColumns(std::string& out, TNBOptionsSet& set, TGridManager& grid) {
  struct TEntry {
    std::string name;
    TColumnComponent* column;
  };
  std::vector<TEntry> walk;
  // Chosen columns keep the order they were chosen in. Without any, the grid's columns are taken
  // in display order.
  if (!set.Columns().empty()) {
    for (const std::string& name : set.Columns()) walk.push_back({name, ColumnOfSource(grid, name, false)});
  } else {
    for (int index = 0; index < grid.GetColumnCount(); ++index) {
      TColumnComponent* column = grid.GetColumnComponent(index);
      std::string name = column ? column->SourceColumnName() : std::string();
      // A column without a source name goes by its target name.
      if (column && name.empty()) name = column->TargetColumnName();
      walk.push_back({name, column});
    }
  }
  bool first = true;
  for (std::size_t i = 0; i < walk.size(); ++i) {
    TColumnComponent* column = walk[i].column;
    // Unknown names, timestamps, buttons and columns not shown are left out. The order number is
    // the place in the walk and not in the output, so with a button in second place the numbers
    // run 1, 3.
    if (!column || column->Timestamp() || SameText(column->EditControl(), "button") || !column->Shown()) continue;
    // Audit and security fields are dropped for the displayed columns alone; with all columns or
    // chosen ones they stay.
    if (set.GetWhichColumns() == nbrDisplayed && (column->GetAuditField() || column->GetSecurityField())) continue;
    if (!first) out += ",";
    first = false;
    // Widths are kept by display position, which for chosen columns differs from the place in the
    // walk, so the position is looked up.
    out += "{\"name\":\"" + JsonEscape(LowerCase(walk[i].name)) + "\",\"colOrder\":\"" + std::to_string(i + 1) +
           "\",\"colWidth\":\"" + std::to_string(grid.GetColWidth(DisplayIndexOf(grid, column))) + "\"}";
  }
}

// ---------------------------------------------------------------- running

void TNBReportWizard::RunBeforeWizardCode(bool protect) {
  TWorksheetComponent* worksheet = notebook_ ? notebook_->Worksheet() : nullptr;
  // A notebook without such a script counts as done, so ExecuteShow does not ask again.
  before_script_ran_ = true;
  if (!worksheet || !worksheet->BeforeWizardCode()) return;
  TScriptCall call;
  call.self = worksheet;
  call.grid = notebook_->GetHeaderGrid();
  call.event_name = kBeforeWizardLabel;
  call.script_name = "BeforeWizardCode";
  TOvraEnvironment& environment = ScriptEnvironmentOf(session_);
  // The flag goes up again once the script has returned. An exception that leaves this method
  // keeps it down, and the next ExecuteShow tries the script again.
  before_script_ran_ = false;
  if (protect)
    environment.ExecuteProcProtected(worksheet->BeforeWizardCode(), call);
  else
    environment.ExecuteProc(worksheet->BeforeWizardCode(), call);
  before_script_ran_ = true;
}

bool TNBReportWizard::AfterWizardCodeDeclines() {
  // The script can stop the report by returning true. No script, no result, Null and a value that
  // cannot be read as a Boolean all let the report go on.
  TWorksheetComponent* worksheet = notebook_ ? notebook_->Worksheet() : nullptr;
  if (!worksheet || !worksheet->AfterWizardCode()) return false;
  Variant result;
  TScriptCall call;
  call.self = worksheet;
  call.grid = notebook_->GetHeaderGrid();
  call.event_name = kBeforeWizardLabel;
  call.script_name = "AfterWizardCode";
  call.result = &result;
  ScriptEnvironmentOf(session_).ExecuteProc(worksheet->AfterWizardCode(), call);
  if (result.IsEmpty() || result.IsNull()) return false;
  bool declines = false;
  IgnoreFailure("a result that is no Boolean asks for the report", [&] { declines = result.ToBool(); });
  return declines;
}

// Works in two ways. With show it runs the wizard modally, and the Run button comes back here with
// false. Without show it runs the scripts and makes the report, and the result tells FinishClick
// whether a modal wizard may close.
bool TNBReportWizard::ExecuteShow(bool show) {
  if (show) {
    // Must be set before exec, since the Close button, Escape and FinishClick look at it to decide
    // how the wizard ends.
    shown_modally_ = true;
    if (auto* window = dynamic_cast<TEmbedding*>(session_.MainWindow()))
      if (IAccessibilityObject* object = window->Accessibility()) {
        object->SetReportWizard(this);
        object->SetReportWizardPage(this, pcWizard->currentWidget());
      }
    {
      // The inner block ends the modal state as soon as exec returns, before accessibility is told
      // that the wizard has gone.
      TModalStateGuard modal(nullptr);
      exec();
    }
    if (auto* window = dynamic_cast<TEmbedding*>(session_.MainWindow()))
      if (IAccessibilityObject* object = window->Accessibility()) object->SetReportWizard(nullptr);
    shown_modally_ = false;
    return true;
  }
  if (!before_script_ran_) {
    try {
      RunBeforeWizardCode(false);
    } catch (...) {
      // A BeforeWizardCode that raises ends the run without a report. The error is not passed on;
      // false is the sign of it.
      return false;
    }
  }
  // A report declined by the script counts as finished, so a modal wizard closes.
  if (AfterWizardCodeDeclines()) return true;
  Generate();
  // A wizard still on screen gives false and stays open after the run, ready for another report; a
  // hidden one reports that it is done.
  return !isVisible();
}

// The extension is the format as the box shows it, so a PDF report gets a name ending in ".PDF".
std::string TNBReportWizard::OutputFile() const { return NewTempFileName("NBReport", "." + GetReportFormat(), true); }

void TNBReportWizard::OpenOrDelete(const std::string& file, bool cancelled) {
  if (cancelled) {
    // The overload with an error code does not raise for a file that cannot be removed, so a run
    // cancelled before it wrote anything ends quietly.
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return;
  }
  ShellOpenDocument(&session_, file, Variant::Missing(), false, Variant::Missing(), Variant::Missing(),
                    Variant::Missing());
}

void TNBReportWizard::Generate() {
  // The notebook, the library and the application are checked before anything is changed, so these
  // errors leave nothing to restore.
  if (!notebook_) throw Exception("The report has no notebook attached.");
  TDataSectionSet& notebook = *notebook_;
  TReportingLibrary& library = ProcessLibrary();
  TQvAppConfig* config = AppConfigOf(session_);
  TQvApplication* application = config ? config->GetApplication() : nullptr;
  if (!application) throw Exception(kReportingLibraryNotAvailable);
  // Owned by no window: the wizard is disabled while the report runs, and Cancel must still take
  // the click.
  auto progress = std::make_unique<TPleaseWaitForm>(nullptr, true);
  cancelled_ = false;
  // Cancel asks the library to stop and leaves a mark. The mark is what later keeps the resulting
  // error silent and has the output file removed instead of opened.
  progress->OnCancel = [this, &library] {
    library.CancelReport();
    cancelled_ = true;
  };
  // Paired with StopReporting in restore below, which runs on both ways out of the report run.
  application->StartReporting();
  application->AddNotebookForReporting(notebook);

  TDataGrid* header_grid = notebook.GetHeaderGrid();
  // The place and the display mode are noted here because switching the grid to tabular can lose
  // them; -1 means there is no grid and so nothing to go back to.
  const int current_record = header_grid ? header_grid->GetCurrentRecord() : -1;
  const TGMDisplayMode display_mode = header_grid ? header_grid->GetDisplayMode() : dmTabular;
  QWidget* notebook_window = NotebookWindowOf(notebook);
  const bool updates = notebook_window && notebook_window->updatesEnabled();
  // Painting stops before the display mode changes, so the switch to tabular and back is not seen.
  if (notebook_window) notebook_window->setUpdatesEnabled(false);
  if (header_grid && display_mode != dmTabular) header_grid->SetDisplayMode(dmTabular);
  std::vector<TDataSetComponent*> interactive;
  for (const std::unique_ptr<TNBOptionsSet>& set : options_) {
    TGridManager* grid = set->GridIfConnected();
    TDataSetComponent* data = grid ? grid->Dataset() : nullptr;
    // Just the datasets that were interactive are noted, so restore does not switch on one that
    // was off before the run.
    if (data && data->interactive_) {
      data->interactive_ = false;
      interactive.push_back(data);
    }
  }
  // A disabled wizard cannot start a second run while events are handled. The progress window has
  // no parent, so it stays enabled.
  setEnabled(false);
  progress->show();
  // Gives the progress window a chance to paint before the long call.
  QApplication::processEvents();

  std::string output;
  bool ran = false;
  const auto restore = [&] {
    // Puts back what was changed above. It is called once on each way out: in the handler for a
    // failed run, or after the try block for one that ended normally.
    for (TDataSetComponent* data : interactive) data->interactive_ = true;
    setEnabled(true);
    // The notebook is tested again, as events were handled during the run.
    if (notebook_ && header_grid) {
      if (header_grid->GetDisplayMode() != display_mode) header_grid->SetDisplayMode(display_mode);
      // The record is selected after the display mode is back, and just when it still exists: the
      // grid may hold fewer records than before.
      if (current_record >= 0 && current_record < header_grid->GetRecordCount())
        header_grid->SetCurrentRecord(current_record);
    }
    if (notebook_ && notebook_window) notebook_window->setUpdatesEnabled(updates);
    // A failure here is dropped, so it does not take the place of the report's own error.
    IgnoreFailure("the run's own outcome is the one to report", [&] { application->StopReporting(); });
    progress.reset();
  };
  try {
    // When the application is closing, nothing is generated; ran stays false and no file is
    // opened.
    if (!QCoreApplication::closingDown()) {
      progress->SetMessage("Configuring report options...");
      // The options are written after the header grid has become tabular and before the file name
      // is made, so an error in the options leaves no output to clean up.
      const std::string json = OptionsJson();
      output = OutputFile();
      const TSystemComponent* system = session_.SystemComponentObject();
      const std::string user = system ? system->UserName() : std::string();
      progress->SetPosition(50);
      progress->SetMessage("Generating report...");
      try {
        // An error that was not caused by Cancel is raised again as a plain Exception with the
        // same text; a cancelled run goes on to the clean-up below.
        library.GenerateDesignAndRunReport(json, *application, output, GetReportFormat(), user);
      } catch (...) {
        // A run the person cancelled ends without a message (and without a file).
        if (!cancelled_) throw Exception(CurrentText());
      }
      if (progress) progress->SetPosition(100);
      ran = true;
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
  // Comes after restore, so the document opens with the notebook painted and the wizard enabled
  // again.
  if (ran) OpenOrDelete(output, cancelled_);
}

// Runs a report from its saved design. Unlike Generate it needs no attached notebook and changes
// no grid, so there is nothing to restore, and an exception just destroys the progress window.
void TNBReportWizard::RunSavedReport(const std::string& report) {
  TReportingLibrary& library = ProcessLibrary();
  TQvAppConfig* config = AppConfigOf(session_);
  TQvApplication* application = config ? config->GetApplication() : nullptr;
  if (!application) throw Exception(kReportingLibraryNotAvailable);
  auto progress = std::make_unique<TPleaseWaitForm>(nullptr, false);
  cancelled_ = false;
  progress->OnCancel = [this, &library] {
    library.CancelReport();
    cancelled_ = true;
  };
  progress->show();
  QApplication::processEvents();
  if (QCoreApplication::closingDown()) return;
  progress->SetMessage("Configuring report...");
  const std::string output = OutputFile();
  const TSystemComponent* system = session_.SystemComponentObject();
  const std::string user = system ? system->UserName() : std::string();
  progress->SetPosition(50);
  progress->SetMessage("Generating report...");
  try {
    library.GenerateReport(report, *application, output, GetReportFormat(), user);
  } catch (...) {
    if (!cancelled_) throw Exception(CurrentText());
  }
  progress->SetPosition(100);
  // The progress window goes away before the document is opened, so it does not stay on top of it.
  progress.reset();
  OpenOrDelete(output, cancelled_);
}

void TNBReportWizard::FinishClick() {
  try {
    // Both conditions are needed: the run must report itself finished, and there must be an exec
    // loop for accept to end. Errors are shown here because an exception must not leave a Qt
    // signal handler.
    if (ExecuteShow(false) && shown_modally_) accept();
  } catch (...) {
    ReportMessageException(nullptr, std::current_exception());
  }
}

void TNBReportWizard::SaveClick() {
  try {
    SaveNotebookReport(*this, session_);
  } catch (...) {
    ReportMessageException(nullptr, std::current_exception());
  }
}

void TNBReportWizard::ShowAndRun(TDataSectionSet& notebook) {
  // A wizard that already has its notebook is not attached again, so the choices made in it are
  // kept.
  if (!notebook_) Attach(notebook, false);
  Execute(true);
}

// ---------------------------------------------------------------- the options a saved design sets

TNBReportGridOptions* TNBReportWizard::Options(const std::string& id) {
  // The header and unknown tabs give null. For a known tab the entry is made when first asked for,
  // and asking is enough to have the design applied later.
  if (!notebook_ || notebook_->GetTabIndex(id) <= 0) return nullptr;
  design_options_set_ = true;
  return &tab_grid_options_[id];
}

void TNBReportWizard::ApplyDesignOptions() {
  if (!design_options_set_) return;
  // Cleared at once, so a second Execute does not put the design back over what was changed in the
  // meantime.
  design_options_set_ = false;
  const auto apply = [](TNBOptionsSet& set, const TNBReportGridOptions& grid) {
    set.SetLayout(grid.Layout);
    set.SetMaxRecords(grid.MaxRecords);
    set.SetDontDisplayDetail(grid.DontDisplayDetail);
    // SetColumns switches the mode to the chosen columns by itself. A design that asks for chosen
    // columns but names none falls back to the displayed ones.
    if (grid.WhichColumns == TNBReportGridOptions::wcChosenColumns && !grid.Columns.empty()) {
      set.SetColumns(grid.Columns);
    } else {
      set.SetWhichColumns(grid.WhichColumns == TNBReportGridOptions::wcAllColumns ? nbrAllColumns : nbrDisplayed);
    }
    // The design's grouping replaces the present one; without clearing, its columns would be added
    // behind those already there.
    set.ClearGroupColumns();
    for (const TNBReportGridOptions::TGrouping& group : grid.AdditionalGrouping)
      set.AddGroupColumn(group.column, group.page_break_before, group.ascending);
    // SetTotalColumns removes the bad columns before it raises, so ignoring the error keeps the
    // totals that are possible.
    IgnoreFailure("a design's column that cannot be totalled is left out",
                  [&] { set.SetTotalColumns(grid.TotalColumns); });
  };
  for (auto& [id, grid] : tab_grid_options_) {
    const int index = notebook_->GetTabIndex(id);
    if (index <= 0 || index >= static_cast<int>(options_.size())) continue;
    // The tab is checked before its options are applied, because building the page sets the layout
    // and the column mode to their starting values and would overwrite the design's.
    if (grid.Enabled) SetTabChecked(index, true);
    apply(*options_[static_cast<std::size_t>(index)], grid);
  }
  apply(*HeaderSet(), header_grid_options_);
  const TNBReportOptions& report = report_options_;
  // The report's values go through the published setters, which bring both the controls and the
  // header's set up to date.
  SetUseFirmName(report.UseFirmName);
  SetTitleText(report.Title);
  SetTitle2(report.Title2);
  SetShowSearchCriteria(report.ShowSearchCriteria);
  SetShowSortDescription(report.ShowSortDescription);
  SetEnlargePageToFitData(report.EnlargePageToFitData);
  SetFitDataToPage(report.FitDataToPage);
  SetOnePageHeader(report.OnePageHeader);
  // Comes after the choice of fitting the data to the page, so that changing to a format other
  // than PDF clears that choice again.
  SetReportFormat(report.ReportFormat);
  SetPageBreakBeforeEachRecord(report.PageBreakBeforeEachRecord);
  SetWhichRecords(report.WhichRecords);
  SetOrientation(report.PaperOrientation);
  const std::vector<int>& sizes = WizardPaperSizes();
  // The design holds a paper number, which is turned back into the box's entry: 9 is found at
  // place 3, A4. A size the wizard does not offer leaves the present choice.
  const auto paper = std::find(sizes.begin(), sizes.end(), report.PaperSize);
  if (paper != sizes.end()) cbPaperSize->setCurrentIndex(static_cast<int>(paper - sizes.begin()));
}

void TNBReportWizard::Execute(bool interactive) {
  // The design goes in first, so both the shown wizard and a direct run start from it.
  ApplyDesignOptions();
  ExecuteShow(interactive);
}

// ---------------------------------------------------------------- installing

void InstallNotebookReportWizard() {
  InstallReportWizardAutomation();
  NotebookWizards().report = [](TQvConfiguration& session) -> std::shared_ptr<INotebookReportWizard> {
    // The deleter puts the destruction off to the event loop, so the last reference may go while
    // one of the wizard's own handlers is still running.
    return std::shared_ptr<TNBReportWizard>(new TNBReportWizard(nullptr, session),
                                            [](TNBReportWizard* wizard) { wizard->deleteLater(); });
  };
  HiddenNBReportWizardMaker() = [](TQvConfiguration& session) -> std::unique_ptr<INBReportWizard> {
    // Uses the constructor without an owner, which makes the hidden wizard. It is deleted directly
    // when its unique_ptr goes.
    return std::make_unique<TNBReportWizard>(session);
  };
}

}  // namespace qv

// The import wizard: its form, the published properties, parsing, writing the rows and saving.

#include "reports/import/gui/import_wizard.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "automation/wrapper_cache.h"
#include "config/column_component.h"
#include "config/component_classes.h"
#include "config/dataset_component.h"
#include "config/qv_configuration.h"
#include "database/data_server/db_server.h"
#include "foundation/modal_message.h"
#include "grids/base/string_grid.h"
#include "grids/data_grid.h"
#include "grids/grid_manager.h"
#include "notebook/data_section_set.h"
#include "notebook/worksheet.h"
#include "platform/rtl/text.h"
#include "reports/gui/please_wait_form.h"
#include "reports/import/delimiter_notation.h"
#include "reports/import/gui/import_wizard_object.h"
#include "reports/import/import_date.h"
#include "script/engine/symbol.h"
#include "script/host/ovra_environment.h"
#include "script/host/script_host_services.h"
#include "shell/main_window/command_numbers.h"
#include "shell/modal_state.h"

namespace qv {

// The review grid: a cell that failed its check is drawn without its marker in bold red.
class TImportReviewGrid : public TStringGrid {
public:
  explicit TImportReviewGrid(QWidget* parent) : TStringGrid(parent) {}

protected:
  // Paints the cell's text itself and then calls TDrawGrid's version by name, so whatever
  // TStringGrid would draw is passed over and the marker is not shown.
  void DrawCell(int col, int row, const TRect& rect, TGridDrawState state) override {
    std::string text = Cells(col, row);
    if (!text.empty()) {
      QPainter* canvas = Canvas();
      // Clip, font and pen are changed below for one cell only; the matching restore keeps bold
      // red from running into the next cells.
      canvas->save();
      canvas->setClipRect(rect.ToQRect(), Qt::IntersectClip);
      // The marker counts only at the start of the text. It is erased from this local copy while
      // the cell keeps it, because NextError finds bad cells by it.
      if (text.rfind(kBadCellMarker, 0) == 0) {
        text.erase(0, std::char_traits<char>::length(kBadCellMarker));
        QFont font = canvas->font();
        font.setBold(true);
        canvas->setFont(font);
        canvas->setPen(Qt::red);
      }
      canvas->drawText(QPoint(rect.Left + 2, rect.Top + 2 + canvas->fontMetrics().ascent()),
                       QString::fromStdString(text));
      canvas->restore();
    }
    TDrawGrid::DrawCell(col, row, rect, state);
  }
};

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// The position in this list is cast to TImportDateOrder, so both must keep the same order.
constexpr const char* kDateFormats[] = {"YMD", "YDM", "MDY", "DMY"};
// Indexed by the page constants, as is the list of texts below; a new page needs an entry in both.
constexpr const char* kPageCaptions[] = {"Select File(s)", "Select Grid", "Review Data", "Import", "Errors"};

// The texts that say what each page is for.
constexpr const char* kPageTexts[] = {
    "Choose the file or files to import and tell how their fields and records are delimited.",
    "Choose the grid the data goes into and whether it replaces the grid's rows or is added after them.",
    "Check the data as it will be imported. Cells shown in red failed their check; you may edit any cell.",
    "Import the data into the grid.",
    "",
};

// The binary types count as text too. WriteRows cuts a value to the field's size only for the
// types named here.
bool IsTextField(TFieldType type) {
  return type == ftString || type == ftBytes || type == ftVarBytes || type == ftFixedChar || type == ftWideString;
}

// Sets a flag for the lifetime of the guard and clears it on every way out.
class TFlagGuard {
public:
  // The destructor writes false and not the earlier value, so guards on the same flag must not be
  // nested: the inner one would end the outer one's effect.
  explicit TFlagGuard(bool& flag) : flag_(flag) { flag_ = true; }
  ~TFlagGuard() { flag_ = false; }
  TFlagGuard(const TFlagGuard&) = delete;
  TFlagGuard& operator=(const TFlagGuard&) = delete;

private:
  bool& flag_;
};

// The grid's and its data server's import flags.
class TImportingGuard {
public:
  // Marks the grid and, if it has one, its data server for the time rows are written or saved. The
  // flags are cleared on an exception as well. Like TFlagGuard it does not restore an earlier
  // value, so WriteRows and Save each hold their own, one after the other.
  explicit TImportingGuard(TGridManager& grid) : grid_(grid) {
    grid_.Importing = true;
    if (TDBServer* server = ServerOf(grid_)) server->Importing = true;
  }
  ~TImportingGuard() {
    grid_.Importing = false;
    if (TDBServer* server = ServerOf(grid_)) server->Importing = false;
  }
  TImportingGuard(const TImportingGuard&) = delete;
  TImportingGuard& operator=(const TImportingGuard&) = delete;
  // The server is looked up anew at each call, so a grid without a dataset is simply skipped.
  static TDBServer* ServerOf(TGridManager& grid) { return grid.Dataset() ? grid.Dataset()->Server() : nullptr; }

private:
  TGridManager& grid_;
};

}  // namespace

QV_PUBLISH(TImportWizard) {
  // Scripts reach the wizard by these strings, so renaming one breaks existing scripts even though
  // the C++ code still builds.
  p.Property("AddFilename", &TImportWizard::GetAddFilename, &TImportWizard::SetAddFilename);
  p.Property("FilenameColumn", &TImportWizard::GetFilenameColumn, &TImportWizard::SetFilenameColumn);
  p.Property("FieldDelimiter", &TImportWizard::GetFieldDelimiter, &TImportWizard::SetFieldDelimiter);
  p.Property("RecordDelimiter", &TImportWizard::GetRecordDelimiter, &TImportWizard::SetRecordDelimiter);
  p.Property("CheckFirstLine", &TImportWizard::GetCheckFirstLine, &TImportWizard::SetCheckFirstLine);
  p.Property("SelectGrid", &TImportWizard::GetSelectGrid, &TImportWizard::SetSelectGrid);
  p.Property("EnterData", &TImportWizard::GetEnterData, &TImportWizard::SetEnterData);
  p.Property("DefaultDateFormat", &TImportWizard::GetDefaultDateFormat, &TImportWizard::SetDefaultDateFormat);
  p.Property("CommitAfterImport", &TImportWizard::GetCommitAfterImport, &TImportWizard::SetCommitAfterImport);
  p.Property("FileCount", &TImportWizard::GetFileCount, &TImportWizard::SetFileCount);
  p.ReadOnly("ColumnCount", &TImportWizard::GetColumnCount);
  p.Property("Filename", &TImportWizard::GetFilename, &TImportWizard::SetFilename);
  p.ReadOnly("Worksheet", &TImportWizard::GetWorksheet);
  // Reading this property can fetch a tab's grid and change grid_, so GetGrid is not const and the
  // constness has to be cast away here.
  p.Property(
      "Grid", [](const TImportWizard& w) { return const_cast<TImportWizard&>(w).GetGrid(); }, &TImportWizard::SetGrid);
  p.ReadOnly("__CustomProps", &TImportWizard::CustomProps);
  p.MemberProperty("Files", &TImportWizard::GetFiles, &TImportWizard::SetFiles);
  p.MemberProperty("Fields", &TImportWizard::GetFields, &TImportWizard::SetFields);
  p.MemberProperty("Cells", &TImportWizard::GetCells, &TImportWizard::SetCells);
  p.Method("Execute", &TImportWizard::ExecuteMethod);
}

TImportWizard::TImportWizard(TGridManager& grid)
    : QDialog(nullptr),
      grid_(&grid),
      set_(dynamic_cast<TDataSectionSet*>(grid.NotebookLink())),
      custom_props_(std::make_unique<TSymbolTable>("TImportWizard")) {
  // Everything below works through the notebook's section set, so a grid outside a notebook is
  // refused before any widget is built.
  if (!set_) throw Exception("TImportWizard.Create: The grid is not part of a notebook.");
  // The form has to exist first, because the filling steps below read and write its widgets.
  BuildForm();
  if (set_->FindMode()) set_->RecordsDataEntry();
  FillGridList();
  FillFilenameColumns();
  ShowPage(pgSelectFiles);
  // Setting the index from code does not emit `activated`, so DateFormatChanged does not run. The
  // list and the date order used by the parsers are therefore set side by side.
  DateFormatList->setCurrentIndex(0);
  SetImportDateOrder(TImportDateOrder::YMD);
  FirstLineEdit->setEnabled(CheckFirstLineBox->isChecked());
  UpdateAddFilename();
  UpdateSteps();
}

TImportWizard::~TImportWizard() {
  // The progress form is created without a parent, so Qt would not delete it along with the
  // dialog.
  delete progress_;
  ReleaseObjectWrappers(this);
}

// ---- The form ------------------------------------------------------------------------------

void TImportWizard::BuildForm() {
  setObjectName("ImportWizard");
  setWindowTitle("Import Wizard");
  setFixedSize(620, 394);
  auto* layout = new QVBoxLayout(this);
  Pages = new QStackedWidget(this);
  layout->addWidget(Pages, 1);

  // Builds a page with its title and, where there is one, its explanation, and returns the layout
  // to fill. The pages get their index from the order of these calls, so the blocks below must run
  // in the order of the page constants: ShowPage passes a constant straight to the stack.
  auto page_with_title = [this](int index) {
    auto* page = new QWidget(Pages);
    auto* box = new QVBoxLayout(page);
    auto* title = new QLabel(kPageCaptions[index], page);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    title->setStyleSheet("color: maroon");
    box->addWidget(title);
    if (*kPageTexts[index]) {
      auto* text = new QLabel(kPageTexts[index], page);
      text->setWordWrap(true);
      box->addWidget(text);
    }
    Pages->addWidget(page);
    return box;
  };

  // Select File(s).
  {
    QVBoxLayout* box = page_with_title(pgSelectFiles);
    auto* row = new QHBoxLayout;
    FileEdit = new QLineEdit;
    FileEdit->setObjectName("FileEdit");
    FileEdit->setReadOnly(true);
    BrowseButton = new QPushButton("...");
    BrowseButton->setObjectName("BrowseButton");
    BrowseButton->setFixedWidth(28);
    row->addWidget(FileEdit, 1);
    row->addWidget(BrowseButton);
    box->addLayout(row);
    AddFilenameBox = new QCheckBox("&Add Filename to filename column on main grid?");
    box->addWidget(AddFilenameBox);
    auto* column_row = new QHBoxLayout;
    FilenameColumnLabel = new QLabel("Filename &column:");
    FilenameColumnList = new QComboBox;
    FilenameColumnList->setObjectName("FilenameColumnList");
    FilenameColumnLabel->setBuddy(FilenameColumnList);
    column_row->addWidget(FilenameColumnLabel);
    column_row->addWidget(FilenameColumnList, 1);
    box->addLayout(column_row);
    auto* delimiters = new QHBoxLayout;
    auto* field_label = new QLabel("&Field Delimiter:");
    // The delimiter fields hold the typed notation. It is decoded only when checked or parsed, so
    // "<CR><NL>" stays readable here and in the published properties.
    FieldDelimiterEdit = new QLineEdit("|");
    FieldDelimiterEdit->setObjectName("FieldDelimiterEdit");
    field_label->setBuddy(FieldDelimiterEdit);
    auto* record_label = new QLabel("&Record Delimiter:");
    RecordDelimiterEdit = new QLineEdit("<CR><NL>");
    RecordDelimiterEdit->setObjectName("RecordDelimiterEdit");
    record_label->setBuddy(RecordDelimiterEdit);
    delimiters->addWidget(field_label);
    delimiters->addWidget(FieldDelimiterEdit);
    delimiters->addWidget(record_label);
    delimiters->addWidget(RecordDelimiterEdit);
    box->addLayout(delimiters);
    auto* first_line = new QHBoxLayout;
    CheckFirstLineBox = new QCheckBox("Check First &Line for:");
    FirstLineEdit = new QLineEdit;
    FirstLineEdit->setObjectName("FirstLineEdit");
    first_line->addWidget(CheckFirstLineBox);
    first_line->addWidget(FirstLineEdit, 1);
    box->addLayout(first_line);
    box->addStretch(1);
  }
  // Select Grid.
  {
    QVBoxLayout* box = page_with_title(pgSelectGrid);
    auto* label = new QLabel("Select &grid:");
    GridList = new QComboBox;
    GridList->setObjectName("GridList");
    label->setBuddy(GridList);
    box->addWidget(label);
    box->addWidget(GridList);
    auto* group = new QGroupBox(" Select how data is &entered ");
    auto* radios = new QHBoxLayout(group);
    ReplaceButton = new QRadioButton("&Replace");
    AppendButton = new QRadioButton("&Append");
    AppendButton->setChecked(true);
    radios->addWidget(ReplaceButton);
    radios->addWidget(AppendButton);
    box->addWidget(group);
    box->addStretch(1);
  }
  // Review Data.
  {
    QVBoxLayout* box = page_with_title(pgReview);
    ReviewGrid = new TImportReviewGrid(nullptr);
    ReviewGrid->setObjectName("ReviewGrid");
    ReviewGrid->SetRowCount(4);
    ReviewGrid->SetColCount(2);
    ReviewGrid->SetFixedRows(TImportReviewTable::kFixedRows);
    ReviewGrid->SetFixedCols(TImportReviewTable::kFixedCols);
    ReviewGrid->SetColWidths(0, 9);
    ReviewGrid->SetOptions(ReviewGrid->Options().Include(goEditing).Include(goRowMoving));
    box->addWidget(ReviewGrid, 1);
    // Takes the review grid's place while a file is parsed. The button inside stays hidden until
    // the first CancelQuery shows it.
    CancelPanel = new QWidget;
    CancelPanel->setObjectName("CancelPanel");
    CancelImportButton = new QPushButton("Cancel Import", CancelPanel);
    CancelImportButton->setObjectName("CancelImportButton");
    CancelImportButton->setFixedSize(85, 25);
    CancelImportButton->hide();
    auto* panel_box = new QVBoxLayout(CancelPanel);
    panel_box->addStretch(1);
    auto* panel_row = new QHBoxLayout;
    panel_row->addStretch(1);
    panel_row->addWidget(CancelImportButton);
    panel_row->setContentsMargins(0, 0, 12, 12);
    panel_box->addLayout(panel_row);
    CancelPanel->hide();
    box->addWidget(CancelPanel, 1);
    auto* row = new QHBoxLayout;
    auto* date_label = new QLabel("Default &Date Format:");
    DateFormatList = new QComboBox;
    DateFormatList->setObjectName("DateFormatList");
    for (const char* format : kDateFormats) DateFormatList->addItem(format);
    date_label->setBuddy(DateFormatList);
    auto* file_label = new QLabel("&Filename:");
    FilenameList = new QComboBox;
    FilenameList->setObjectName("FilenameList");
    file_label->setBuddy(FilenameList);
    NextErrorButton = new QPushButton("Next Error");
    NextErrorButton->setObjectName("NextErrorButton");
    NextErrorButton->hide();
    row->addWidget(date_label);
    row->addWidget(DateFormatList);
    row->addWidget(file_label);
    row->addWidget(FilenameList, 1);
    row->addWidget(NextErrorButton);
    box->addLayout(row);
  }
  // Import.
  {
    QVBoxLayout* box = page_with_title(pgImport);
    CommitAfterImportBox = new QCheckBox("&Commit After Import");
    CommitAfterImportBox->setChecked(true);
    CommitAfterImportBox->setToolTip("Save the data on the grid after importing the information.");
    ImportButton = new QPushButton("&Import");
    ImportButton->setObjectName("ImportButton");
    box->addWidget(CommitAfterImportBox);
    box->addWidget(ImportButton, 0, Qt::AlignLeft);
    box->addStretch(1);
  }
  // Errors.
  {
    QVBoxLayout* box = page_with_title(pgErrors);
    box->addWidget(new QLabel("Errors Found"));
    auto* text = new QLabel(
        "This is not a valid import file. Please select a different file and try again or fix the problems with "
        "this file.");
    text->setWordWrap(true);
    box->addWidget(text);
    ErrorMemo = new QPlainTextEdit;
    ErrorMemo->setObjectName("ErrorMemo");
    ErrorMemo->setReadOnly(true);
    box->addWidget(ErrorMemo, 1);
  }

  auto* buttons = new QHBoxLayout;
  HelpButton = new QPushButton("Help");
  CancelButton = new QPushButton("Cancel");
  BackButton = new QPushButton("&Back");
  NextButton = new QPushButton("&Next");
  FinishButton = new QPushButton("Finish");
  HelpButton->setObjectName("HelpButton");
  CancelButton->setObjectName("CancelButton");
  BackButton->setObjectName("BackButton");
  NextButton->setObjectName("NextButton");
  FinishButton->setObjectName("FinishButton");
  buttons->addWidget(HelpButton);
  buttons->addStretch(1);
  for (QPushButton* button : {CancelButton, BackButton, NextButton, FinishButton}) buttons->addWidget(button);
  layout->addLayout(buttons);
  // Qt makes the push buttons of a dialog auto-default, and then Enter could press whichever has
  // the focus. With that turned off, UpdateSteps decides between Next and Finish.
  for (QPushButton* button : {HelpButton, CancelButton, BackButton, FinishButton, BrowseButton, ImportButton,
                              NextErrorButton, CancelImportButton})
    button->setAutoDefault(false);

  connect(BrowseButton, &QPushButton::clicked, this, [this] { Browse(); });
  // Runs for a click and for the AddFilename property alike, since `toggled` also fires on
  // setChecked. Switching off keeps only the first file. Refilling the grid list may drop the main
  // grid and move grid_ to another entry, so the former choice is restored only where it is still
  // listed.
  connect(AddFilenameBox, &QCheckBox::toggled, this, [this] {
    if (updating_) return;
    if (!AddFilenameBox->isChecked() && files_.size() > 1) SetSelectedFiles({files_.front()});
    TGridManager* chosen = grid_;
    FillGridList();
    if (!AddFilenameBox->isChecked() || chosen != set_->GetHeaderGrid()) SetGrid(chosen);
    UpdateAddFilename();
    ClearResults();
  });
  // This signal also fires when the list is filled from code; ClearResults ignores that while
  // updating_ is set.
  connect(FilenameColumnList, &QComboBox::currentIndexChanged, this, [this] { ClearResults(); });
  // `textEdited` reports typing only, not setText. The property setters therefore call
  // ClearResults themselves.
  connect(FieldDelimiterEdit, &QLineEdit::textEdited, this, [this] { ClearResults(); });
  connect(RecordDelimiterEdit, &QLineEdit::textEdited, this, [this] { ClearResults(); });
  connect(FirstLineEdit, &QLineEdit::textEdited, this, [this] { ClearResults(); });
  connect(CheckFirstLineBox, &QCheckBox::toggled, this, [this](bool on) {
    FirstLineEdit->setEnabled(on);
    ClearResults();
  });
  FieldDelimiterEdit->installEventFilter(this);
  connect(GridList, &QComboBox::activated, this, [this](int index) { ChooseGridEntry(index); });
  connect(FilenameList, &QComboBox::activated, this, [this](int index) { CurrentFileChanged(index); });
  connect(DateFormatList, &QComboBox::activated, this, [this](int index) { DateFormatChanged(index); });
  connect(NextErrorButton, &QPushButton::clicked, this, [this] { NextError(); });
  // Only raises the flag. The parser sees it at its next CancelQuery, and that call's event
  // processing is also what delivers this click.
  connect(CancelImportButton, &QPushButton::clicked, this, [this] { cancel_ = true; });
  connect(ImportButton, &QPushButton::clicked, this, [this] { RunImport(true); });
  connect(FinishButton, &QPushButton::clicked, this, [this] { RunImport(true); });
  connect(NextButton, &QPushButton::clicked, this, [this] { GoNext(); });
  connect(BackButton, &QPushButton::clicked, this, [this] { GoBack(); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { reject(); });
}

bool TImportWizard::eventFilter(QObject* watched, QEvent* event) {
  // updating_ is set while CheckDelimiters shows its message, so the focus lost to that message
  // does not queue a second check.
  if (watched == FieldDelimiterEdit && event->type() == QEvent::FocusOut && !updating_) {
    // The check runs after the focus has moved, so that its message box does not fight it.
    QMetaObject::invokeMethod(
        this,
        [this] {
          // The dialog may have been closed between the loss of focus and this queued call.
          if (isVisible()) CheckDelimiters();
        },
        Qt::QueuedConnection);
  }
  return QDialog::eventFilter(watched, event);
}

// Decodes both fields only to provoke their exceptions; the results are thrown away and decoded
// again by ParseCurrentFile. GoNext uses the answer to hold the user on the first page.
bool TImportWizard::CheckDelimiters() {
  try {
    DecodeDelimiter(S(FieldDelimiterEdit->text()));
    DecodeDelimiter(S(RecordDelimiterEdit->text()));
    return true;
  } catch (const Exception& e) {
    const TFlagGuard quiet(updating_);
    ModalMessageDlg(e.what(), mtError, MsgDlgButton(mbOK));
    FieldDelimiterEdit->setFocus();
    return false;
  }
}

void TImportWizard::Browse() {
  QFileDialog dialog(this, "Select File(s)");
  dialog.setDefaultSuffix("TXT");
  dialog.setNameFilters({"Text Files (*.TXT *.txt)", "Data Files (*.DAT *.dat)", "Excel Files (*.XLS *.xls)",
                         "DBF Files (*.DBF *.dbf)", "All Files (*)"});
  // Several files need a header record each, so more than one can be picked only with the filename
  // option on, a notebook that has tabs, and no unsaved changes.
  const bool multi = AddFilenameBox->isChecked() && set_->GetBinderCount() > 0 && !set_->GetDirty();
  dialog.setFileMode(multi ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  if (dialog.exec() != QDialog::Accepted) return;
  std::vector<std::string> files;
  for (const QString& file : dialog.selectedFiles()) files.push_back(S(file));
  if (!files.empty()) SetSelectedFiles(files);
}

// Every change of the file list should come through here. parsed_ runs parallel to files_ and must
// have the same length before ClearResults and the later steps index it.
void TImportWizard::SetSelectedFiles(const std::vector<std::string>& files) {
  files_ = files;
  parsed_.assign(files_.size(), false);
  ShowFiles();
  ClearResults();
  UpdateAddFilename();
}

void TImportWizard::ShowFiles() {
  QString text;
  for (const std::string& file : files_) {
    if (!text.isEmpty()) text += ' ';
    text += '"' + Q(file) + '"';
  }
  FileEdit->setText(text);
  const TFlagGuard quiet(updating_);
  FilenameList->clear();
  for (const std::string& file : files_) FilenameList->addItem(Q(file));
}

// ---- Grid list and filename columns --------------------------------------------------------

void TImportWizard::FillGridList() {
  // Clearing and refilling the list changes its index; the guard keeps that from counting as a
  // choice by the user.
  const TFlagGuard quiet(updating_);
  grids_.clear();
  const std::string caption = set_->CaptionText();
  // With the filename option on, the main grid receives one record per file and so cannot be the
  // target of the rows. It is left out, and every position in the list shifts by one, which
  // GetSelectGrid and SetSelectGrid make up for.
  if (!AddFilenameBox->isChecked()) grids_.push_back({"Main Grid for " + caption, set_->GetHeaderGrid(), 0});
  if (set_->GetBinderCount() > 0)
    for (int tab = 1; tab < set_->GetTabCount(); ++tab)
      grids_.push_back({set_->GetIndTabCaption(tab) + " Grid for " + caption, set_->GetTabGrid(tab), tab});
  GridList->clear();
  int chosen = 0;
  for (std::size_t i = 0; i < grids_.size(); ++i) {
    GridList->addItem(Q(grids_[i].caption));
    // If the current grid is no longer listed, the first entry is taken. An entry whose grid is
    // still null leaves grid_ as it was.
    if (grids_[i].grid == grid_) chosen = static_cast<int>(i);
  }
  GridList->setCurrentIndex(grids_.empty() ? -1 : chosen);
  if (!grids_.empty() && grids_[static_cast<std::size_t>(chosen)].grid)
    grid_ = grids_[static_cast<std::size_t>(chosen)].grid;
}

// The one way to change the target grid, for the user as for scripts. It drops the parse results
// first, because field types and column positions belong to the former grid, and then brings the
// chosen section to the front.
void TImportWizard::ChooseGridEntry(int index) {
  if (index < 0 || index >= static_cast<int>(grids_.size())) return;
  TGridEntry& entry = grids_[static_cast<std::size_t>(index)];
  ClearResults();
  if (entry.tab == 0) {
    set_->ActivateHeaderSection();
  } else {
    set_->ShowBinder();
    set_->SetTabNumber(entry.tab);
    // A tab may have had no grid when the list was filled, so it is asked again after the tab has
    // been shown.
    if (!entry.grid) entry.grid = set_->GetTabGrid(entry.tab);
  }
  if (entry.grid) grid_ = entry.grid;
  const TFlagGuard quiet(updating_);
  GridList->setCurrentIndex(index);
}

void TImportWizard::FillFilenameColumns() {
  const TFlagGuard quiet(updating_);
  FilenameColumnList->clear();
  TDataGrid* header = set_->GetHeaderGrid();
  TDataSetComponent* data = header ? header->Dataset() : nullptr;
  if (!data) return;
  for (int col = 0; col < header->GetColumnCount(); ++col) {
    TColumnComponent* column = header->GetColumnComponent(col);
    if (!column) continue;
    const int field = data->GetColumnIndex(column->SourceColumnName());
    // Only string fields wider than 10 are offered, as narrower ones hardly hold a file name.
    if (field < 0 || data->GetColumnType(field) != ftString || data->GetColumnSize(field) <= 10) continue;
    // The source name goes into the brackets so that GetFilenameColumn can read it back from the
    // entry's text.
    FilenameColumnList->addItem(Q(column->GetCaption() + " (" + column->SourceColumnName() + ")"));
  }
}

// The first pass looks for the full word and lets the last match win; the second, looser pass runs
// only when that found nothing and stops at its first match. With "File Date (FDATE)" and
// "Filename (FNAME)" the second entry is chosen. If nothing matches, the first entry is.
void TImportWizard::PreselectFilenameColumn() {
  const std::vector<std::string> entries = FilenameColumnEntries();
  if (entries.empty()) return;
  int chosen = -1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string text = LowerCase(entries[i]);
    if (text.find("filename") != std::string::npos || text.find("file name") != std::string::npos)
      chosen = static_cast<int>(i);
  }
  for (std::size_t i = 0; chosen < 0 && i < entries.size(); ++i) {
    const std::string text = LowerCase(entries[i]);
    if (text.find("file") != std::string::npos || text.find("name") != std::string::npos) chosen = static_cast<int>(i);
  }
  const TFlagGuard quiet(updating_);
  FilenameColumnList->setCurrentIndex(chosen < 0 ? 0 : chosen);
}

void TImportWizard::UpdateAddFilename() {
  const bool on = AddFilenameBox->isChecked();
  const bool was_enabled = FilenameColumnList->isEnabled();
  FilenameColumnList->setEnabled(on);
  FilenameColumnLabel->setEnabled(on);
  // Preselects only at the moment the list becomes enabled, so a column chosen by hand survives
  // later calls.
  if (on && !was_enabled) PreselectFilenameColumn();
  // From two files on, each file's rows hang on a header record of their own, so saving after each
  // file is switched on and locked. A single file leaves the choice open.
  const bool several = on && files_.size() >= 2;
  if (several) CommitAfterImportBox->setChecked(true);
  CommitAfterImportBox->setEnabled(!several);
  // Each file's rows go under a new header record, so replacing makes no sense with this option
  // and both buttons are locked.
  if (on) AppendButton->setChecked(true);
  ReplaceButton->setEnabled(!on);
  AppendButton->setEnabled(!on);
}

// ---- Steps ---------------------------------------------------------------------------------

void TImportWizard::ClearResults() {
  if (updating_) return;
  const int index = CurrentFileIndex();
  if (index >= 0 && index < static_cast<int>(parsed_.size())) parsed_[static_cast<std::size_t>(index)] = false;
  parser_.reset();
  import_enabled_ = false;
  order_ = {pgSelectFiles, pgSelectGrid, pgReview, pgImport};
  UpdateSteps();
}

bool TImportWizard::FilesExist() const {
  if (files_.empty()) return false;
  for (const std::string& file : files_) {
    std::error_code error;
    // The overload with an error code returns false for an unreadable path instead of throwing,
    // which matters because this runs at every refresh of the buttons.
    if (!std::filesystem::is_regular_file(file, error)) return false;
  }
  return true;
}

// A file not yet parsed counts as importable, since its errors are still unknown; once it is
// parsed, import_enabled_ decides. Someone may thus press Finish on the first page and skip the
// review.
bool TImportWizard::ImportPossible() const {
  if (!FilesExist() || FieldDelimiterEdit->text().isEmpty() || RecordDelimiterEdit->text().isEmpty()) return false;
  if (CheckFirstLineBox->isChecked() && FirstLineEdit->text().isEmpty()) return false;
  const int index = CurrentFileIndex();
  const bool parsed =
      index >= 0 && index < static_cast<int>(parsed_.size()) && parsed_[static_cast<std::size_t>(index)];
  return import_enabled_ || !parsed;
}

bool TImportWizard::ImportEnabled() const { return ImportPossible(); }

void TImportWizard::UpdateSteps() {
  // The constructor reaches this through ShowPage and may not have set an order yet.
  if (order_.empty()) order_ = {pgSelectFiles, pgSelectGrid, pgReview, pgImport};
  const int page = Pages->currentIndex();
  auto at = std::find(order_.begin(), order_.end(), page);
  // A page missing from the order counts as the first step. When warnings put the error page
  // before the review, the review is index 3 of five pages and the title reads "Step 4 of 5".
  const int step = at == order_.end() ? 0 : static_cast<int>(at - order_.begin());
  const bool later = step + 1 < static_cast<int>(order_.size());
  const bool next = later && (page != pgSelectFiles || FilesExist());
  NextButton->setEnabled(next);
  BackButton->setEnabled(step > 0);
  const bool possible = ImportPossible();
  FinishButton->setEnabled(possible);
  ImportButton->setEnabled(possible);
  NextButton->setDefault(next);
  FinishButton->setDefault(!next);
  setWindowTitle(Q("Import Wizard -- Step " + std::to_string(step + 1) + " of " + std::to_string(order_.size()) +
                   "  (" + kPageCaptions[page] + ")"));
}

int TImportWizard::CurrentPage() const { return Pages->currentIndex(); }

void TImportWizard::ShowPage(int page) {
  Pages->setCurrentIndex(page);
  UpdateSteps();
}

void TImportWizard::GoNext() {
  const int page = Pages->currentIndex();
  auto at = std::find(order_.begin(), order_.end(), page);
  if (at == order_.end() || at + 1 == order_.end()) return;
  // Bad notation is reported while the field that needs correcting is still in view.
  if (page == pgSelectFiles && !CheckDelimiters()) return;
  const int next = *(at + 1);
  if (next == pgReview || (next == pgErrors && !parser_)) {
    const int index = CurrentFileIndex();
    // Entering the review parses the current file, unless its result is still valid and may hold
    // the user's edits.
    if (index >= 0 && !parsed_[static_cast<std::size_t>(index)]) {
      try {
        ParseCurrentFile();
      } catch (const std::exception& e) {
        ModalMessageDlg(e.what(), mtError, MsgDlgButton(mbOK));
      }
      // ParseCurrentFile has already moved to the review or error page. After an exception the
      // user stays on this page. Going on to ShowPage would be wrong in both cases.
      return;
    }
  }
  ShowPage(next);
}

void TImportWizard::GoBack() {
  const int page = Pages->currentIndex();
  auto at = std::find(order_.begin(), order_.end(), page);
  if (at == order_.end() || at == order_.begin()) return;
  ShowPage(*(at - 1));
}

// ---- Parsing -------------------------------------------------------------------------------

int TImportWizard::CurrentFileIndex() const {
  // -1 means there are no files at all. With files but no selection the first one counts, so
  // callers need to check only for a negative index.
  if (files_.empty()) return -1;
  const int index = FilenameList->currentIndex();
  return index < 0 ? 0 : index;
}

std::string TImportWizard::CurrentFile() const {
  const int index = CurrentFileIndex();
  return index < 0 ? std::string() : files_[static_cast<std::size_t>(index)];
}

void TImportWizard::CurrentFileChanged(int index) {
  if (index < 0) return;
  // parser_ holds the result of a single file, so switching files always parses again, even for
  // one that was parsed before.
  parsed_[static_cast<std::size_t>(index)] = false;
  ParseCurrentFile();
}

void TImportWizard::DateFormatChanged(int index) {
  if (index < 0) return;
  // Dates were checked under the former order, so the file has to be parsed again after this is
  // set.
  SetImportDateOrder(static_cast<TImportDateOrder>(index));
  if (CurrentFileIndex() < 0) return;
  parsed_[static_cast<std::size_t>(CurrentFileIndex())] = false;
  ParseCurrentFile();
}

// Chooses a parser by file extension, runs it against grid_, copies its review table into the grid
// where cells can be edited, and sets the page order from the outcome. The field information comes
// from grid_, so a caller that wants another target must set that first, as WriteRows does.
void TImportWizard::ParseCurrentFile() {
  const std::string file = CurrentFile();
  if (file.empty()) throw Exception("No file is selected.");
  std::string extension = std::filesystem::path(file).extension().string();
  if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
  extension = UpperCase(extension);
  // Dropped before the new parse: if that throws, no parser is left, and WriteRows cannot combine
  // an earlier file's columns with this one.
  parser_.reset();
  std::unique_ptr<TImportDataParser> parser;
  if (extension == "TXT" || extension == "DAT") {
    // The expected first line uses the same notation as the delimiters, so "\t" can be typed for a
    // tab. With the box off an empty string is passed.
    const std::string first_line = CheckFirstLineBox->isChecked() ? DecodeDelimiter(S(FirstLineEdit->text())) : "";
    parser = std::make_unique<TTextDataParser>(file, *this, DecodeDelimiter(S(FieldDelimiterEdit->text())),
                                               DecodeDelimiter(S(RecordDelimiterEdit->text())), first_line);
  } else if (extension == "CSV") {
    parser = std::make_unique<TCSVDataParser>(file, *this);
  } else if (extension == "XLS") {
    parser = std::make_unique<TExcelDataParser>(file, *this);
  } else if (extension == "DBF") {
    parser = std::make_unique<TDBFDataParser>(file, *this);
  } else {
    throw Exception("Unknown filename extension " + extension);
  }
  // The parser reports through these callbacks, which capture the wizard. They have to be set
  // before Parse runs.
  parser->CancelQuery = [this] { return CancelQuery(); };
  parser->StatusTarget = [this](const std::string& text) { ShowStatus(text); };
  // Reading is progress step 0 and checking, below, is step 1. The tests for a total above zero
  // avoid a division by zero on an empty file.
  parser->SetReadProgress([this](std::int64_t done, std::int64_t size) {
    if (size > 0) Progress(0, static_cast<double>(done) / static_cast<double>(size));
  });
  parser->CheckProgress = [this](int done, int total) {
    if (total > 0) Progress(1, static_cast<double>(done) / total);
  };
  // Swaps the review grid for the panel during the parse. The button is hidden again at the end so
  // that the next parse starts without it.
  parser->CancelPanel = [this](bool on) {
    ReviewGrid->setVisible(!on);
    CancelPanel->setVisible(on);
    if (!on) CancelImportButton->hide();
  };
  // A cancel left over from an earlier run would otherwise stop this parse at once.
  cancel_ = false;
  const bool importable = parser->Parse();
  parser_ = std::move(parser);
  import_enabled_ = importable;

  const TImportReviewTable& review = parser_->Review();
  // Keeps at least one ordinary row and column beside the fixed ones, even for an empty file.
  ReviewGrid->SetColCount(std::max(review.ColCount(), TImportReviewTable::kFixedCols + 1));
  ReviewGrid->SetRowCount(std::max(review.RowCount(), TImportReviewTable::kFixedRows + 1));
  for (int row = 0; row < ReviewGrid->RowCount(); ++row)
    for (int col = 0; col < ReviewGrid->ColCount(); ++col)
      ReviewGrid->SetCells(col, row, std::string(review.Cell(col, row)));
  ReviewGrid->SetColWidths(0, 24);
  // Each file column as wide as its texts need, within bounds.
  const QFontMetrics metrics(ReviewGrid->font());
  // Only the first 200 rows are measured, to keep large files quick. The width stays between 40
  // and 240 pixels: a text of 100 pixels gives 108, one of 300 is held at 240.
  for (int col = TImportReviewTable::kFixedCols; col < ReviewGrid->ColCount(); ++col) {
    int width = 40;
    for (int row = 0; row < std::min(ReviewGrid->RowCount(), 200); ++row)
      width = std::max(width, metrics.horizontalAdvance(Q(ReviewGrid->Cells(col, row))) + 8);
    ReviewGrid->SetColWidths(col, std::min(width, 240));
  }

  const std::vector<std::string>& errors = parser_->ErrorList();
  QString memo;
  for (const std::string& line : errors) memo += Q(line) + '\n';
  ErrorMemo->setPlainText(memo);
  // Marked only now, so a parse that threw is tried again next time.
  parsed_[static_cast<std::size_t>(CurrentFileIndex())] = true;
  // Three outcomes: without errors there is no error page; with errors in an importable file the
  // error page comes before the review; in a file that cannot be imported the error page is the
  // last, so Next leads nowhere.
  if (importable && errors.empty())
    order_ = {pgSelectFiles, pgSelectGrid, pgReview, pgImport};
  else if (importable)
    order_ = {pgSelectFiles, pgSelectGrid, pgErrors, pgReview, pgImport};
  else
    order_ = {pgSelectFiles, pgSelectGrid, pgErrors};
  NextErrorButton->setVisible(!errors.empty());
  ShowPage(errors.empty() ? pgReview : pgErrors);
}

const std::vector<std::string>& TImportWizard::ErrorList() const {
  // Returned by reference, so the empty list must outlive the call.
  static const std::vector<std::string> none;
  return parser_ ? parser_->ErrorList() : none;
}

// Searches from the cell after the current one, along the row and then down, and goes on from the
// top once. With one fixed column and four in all, the cell after (3, 5) is (1, 6).
void TImportWizard::NextError() {
  const int fixed_cols = TImportReviewTable::kFixedCols, fixed_rows = TImportReviewTable::kFixedRows;
  const int cols = ReviewGrid->ColCount(), rows = ReviewGrid->RowCount();
  if (cols <= fixed_cols || rows <= fixed_rows) return;
  int col = std::max(ReviewGrid->Col(), fixed_cols), row = std::max(ReviewGrid->Row(), fixed_rows);
  bool wrapped = false;
  for (;;) {
    if (++col >= cols) {
      col = fixed_cols;
      if (++row >= rows) {
        // A second wrap means no cell is marked. This ends the search even if the current cell
        // lies in the fixed area, where the test at the bottom would never meet it.
        if (wrapped) return;
        wrapped = true;
        row = fixed_rows;
      }
    }
    if (ReviewGrid->Cells(col, row).rfind(kBadCellMarker, 0) == 0) {
      ReviewGrid->FocusCell(col, row, true);
      return;
    }
    if (wrapped && col == ReviewGrid->Col() && row == ReviewGrid->Row()) return;
  }
}

// ---- IImportTarget -------------------------------------------------------------------------

bool TImportWizard::FieldInfo(const std::string& name, TFieldType& type, int& size) const {
  TDataSetComponent* data = grid_->Dataset();
  // `type` and `size` are left untouched when the field is unknown; the caller has to look at the
  // result first.
  const int field = data ? data->GetColumnIndex(name) : -1;
  if (field < 0) return false;
  type = data->GetColumnType(field);
  size = data->GetColumnSize(field);
  return true;
}

std::vector<TImportColumn> TImportWizard::VisibleColumns() const {
  std::vector<TImportColumn> columns;
  for (int col = 0; col < grid_->GetColumnCount(); ++col) {
    // The index kept is the grid's own, so hidden columns leave gaps: with column 1 hidden the
    // result carries 0 and 2.
    if (!grid_->DisplayColumnEntry(col).ConfiguredVisible) continue;
    if (TColumnComponent* column = grid_->GetColumnComponent(col))
      columns.push_back({col, column->GetCaption(), column->SourceColumnName()});
  }
  return columns;
}

TImportColumn TImportWizard::ColumnOfField(const std::string& name) const {
  const int col = grid_->GetColumnIndex(name);
  TColumnComponent* column = col >= 0 ? grid_->GetColumnComponent(col) : nullptr;
  // Index -1 stands for a field without a grid column; WriteRows skips negative target columns.
  if (!column) return {-1, {}, name};
  return {col, column->GetCaption(), column->SourceColumnName()};
}

// ---- Import --------------------------------------------------------------------------------

void TImportWizard::Execute(bool show) {
  // The silent form goes straight to the import with whatever properties the script has set, and
  // does not run the before-import hook.
  if (!show) {
    RunImport(false);
    return;
  }
  // The hook runs before the dialog opens, so settings it makes are already in the form when the
  // user first sees it.
  if (TWorksheetComponent* worksheet = WorksheetComponent())
    RunHook(worksheet->BeforeImportCode(), "BeforeImportCode", "before import code");
  if (const QScreen* screen = QApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  TModalStateGuard modal(nullptr);
  exec();
}

ComPtr<IDispatch> TImportWizard::AutomationObject() { return ObjectToDispatch(this); }

void TImportWizard::RunImport(bool close) {
  // CancelQuery processes events in the middle of an import, so another call can arrive while one
  // is running; importing_ turns it away.
  if (importing_ || !ImportPossible()) return;
  {
    const TFlagGuard running(importing_);
    // Cleans up on success and failure alike: without it the wizard would stay disabled and
    // progress_ would point to an old form. The enclosing block ends before accept, so all this is
    // done by the time the dialog closes.
    struct TAfter {
      TImportWizard& w;
      ~TAfter() {
        delete w.progress_;
        w.progress_ = nullptr;
        w.setEnabled(true);
      }
    } after{*this};
    try {
      Import();
    } catch (const std::exception& e) {
      ModalMessageDlg(e.what(), mtError, MsgDlgButton(mbOK));
      // After a failure the dialog stays open, so the user can correct the settings and try again.
      return;
    }
  }
  // A scripted import without a visible dialog has nothing to accept.
  if (close && isVisible()) accept();
}

// Runs the whole import: shows the progress form, then writes and saves either the one current
// file or, with the filename option, every file under its own header record. RunImport holds
// importing_ meanwhile and removes the progress form afterwards.
void TImportWizard::Import() {
  if (set_->GetBinderCount() > 0) set_->SetTabNumber(0);
  setEnabled(false);
  progress_ = new TPleaseWaitForm(nullptr, true);
  progress_->setWindowModality(Qt::ApplicationModal);
  progress_->OnCancel = [this] { cancel_ = true; };
  progress_->show();
  // These three start a new run: no cancel pending, the bar at zero and the first file's share of
  // it.
  cancel_ = false;
  bar_ = 0;
  file_share_index_ = 0;
  // A local copy, because in the loop the tab may show another grid for the next header record
  // while grid_ keeps the user's choice.
  TGridManager* target = grid_;
  if (AddFilenameBox->isChecked()) {
    TDataGrid* header = set_->GetHeaderGrid();
    if (!header) throw Exception("The notebook has no header grid.");
    const int filename_col = header->GetColumnIndex(GetFilenameColumn());
    for (std::size_t i = 0; i < files_.size() && !cancel_; ++i) {
      file_share_index_ = static_cast<int>(i);
      const int before = CurrentFileIndex();
      {
        const TFlagGuard quiet(updating_);
        // ParseCurrentFile and WriteRows take the file from this list's selection, so the loop
        // chooses it there.
        FilenameList->setCurrentIndex(static_cast<int>(i));
      }
      // Only the first file may keep its earlier parse, and only if it was the one under review,
      // so that the user's edits are imported. The others are parsed again, because parser_ and
      // the review grid hold a single file.
      if (i != 0 || !parsed_[0] || before != 0) parsed_[i] = false;
      int record = header->GetCurrentRecord();
      // Each file gets a header record of its own, also when an earlier file's could not be saved.
      if (record >= 0 && (header->GetRecordStored(record) || i > 0) && AppendButton->isChecked()) record = -1;
      if (record < 0) {
        header->AddRow();
        record = header->GetRecordCount() - 1;
        header->SetCurrentRecord(record);
      }
      if (filename_col >= 0)
        header->SetCellValue(filename_col, record, Variant(std::filesystem::path(files_[i]).filename().string()));
      // The tab's grid follows the header record; take the one it shows now.
      for (const TGridEntry& entry : grids_)
        if (entry.grid == target && entry.tab > 0)
          if (TDataGrid* grid = set_->GetTabGrid(entry.tab)) target = grid;
      WriteRows(*target);
      if (TWorksheetComponent* worksheet = WorksheetComponent())
        RunHook(worksheet->ImportOnFileCode(), "ImportOnFileCode", "import on file code");
      // Saved inside the loop, so a later failure or cancel leaves the files already saved in
      // place.
      if (CommitAfterImportBox->isChecked() && !cancel_) Save(*target);
      if (record + 1 < header->GetRecordCount() && i + 1 < files_.size()) header->SetCurrentRecord(record + 1);
    }
  } else {
    WriteRows(*target);
    if (CommitAfterImportBox->isChecked() && !cancel_) Save(*target);
  }
  if (ImportPossible())
    if (TWorksheetComponent* worksheet = WorksheetComponent())
      RunHook(worksheet->AfterImportCode(), "AfterImportCode", "after import code");
}

// Parses the current file if needed, finds the first record to write and copies the review grid
// row by row. Cell texts come from the grid and not from the parser, so edits by the user and by
// script hooks count; types, sizes and target columns come from the parser.
void TImportWizard::WriteRows(TGridManager& grid) {
  if (set_->GetBinderCount() > 0) set_->SetTabNumber(0);
  const int index = CurrentFileIndex();
  if (index >= 0 && !parsed_[static_cast<std::size_t>(index)]) {
    TGridManager* chosen = grid_;
    // FieldInfo, VisibleColumns and ColumnOfField all read grid_, so the file is checked against
    // the grid that will receive the rows. TRestore puts the user's choice back even if the parse
    // throws.
    grid_ = &grid;
    struct TRestore {
      TGridManager*& grid;
      TGridManager* chosen;
      ~TRestore() { grid = chosen; }
    } restore{grid_, chosen};
    ParseCurrentFile();
  }
  // A file that cannot be imported writes no rows and raises nothing here; its errors are on the
  // error page.
  if (!import_enabled_ || !parser_) return;
  const TImportingGuard importing(grid);
  TDataSetComponent* data = grid.Dataset();
  if (!data) throw Exception("The grid has no data to import into.");
  const int n = ReviewGrid->RowCount() - TImportReviewTable::kFixedRows;
  int start = 0;
  const int count = grid.GetRecordCount() < 0 ? 0 : grid.GetRecordCount();
  if (AppendButton->isChecked()) {
    start = count;
    // A trailing pseudo record is an empty place for input and gets used. With 5 records of which
    // the last is such a row, writing starts at index 4, not 5.
    if (count > 0 && data->GetRecordStatus(count - 1) == rsGridPseudo) start = count - 1;
  } else {
    // Replacing writes over the records from the current one on. With record 2 current and three
    // rows, records 2, 3 and 4 are written; records beyond them are not touched.
    start = grid.GetCurrentRecord();
    // On the trailing new row the grid points at no record: the rows go where that row stands.
    if (start < 0) start = count;
  }
  const std::vector<TFieldType>& types = parser_->FieldTypes();
  const std::vector<int>& sizes = parser_->FieldSizes();
  const std::vector<int>& columns = parser_->TargetColumns();
  TWorksheetComponent* worksheet = WorksheetComponent();
  int record = start;
  for (int row = 0; row < n && !cancel_; ++row, ++record) {
    while (record >= grid.GetRecordCount()) {
      const int before = grid.GetRecordCount();
      grid.AddRow();
      // If AddRow did not add anything, this loop would never end.
      if (grid.GetRecordCount() <= before) throw Exception("The grid cannot take another record.");
    }
    if ((row + 1) % 10 == 0) {
      ShowStatus("Populating record " + std::to_string(record) + ".");
      Progress(2, static_cast<double>(row) / n, 6);
    }
    // Tells the Fields property which review row is being written. It is set before the hook, and
    // the cells are read after it, so a script can still change them for this record.
    write_row_ = row + TImportReviewTable::kFixedRows;
    if (worksheet)
      RunHook(worksheet->ImportOnRecordCode(), "ImportOnRecordCode", "import on record code", {Variant(record)});
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (columns[c] < 0) continue;
      // Field 0 of the file stands in grid column 1, after the fixed column.
      std::string text = ReviewGrid->Cells(static_cast<int>(c) + 1, write_row_);
      // A cell that failed its check is written all the same, without the marker; the review page
      // has shown it in red.
      if (text.rfind(kBadCellMarker, 0) == 0) text.erase(0, std::char_traits<char>::length(kBadCellMarker));
      // Text longer than the field is cut: "ABCDEFG" for a size of 5 becomes "ABCDE". A size of 0
      // or below means no limit is applied.
      if (IsTextField(types[c]) && sizes[c] > 0 && static_cast<int>(text.size()) > sizes[c])
        text.resize(static_cast<std::size_t>(sizes[c]));
      grid.SetCellValue(columns[c], record, Variant(text));
    }
    // Lets the progress form handle a click on Cancel; the loop condition then sees cancel_. Rows
    // written so far stay in the grid.
    CancelQuery();
  }
  // Outside the loop Fields reads as empty and ignores writes.
  write_row_ = -1;
  ShowStatus("Populating record " + std::to_string(record) + ".");
  ShowStatus("Updating worksheet...");
  grid.CheckRecordCount();
  grid.update();
  if (&grid != set_->GetHeaderGrid()) set_->ConfigureExplorer();
}

void TImportWizard::Save(TGridManager& grid) {
  // Once the save has begun it cannot be called off, so the button is disabled until TRestore
  // enables it again.
  if (progress_) progress_->Cancel->setEnabled(false);
  ShowStatus("Committing...");
  TDataSetComponent* data = grid.Dataset();
  TDBServer* server = data ? data->Server() : nullptr;
  // Remembered because the setting belongs to the dataset, not to the wizard, and must be the same
  // again after the save.
  const bool reload = data ? data->retrieveAfterCommit_ : true;
  struct TRestore {
    TImportWizard& w;
    TDataSetComponent* data;
    TDBServer* server;
    bool reload;
    ~TRestore() {
      if (data) data->retrieveAfterCommit_ = reload;
      // The callback captures the wizard, so it must not stay in the server after the save, not
      // even when that throws.
      if (server) server->SetOnSaveProgress({});
      if (w.progress_) w.progress_->Cancel->setEnabled(true);
    }
  } restore{*this, data, server, reload};
  if (server) server->SetOnSaveProgress([this](int phase, int record) { SaveProgress(phase, record); });
  if (data) data->retrieveAfterCommit_ = false;
  const TImportingGuard importing(grid);
  // The save goes through the notebook's own command, so it takes the same path as a save by the
  // user. A worksheet window gets the message first if there is one, otherwise the section set
  // does.
  TMessage save{CommandMessage(cmd::RecordsSaveData), 0, 0};
  if (TWorksheet* worksheet = dynamic_cast<TWorksheet*>(set_->NotebookWindow()))
    worksheet->Dispatch(save);
  else
    set_->Dispatch(save);
}

void TImportWizard::SaveProgress(int phase, int record) {
  // The three phases take steps 3 to 5 of the bar, and each counts as full from its first record,
  // since no total is known here. The clamp keeps an unexpected phase within the list of texts
  // below.
  Progress(3 + std::clamp(phase, 0, 2), 1.0, 6);
  if (record % 10 != 0) return;
  static constexpr const char* kPhases[] = {"Massage", "Committing", "Finalizing"};
  ShowStatus(std::string(kPhases[std::clamp(phase, 0, 2)]) + " record " + std::to_string(record) + ".");
}

void TImportWizard::Progress(int step, double fraction, int least_gain) {
  if (!progress_) return;
  const int files = AddFilenameBox->isChecked() ? std::max<int>(1, static_cast<int>(files_.size())) : 1;
  const double share = 100.0 / files;
  // Each file has an equal share of 100, divided into six steps: reading, checking, writing and
  // three for saving. In the second of two files, halfway through step 2, that is 50 + 50 * 2.5 /
  // 6 = 70.
  const int position =
      static_cast<int>(share * file_share_index_ + share * (step + std::clamp(fraction, 0.0, 1.0)) / 6.0);
  // Small gains are skipped to spare repainting: with the bar at 60 and a least gain of 6,
  // position 65 changes nothing.
  if (position - bar_ < least_gain) return;
  bar_ = position;
  progress_->SetPosition(position);
}

void TImportWizard::ShowStatus(const std::string& text) {
  // While a file is parsed for review there is no progress form, and the text is dropped.
  if (progress_) progress_->Status->setText(Q(text));
}

bool TImportWizard::CancelQuery() {
  // Applies only to a parse inside the dialog, where no progress form offers its own Cancel. The
  // button appears at the first query, so a file that is read without any query never shows it.
  if (!progress_ && CancelPanel->isVisible() && CancelImportButton->isHidden()) {
    CancelImportButton->show();
    CancelImportButton->raise();
  }
  // Without this no click would arrive during the long loops, and cancel_ would never change. It
  // also lets other events in, which is why RunImport guards against a second start.
  QCoreApplication::processEvents();
  return cancel_ || QCoreApplication::closingDown();
}

void TImportWizard::RunHook(TOvraProc* hook, const char* event_name, const char* script_name,
                            std::vector<Variant> args) {
  // A worksheet without this script has no hook, which is the ordinary case.
  if (!hook) return;
  TQvConfiguration& session = set_->Configuration();
  TScriptCall call;
  call.self = WorksheetComponent();
  call.event_name = event_name;
  call.sender = this;
  call.grid = grid_;
  call.args = std::move(args);
  call.script_name = script_name;
  ScriptEnvironmentOf(session).ExecuteProcProtected(hook, call);
}

TDataSectionSet* TImportWizard::SectionSet() const { return set_; }
TWorksheetComponent* TImportWizard::WorksheetComponent() const { return set_->Worksheet(); }

// ---- Published properties ------------------------------------------------------------------

bool TImportWizard::GetAddFilename() const { return AddFilenameBox->isChecked(); }
void TImportWizard::SetAddFilename(bool on) { AddFilenameBox->setChecked(on); }

std::string TImportWizard::GetFilenameColumn() const {
  // Reads the source name out of the entry: "File Name (FNAME)" gives "FNAME". Free text without
  // brackets, as SetFilenameColumn can leave it, is returned whole.
  const std::string text = S(FilenameColumnList->currentText());
  const std::size_t open = text.find('(');
  const std::size_t close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return text;
  return text.substr(open + 1, close - open - 1);
}

// Takes a number as the position in the list. A text is first compared whole and then, ignoring
// case, looked for inside the entries, so an exact match wins over an earlier partial one.
void TImportWizard::SetFilenameColumn(Variant value) {
  const Variant& v = value.Deref();
  const std::vector<std::string> entries = FilenameColumnEntries();
  if (!v.IsString() && !v.IsEmpty() && !v.IsNull() && !v.IsObject()) {
    FilenameColumnList->setCurrentIndex(v.ToInt());
    return;
  }
  const std::string text = v.ToString();
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i] == text) {
      FilenameColumnList->setCurrentIndex(static_cast<int>(i));
      return;
    }
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (LowerCase(entries[i]).find(LowerCase(text)) != std::string::npos) {
      FilenameColumnList->setCurrentIndex(static_cast<int>(i));
      return;
    }
  // No entry fits: the list becomes editable so that the text can stand as a field name of its
  // own.
  FilenameColumnList->setEditable(true);
  FilenameColumnList->setCurrentIndex(-1);
  FilenameColumnList->setEditText(Q(text));
}

std::string TImportWizard::GetFieldDelimiter() const { return S(FieldDelimiterEdit->text()); }
void TImportWizard::SetFieldDelimiter(const std::string& text) {
  FieldDelimiterEdit->setText(Q(text));
  ClearResults();
}
std::string TImportWizard::GetRecordDelimiter() const { return S(RecordDelimiterEdit->text()); }
void TImportWizard::SetRecordDelimiter(const std::string& text) {
  RecordDelimiterEdit->setText(Q(text));
  ClearResults();
}

std::string TImportWizard::GetCheckFirstLine() const {
  // An empty string stands for "no check"; the setter uses the same convention, so an empty text
  // unticks the box.
  return CheckFirstLineBox->isChecked() ? S(FirstLineEdit->text()) : std::string();
}
void TImportWizard::SetCheckFirstLine(const std::string& text) {
  CheckFirstLineBox->setChecked(!text.empty());
  FirstLineEdit->setText(Q(text));
  ClearResults();
}

std::int32_t TImportWizard::GetSelectGrid() const {
  // Scripts number the main grid as 0 and the tabs from 1, whether or not the main grid is listed.
  // With the filename option on, the first tab is entry 0 of the list but still reads as 1.
  return GridList->currentIndex() + (AddFilenameBox->isChecked() ? 1 : 0);
}
void TImportWizard::SetSelectGrid(std::int32_t index) {
  ChooseGridEntry(index - (AddFilenameBox->isChecked() ? 1 : 0));
}

std::int32_t TImportWizard::GetEnterData() const { return AppendButton->isChecked() ? 1 : 0; }
void TImportWizard::SetEnterData(std::int32_t value) {
  // The option forces appending, so a script's value is ignored as long as it is on. Otherwise 0
  // replaces and any other number appends.
  if (AddFilenameBox->isChecked()) return;
  (value == 0 ? ReplaceButton : AppendButton)->setChecked(true);
}

std::string TImportWizard::GetDefaultDateFormat() const { return S(DateFormatList->currentText()); }
void TImportWizard::SetDefaultDateFormat(const std::string& format) {
  // A format that is not in the list changes nothing. As in the constructor, the date order has to
  // be set along with the list.
  for (int i = 0; i < 4; ++i)
    if (SameText(format, kDateFormats[i])) {
      DateFormatList->setCurrentIndex(i);
      SetImportDateOrder(static_cast<TImportDateOrder>(i));
      ClearResults();
      return;
    }
}

bool TImportWizard::GetCommitAfterImport() const { return CommitAfterImportBox->isChecked(); }
void TImportWizard::SetCommitAfterImport(bool on) {
  // The box is locked while several files are to be imported, and a script cannot get round that
  // lock.
  if (CommitAfterImportBox->isEnabled()) CommitAfterImportBox->setChecked(on);
}

void TImportWizard::SetFileCount(std::int32_t count) {
  if (count >= 0) files_.reserve(static_cast<std::size_t>(count));
}

std::int32_t TImportWizard::GetColumnCount() const { return ReviewGrid->ColCount(); }

std::string TImportWizard::GetFilename() const { return S(FilenameList->currentText()); }
void TImportWizard::SetFilename(const std::string& name) {
  const int index = FilenameList->findText(Q(name));
  // Only a name already among the chosen files can be selected; any other leaves the selection as
  // it is.
  if (index >= 0) FilenameList->setCurrentIndex(index);
}

TReflected* TImportWizard::GetWorksheet() const { return dynamic_cast<TWorksheet*>(set_->NotebookWindow()); }

TGridManager* TImportWizard::GetGrid() {
  const int index = GridList->currentIndex();
  if (index >= 0 && index < static_cast<int>(grids_.size())) {
    TGridEntry& entry = grids_[static_cast<std::size_t>(index)];
    // A tab's grid may have been unavailable when the list was filled, so it is fetched on demand
    // and remembered in the entry and in grid_.
    if (!entry.grid && entry.tab > 0) entry.grid = set_->GetTabGrid(entry.tab);
    if (entry.grid) grid_ = entry.grid;
  }
  return grid_;
}

void TImportWizard::SetGrid(TGridManager* grid) {
  for (std::size_t i = 0; i < grids_.size(); ++i)
    if (grids_[i].grid == grid) {
      // Goes through ChooseGridEntry, so the section is brought to the front and old results are
      // dropped. A grid that is not listed changes nothing.
      ChooseGridEntry(static_cast<int>(i));
      return;
    }
}

std::string TImportWizard::GetFiles(std::int32_t index) const {
  // Reading past the end gives an empty name, while SetFiles raises for the same index.
  if (index < 0 || index >= static_cast<std::int32_t>(files_.size())) return {};
  return files_[static_cast<std::size_t>(index)];
}

void TImportWizard::SetFiles(std::int32_t index, const std::string& name) {
  if (index < 0 || index >= static_cast<std::int32_t>(files_.size()))
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  // Works on a copy handed to SetSelectedFiles, so the parse marks, the lists and the buttons
  // follow the new name.
  std::vector<std::string> files = files_;
  files[static_cast<std::size_t>(index)] = name;
  SetSelectedFiles(files);
}

std::string TImportWizard::GetFields(std::int32_t index) const {
  // Has a value only while WriteRows is at a record, which is when the import-on-record hook runs.
  // The index is a grid column, so the file's first field is 1.
  return write_row_ < 0 ? std::string() : ReviewGrid->Cells(index, write_row_);
}
void TImportWizard::SetFields(std::int32_t index, const std::string& text) {
  if (write_row_ >= 0) ReviewGrid->SetCells(index, write_row_, text);
}

std::string TImportWizard::GetCells(std::int32_t col, std::int32_t row) const { return ReviewGrid->Cells(col, row); }
void TImportWizard::SetCells(std::int32_t col, std::int32_t row, const std::string& text) {
  ReviewGrid->SetCells(col, row, text);
}

std::vector<std::string> TImportWizard::GridEntries() const {
  std::vector<std::string> entries;
  for (const TGridEntry& entry : grids_) entries.push_back(entry.caption);
  return entries;
}

std::vector<std::string> TImportWizard::FilenameColumnEntries() const {
  std::vector<std::string> entries;
  for (int i = 0; i < FilenameColumnList->count(); ++i) entries.push_back(S(FilenameColumnList->itemText(i)));
  return entries;
}

void InstallImportWizard() {
  InstallImportWizardAutomation();
  NotebookWizards().import = [](TGridManager& grid) -> std::shared_ptr<IImportWizard> {
    // Each request gets a new wizard. It has no Qt parent, so the shared pointer is its only
    // owner.
    return std::make_shared<TImportWizard>(grid);
  };
}

}  // namespace qv

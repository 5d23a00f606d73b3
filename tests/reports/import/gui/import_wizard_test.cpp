// The import wizard on the demo Matters notebook: where Append and Replace put the rows, what
// goes into the cells (edited texts, marked cells, cut to the field size), the worksheet's
// hooks with their Self, Grid and Sender, one file per new header record, and the import flags
// and the progress form on every way out (a good import, an unknown file, a failed save, a
// cancel).

#include "reports/import/gui/import_wizard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <fstream>
#include <string>
#include <vector>

#include "automation/gui/notebook_object.h"
#include "automation/wrapper_cache.h"
#include "config/component_classes.h"
#include "config/dataset_component.h"
#include "database/data_server/db_server.h"
#include "foundation/program_errors.h"
#include "foundation/trace_service.h"
#include "grids/data_grid.h"
#include "notebook/data_section.h"
#include "notebook/data_section_set.h"
#include "platform/com/safearray.h"
#include "reports/gui/please_wait_form.h"
#include "reports/import/gui/import_wizard_object.h"
#include "reports/import/import_date.h"
#include "script/engine/late_binding.h"
#include "script/host/script_host_services.h"
#include "script/ovra/ovra_host_unit.h"
#include "tests/notebook/notebook_fixture.h"
#include "tests/support/modal_answer.h"
#include "tests/support/scratch_folder.h"

namespace qv {
namespace {

using testing_support::kMattersWorksheet;
using testing_support::TMessageBoxes;

// The program errors reported while it lives (a hook's failure among them).
class TReportedErrors : public IProgramErrorSink {
public:
  // Puts itself in as the sink and switches tracing off, keeping what was there before. The
  // destructor puts both back in reverse order, so an object of this class has to live around the
  // whole Execute call whose errors it collects.
  TReportedErrors() : before_(SetProgramErrorSink(this)), trace_(SetDebugging(nullptr)) {}
  ~TReportedErrors() override {
    SetDebugging(trace_);
    SetProgramErrorSink(before_);
  }
  bool AcceptsReport(TQvConfiguration*) override { return true; }
  void Display(const std::string& message) override { shown.push_back(message); }
  std::vector<std::string> shown;

private:
  IProgramErrorSink* before_;
  ITraceService* trace_;
};

// Adds to the notebook fixture what hooks need, and helpers that open the Matters notebook, write
// import files into a scratch folder and build a wizard on a grid. A test calls OpenOnMatters()
// before Header() or Parties(), which read the open notebook.
class ImportWizardTest : public testing_support::NotebookFixture {
protected:
  void SetUp() override {
    NotebookFixture::SetUp();
    // A skip or a fatal failure in the base SetUp only leaves that function, so it has to be asked
    // for here. `installed_` then stays false and TearDown does not uninstall what was never
    // installed.
    if (IsSkipped() || HasFatalFailure()) return;
    // The hooks reach their Self, Grid and Sender as objects.
    InstallNotebookAutomation();
    InstallScriptHostServices();
    installed_ = true;
  }
  void TearDown() override {
    // Deferred automation objects go first, while the script services and the notebook they may
    // refer to still exist.
    ReleaseDeferredAutoObjects(true);
    if (installed_) UninstallScriptHostServices();
    NotebookFixture::TearDown();
  }
  TDataGrid& Header() { return *set_->GetHeaderGrid(); }
  // Matters on matters 2 and 3, matter 2 current, its Parties tab shown.
  void OpenOnMatters() {
    Worksheet(kMattersWorksheet, 1);
    Open();
    FindMatters({2, 3});
    Header().SetCurrentRecord(0);
  }
  TDataGrid& Parties() {
    set_->SetTabNumber(1);
    TDataSection* binder = set_->GetActiveDataSection();
    TDataGrid* grid = binder ? binder->GetTabGrid(1) : nullptr;
    // Throws instead of using ASSERT, which cannot be used in a function that returns a value.
    if (!grid) throw Exception("the Parties tab has no grid");
    // The import files bring no matter_party_key, so the column is marked as an identity before
    // rows are added.
    SetPropValue(*grid->GetColumnByName("matter_party_key"), "Identity", Variant(true));
    return *grid;
  }
  std::string File(const std::string& name, const std::string& text) {
    const std::string path = folder_.Path() + "/" + name;
    // Binary mode keeps the CR LF pairs as written. The temporary stream closes at the end of the
    // statement, so the file is complete before a wizard reads it.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // `rows` parties "Role n" of person 14.
  std::string PartiesFile(int rows, const std::string& name = "parties.txt") {
    // For two rows the lines after the header are "14|Role 0|100" and "14|Role 1|101", so a row's
    // role and rate both tell which line it came from.
    std::string text = "Person|Role|Hourly Rate\r\n";
    for (int i = 0; i < rows; ++i) text += "14|Role " + std::to_string(i) + "|" + std::to_string(100 + i) + "\r\n";
    return File(name, text);
  }
  std::unique_ptr<TImportWizard> Wizard(TGridManager& grid, const std::vector<std::string>& files) {
    auto wizard = std::make_unique<TImportWizard>(grid);
    wizard->SetSelectedFiles(files);
    return wizard;
  }
  static std::string Role(TGridManager& grid, int record) {
    return grid.GetCellText(grid.GetColumnIndex("party_role"), record);
  }
  // Asks the database and not the grid, which is how the tests tell saved rows from rows that are
  // only in the grid. `where` goes into the SQL as it is.
  int Stored(const std::string& where) { return Scalar("select count(*) from matter_party where " + where).ToInt(); }

  testing_support::TScratchFolder folder_;
  bool installed_ = false;
};

INSTANTIATE_TEST_SUITE_P(Demo, ImportWizardTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

// Imports once per case and compares the grid with the roles noted before. `first` is the record
// the import should begin at: the old record count, unless an existing record is being replaced.
// Rows before it must keep their roles, and the rows from it on must carry those of the file.
TEST_P(ImportWizardTest, AppendAndReplaceStartWhereTheirRecordIs) {
  struct TCase {
    const char* name;
    bool append;
    int current;  // -2: an untouched new record is added first; -1: the trailing new row
    int rows;
  };
  const TCase cases[] = {
      {"append after the last record", true, 0, 3},
      {"append into an untouched new last record", true, -2, 3},
      {"replace from the second record, growing the rows", false, 1, 4},
      {"replace on the trailing new row appends", false, -1, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    OpenOnMatters();
    TDataGrid& parties = Parties();
    const int before = parties.GetRecordCount();
    ASSERT_GE(before, 1);
    std::vector<std::string> roles;
    for (int r = 0; r < before; ++r) roles.push_back(Role(parties, r));
    int first = before;
    if (c.current == -2) {
      parties.AddRow();
      // The added row sits at index `before` and is still untouched. `first` stays at `before`, so
      // the import has to fill this row: three lines give `before` + 3 records, not `before` + 4.
      ASSERT_EQ(parties.Dataset()->GetRecordStatus(before), 8);
    } else if (c.current == -1) {
      parties.New();
      ASSERT_EQ(parties.GetCurrentRecord(), -1);
    } else if (!c.append) {
      parties.SetCurrentRecord(c.current);
      first = c.current;
    }
    auto wizard = Wizard(parties, {PartiesFile(c.rows)});
    wizard->SetEnterData(c.append ? 1 : 0);
    wizard->SetCommitAfterImport(false);
    wizard->Execute(false);
    // Replacing grows the grid only when the file reaches past its end. Four lines from record 1
    // end at 5 records: a grid of 3 grows to 5, while one of 6 stays at 6.
    EXPECT_EQ(parties.GetRecordCount(), std::max(before, first + c.rows));
    for (int r = 0; r < first; ++r) EXPECT_EQ(Role(parties, r), roles[static_cast<std::size_t>(r)]) << r;
    for (int i = 0; i < c.rows; ++i) EXPECT_EQ(Role(parties, first + i), "Role " + std::to_string(i));
    // The wizard works on a grid of the open notebook, so it goes before the form is replaced. The
    // new form lets the next case open the notebook afresh, without the unsaved rows of this one.
    wizard.reset();
    form_ = std::make_unique<testing_support::TTestForm>(&Session());
  }
}

// Parses first, changes the review cells as a person would, then imports. This shows that Execute
// takes the cells as they stand and does not go back to the text in the file.
TEST_P(ImportWizardTest, ReviewCellsGoInAsEditedWithoutTheirMarkAndCutToTheFieldSize) {
  OpenOnMatters();
  TDataGrid& parties = Parties();
  const int before = parties.GetRecordCount();
  // The role column holds 32 characters: the first row's 40 fail their check and are marked.
  auto wizard = Wizard(
      parties, {File("p.txt", "Person|Role|Hourly Rate\r\n14|" + std::string(40, 'w') + "|12\r\n15|Counsel|99\r\n")});
  wizard->ParseCurrentFile();
  ASSERT_TRUE(wizard->ImportEnabled());
  // The errors page comes between pages 1 and 2 and is the current one, because the parse found a
  // cell to correct.
  EXPECT_EQ(wizard->PageOrder(), (std::vector<int>{0, 1, TImportWizard::pgErrors, 2, 3}));
  EXPECT_EQ(wizard->CurrentPage(), TImportWizard::pgErrors);
  ASSERT_EQ(wizard->ErrorList().size(), 1u);
  // Cells are addressed by column, then row, and the first record is in row 3. Here (2, 3) is the
  // first record's role, (2, 4) the second's and (1, 3) the first record's person.
  EXPECT_EQ(wizard->GetCells(2, 3).substr(0, 4), "!**!");
  // A person's edits: a longer role than the field holds, another person.
  wizard->SetCells(2, 4, std::string(40, 'x'));
  wizard->SetCells(1, 3, "16");
  wizard->SetCommitAfterImport(false);
  wizard->Execute(false);
  ASSERT_EQ(parties.GetRecordCount(), before + 2);
  const int person = parties.GetColumnIndex("person_key");
  EXPECT_EQ(parties.GetAsVariant(person, before).ToString(), "16");
  // The order matters: the four-character mark is removed before the text is cut to 32. Cutting
  // first would leave only 28 letters.
  EXPECT_EQ(Role(parties, before), std::string(32, 'w')) << "the marked cell goes in without its mark, cut";
  EXPECT_EQ(Role(parties, before + 1), std::string(32, 'x'));
}

// Each hook leaves a trace that can be read afterwards: the before and after hooks write into
// review cells, and the record hook changes the row it is called for. The first import runs
// without showing the form, the second shows it and cancels.
TEST_P(ImportWizardTest, HooksSeeTheGridAndTheWizardAndBeforeImportRunsOnlyWhenShown) {
  // The program's own host object, which gives the hooks their Grid and, as Self, the wizard that
  // sends them.
  StartOvraHostUnit();
  // Stops the host unit on every way out, a failed ASSERT included. It is declared before the
  // wizards, so they are destroyed while the host is still running.
  struct TStop {
    ~TStop() { StopOvraHostUnit(); }
  } stop;
  OpenOnMatters();
  TWorksheetComponent& worksheet = *set_->Worksheet();
  const auto hook = [&](const char* name, const char* code) { return Hook(name, code, &worksheet); };
  // Cell (0, 1) is a trace: it stays empty unless this hook ran.
  worksheet.SetBeforeImportCode(hook("BeforeImportCode", "Self.Cells[0, 1] := 'before'"));
  // Each row is written after its hook: the hook's changes of the row go in.
  worksheet.SetImportOnRecordCode(
      hook("ImportOnRecordCode", "begin Self.Fields[3] := @1; Self.Fields[2] := 'Hooked' end"));
  worksheet.SetAfterImportCode(hook("AfterImportCode", "Self.Cells[0, 0] := Grid.RecordCount"));
  TDataGrid& parties = Parties();
  const int before = parties.GetRecordCount();
  auto wizard = Wizard(parties, {PartiesFile(2)});
  wizard->SetCommitAfterImport(false);
  TReportedErrors errors;
  wizard->Execute(false);
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(errors.shown.empty()) << errors.shown.front();
  ASSERT_EQ(parties.GetRecordCount(), before + 2);
  const int rate = parties.GetColumnIndex("hourly_rate");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Role(parties, before + i), "Hooked");
    // The file gives the rates 100 and 101. The hook puts its record index into field 3 instead,
    // so the first new row holds `before` and the second `before` + 1.
    EXPECT_EQ(parties.GetAsVariant(rate, before + i).ToInt(), before + i) << "the hook's record index";
  }
  EXPECT_EQ(wizard->GetCells(0, 0), std::to_string(before + 2)) << "AfterImportCode sees the grid";
  EXPECT_EQ(wizard->GetCells(0, 1), "") << "BeforeImportCode runs only when the form is shown";

  // Shown, the form runs BeforeImportCode first; cancelled, it imports nothing.
  auto shown = Wizard(parties, {PartiesFile(2)});
  // The answer is set up before Execute(true), which does not return until the modal form is
  // closed.
  testing_support::AnswerNextModal(QStringLiteral("CancelButton"));
  shown->Execute(true);
  EXPECT_EQ(shown->GetCells(0, 1), "before");
  EXPECT_EQ(parties.GetRecordCount(), before + 2);
}

// The hook logs its record index and then calls a routine that does not exist. The log shows that
// the hook was started again for the second record, and the record count that a failed hook does
// not keep its row out.
TEST_P(ImportWizardTest, AHooksErrorIsReportedAndTheImportGoesOn) {
  OpenOnMatters();
  TWorksheetComponent& worksheet = *set_->Worksheet();
  worksheet.SetImportOnRecordCode(
      Hook("ImportOnRecordCode", "begin Log('record', @1); NoSuchRoutine(1) end", &worksheet));
  TDataGrid& parties = Parties();
  const int before = parties.GetRecordCount();
  auto wizard = Wizard(parties, {PartiesFile(2)});
  wizard->SetCommitAfterImport(false);
  TReportedErrors errors;
  // Drops whatever was logged before the import, since the whole log is compared below.
  log.clear();
  wizard->Execute(false);
  EXPECT_EQ(errors.shown.size(), 2u);
  EXPECT_EQ(log,
            (std::vector<std::string>{"record " + std::to_string(before), "record " + std::to_string(before + 1)}));
  EXPECT_EQ(parties.GetRecordCount(), before + 2);
}

// A data listener notes both flags at every change of the dataset, so the test sees them during
// the import and not only afterwards. The same listener and grid serve the good import and the
// failing ones, so a flag left set by one way out would show.
TEST_P(ImportWizardTest, TheImportFlagsAreSetWhileRowsAreWrittenAndSavedAndClearedOnEveryWayOut) {
  OpenOnMatters();
  TDataGrid& parties = Parties();
  TDBServer* server = parties.Dataset()->Server();
  ASSERT_NE(server, nullptr);
  std::vector<std::string> seen;
  const auto cookie = parties.Dataset()->AddDataListener([&](TDataSetComponent&, int, int) {
    // With both flags set this gives "grid+server"; with only the server's it gives "-+server", so
    // a failure tells which flag was missing.
    seen.push_back(std::string(parties.Importing ? "grid" : "-") + (server->Importing ? "+server" : ""));
  });
  // Takes the listener away on every way out. It is declared after `seen`, so it is destroyed
  // first and the listener cannot write into a vector that is gone.
  struct TRemove {
    TDataSetComponent* data;
    TDataSetComponent::TCookie cookie;
    ~TRemove() { data->RemoveDataListener(cookie); }
  } remove{parties.Dataset(), cookie};

  // A good import that saves.
  {
    auto wizard = Wizard(parties, {PartiesFile(2)});
    // Saving after the import is left at its default here, and the rows counted in the database
    // below show that the default saves.
    wizard->Execute(false);
    // Without this the loop below would pass even if the listener had never been called.
    ASSERT_FALSE(seen.empty());
    for (const std::string& s : seen) EXPECT_EQ(s, "grid+server");
    EXPECT_FALSE(parties.Importing);
    EXPECT_FALSE(server->Importing);
    EXPECT_EQ(Stored("matter_key = 2 and party_role like 'Role %'"), 2);
    EXPECT_EQ(TPleaseWaitForm::Current(), nullptr);
    EXPECT_TRUE(wizard->isEnabled());
  }
  // Ways out with an error, each shown to the person.
  struct TCase {
    const char* name;
    std::string file;
    std::string message;
  };
  // An empty message means that the text is not compared. The second file has no Role column and
  // names person 999999, and only the state left behind is checked for it.
  const TCase cases[] = {
      {"an unknown extension", PartiesFile(1, "parties.xyz"), "Unknown filename extension XYZ"},
      {"a save the database refuses", File("null_role.txt", "Person|Hourly Rate\r\n999999|5\r\n"), ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TMessageBoxes boxes;
    auto wizard = Wizard(parties, {c.file});
    wizard->Execute(false);
    if (!c.message.empty()) {
      ASSERT_FALSE(boxes.shown.empty());
      EXPECT_EQ(boxes.shown.front(), c.message);
    }
    // The same state as after the good import: both flags cleared, no progress form left and the
    // wizard enabled again.
    EXPECT_FALSE(parties.Importing);
    EXPECT_FALSE(server->Importing);
    EXPECT_EQ(TPleaseWaitForm::Current(), nullptr);
    EXPECT_TRUE(wizard->isEnabled());
  }
}

// Cancel is clicked from inside a data change, that is, while a row is being written. The import
// finishes that row and stops before the next, so one of the 20 rows arrives in the grid and none
// in the database.
TEST_P(ImportWizardTest, CancelStopsAtTheNextRecordAndLeavesTheWrittenRowsUnsaved) {
  OpenOnMatters();
  TDataGrid& parties = Parties();
  const int before = parties.GetRecordCount();
  const int stored = Stored("matter_key = 2");
  bool clicked = false;
  const auto cookie = parties.Dataset()->AddDataListener([&](TDataSetComponent&, int, int) {
    if (clicked) return;
    // Changes that come before the progress form is up are passed over. `clicked` makes sure that
    // Cancel is pressed once only.
    if (TPleaseWaitForm* form = TPleaseWaitForm::Current()) {
      clicked = true;
      form->Cancel->click();
    }
  });
  auto wizard = Wizard(parties, {PartiesFile(20)});
  wizard->Execute(false);
  // The listener goes before the checks, as it refers to a local variable and is not needed once
  // the import is over.
  parties.Dataset()->RemoveDataListener(cookie);
  EXPECT_TRUE(clicked);
  EXPECT_EQ(parties.GetRecordCount(), before + 1) << "the row being written is finished, no other";
  EXPECT_EQ(Stored("matter_key = 2"), stored) << "nothing saved";
  // The written row is left in the grid as an unsaved change, for the person to keep or undo.
  EXPECT_TRUE(parties.GetModified());
  EXPECT_FALSE(parties.Importing);
  EXPECT_EQ(TPleaseWaitForm::Current(), nullptr);
}

// Each file makes a new header record and writes its own name into the chosen header column. The
// files hold 1, 2 and 1 parties, but the header grows by 3: it is the files that count, not their
// rows.
TEST_P(ImportWizardTest, OneFilePerNewHeaderRecordWritesEachFilesName) {
  OpenOnMatters();
  TDataGrid& parties = Parties();
  auto wizard = std::make_unique<TImportWizard>(parties);
  wizard->SetAddFilename(true);
  EXPECT_FALSE(wizard->FilenameColumnEntries().empty());
  wizard->SetFilenameColumn(Variant("matter_name"));
  EXPECT_EQ(wizard->GetFilenameColumn(), "matter_name");
  EXPECT_EQ(wizard->GetGrid(), &parties);
  wizard->SetSelectedFiles({PartiesFile(1, "first.txt"), PartiesFile(2, "second.txt"), PartiesFile(1, "third.txt")});
  // The box is checked and cannot be changed: in this mode the import always saves.
  EXPECT_TRUE(wizard->CommitAfterImportBox->isChecked());
  EXPECT_FALSE(wizard->CommitAfterImportBox->isEnabled());
  const int headers = Header().GetRecordCount();
  TMessageBoxes boxes;  // the new matters lack their required values: each save says so
  wizard->Execute(false);
  ASSERT_EQ(Header().GetRecordCount(), headers + 3);
  const int name = Header().GetColumnIndex("matter_name");
  // The bare file names, without the folder they were selected from.
  const char* names[] = {"first.txt", "second.txt", "third.txt"};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Header().GetCellText(name, headers + i), names[i]);
}

// The demo's import files: the parties of the Parties tab, one bad number and one bad date each.
TEST_P(ImportWizardTest, TheDemoFilesShowOneBadNumberAndOneBadDate) {
  // Only parses the files and imports nothing. Both hold the same two mistakes, so the text and
  // the CSV form must give the same two errors in the same order.
  OpenOnMatters();
  TDataGrid& parties = Parties();
  for (const char* name : {"parties.txt", "parties.csv"}) {
    SCOPED_TRACE(name);
    auto wizard = Wizard(parties, {std::string(QV_SOURCE_DIR) + "/data/import/" + name});
    wizard->ParseCurrentFile();
    EXPECT_TRUE(wizard->ImportEnabled());
    const std::vector<std::string>& errors = wizard->ErrorList();
    ASSERT_EQ(errors.size(), 2u) << testing::PrintToString(errors);
    // rfind with position 0 tests for a prefix, so the message must begin with the column and the
    // record.
    EXPECT_EQ(errors[0].rfind("[Column Hourly Rate at record 2] ", 0), 0u) << errors[0];
    EXPECT_NE(errors[1].find("at record 3] 2024-13-45 is not a valid datetime"), std::string::npos) << errors[1];
    // The first record is in row 3, so (2, 4) is the role of record 2. In the CSV file the comma
    // is part of the role and must not split it into two cells.
    EXPECT_EQ(wizard->GetCells(2, 4), std::string(name) == "parties.csv" ? "Counsel, senior" : "Counsel");
  }
}

// What scripts reach by name: the published properties and the form's members.
TEST_P(ImportWizardTest, ScriptsReachThePropertiesAndMembersByName) {
  OpenOnMatters();
  TDataGrid& parties = Parties();
  auto wizard = Wizard(parties, {PartiesFile(2, "a.txt"), PartiesFile(1, "b.txt")});
  EXPECT_NE(wizard->AutomationObject(), nullptr);
  struct TCase {
    const char* name;
    Variant value;
    std::string read;
  };
  // Each value is set and read back by name. Delimiters come back in the notation they were given
  // in and not as the character they stand for, while the date format comes back in capitals.
  const TCase cases[] = {
      {"FieldDelimiter", Variant("<TAB>"), "<TAB>"},
      {"RecordDelimiter", Variant("\\n"), "\\n"},
      {"CheckFirstLine", Variant("HEADER"), "HEADER"},
      {"CheckFirstLine", Variant(""), ""},
      {"EnterData", Variant(0), "0"},
      {"CommitAfterImport", Variant(false), "False"},
      {"DefaultDateFormat", Variant("mdy"), "MDY"},
  };
  for (const TCase& c : cases) {
    SetPropValue(*wizard, c.name, c.value);
    EXPECT_EQ(GetPropValue(*wizard, c.name).ToString(), c.read) << c.name;
  }
  // Setting DefaultDateFormat to "mdy" above changed the import date order outside the wizard too,
  // so it is put back for later tests.
  SetImportDateOrder(TImportDateOrder::YMD);
  EXPECT_EQ(GetPropValue(*wizard, "FileCount").ToInt(), 2);
  const TMethodInfo* files = wizard->ClassType().FindMethod("Files");
  ASSERT_NE(files, nullptr);
  // File indexes start at 0, so 1 is the second file and 2, with two files selected, is already
  // past the end.
  const Variant second[] = {Variant(1)};
  EXPECT_EQ(files->Invoke(*wizard, second).ToString(), folder_.Path() + "/b.txt");
  const Variant past[] = {Variant(2)};
  EXPECT_EQ(files->Invoke(*wizard, past).ToString(), "") << "empty past the end";
  EXPECT_THROW(files->InvokeSet(*wizard, past, Variant("c.txt")), std::exception) << "no name past the end";
  // The edit box shows every name in quotes with a space between them, so a name that contains a
  // space stays readable as one.
  EXPECT_EQ(wizard->FileEdit->text().toStdString(),
            "\"" + folder_.Path() + "/a.txt\" \"" + folder_.Path() + "/b.txt\"");
}

// The ImportWizard object's Files: every selected name at once.
TEST_P(ImportWizardTest, TheWizardObjectsFilesGiveAndTakeEveryNameAtOnce) {
  // Works through the object that scripts get: Files is written and read as an array of names,
  // null stands for no selection, and what is written must also show in the wizard and its edit
  // box.
  InstallImportWizardAutomation();
  OpenOnMatters();
  auto wizard = Wizard(Header(), {});
  const ComPtr<IDispatch> object = wizard->AutomationObject();
  ASSERT_NE(object, nullptr);
  ComPtr<IUnknown> face;
  EXPECT_EQ(object->QueryInterface(qv98::IImportWizard::kIID, face.PutVoid()), S_OK);
  // Gives up the extra reference, which was only needed to show that the object has this
  // interface.
  face = {};
  EXPECT_TRUE(GetPropertyByName(object.Get(), "Files").IsNull()) << "no file selected";

  const auto names = [](std::vector<std::string> files) {
    // Builds a zero-based array of variants. Called with no names it gives an empty array, which
    // is used at the end to clear the selection.
    std::unique_ptr<SafeArray> array = SafeArray::CreateVector(VT_VARIANT, 0, static_cast<ULONG>(files.size()));
    for (std::size_t i = 0; i < files.size(); ++i) array->Put({static_cast<LONG>(i)}, Variant(files[i]));
    return Variant::FromArray(std::move(array));
  };
  CallByName(object.Get(), "Files", DISPATCH_PROPERTYPUT, {names({"/data/first file.txt", "/data/second.txt"})});
  EXPECT_EQ(wizard->SelectedFiles(), (std::vector<std::string>{"/data/first file.txt", "/data/second.txt"}));
  EXPECT_EQ(wizard->FileEdit->text().toStdString(), "\"/data/first file.txt\" \"/data/second.txt\"");
  EXPECT_EQ(GetPropertyByName(object.Get(), "FileCount").ToInt(), 2) << "the published members stay reachable";

  Variant files = GetPropertyByName(object.Get(), "Files");
  ASSERT_TRUE(files.IsObject()) << "an array object";
  // Reading Files gives an object, and its default property has to be resolved before the array
  // itself can be looked at.
  ResolveDefaultProperty(files, true);
  ASSERT_TRUE(files.IsArray());
  // The count is taken from the bounds, so the check holds whatever the lower bound is: for 0 to 1
  // it is 1 - 0 + 1 = 2.
  ASSERT_EQ(files.parray()->UBound(1) - files.parray()->LBound(1) + 1, 2);
  EXPECT_EQ(files.parray()->Get({files.parray()->LBound(1) + 1}).ToString(), "/data/second.txt");

  std::string refused;
  try {
    // A plain number is neither an array nor null. The message is checked as a part of the error
    // text, as the call by name may add words of its own.
    CallByName(object.Get(), "Files", DISPATCH_PROPERTYPUT, {Variant(5)});
  } catch (const std::exception& e) {
    refused = e.what();
  }
  EXPECT_THAT(refused, ::testing::HasSubstr("Assignment to Files must be an array or null."));
  EXPECT_EQ(wizard->SelectedFiles().size(), 2u) << "a refused value selects what was selected";

  CallByName(object.Get(), "Files", DISPATCH_PROPERTYPUT, {names({})});
  EXPECT_TRUE(wizard->SelectedFiles().empty());
  EXPECT_EQ(wizard->FileEdit->text().toStdString(), "");
  EXPECT_TRUE(GetPropertyByName(object.Get(), "Files").IsNull());
}

// The date order is one setting for the whole program and not a member of the wizard. The first
// check relies on the other tests having put YMD back, and this test does the same once its wizard
// is gone.
TEST_P(ImportWizardTest, TheDateFormatSetsTheImportDateOrder) {
  OpenOnMatters();
  auto wizard = std::make_unique<TImportWizard>(Header());
  EXPECT_EQ(ImportDateOrder(), TImportDateOrder::YMD);
  wizard->SetDefaultDateFormat("DMY");
  EXPECT_EQ(ImportDateOrder(), TImportDateOrder::DMY);
  EXPECT_EQ(wizard->GetDefaultDateFormat(), "DMY");
  wizard.reset();
  SetImportDateOrder(TImportDateOrder::YMD);
}

}  // namespace
}  // namespace qv

// The form objects: the login dialog's and the report wizard's fixed children, a form lacking a
// named control, the wizard's pages, and the column picker; small forms with the controls'
// names stand for the program's.

#include "accessibility/acc_forms.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <functional>

#include "foundation/gui/control_hash.h"
#include "tests/support/gui_application.h"

namespace qv {
namespace {

// The parent owns the control, and the object name is the key by which a form object finds it.
// Text is applied only to buttons and labels, since a type such as QComboBox has no setText; for
// other types the argument is ignored, so callers set a line edit's text through the returned
// pointer.
template <class T>
T* Add(QWidget* parent, const char* name, const QString& text = {}) {
  auto* control = new T(parent);
  control->setObjectName(name);
  if constexpr (std::is_base_of_v<QAbstractButton, T> || std::is_base_of_v<QLabel, T>) control->setText(text);
  return control;
}

// Child numbers start at 1, because 0 means the object itself in these calls.
std::vector<std::string> Names(TAccComponent& object) {
  std::vector<std::string> names;
  for (int i = 1; i <= object.Children().GetCount(); ++i) names.push_back(object.Child(i)->Name());
  return names;
}

// The result code is dropped, so a refusal cannot be told from an empty value here; a test that
// cares about S_FALSE calls get_accValue itself.
std::string Value(TAccComponent& object) {
  BStr text;
  object.get_accValue(Variant(0), &text);
  return text.str();
}

class AccFormsTest : public ::testing::Test {
protected:
  // Qt needs its application object before the first widget is constructed.
  void SetUp() override { testing_support::GuiApplication(); }
};

// The login dialog's controls, as the configuration login names them.
std::unique_ptr<QDialog> LoginDialog(bool with_database) {
  auto dialog = std::make_unique<QDialog>();
  QWidget* d = dialog.get();
  // The ampersand stands inside the word, so the expected "DB Type:" shows that it is removed
  // wherever it occurs, not just at the front.
  Add<QLabel>(d, "lbDBType", "D&B Type:");
  Add<QComboBox>(d, "cbDBType");
  Add<QLabel>(d, "lbServer", "&Server:");
  Add<QComboBox>(d, "cbServer");
  // Leaves out the label and the drop-down together and keeps the rest the same, so child
  // positions can be compared between the two forms.
  if (with_database) {
    Add<QLabel>(d, "lbDatabase", "&Database:");
    Add<QComboBox>(d, "cbDatabase");
  }
  Add<QRadioButton>(d, "rbTrustedConnection", "&Trusted connection");
  Add<QRadioButton>(d, "rbStandardSecurity", "S&tandard security");
  Add<QLabel>(d, "lbUserName", "User &Name:");
  Add<QLineEdit>(d, "UserName")->setText("mharlow");
  Add<QLabel>(d, "lbPassword", "&Password:");
  auto* password = Add<QLineEdit>(d, "Password");
  password->setEchoMode(QLineEdit::Password);
  // The field really holds text, so an empty answer in the test means the object withholds it.
  password->setText("secret");
  Add<QCheckBox>(d, "cbRememberPassword", "&Remember password");
  Add<QCheckBox>(d, "cbUseLocalConfig", "Use &local configuration");
  // Each button's text equals its object name, so a list of names shows which control took which
  // place.
  for (const char* name : {"ConnectButton", "LocalizeButton", "SaveAliasButton", "CancelButton", "HelpButton"})
    Add<QPushButton>(d, name, name);
  Add<QCheckBox>(d, "cbAutoStart", "&Automatic start");
  return dialog;
}

TEST_F(AccFormsTest, TheLoginListsItsControlsInOrderAndThePasswordIsProtectedWithoutValue) {
  const auto dialog = LoginDialog(true);
  auto login = MakeAccObject<TAccLogin>(dialog.get(), nullptr);
  EXPECT_EQ(login->Name(), "Login screen");
  // The five labels are not children of their own; they name the control they belong to. Three
  // drop-downs, two radio buttons, two edits, two check boxes, five buttons and the last check box
  // make the 15 entries.
  EXPECT_EQ(Names(*login),
            (std::vector<std::string>{"DB Type:", "Server:", "Database:", "Trusted connection", "Standard security",
                                      "User Name:", "Password:", "Remember password", "Use local configuration",
                                      "ConnectButton", "LocalizeButton", "SaveAliasButton", "CancelButton",
                                      "HelpButton", "Automatic start"}));
  EXPECT_EQ(Value(*login->Child(6)), "mharlow");
  TAccComponent& password = *login->Child(7);
  BStr text;
  // The password object refuses with S_FALSE and leaves the text empty, while its state still
  // tells a client why.
  EXPECT_EQ(password.get_accValue(Variant(0), &text), S_FALSE);
  EXPECT_TRUE(text.str().empty());
  Variant state;
  password.get_accState(Variant(0), &state);
  EXPECT_TRUE(state.lVal() & acc::STATE_SYSTEM_PROTECTED);
  login->Detach();
}

TEST_F(AccFormsTest, AFormLackingANamedControlStillBuildsWithAnObjectOverNothing) {
  const auto dialog = LoginDialog(false);
  auto login = MakeAccObject<TAccLogin>(dialog.get(), nullptr);
  // Positions are fixed by the list of expected names, not by what the dialog holds: place 3 stays
  // for the database drop-down, so the user name is still child 6.
  ASSERT_EQ(login->Children().GetCount(), 15) << "the missing drop-down keeps its place";
  TAccComponent& missing = *login->Child(3);
  EXPECT_EQ(missing.Described(), nullptr);
  BStr name;
  EXPECT_EQ(missing.get_accName(Variant(0), &name), S_FALSE) << "an object over nothing";
  EXPECT_EQ(Value(*login->Child(6)), "mharlow") << "the next ones describe their controls";
  login->Detach();
}

// The wizard's fixed part and two of its pages.
struct TWizardForm {
  // The dialog must be declared before the stack, because members are initialised in declaration
  // order and the stack's initialiser uses dialog.get(). The raw pointers belong to the dialog's
  // widget tree and are valid only as long as it is.
  std::unique_ptr<QDialog> dialog = std::make_unique<QDialog>();
  QStackedWidget* pages = Add<QStackedWidget>(dialog.get(), "pcWizard");
  QWidget* info = nullptr;
  QWidget* title = nullptr;
  TWizardForm() {
    dialog->setWindowTitle("Notebook Report Wizard - Step 1 of 2");
    for (const char* name : {"bHelp", "bCancel", "bBack", "bNext", "bSave", "bFinish"})
      Add<QPushButton>(dialog.get(), name, name);
    info = Add<QWidget>(pages, "tsInfo");
    info->setWindowTitle("Report Information");
    Add<QLabel>(info, "Label5", "Welcome");
    Add<QCheckBox>(info, "cbDisplayStep1", "&Display this step");
    title = Add<QWidget>(pages, "tsTitle");
    title->setWindowTitle("Report Title");
    Add<QCheckBox>(title, "cbFirmName", "F&irm Name:");
    // The edit has no label of its own; the check box before it supplies its name.
    Add<QLineEdit>(title, "eFirmName");
    auto* orientation = Add<QGroupBox>(title, "rgOrientation");
    orientation->setTitle("Orientation");
    Add<QRadioButton>(orientation, "portrait", "Portrait")->setChecked(true);
    Add<QRadioButton>(orientation, "landscape", "Landscape");
    pages->addWidget(info);
    pages->addWidget(title);
  }
};

TEST_F(AccFormsTest, TheWizardListsButtonsThenPagesAndTracksTheCurrentPage) {
  TWizardForm form;
  auto wizard = MakeAccObject<TAccReportWizard>(form.dialog.get(), nullptr);
  EXPECT_EQ(wizard->Description(), "A Notebook Report Wizard window");
  const std::vector<std::string> names = Names(*wizard);
  // Stops the test before the range below, which would run past the end of a list shorter than
  // eight.
  ASSERT_GE(names.size(), 10u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 8),
            (std::vector<std::string>{"bHelp", "bCancel", "bBack", "bNext", "bSave", "bFinish", "Report Information",
                                      "Report Title"}));
  // Six buttons and two pages make eight, and two more children follow them. A page added later
  // therefore becomes child 11.
  EXPECT_EQ(names.size(), 10u) << "no tabs page without tsTabs";
  TAccComponent& title = *wizard->Child(8);
  ASSERT_GE(title.Children().GetCount(), 3);
  EXPECT_EQ(title.Child(3)->Name(), "Firm Name:") << "the firm name's editor is named by its check box";
  EXPECT_EQ(Value(*title.Child(10)), "Portrait") << "the orientation radio group";

  TAccEventRecorder events;
  wizard->SetCurrentPage(form.info);
  // The recorder is not cleared between the checks: two calls bring the count to 2, and it must
  // still be 2 after the title page is set again.
  wizard->SetCurrentPage(form.title);
  EXPECT_EQ(events.Of(acc::EVENT_OBJECT_STATECHANGE).size(), 2u);
  wizard->SetCurrentPage(form.title);
  EXPECT_EQ(events.Of(acc::EVENT_OBJECT_STATECHANGE).size(), 2u) << "the same page again raises nothing";
  Variant state;
  wizard->Child(7)->get_accState(Variant(0), &state);
  // Masking and comparing requires both bits; a plain truth test would pass with just one of them.
  // Child 7 is the information page, the first after the six buttons.
  EXPECT_EQ(state.lVal() & (acc::STATE_SYSTEM_INVISIBLE | acc::STATE_SYSTEM_OFFSCREEN),
            acc::STATE_SYSTEM_INVISIBLE | acc::STATE_SYSTEM_OFFSCREEN);
  wizard->Child(8)->get_accState(Variant(0), &state);
  EXPECT_FALSE(state.lVal() & acc::STATE_SYSTEM_OFFSCREEN) << "the current page is on screen";

  // A page made for a tab is listed under its sheet, once, and leaves with it.
  auto* sheet = Add<QWidget>(form.pages, "tsTab1");
  sheet->setWindowTitle("Parties Tab");
  Add<QLabel>(sheet, "lTabCaption", "Parties Column Layout and Selection");
  wizard->AddPage(sheet);
  // The second call for the same sheet must change nothing: the count goes from 10 to 11, not 12.
  wizard->AddPage(sheet);
  const int pages = wizard->Children().GetCount();
  EXPECT_EQ(pages, 11);
  EXPECT_EQ(wizard->Child(pages)->Name(), "Parties Tab");
  // The list is keyed by the widget's address cut to 32 bits, so the lookup must convert it the
  // same way. IndexOf counts from 0 and Child from 1, hence child 11 is found at index 10.
  EXPECT_EQ(wizard->Children().IndexOf(static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(sheet))), pages - 1);
  // This reference keeps the page object alive after its removal, so that it can still be asked
  // for its name and answer that it is disconnected.
  ComPtr<TAccComponent> page(wizard->Child(pages));
  wizard->RemovePage(sheet);
  EXPECT_EQ(wizard->Children().GetCount(), 10);
  BStr name;
  EXPECT_EQ(page->get_accName(Variant(0), &name), RPC_E_DISCONNECTED);
  wizard->Detach();
}

TEST_F(AccFormsTest, AColumnPickerListsItsListAndButtonsWithoutBuildingTheItems) {
  QDialog picker;
  auto* columns = Add<QTreeWidget>(&picker, "lvColumns");
  // The tree holds a real item, so the count of zero below shows that the picker leaves it out
  // rather than finding none.
  new QTreeWidgetItem(columns, QStringList{"Matter Name"});
  for (const char* name : {"bSelectAll", "bSelectNone", "BitBtn1", "BitBtn2"}) Add<QPushButton>(&picker, name, name);
  auto object = MakeAccObject<TAccGetColList>(&picker, nullptr);
  EXPECT_EQ(object->Name(), "Select Columns");
  // The list has no label, so its name is empty, yet it still takes the first place.
  EXPECT_EQ(Names(*object), (std::vector<std::string>{"", "bSelectAll", "bSelectNone", "BitBtn1", "BitBtn2"}));
  EXPECT_EQ(object->Child(1)->Children().GetCount(), 0) << "the list's items are not built";
  object->Detach();
}

TEST_F(AccFormsTest, OnlyTheListedFormClassesGetAnObject) {
  QDialog plain;
  // A dialog of an unlisted class and a null form both give an empty result, so callers must test
  // it before use.
  EXPECT_FALSE(MakeFormObject(&plain, nullptr));
  EXPECT_FALSE(MakeFormObject(nullptr, nullptr));
}

}  // namespace
}  // namespace qv

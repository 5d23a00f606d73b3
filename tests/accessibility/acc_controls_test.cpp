// The control objects over a dialog with every kind of control, and the main-window objects
// over a main window's bars, side bar and status bar.

#include "accessibility/acc_controls.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "accessibility/acc_adapter.h"
#include "foundation/gui/control_hash.h"
#include "tests/support/gui_application.h"

namespace qv {
namespace {

std::string Text(HRESULT (TAccComponent::*member)(const Variant&, BStr*), TAccComponent& object) {
  BStr text;
  (object.*member)(Variant(0), &text);
  return text.str();
}

std::int32_t State(TAccComponent& object) {
  Variant state;
  object.get_accState(Variant(0), &state);
  return state.vt() == VT_I4 ? state.lVal() : -1;
}

// A dialog with one control of every kind, each with its object under the form's object.
class AccControlsTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing_support::GuiApplication();
    InstallAccessibility();
    form_ = std::make_unique<QWidget>();
    form_->setWindowTitle("Matter &details");
    form_->resize(400, 400);
    group_ = new QGroupBox("Group", form_.get());
    label_ = new QLabel("Client:", form_.get());
    check_ = new QCheckBox("&Billable", form_.get());
    radios_ = new QGroupBox("&Kind", form_.get());
    for (const char* kind : {"Litigation", "Advice", "Other"}) new QRadioButton(kind, radios_);
    view_ = new QTreeWidget(form_.get());
    for (const char* item : {"Open", "Closed"}) {
      auto* entry = new QTreeWidgetItem(view_, QStringList{item});
      entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
      entry->setCheckState(0, Qt::Checked);
    }
    list_ = new QListWidget(form_.get());
    list_->addItems({"Alpha", "Beta"});
    button_ = new QPushButton("&Save", form_.get());
    combo_ = new QComboBox(form_.get());
    combo_->addItems({"Own text"});
    edit_ = new QLineEdit(form_.get());
    edit_->setGeometry(10, 300, 120, 20);

    form_object_ = MakeAccObject<TAccForm>(form_.get(), nullptr);
    Add(MakeAccObject<TAccGroupBox>(group_, form_object_.Get()));
    Add(MakeAccObject<TAccText>(label_, form_object_.Get()));
    Add(MakeAccObject<TAccCheckbox>(check_, form_object_.Get()));
    Add(MakeAccObject<TAccRadioGroup>(radios_, form_object_.Get()));
    Add(MakeAccObject<TAccListView>(view_, form_object_.Get()));
    Add(MakeAccObject<TAccListBox>(list_, form_object_.Get()));
    Add(MakeAccObject<TAccButton>(button_, form_object_.Get()));
    Add(MakeAccObject<TAccDropDown>(combo_, form_object_.Get(), "&Status"));
    Add(MakeAccObject<TAccEditBox>(edit_, form_object_.Get(), "Matter &name"));
    form_->show();
  }
  void TearDown() override {
    form_object_->Detach();
    for (auto& object : objects_) object->Detach();
    EXPECT_EQ(ControlHash().Count(), 0);
  }
  template <class T>
  T* Add(ComPtr<T> object) {
    objects_.push_back(object);
    return object.Get();
  }
  TAccComponent& Of(QWidget* control) { return *AccessibleComponent(LookupAccessible(control).Get()); }

  std::unique_ptr<QWidget> form_;
  QGroupBox* group_;
  QLabel* label_;
  QCheckBox* check_;
  QGroupBox* radios_;
  QTreeWidget* view_;
  QListWidget* list_;
  QPushButton* button_;
  QComboBox* combo_;
  QLineEdit* edit_;
  ComPtr<TAccForm> form_object_;
  std::vector<ComPtr<TAccComponent>> objects_;
};

TEST_F(AccControlsTest, EveryKindHasItsRoleNameDescriptionActionAndShortcut) {
  struct Case {
    QWidget* control;
    std::int32_t role;
    const char* name;
    const char* description;
    const char* action;
    const char* shortcut;
  };
  const Case cases[] = {
      {group_, 20, "Group Box", "A group box", "", ""},
      {label_, 41, "Text Box", "A static text box", "", ""},
      {check_, 44, "Billable", "A check box control", "Toggle this check box", "B"},
      {radios_, 20, "Kind", "", "", ""},
      {view_, 33, "", "A list view control", "", ""},
      {list_, 33, "", "A list box control", "", ""},
      {button_, 43, "Save", "A button", "Click this button", "S"},
      {combo_, 34, "Status", "A drop down control", "Toggle the drop down list", ""},
      {edit_, 42, "Matter name", "A text editor box", "Edit this control", "n"},
      {form_.get(), 9, "Matter &details", "", "Close this form", ""},
  };
  for (const Case& c : cases) {
    TAccComponent& object = Of(c.control);
    SCOPED_TRACE(c.name);
    Variant role;
    ASSERT_EQ(object.get_accRole(Variant(0), &role), S_OK);
    EXPECT_EQ(role.lVal(), c.role);
    EXPECT_EQ(Text(&TAccComponent::OnGetName, object), c.name);
    EXPECT_EQ(Text(&TAccComponent::OnGetDescription, object), c.description);
    EXPECT_EQ(Text(&TAccComponent::OnGetDefaultAction, object), c.action);
    EXPECT_EQ(Text(&TAccComponent::OnGetKeyboardShortcut, object), c.shortcut);
  }
}

TEST_F(AccControlsTest, CheckBoxValuesCheckOnAnyTextButBlanks) {
  TAccComponent& object = Of(check_);
  struct Case {
    const char* written;
    bool checked;
  };
  const Case cases[] = {{"yes", true}, {"   ", false}, {"x", true}, {"", false}, {" 0 ", true}};
  for (const Case& c : cases) {
    EXPECT_EQ(object.put_accValue(Variant(0), BStr(c.written)), S_OK);
    EXPECT_EQ(check_->isChecked(), c.checked) << "'" << c.written << "'";
    EXPECT_EQ(Text(&TAccComponent::OnGetValue, object), c.checked ? "checked" : "");
  }
  EXPECT_EQ(object.accDoDefaultAction(Variant(0)), S_OK);
  EXPECT_FALSE(check_->isChecked()) << "the default action toggles";
  EXPECT_EQ(object.accDoDefaultAction(Variant(0)), S_OK);
  EXPECT_TRUE(check_->isChecked());
}

TEST_F(AccControlsTest, RadioGroupsAndTheirButtons) {
  TAccComponent& group = Of(radios_);
  std::int32_t count = 0;
  ASSERT_EQ(group.get_accChildCount(&count), S_OK);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(Text(&TAccComponent::OnGetValue, group), "") << "nothing selected";
  EXPECT_EQ(group.put_accValue(Variant(0), BStr("advice")), S_OK);
  EXPECT_EQ(Text(&TAccComponent::OnGetValue, group), "Advice");

  TAccComponent& advice = *group.Child(2);
  EXPECT_EQ(advice.Name(), "Advice");
  EXPECT_EQ(advice.accDoDefaultAction(Variant(0)), S_OK);
  EXPECT_EQ(Text(&TAccComponent::OnGetValue, advice), "checked") << "a checked radio stays checked";
  BStr value;
  EXPECT_EQ(group.get_accValue(Variant(1), &value), S_OK) << "answered by child 1";
  EXPECT_EQ(value, "");

  EXPECT_EQ(group.put_accValue(Variant(0), BStr("nothing like it")), S_OK);
  EXPECT_EQ(Text(&TAccComponent::OnGetValue, group), "") << "no match selects nothing";
}

TEST_F(AccControlsTest, ListsReportTheirSelectionAndBuildItemsOnRequest) {
  TAccComponent& view = Of(view_);
  std::int32_t count = -1;
  view.get_accChildCount(&count);
  EXPECT_EQ(count, 0) << "built only when asked";
  view.BuildChildren();
  view.get_accChildCount(&count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(Text(&TAccComponent::OnGetValue, *view.Child(2)), "Closed");
  EXPECT_EQ(Text(&TAccComponent::OnGetName, *view.Child(2)), "List Item");

  EXPECT_EQ(Text(&TAccComponent::OnGetValue, view), "");
  EXPECT_EQ(view.put_accValue(Variant(0), BStr("OPEN")), S_OK);
  EXPECT_EQ(Text(&TAccComponent::OnGetValue, view), "Open (Checked)");
  view_->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(Text(&TAccComponent::OnGetValue, view), "Open (Unchecked)");

  TAccComponent& list = Of(list_);
  list_->setCurrentRow(1);
  EXPECT_EQ(Text(&TAccComponent::OnGetValue, list), "Beta");
  EXPECT_EQ(list.put_accValue(Variant(0), BStr("Alpha")), S_FALSE) << "a list box takes no value";
}

TEST_F(AccControlsTest, HitTestsIncludeTheEdgesAndNothingBeyond) {
  TAccComponent& edit = Of(edit_);
  std::int32_t left, top, width, height;
  ASSERT_EQ(edit.accLocation(&left, &top, &width, &height, Variant(0)), S_OK);
  EXPECT_EQ(width, 120);
  EXPECT_EQ(height, 20);
  struct Case {
    std::int32_t x, y;
    HRESULT hr;
  };
  const Case cases[] = {
      {left, top, S_OK},
      {left + width, top + height, S_OK},  // the right and bottom edges
      {left + width + 1, top, S_FALSE},
      {left, top - 1, S_FALSE},
  };
  for (const Case& c : cases) {
    Variant child;
    EXPECT_EQ(edit.accHitTest(c.x, c.y, &child), c.hr) << c.x << "," << c.y;
    if (c.hr == S_OK) {
      EXPECT_EQ(child.lVal(), 0);
    } else {
      EXPECT_TRUE(child.IsMissing());
    }
  }
}

TEST_F(AccControlsTest, AHiddenFormMakesItsControlsInvisibleAndADisabledOneUnavailable) {
  TAccComponent& button = Of(button_);
  EXPECT_FALSE(State(button) & acc::STATE_SYSTEM_INVISIBLE);
  form_->hide();
  EXPECT_TRUE(State(button) & acc::STATE_SYSTEM_INVISIBLE) << "the button itself is not hidden";
  form_->show();
  button_->setEnabled(false);
  EXPECT_TRUE(State(button) & acc::STATE_SYSTEM_UNAVAILABLE);
  int clicks = 0;
  QObject::connect(button_, &QPushButton::clicked, [&] { ++clicks; });
  EXPECT_EQ(button.accDoDefaultAction(Variant(0)), S_FALSE);
  button_->setEnabled(true);
  EXPECT_EQ(button.accDoDefaultAction(Variant(0)), S_OK);
  EXPECT_EQ(clicks, 1);
}

TEST_F(AccControlsTest, AlertStateIsReportedOnce) {
  TAccComponent& edit = Of(edit_);
  edit.Alert(0x4000000);
  EXPECT_TRUE(State(edit) & 0x4000000);
  EXPECT_FALSE(State(edit) & 0x4000000);
}

TEST_F(AccControlsTest, PasswordAndReadOnlyEditorsAreProtected) {
  TAccComponent& edit = Of(edit_);
  edit_->setText("secret");
  EXPECT_EQ(Text(&TAccComponent::OnGetValue, edit), "secret");
  edit_->setEchoMode(QLineEdit::Password);
  BStr value;
  EXPECT_EQ(edit.get_accValue(Variant(0), &value), S_FALSE);
  EXPECT_TRUE(value.empty()) << "a password is never read out";
  EXPECT_TRUE(State(edit) & acc::STATE_SYSTEM_PROTECTED);
  EXPECT_TRUE(QtState(State(edit)).passwordEdit);

  edit_->setEchoMode(QLineEdit::Normal);
  edit_->setReadOnly(true);
  TAccEventRecorder recorder;
  EXPECT_EQ(edit.put_accValue(Variant(0), BStr("changed")), S_FALSE);
  EXPECT_EQ(edit_->text(), "secret");
  EXPECT_TRUE(recorder.Events().empty()) << "a refused value raises nothing";
  edit_->setReadOnly(false);
  EXPECT_EQ(edit.put_accValue(Variant(0), BStr("changed")), S_OK);
  EXPECT_EQ(edit_->text(), "changed");
  EXPECT_EQ(recorder.Of(acc::EVENT_OBJECT_VALUECHANGE).size(), 1U);
}

TEST_F(AccControlsTest, TheFactoryPublishesTheObjectsThroughQt) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(check_);
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->text(QAccessible::Name), "Billable");
  EXPECT_EQ(iface->role(), QAccessible::CheckBox);
  ASSERT_NE(iface->actionInterface(), nullptr);
  EXPECT_EQ(iface->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
  EXPECT_EQ(iface->actionInterface()->localizedActionDescription(QAccessibleActionInterface::pressAction()),
            "Toggle this check box");
  iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_FALSE(check_->isChecked()) << "the action runs from the event loop";
  QCoreApplication::processEvents();
  EXPECT_TRUE(check_->isChecked());
  QAccessibleInterface* form = iface->parent();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->object(), form_.get());

  // An editor's text reads and writes through its value; a password editor shows none.
  edit_->setText("Smith");
  QAccessibleInterface* editor = QAccessible::queryAccessibleInterface(edit_);
  ASSERT_NE(editor->textInterface(), nullptr);
  EXPECT_EQ(editor->textInterface()->text(0, editor->textInterface()->characterCount()), "Smith");
  editor->editableTextInterface()->insertText(5, " & Co");
  EXPECT_EQ(edit_->text(), "Smith & Co");
  edit_->setEchoMode(QLineEdit::Password);
  EXPECT_EQ(editor->textInterface()->characterCount(), 0);
  EXPECT_TRUE(editor->state().passwordEdit);
  EXPECT_EQ(iface->textInterface(), nullptr) << "a check box has no text";

  // A widget Qt described before it was registered gets the object's interface.
  auto* late = new QPushButton("&Later", form_.get());
  EXPECT_EQ(QAccessible::queryAccessibleInterface(late)->text(QAccessible::Description), "");
  Add(MakeAccObject<TAccButton>(late, form_object_.Get()));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(late)->text(QAccessible::Description), "A button");

  // A detached object leaves the widget to Qt's own interface.
  Of(late).Detach();
  EXPECT_EQ(QAccessible::queryAccessibleInterface(late)->text(QAccessible::Description), "");
}

}  // namespace
}  // namespace qv

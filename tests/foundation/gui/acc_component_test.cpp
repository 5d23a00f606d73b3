#include "foundation/gui/acc_component.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QWidget>
#include <stdexcept>

#include "foundation/gui/acc_hooks.h"
#include "foundation/gui/control_hash.h"
#include "tests/support/gui_application.h"

namespace qv {
namespace {

// An object with a fixed name whose children are given by the test.
class TNamed : public TAccComponent {
public:
  TNamed(QObject* described, TAccComponent* parent, std::string name) : TAccComponent(described, parent) {
    SetName(std::move(name));
    SetRole(acc::ROLE_SYSTEM_WINDOW);
  }
  TNamed* Add(QObject* described, std::string name) {
    auto child = MakeAccObject<TNamed>(described, this, std::move(name));
    AddChild(Children().GetCount() + 1, child.Get());
    return child.Get();
  }
};

// An object whose name handler fails the way a broken described element would.
class TThrowing : public TAccComponent {
public:
  using TAccComponent::TAccComponent;
  HRESULT OnGetName(const Variant&, BStr*) override { throw std::runtime_error("broken"); }
};

std::string NameOf(IAccessible* object, const Variant& child = Variant(0)) {
  BStr name;
  object->get_accName(child, &name);
  return name.str();
}

class AccComponentTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing_support::GuiApplication();
    window_ = std::make_unique<QWidget>();
    root_ = MakeAccObject<TNamed>(window_.get(), nullptr, "root");
    // Elements that are no widgets (bar links, tree nodes).
    first_ = root_->Add(&elements_[0], "first");
    second_ = root_->Add(&elements_[1], "second");
    third_ = root_->Add(&elements_[2], "third");
  }
  void TearDown() override {
    root_->Detach();
    EXPECT_EQ(ControlHash().Count(), 0) << "every object left the table";
  }

  std::unique_ptr<QWidget> window_;
  QObject elements_[3];
  ComPtr<TNamed> root_;
  TNamed* first_ = nullptr;
  TNamed* second_ = nullptr;
  TNamed* third_ = nullptr;
};

TEST_F(AccComponentTest, ChildIdsCountFromOneInInsertionOrder) {
  struct Case {
    Variant child;
    HRESULT hr;
    const char* name;  // null: no object
  };
  const Variant dispatch_of_second(second_->Dispatch());
  const Case cases[] = {
      {Variant(0), S_OK, "root"},           {Variant(1), S_OK, "first"},
      {Variant(3), S_OK, "third"},          {Variant(4), S_FALSE, nullptr},  // count + 1
      {Variant(-1), S_FALSE, nullptr},      {Variant(), E_INVALIDARG, nullptr},
      {Variant("1"), S_FALSE, nullptr},  // another kind
      {dispatch_of_second, S_OK, "second"},
  };
  for (const Case& c : cases) {
    ComPtr<IDispatch> found;
    EXPECT_EQ(root_->get_accChild(c.child, found.Put()), c.hr) << (c.name ? c.name : "none");
    if (!c.name) {
      EXPECT_FALSE(found);
      continue;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(AccessibleComponent(found.Get())->Name(), c.name);
  }
  std::int32_t count = 0;
  EXPECT_EQ(root_->get_accChildCount(&count), S_OK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(NameOf(root_.Get(), Variant(2)), "second") << "a text member is answered by the child";
}

TEST_F(AccComponentTest, NavigationStopsAtTheEndsOfTheSiblings) {
  struct Case {
    TAccComponent* from;
    std::int32_t direction;
    const char* name;  // null: S_FALSE with nothing
  };
  const Case cases[] = {
      {root_.Get(), acc::NAVDIR_FIRSTCHILD, "first"},
      {root_.Get(), acc::NAVDIR_LASTCHILD, "third"},
      {first_, acc::NAVDIR_NEXT, "second"},
      {second_, acc::NAVDIR_DOWN, "third"},
      {third_, acc::NAVDIR_NEXT, nullptr},
      {third_, acc::NAVDIR_RIGHT, nullptr},
      {first_, acc::NAVDIR_PREVIOUS, nullptr},
      {second_, acc::NAVDIR_UP, "first"},
      {first_, acc::NAVDIR_FIRSTCHILD, nullptr},
      {root_.Get(), acc::NAVDIR_NEXT, nullptr},
      {second_, 9, nullptr},
      {second_, 0, nullptr},
  };
  for (const Case& c : cases) {
    Variant end;
    const HRESULT hr = c.from->accNavigate(c.direction, Variant(0), &end);
    SCOPED_TRACE(c.from->Name() + " " + std::to_string(c.direction));
    if (!c.name) {
      EXPECT_EQ(hr, S_FALSE);
      EXPECT_TRUE(end.IsEmpty());
      continue;
    }
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(end.vt(), VT_DISPATCH);
    EXPECT_EQ(AccessibleComponent(end.pdispVal())->Name(), c.name);
  }
  Variant end;
  EXPECT_EQ(root_->accNavigate(acc::NAVDIR_NEXT, Variant(1), &end), S_OK) << "from a child id";
  EXPECT_EQ(AccessibleComponent(end.pdispVal())->Name(), "second");
}

TEST_F(AccComponentTest, DetachCascadesAndEveryMemberThenAnswersDisconnected) {
  QObject element;
  TNamed* grandchild = second_->Add(&element, "grandchild");
  root_->Detach();
  for (TAccComponent* object : {static_cast<TAccComponent*>(root_.Get()), static_cast<TAccComponent*>(grandchild)}) {
    BStr name;
    EXPECT_EQ(object->get_accName(Variant(0), &name), RPC_E_DISCONNECTED);
    EXPECT_TRUE(name.empty());
    Variant role;
    EXPECT_EQ(object->get_accRole(Variant(0), &role), RPC_E_DISCONNECTED);
    std::int32_t left, top, width, height;
    EXPECT_EQ(object->accLocation(&left, &top, &width, &height, Variant(0)), RPC_E_DISCONNECTED);
  }
  EXPECT_EQ(grandchild->Name(), "grandchild") << "texts are kept";
  EXPECT_EQ(ControlHash().Count(), 0);
  root_->Detach();  // again: nothing happens
}

TEST_F(AccComponentTest, TheTableHoldsADescribedWidgetAndEveryObjectByAddress) {
  EXPECT_EQ(AccessibleComponent(LookupAccessible(window_.get()).Get()), root_.Get());
  EXPECT_EQ(AccessibleComponent(LookupAccessible(root_.Get()).Get()), root_.Get());
  EXPECT_EQ(AccessibleComponent(LookupAccessible(first_).Get()), first_) << "an object over no widget";
  EXPECT_EQ(ControlHash().Count(), 5);

  struct Case {
    std::int64_t object_id;
    TAccComponent* expected;
  };
  const Case cases[] = {
      {acc::OBJID_CLIENT, root_.Get()},
      {acc::OBJID_WINDOW, root_.Get()},
      {-49, root_.Get()},
      {-50, nullptr},  // an address nobody registered
      {reinterpret_cast<std::intptr_t>(second_), second_},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AccessibleComponent(AccessibleObjectFor(window_.get(), c.object_id).Get()), c.expected) << c.object_id;
  QWidget other;
  EXPECT_FALSE(AccessibleObjectFor(&other, acc::OBJID_CLIENT)) << "a window not in the table";
  EXPECT_FALSE(LookupAccessible(&elements_[0])) << "an element that is no widget is not entered";
}

TEST_F(AccComponentTest, ControlKeysHashOverTheirDecimalText) {
  class TProbe : public TControlHash {
  public:
    using TControlHash::Hash;
  } probe;
  EXPECT_EQ(probe.Hash(Variant(7LL)), '7' & 255);
  EXPECT_EQ(probe.Hash(Variant(12LL)), ('1' * 37 + '2') & 255);
  // 16 digits: every second character, multiplied by 39.
  std::uint32_t expected = 0;
  const std::string text = "1234567890123456";
  for (std::size_t i = 0; i < text.size(); i += 2) expected = expected * 39 + static_cast<unsigned char>(text[i]);
  EXPECT_EQ(probe.Hash(Variant(1234567890123456LL)), static_cast<std::int32_t>(expected & 255));
}

TEST_F(AccComponentTest, DestroyIsRaisedOnlyOnTheObjectsOwnWindow) {
  TAccEventRecorder recorder;
  first_->Notify(acc::EVENT_OBJECT_DESTROY);
  EXPECT_TRUE(recorder.Events().empty()) << "no window of its own";
  first_->Notify(acc::EVENT_OBJECT_SHOW);
  root_->Notify(acc::EVENT_OBJECT_DESTROY);
  const std::vector<TAccEvent> expected = {
      {acc::EVENT_OBJECT_SHOW, window_.get(), reinterpret_cast<std::intptr_t>(first_), 0},
      {acc::EVENT_OBJECT_DESTROY, window_.get(), reinterpret_cast<std::intptr_t>(root_.Get()), 0},
  };
  EXPECT_EQ(recorder.Events(), expected);
}

TEST_F(AccComponentTest, AlertIsReportedWithItsWindowOnly) {
  TAccEventRecorder recorder;
  first_->Alert(acc::STATE_SYSTEM_FOCUSED);
  ASSERT_EQ(recorder.Of(acc::EVENT_SYSTEM_ALERT).size(), 1U);
  auto orphan = MakeAccObject<TNamed>(nullptr, nullptr, "orphan");
  orphan->Alert(acc::STATE_SYSTEM_FOCUSED);
  EXPECT_EQ(recorder.Of(acc::EVENT_SYSTEM_ALERT).size(), 1U) << "without a window nothing is raised";
  orphan->Detach();
}

TEST_F(AccComponentTest, AnExceptionInAHandlerBecomesEFail) {
  auto broken = MakeAccObject<TThrowing>(nullptr, nullptr);
  BStr name("stale");
  EXPECT_EQ(broken->get_accName(Variant(0), &name), E_FAIL);
  EXPECT_TRUE(name.empty());
  broken->Detach();
}

TEST_F(AccComponentTest, TheInterfaceAnswersByNameThroughItsTypeLibrary) {
  DISPID id = 0;
  const std::string member = "accName";
  ASSERT_EQ(root_->GetIDsOfNames(GUID_NULL, &member, 1, 0, &id), S_OK);
  EXPECT_EQ(id, -5003);
  Variant argument(0);
  DISPPARAMS params{&argument, nullptr, 1, 0};
  Variant result;
  ASSERT_EQ(root_->Invoke(id, GUID_NULL, 0, DISPATCH_PROPERTYGET, &params, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.StrView(), "root");
}

// The GUI hooks, over widgets that are registered in the table.
class AccHooksTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing_support::GuiApplication();
    InstallAccessibilityHooks();
  }
};

TEST_F(AccHooksTest, ShowAndHideOnlyUnderAVisibleParent) {
  QWidget form;
  auto* edit = new QLineEdit(&form);
  auto form_object = MakeAccObject<TNamed>(&form, nullptr, "form");
  TNamed* edit_object = form_object->Add(edit, "edit");
  const std::int64_t id = reinterpret_cast<std::intptr_t>(edit_object);
  TAccEventRecorder recorder;
  edit->hide();
  edit->show();
  EXPECT_TRUE(recorder.Events().empty()) << "the form is not visible";
  form.show();
  recorder.Clear();
  edit->hide();
  edit->show();
  const std::vector<TAccEvent> expected = {{acc::EVENT_OBJECT_HIDE, edit, id, 0},
                                           {acc::EVENT_OBJECT_SHOW, edit, id, 0}};
  EXPECT_EQ(recorder.Events(), expected);
  form_object->Detach();
}

TEST_F(AccHooksTest, AModalDialogEndsOnceHoweverItIsDropped) {
  auto dialog = std::make_unique<QDialog>();
  dialog->setModal(true);
  auto object = MakeAccObject<TNamed>(dialog.get(), nullptr, "dialog");
  TAccEventRecorder recorder;
  dialog->show();
  EXPECT_EQ(recorder.Of(acc::EVENT_SYSTEM_DIALOGSTART).size(), 1U);
  dialog.reset();  // the error path: the dialog goes while shown
  EXPECT_EQ(recorder.Of(acc::EVENT_SYSTEM_DIALOGEND).size(), 1U);
  object->Detach();
}

TEST_F(AccHooksTest, AModalDialogEndedNormallyEndsOnce) {
  QDialog dialog;
  dialog.setModal(true);
  auto object = MakeAccObject<TNamed>(&dialog, nullptr, "dialog");
  TAccEventRecorder recorder;
  dialog.show();
  dialog.reject();
  dialog.hide();
  EXPECT_EQ(recorder.Of(acc::EVENT_SYSTEM_DIALOGEND).size(), 1U);
  object->Detach();
}

TEST_F(AccHooksTest, FocusRaisesFocusThenSelectionOnTheFocusedObject) {
  QWidget form;
  auto* edit = new QLineEdit(&form);
  auto* other = new QLineEdit(&form);
  auto form_object = MakeAccObject<TNamed>(&form, nullptr, "form");
  TNamed* edit_object = form_object->Add(edit, "edit");
  form.show();
  QApplication::setActiveWindow(&form);
  other->setFocus();
  TAccEventRecorder recorder;
  edit->setFocus();
  const std::int64_t id = reinterpret_cast<std::intptr_t>(edit_object);
  const std::vector<TAccEvent> expected = {{acc::EVENT_OBJECT_FOCUS, edit, id, 0},
                                           {acc::EVENT_OBJECT_SELECTION, edit, id, 0}};
  EXPECT_EQ(recorder.Events(), expected);
  recorder.Clear();
  other->setFocus();
  EXPECT_TRUE(recorder.Events().empty()) << "a widget not in the table";
  form_object->Detach();
}

}  // namespace
}  // namespace qv

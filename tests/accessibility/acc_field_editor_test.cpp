// The edit-box object over a data-bound field editor: its value is the editor's value, and a
// written value reaches the editor as a field change.

#include <gtest/gtest.h>

#include "accessibility/acc_controls.h"
#include "tests/controls/field_editor_fixture.h"

namespace qv {
namespace {

using testing_support::FieldEditorFixture;
using testing_support::OnEveryBackend;

// Every case runs once for each backend ConfigBackends() gives.
class AccFieldEditorTest : public OnEveryBackend<FieldEditorFixture> {
protected:
  // Call it once per test: a second call would replace the component while the earlier editor
  // still refers to its column.
  TQvEdit& NewEditor() {
    component_ = NewGridComponent();
    TColumnComponent& column = AddColumn(*component_, "matter_name", 1);
    editor_ = std::make_unique<TQvEdit>(&column, &Session());
    editor_->CreateControl();
    return *editor_;
  }
  std::unique_ptr<TGridComponent> component_;
  std::unique_ptr<TQvEdit> editor_;
};

INSTANTIATE_TEST_SUITE_P(Demo, AccFieldEditorTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(AccFieldEditorTest, TheValueIsTheEditorsValueAndAWrittenValueMarksTheField) {
  TQvEdit& editor = NewEditor();
  QWidget form;
  auto form_object = MakeAccObject<TAccForm>(&form, nullptr);
  // One caption gives two answers: the name drops the ampersand, and the letter after it becomes
  // the shortcut "M".
  auto object = MakeAccObject<TAccEditBox>(&editor, form_object.Get(), "&Matter name");
  EXPECT_EQ(object->Name(), "Matter name");
  EXPECT_EQ(object->KeyboardShortcut(), "M");
  editor.LoadText("Smith v. Jones");
  BStr value;
  ASSERT_EQ(object->get_accValue(Variant(0), &value), S_OK);
  EXPECT_EQ(value, "Smith v. Jones");

  // Recording starts after LoadText, so the count of one below belongs to the written value alone.
  TAccEventRecorder recorder;
  ASSERT_EQ(object->put_accValue(Variant(0), BStr("Doe v. Roe")), S_OK);
  EXPECT_EQ(editor.GetDataValue(), "Doe v. Roe");
  EXPECT_TRUE(editor.GetModified());
  EXPECT_EQ(recorder.Of(acc::EVENT_OBJECT_VALUECHANGE).size(), 1U);

  editor.SetReadOnly(true);
  // Drops the event of the accepted write; otherwise the empty list expected below could not speak
  // for the refused one.
  recorder.Clear();
  EXPECT_EQ(object->put_accValue(Variant(0), BStr("changed")), S_FALSE) << "a read-only editor refuses";
  EXPECT_EQ(editor.GetDataValue(), "Doe v. Roe");
  EXPECT_TRUE(recorder.Events().empty());
  Variant state;
  object->get_accState(Variant(0), &state);
  EXPECT_TRUE(state.lVal() & acc::STATE_SYSTEM_READONLY);
  // Both objects are detached while the form and the editor they describe still exist.
  form_object->Detach();
  object->Detach();
}

}  // namespace
}  // namespace qv

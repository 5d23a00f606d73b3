// The progress form: its two sizes, the one current form, and what a record move shows.

#include "reports/gui/please_wait_form.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <memory>

#include "tests/support/gui_application.h"

namespace qv {
namespace {

TEST(PleaseWaitForm, WithoutCancelItIsLowerAndShowsNeitherCancelNorStatus) {
  // Qt needs an application object before any widget is built.
  testing_support::GuiApplication();
  struct TCase {
    bool with_cancel;
    int height;
  };
  for (const TCase c : {TCase{false, 123}, TCase{true, 152}}) {
    SCOPED_TRACE(c.with_cancel);
    TPleaseWaitForm form(nullptr, c.with_cancel);
    // A child widget's isVisible() is true only once its window is shown, so without this the
    // cancel case would fail.
    form.show();
    EXPECT_EQ(form.height(), c.height);
    EXPECT_EQ(form.Cancel->isVisible(), c.with_cancel);
    EXPECT_EQ(form.Status->isVisible(), c.with_cancel);
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(form.Label1->text(), "Quorvia is working...");
    EXPECT_TRUE(form.Animate1->Running());
  }
}

TEST(PleaseWaitForm, TheLastFormMadeIsCurrentUntilItGoes) {
  testing_support::GuiApplication();
  EXPECT_EQ(TPleaseWaitForm::Current(), nullptr);
  // Held by pointer so that it can outlive the second form and be destroyed by hand further down.
  auto first = std::make_unique<TPleaseWaitForm>(nullptr, false);
  EXPECT_EQ(TPleaseWaitForm::Current(), first.get());
  {
    TPleaseWaitForm second(nullptr, true);
    EXPECT_EQ(TPleaseWaitForm::Current(), &second);
  }
  // The first form is still alive here, yet it does not become current again: Current() falls back
  // to null, not to the form before.
  EXPECT_EQ(TPleaseWaitForm::Current(), nullptr);
  first.reset();
  EXPECT_EQ(TPleaseWaitForm::Current(), nullptr);
}

TEST(PleaseWaitForm, ARecordMoveSetsBarAndTextAndWithoutWorkTheBarStays) {
  testing_support::GuiApplication();
  TPleaseWaitForm form(nullptr, true);
  // A start other than zero tells a bar left alone from one reset to 0.
  form.SetPosition(30);
  // The record index counts from zero and the text adds one, so -1 of 0 records reads "Record 0 of
  // 0".
  form.ReportProgress("Matters|3", "", 0, -1, 0, -1);
  EXPECT_EQ(form.Progress->value(), 30);
  EXPECT_EQ(form.Label1->text(), "Generating Report: Record 0 of 0");
  // The key is seen now: the header grid of another notebook registers its records.
  form.ReportProgress("Matters|3", "", 4, 1, 4, 1);
  EXPECT_EQ(form.Progress->value(), 30);
  // Only the key differs from the call before, and that is enough to move the bar from 30 to 60;
  // index 1 reads as record 2.
  form.ReportProgress("Matters|4", "", 4, 1, 4, 1);
  EXPECT_EQ(form.Progress->value(), 60);
  EXPECT_EQ(form.Label1->text(), "Generating Report: Record 2 of 4");
}

TEST(PleaseWaitForm, CancelCallsItsHandler) {
  testing_support::GuiApplication();
  TPleaseWaitForm form(nullptr, true);
  int clicks = 0;
  form.OnCancel = [&] { ++clicks; };
  form.show();
  // click() emits its signal synchronously, so the count can be checked without running the event
  // loop.
  form.Cancel->click();
  EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace qv

#pragma once
// A notebook's section set over the demo Matters worksheet in a plain form: the worksheet
// built with its tabs, the set opened for find or data entry, matters found by their keys. And
// what the notebook window tests share: the notebook windows installed for a test, the events
// flushed, the message boxes recorded.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QVBoxLayout>
#include <memory>
#include <string>
#include <vector>

#include "foundation/modal_message.h"
#include "grids/data_grid.h"
#include "notebook/data_section_set.h"
#include "notebook/notebook_windows.h"
#include "notebook/worksheet.h"
#include "platform/com/safearray.h"
#include "tests/grids/grid_fixture.h"
#include "tests/notebook/notebook_doubles.h"

namespace qv::testing_support {

constexpr int kMattersWorksheet = 1100;
constexpr int kCalendarWorksheet = 1300;

// Handles the events posted so far, deferred deletes included, `rounds` times.
inline void FlushEvents(int rounds = 3) {
  for (int i = 0; i < rounds; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Records the texts of the message boxes shown while it lives and answers them with Answer.
class TMessageBoxes {
public:
  TMessageBoxes() {
    TModalMessageHandlers handlers;
    handlers.MessageDlg = [this](const std::string& text, TMsgDlgType, TMsgDlgButtons, int) {
      shown.push_back(text);
      return Answer;
    };
    before_ = SetModalMessageHandlers(handlers);
  }
  ~TMessageBoxes() { SetModalMessageHandlers(before_); }
  TMessageBoxes(const TMessageBoxes&) = delete;
  TMessageBoxes& operator=(const TMessageBoxes&) = delete;
  std::vector<std::string> shown;
  int Answer = mrOk;

private:
  TModalMessageHandlers before_;
};

// The demo database with the notebook windows installed; the notebooks still open at the end
// are deleted before the windows are uninstalled.
class NotebookWindowsFixture : public OnEveryBackend<GridFixture> {
protected:
  void SetUp() override {
    GridFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    InstallNotebookWindows();
  }
  void TearDown() override {
    for (TWorksheet* window : std::vector<TWorksheet*>(OpenNotebooks())) delete window;
    FlushEvents();
    UninstallNotebookWindows();
    GridFixture::TearDown();
  }
};

class NotebookFixture : public OnEveryBackend<GridFixture> {
protected:
  void SetUp() override {
    GridFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    form_ = std::make_unique<TTestForm>(&Session());
    form_->resize(800, 600);
    form_->setLayout(new QVBoxLayout);
  }
  void TearDown() override {
    form_.reset();
    worksheet_.reset();
    GridFixture::TearDown();
  }
  // The worksheet with its tabs (each with its grid and data set), two binders by default.
  TWorksheetComponent& Worksheet(int key = kMattersWorksheet, int footer_sections = 2) {
    TQvComponent* built = Session().ComponentsConfig().BuildComponent(Session(), nullptr, nullptr, key, -1);
    worksheet_.reset(dynamic_cast<TWorksheetComponent*>(built));
    EXPECT_NE(worksheet_, nullptr);
    SetPropValue(*worksheet_, "FooterSections", Variant(footer_sections));
    return *worksheet_;
  }
  TTabComponent& Tab(int index) {
    int seen = 0;
    for (int i = 0; i < worksheet_->GetRelatedCount(); ++i)
      if (auto* tab = dynamic_cast<TTabComponent*>(worksheet_->GetSortedRelated(i)))
        if (++seen == index) return *tab;
    throw Exception("no such tab");
  }
  TDataSectionSet& Open(bool find = true) {
    set_ = find ? TDataSectionSet::CreateFind(form_.get(), *worksheet_)
                : TDataSectionSet::CreateNormal(form_.get(), *worksheet_);
    return *set_;
  }
  void ShowActive() {
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  }
  // Finds the matters of `keys` through the header criteria (the demo user may read matters
  // 2, 3, 4 and 6); another notebook's header names its own key column.
  void FindMatters(const std::vector<int>& keys, const char* key_column = "matter_key") {
    auto array = SafeArray::Create(VT_VARIANT, {{2, 0}, {static_cast<ULONG>(keys.size()), 0}});
    for (std::size_t i = 0; i < keys.size(); ++i) {
      array->Put({0, static_cast<LONG>(i)}, Variant(key_column));
      array->Put({1, static_cast<LONG>(i)}, Variant(keys[i]));
    }
    set_->SetHeaderCriteria(Variant::FromArray(std::move(array)));
  }
  int PartiesOf(TDataGrid& header) {
    const int col = header.GetColumnIndex("matter_key");
    return Scalar("select count(*) from matter_party where matter_key = " +
                  header.GetCellText(col, header.GetCurrentRecord()))
        .ToInt();
  }

  std::unique_ptr<TTestForm> form_;
  std::unique_ptr<TWorksheetComponent> worksheet_;
  TDataSectionSet* set_ = nullptr;  // owned by the form
};

}  // namespace qv::testing_support

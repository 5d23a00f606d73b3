// The notebook window over the demo Matters worksheet without a main window: the opening modes
// with the rights check, the caption and icon, the notebook scripts, the messages it handles
// and its life with its automation object.

#include "notebook/worksheet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "automation/wrapper_cache.h"
#include "config/components_config.h"
#include "foundation/modal_message.h"
#include "grids/data_grid.h"
#include "notebook/data_section.h"
#include "notebook/data_section_set.h"
#include "notebook/notebook_windows.h"
#include "script/host/ovra_environment.h"
#include "tests/grids/grid_fixture.h"

namespace qv {
namespace {

using testing_support::GridFixture;
using testing_support::OnEveryBackend;

constexpr int kMattersWorksheet = 1100;

void Flush() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Records the message boxes shown and answers OK.
class TBoxes {
public:
  TBoxes() {
    TModalMessageHandlers handlers;
    handlers.MessageDlg = [this](const std::string& text, TMsgDlgType, TMsgDlgButtons, int) {
      shown.push_back(text);
      return static_cast<int>(mrOk);
    };
    before_ = SetModalMessageHandlers(handlers);
  }
  ~TBoxes() { SetModalMessageHandlers(before_); }
  std::vector<std::string> shown;

private:
  TModalMessageHandlers before_;
};

class WorksheetTest : public OnEveryBackend<GridFixture> {
protected:
  void SetUp() override {
    GridFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    InstallNotebookWindows();
  }
  void TearDown() override {
    for (TWorksheet* window : std::vector<TWorksheet*>(OpenNotebooks())) delete window;
    Flush();
    UninstallNotebookWindows();
    GridFixture::TearDown();
  }
  // Sets a property of the worksheet component's configuration (the Property row made when the
  // demo has none) and reads the templates again.
  void SetWorksheetProperty(const std::string& name, const std::string& value, int component = kMattersWorksheet) {
    Variant key = Scalar("select property_key from Property where property_name = '" + name + "'");
    if (key.IsNull() || key.IsEmpty()) {
      key = Variant(99000 + next_property_++);
      Exec("INSERT INTO Property (property_key, property_name) VALUES (" + key.ToString() + ", '" + name + "')");
    }
    Exec("DELETE FROM ComponentProperty WHERE component_key = " + std::to_string(component) +
         " AND property_key = " + key.ToString());
    Exec(
        "INSERT INTO ComponentProperty (component_property_key, component_key, property_key, property_value, "
        "object_key, object_kind) VALUES (" +
        std::to_string(99100 + next_value_++) + ", " + std::to_string(component) + ", " + key.ToString() + ", '" +
        Quoted(value) + "', 0, 0)");
    Session().ComponentsConfig().LoadComponentTemplates(Session(), true);
  }
  static std::string Quoted(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out;
  }

  int next_property_ = 0;
  int next_value_ = 0;
};

INSTANTIATE_TEST_SUITE_P(Demo, WorksheetTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(WorksheetTest, ANormalOpeningBuildsTheSetAndClosingFreesTheWindowAfterItsAfterNotebookCodeRanOnce) {
  SetWorksheetProperty("BeforeNotebookCode", "Log('before')");
  SetWorksheetProperty("AfterNotebookCode", "Log('after')");
  QPointer<TWorksheet> window = TWorksheet::CreateNormal(Session(), kMattersWorksheet, 0);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->SectionSet(), nullptr);
  EXPECT_EQ(window->WorksheetComponent()->SectionSet(), window->SectionSet());
  EXPECT_EQ(window->ComponentKey(), kMattersWorksheet);
  EXPECT_TRUE(window->windowTitle().startsWith("Matters"));
  EXPECT_EQ(OpenNotebooks(), std::vector<TWorksheet*>{window.data()});
  EXPECT_EQ(log, std::vector<std::string>{"before"});
  EXPECT_TRUE(window->isVisible());

  window->close();
  EXPECT_FALSE(window.isNull()) << "the release comes through the event loop";
  Flush();
  EXPECT_TRUE(window.isNull()) << "the automation object frees the window once its own reference goes";
  EXPECT_TRUE(OpenNotebooks().empty());
  EXPECT_EQ(log, (std::vector<std::string>{"before", "after"}));
}

}  // namespace
}  // namespace qv

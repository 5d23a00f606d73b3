// The bars built from the demo configuration on each backend, compared with the dump kept in
// demo_menus.golden; and the counted reference that a script menu item holds on its procedure.

#include <gtest/gtest.h>

#include <QMainWindow>
#include <fstream>
#include <sstream>

#include "config/gui/named_graphics.h"
#include "script/host/ovra_environment.h"
#include "shell/bars/embedding_bars.h"
#include "tests/config/config_test_support.h"
#include "tests/shell/bars/bars_test_support.h"

namespace qv {
namespace {

using testing_support::OnEveryBackend;
using Lines = std::vector<std::string>;

// One entry per line, without the line ends. A file that cannot be opened gives an empty list
// instead of an error, so a wrong path shows up as a mismatch with the dump.
Lines ReadGolden() {
  std::ifstream in(std::string(QV_SOURCE_DIR) + "/tests/shell/bars/demo_menus.golden");
  Lines lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class DemoMenusTest : public testing_support::DemoConfigurationTest {
protected:
  std::unique_ptr<INamedGraphics> MakeGraphics() override { return std::make_unique<TQvNamedGraphics>(); }
  void SetUp() override {
    testing_support::DemoConfigurationTest::SetUp();
    // A skip or fatal failure in the base's SetUp merely returns to this point, so it has to be
    // checked before Session() is used.
    if (IsSkipped() || HasFatalFailure()) return;
    testing_support::GuiApplication();
    TQvConfiguration& session = Session();
    session.ComponentsConfig().LoadComponentTemplates(session, false);
    const int key = session.Templates()->GetComponentKeyByName("Quorvia Desk");
    // The templates must be loaded by now: the key was looked up by name among them.
    application_.reset(session.ComponentsConfig().BuildComponent(session, nullptr, nullptr, key, -1));
    ASSERT_TRUE(application_);
    host_.session = &session;
    form_ = std::make_unique<QMainWindow>();
  }
  void TearDown() override {
    // The bars were built over the form and go before it; the application was built from the
    // base's session and goes before the base's TearDown. After a skipped SetUp the pointers are
    // still null and the resets do nothing.
    bars_.reset();
    form_.reset();
    application_.reset();
    testing_support::DemoConfigurationTest::TearDown();
  }
  testing_support::TRecordingBarsHost host_;
  std::unique_ptr<TQvComponent> application_;
  std::unique_ptr<QMainWindow> form_;
  std::unique_ptr<TEmbeddingBars> bars_;
};

using DemoMenusOnBackends = OnEveryBackend<DemoMenusTest>;
INSTANTIATE_TEST_SUITE_P(Demo, DemoMenusOnBackends, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(DemoMenusOnBackends, TheDemoConfigurationBuildsTheKeptTree) {
  bars_ = std::make_unique<TEmbeddingBars>(form_.get(), host_);
  ASSERT_TRUE(bars_->BuildMenus(application_.get()));
  const Lines dump = testing_support::DumpBars(*bars_);
  const Lines golden = ReadGolden();
  EXPECT_EQ(dump, golden);
  if (dump != golden) {
    std::ostringstream text;
    for (const std::string& line : dump) text << line << "\n";
    std::cout << "--- the bars as built:\n" << text.str();
  }
  // The streamed part is evaluated on failure alone, so front() is not reached while the list is
  // empty.
  EXPECT_TRUE(errors_.shown.empty()) << errors_.shown.front();
  // The configured pictures reach the toolbar and the side bar.
  EXPECT_FALSE(bars_->BarManager().FindItem("FileCheckConflictsItem")->icon().isNull());
  // The names go in as small, large; the indexes come back as large, small.
  const auto [large, small] = bars_->GetImageIndexes("MattersSmall", "MattersLarge", false);
  const QImage picture = bars_->Images().Large().Image(large).toImage();
  EXPECT_EQ(picture.pixel(16, 16), qRgb(0x20, 0x60, 0xC0));
  EXPECT_EQ(qAlpha(picture.pixel(0, 31)), 0);
  EXPECT_EQ(TSideBar::LargeImage(bars_->Favorites().front()), large);
}

TEST_P(DemoMenusOnBackends, AScriptItemHoldsItsProcedureUntilItIsFreed) {
  auto* environment = new TOvraEnvironment(&Session());
  bars_ = std::make_unique<TEmbeddingBars>(form_.get(), host_);
  ASSERT_TRUE(bars_->BuildMenus(application_.get()));
  TBarItem* item = bars_->BarManager().FindItem("FileCheckConflictsItem");
  ASSERT_NE(item, nullptr);
  ASSERT_NE(item->Script(), nullptr);
  TOvraProcObj* proc = item->Script()->Proc();
  ASSERT_NE(proc, nullptr);
  EXPECT_EQ(item->Tag(), 0) << "the procedure is never in the Tag";
  // AddRef returns the count with the new reference included. If the component and the item hold
  // one each, held is 3 and the Release puts the count back to 2.
  const ULONG held = proc->AddRef();
  proc->Release();
  item->Click();
  EXPECT_EQ(host_.calls, (Lines{"script " + std::to_string(item->Script()->ComponentKey)}));
  EXPECT_EQ(item->Script()->ComponentKey, Session().Templates()->GetComponentKeyByName("Check Conflicts Item"));

  // The teardown frees the item and with it its reference; the component still holds its own.
  proc->AddRef();
  bars_->TearDown();
  const ULONG left = proc->Release();
  // The extra reference brought the count back to held; the teardown drops the item's and Release
  // the extra one. From 3 that gives 2, then 1, which is held - 2.
  EXPECT_EQ(left, held - 2);
  bars_.reset();
  application_.reset();
  environment->ReleaseEnvironment();
}

}  // namespace
}  // namespace qv

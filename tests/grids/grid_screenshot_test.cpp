// Both displays of the Matters grid as a person sees them, each left as a picture in the test's
// home folder ("grid-tabular.png", "grid-detail.png"; kept with QV_KEEP_TEST_HOME=1). The
// tabular one is reached by keys, the detail one by a double click on the indicator. No editor
// may lie over the cells while none is open: it would hide them and take their clicks.

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>
#include <QVBoxLayout>
#include <set>

#include "grids/grid_manager.h"
#include "tests/grids/grid_fixture.h"

namespace qv {
namespace {

using testing_support::GridFixture;
using testing_support::OnEveryBackend;

class GridScreenshotTest : public OnEveryBackend<GridFixture> {
protected:
  void TearDown() override {
    if (shown_) {
      shown_->setParent(nullptr);
      shown_->InternalScroll()->setParent(nullptr);
    }
    window_.reset();
    GridFixture::TearDown();
  }
  TGridManager& ShownGrid() {
    TGridManager& grid = OpenGrid();
    window_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    grid.setParent(window_.get());
    grid.InternalScroll()->setParent(window_.get());
    layout->addWidget(&grid);
    layout->addWidget(grid.InternalScroll());
    window_->resize(760, 320);
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    window_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    grid.setFocus();
    shown_ = &grid;
    return grid;
  }
  // Saves the window under `name` in the home folder; answers how many colours it shows.
  std::size_t Save(const QString& name) {
    QTest::qWait(20);
    const QImage shot = window_->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QDir::home().filePath(name)));
    std::set<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 3)
      for (int x = 0; x < shot.width(); x += 3) colours.insert(shot.pixel(x, y));
    return colours.size();
  }

  std::unique_ptr<QWidget> window_;
  TGridManager* shown_ = nullptr;
};
INSTANTIATE_TEST_SUITE_P(Demo, GridScreenshotTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(GridScreenshotTest, TabularAndDetailDisplays) {
  TGridManager& grid = ShownGrid();
  QTest::keyClick(&grid, Qt::Key_Down);
  QTest::keyClick(&grid, Qt::Key_Right);
  ASSERT_EQ(grid.GetCurrentRecord(), 1);
  for (QWidget* child : grid.viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    EXPECT_FALSE(child->isVisible()) << "no editor lies over the cells while none is open";
  EXPECT_GT(Save("grid-tabular.png"), 4u) << "titles, indicator, text and the highlight";

  const TRect r = grid.CellRect(0, grid.Row());
  QTest::mouseDClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier,
                     QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
  ASSERT_EQ(grid.GetDisplayMode(), dmDetail);
  EXPECT_GT(Save("grid-detail.png"), 4u) << "captions and editors";
}

}  // namespace
}  // namespace qv

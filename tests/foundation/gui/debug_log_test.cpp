#include "foundation/gui/debug_log.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QScrollBar>

#include "tests/support/gui_application.h"

namespace qv {
namespace {

class DebugLogTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing_support::GuiApplication();
    TDebugLog::DestroyInstance();
  }
  void TearDown() override { TDebugLog::DestroyInstance(); }
};

TEST_F(DebugLogTest, WindowShape) {
  TDebugLog* log = TDebugLog::CreateInstance();
  EXPECT_EQ(TDebugLog::CreateInstance(), log);
  EXPECT_EQ(log->windowTitle().toStdString(), "Program and Configuration Errors");
  EXPECT_EQ(log->size(), QSize(614, 327));
  EXPECT_TRUE(log->isWindow());
  EXPECT_EQ(log->parentWidget(), nullptr);
  EXPECT_EQ(log->Memo1()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(log->Memo1()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_TRUE(log->Lines().empty());
}

TEST_F(DebugLogTest, AFullMemoDropsItsOldestLinesUntilTheNewOneFits) {
  TDebugLog* log = TDebugLog::CreateInstance();
  log->SetMaxLength(20);
  log->AddLine("first");   // 5
  log->AddLine("second");  // 5 + 1 + 6 = 12
  log->AddLine("third");   // 18
  EXPECT_EQ(log->Lines(), (std::vector<std::string>{"first", "second", "third"}));
  log->AddLine("fourth");  // 25 > 20: "first" goes
  EXPECT_EQ(log->Lines(), (std::vector<std::string>{"second", "third", "fourth"}));
  log->AddLine("a much longer line");  // 18: only it fits
  EXPECT_EQ(log->Lines(), std::vector<std::string>{"a much longer line"});
  log->AddLine("a line longer than the whole memo");  // cut to fit, never an endless loop
  EXPECT_EQ(log->Lines(), std::vector<std::string>{"a line longer than t"});
}

TEST_F(DebugLogTest, LineBreaksOfATextGiveSeveralLines) {
  TDebugLog* log = TDebugLog::CreateInstance();
  log->AddLine("Exception has occurred at 1/2/2026 3:04:05 PM:\r\nboom\r\n  Occurred in Loading");
  EXPECT_EQ(log->Lines(), (std::vector<std::string>{"Exception has occurred at 1/2/2026 3:04:05 PM:", "boom",
                                                    "  Occurred in Loading"}));
}

TEST_F(DebugLogTest, CaptionFlashesOnceInTheWindowsLife) {
  TDebugLog* log = TDebugLog::CreateInstance();
  log->show();
  EXPECT_TRUE(log->Flash());
  EXPECT_TRUE(log->Flashed());
  EXPECT_FALSE(log->Flash());
  log->hide();
  log->show();
  EXPECT_FALSE(log->Flash());
}

TEST_F(DebugLogTest, ClosingHidesAndKeepsTheLines) {
  TDebugLog* log = TDebugLog::CreateInstance();
  log->show();
  log->AddLine("kept");
  EXPECT_TRUE(log->close());
  EXPECT_FALSE(log->isVisible());
  EXPECT_EQ(TDebugLog::Instance(), log);
  EXPECT_EQ(log->Lines(), std::vector<std::string>{"kept"});
  EXPECT_FALSE(log->testAttribute(Qt::WA_QuitOnClose));
}

TEST_F(DebugLogTest, TheInstanceReferenceIsClearedWhenTheWindowIsDestroyed) {
  TDebugLog::CreateInstance();
  TDebugLog::DestroyInstance();
  EXPECT_EQ(TDebugLog::Instance(), nullptr);
  TDebugLog::DestroyInstance();  // nothing left to free
  EXPECT_NE(TDebugLog::CreateInstance(), nullptr);
}

}  // namespace
}  // namespace qv

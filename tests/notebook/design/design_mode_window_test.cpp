// Design mode from the Tools menu of a logged-in main window, as an administrator uses it:
// switched on for the Matters notebook, an editor moved with the mouse, the dialogs typed into,
// switched off again. (The main window set-up follows the notebook window test's.)

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "config/qv_configuration.h"
#include "config/session_list.h"
#include "controls/field_editors.h"
#include "database/connection/qv_database.h"
#include "database/login/connection_settings.h"
#include "database/login/stored_credentials.h"
#include "foundation/modal_message.h"
#include "foundation/program_errors.h"
#include "grids/data_grid.h"
#include "grids/grid_editor.h"
#include "notebook/data_section_set.h"
#include "notebook/design/design_dialogs.h"
#include "notebook/design/design_mode_notebook.h"
#include "notebook/design/form_editor.h"
#include "notebook/notebook_windows.h"
#include "notebook/worksheet.h"
#include "platform/messages/messages.h"
#include "platform/registry/registry.h"
#include "platform/rtl/string_list.h"
#include "shell/bars/embedding_bars.h"
#include "shell/bars/side_bar.h"
#include "shell/main_window/command_steps.h"
#include "shell/main_window/embedding.h"
#include "shell/main_window/main_window_bars.h"
#include "shell/main_window/main_window_services.h"
#include "tests/database/login/login_test_support.h"
#include "tests/support/gui_application.h"

namespace qv {
namespace {

void Flush() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The bars of a window that logs in silently as MHarlow through the alias "demo".
class TLoginBars : public TMainWindowBars {
public:
  explicit TLoginBars(TEmbedding& window) : TMainWindowBars(window), window_(window) {}
  void FormCreated() override {
    window_.Database = "demo";
    window_.userName = "MHarlow";
    window_.password = "Brief$Case7";
    window_.SetShowDialog(false);
    window_.SetShowSplash(false);
    TMainWindowBars::FormCreated();
  }

private:
  TEmbedding& window_;
};

// A main window logged in on the demo configuration, desktop or embedded, with the notebook
// windows and field editors installed; boxes and failures are recorded.
class DesignModeWindowTest : public testing_support::DemoDatabaseTest, public ::testing::WithParamInterface<bool> {
protected:
  bool Desktop() const { return GetParam(); }
  void SetUp() override {
    DemoDatabaseTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    testing_support::GuiApplication();
    InstallMainWindows();
    WriteDemoLocalAlias();
    if (HasFatalFailure()) return;
    WriteDataAlias();
    previous_boxes_ = SetModalMessageHandlers({[this](const std::string& text, TMsgDlgType, TMsgDlgButtons, int) {
                                                 boxes_.push_back(text);
                                                 return static_cast<int>(mrOk);
                                               },
                                               [this](const std::string& text) { boxes_.push_back(text); }});
    previous_handler_ = SetMessageExceptionHandler([this](IMessageTarget*, const std::exception_ptr& error) {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        failures_.push_back(e.what());
      }
    });
    // The program's command steps over the bars, which log in silently.
    InstallMainWindowCommandSteps(
        [](TEmbedding& window) -> std::unique_ptr<IMainWindowSteps> { return std::make_unique<TLoginBars>(window); });
    InstallNotebookWindows();
    InstallFieldEditors();
    InstallDesignMode();
    installed_ = true;
    if (Desktop()) {
      window_ = CreateEmbeddingWindow(nullptr, std::nullopt, QSize(1280, 1024));
    } else {
      window_ = new TEmbedding(QSize(1280, 1024));
      window_->resize(1000, 800);
      window_->show();
      window_->Timer1Timer();
      Flush();
    }
    ASSERT_NE(window_, nullptr) << ::testing::PrintToString(boxes_);
    ASSERT_TRUE(window_->Configuration()) << ::testing::PrintToString(boxes_);
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
  }
  void TearDown() override {
    if (installed_) {
      for (TWorksheet* window : std::vector<TWorksheet*>(OpenNotebooks())) delete window;
      for (TEmbedding* window : std::vector<TEmbedding*>(EmbeddingWindows())) delete window;
      Flush();
      IgnoreFailure("a failed test may leave a session", [] { SweepSessions(true); });
      UninstallDesignMode();
      UninstallNotebookWindows();
      SetMainWindowStepsFactory({});
      SetMessageExceptionHandler(std::move(previous_handler_));
      SetModalMessageHandlers(previous_boxes_);
      MainWindowServices() = {};
      UninstallMainWindows();
      TRegistry registry;
      registry.DeleteKey(TypeKey("Local Alias"));
      SetSessionKeepTime(0);
    }
    DemoDatabaseTest::TearDown();
  }

  // The database "main" the demo's data sets name: a local alias of the test's database with
  // the demo user's stored login, as the demo set-up writes it.
  void WriteDataAlias() {
    TRegistry list;
    ASSERT_TRUE(list.OpenKey(LocalAliasListKey(), true));
    list.WriteInteger("main", 0);
    TRegistry alias;
    ASSERT_TRUE(alias.OpenKey(LocalAliasListKey() + "\\main", true));
    alias.WriteInteger("Authentication", authQuorviaDES);
    alias.WriteInteger("DBType", dbtParadox);
    alias.WriteString("Server", folder_.Path());
    alias.WriteString("Database", "");
    alias.WriteString("Username", "MHarlow");
    alias.WriteString("Password", EncryptStoredCredential(authQuorviaDES, "MHarlow", "Brief$Case7", "MHarlow", {},
                                                          "main", DatabaseTypeName(dbtLocalAlias)));
    alias.WriteInteger("Use Local Config", 0);
  }

  // Opens `menu` of the menu bar and clicks each item of `path` in turn, as a person does.
  void ClickMenuPath(const std::vector<std::string>& path) {
    QMenuBar* bar = window_->menuBar();
    ASSERT_NE(bar, nullptr);
    QAction* top = FindAction(bar->actions(), path.front());
    ASSERT_NE(top, nullptr) << path.front();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
    QMenu* menu = top->menu();
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu && menu->isVisible(); })) << path.front();
    for (std::size_t i = 1; i < path.size(); ++i) {
      QAction* item = FindAction(menu->actions(), path[i]);
      ASSERT_NE(item, nullptr) << path[i];
      QTest::mouseMove(menu, menu->actionGeometry(item).center());
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
      if (i + 1 < path.size()) {
        menu = item->menu();
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu && menu->isVisible(); })) << path[i];
      }
    }
    Flush();
  }
  static QAction* FindAction(const QList<QAction*>& actions, const std::string& text) {
    for (QAction* action : actions)
      if (action->text().remove('&').toStdString() == text) return action;
    return nullptr;
  }
  // The window-list captions of the main window.
  std::vector<std::string> WindowList() const {
    std::vector<std::string> captions;
    for (const TWindowListEntry& entry : window_->WindowList()) captions.push_back(entry.caption);
    return captions;
  }
  QListWidget* ActiveNotebooksGroup() {
    auto& steps = dynamic_cast<TMainWindowCommandSteps&>(window_->Steps());
    auto* bars = dynamic_cast<TMainWindowBars*>(&steps.Bars());
    return bars && bars->Bars() ? bars->Bars()->SideBar().Group(TSideBar::kActiveNotebooks) : nullptr;
  }

  TEmbedding* window_ = nullptr;
  std::vector<std::string> boxes_;
  std::vector<std::string> failures_;
  testing_support::TServerTimeOverride clock_{46000.5};

private:
  TModalMessageHandlers previous_boxes_;
  TMessageExceptionHandler previous_handler_;
  bool installed_ = false;
};

INSTANTIATE_TEST_SUITE_P(MainWindow, DesignModeWindowTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Desktop" : "Embedded");
                         });

TEST_P(DesignModeWindowTest, ToolsDesignModeOnAnEditorMovedWithTheMouseAndOffAgain) {
  ClickMenuPath({"Notebooks", "Practice", "Matters"});
  ASSERT_EQ(OpenNotebooks().size(), 1u) << ::testing::PrintToString(boxes_);
  QPointer<TWorksheet> notebook = OpenNotebooks().front();
  TDataGrid* header = notebook->SectionSet()->GetHeaderGrid();
  ASSERT_NE(header, nullptr);
  ASSERT_TRUE(notebook->DesignModePossible());

  ClickMenuPath({"Tools", "Design Mode"});
  ASSERT_TRUE(header->GetNotebookDesignMode()) << ::testing::PrintToString(boxes_);
  EXPECT_TRUE(IsFormEditorActive());
  EXPECT_EQ(header->GetDisplayMode(), dmDetail);
  EXPECT_FALSE(notebook->DesignModePossible());
  auto* design = dynamic_cast<TDesignModeNotebook*>(header->DesignNotebook());
  ASSERT_NE(design, nullptr);

  // matter_number dragged by (16, 8) on the 8-pixel grid, pressed on an even grid point.
  const int col = header->GetColumnIndex("matter_number");
  auto* editor = dynamic_cast<IGridEditor*>(header->DisplayColumnEntry(col).Column->Editor());
  ASSERT_NE(editor, nullptr);
  QWidget* widget = editor->EditorWidget();
  const QPoint start = widget->pos();
  const QPoint grab = QPoint(8, 8) - QPoint(start.x() % 8, start.y() % 8);
  QTest::mousePress(widget, Qt::LeftButton, {}, grab);
  QTest::mouseMove(widget, grab + QPoint(9, 4));
  QTest::mouseMove(widget, grab + QPoint(16, 8));
  QTest::mouseRelease(widget, Qt::LeftButton, {}, grab + QPoint(16, 8));
  EXPECT_EQ(widget->pos(), start + QPoint(16, 8));
  TDataGrid* properties = design->PropertyGrid();
  ASSERT_NE(properties, nullptr);
  const int key = properties->GetColumnIndex("property_key"), value = properties->GetColumnIndex("property_value");
  std::string top;
  for (int r = 0; r < properties->GetRecordCount(); ++r)
    if (properties->GetCellText(key, r) == "2028") top = properties->GetCellText(value, r);
  EXPECT_EQ(top, std::to_string(start.y() + 8));

  // The "Size" dialog, typed into and closed with Enter; then Escape changes nothing.
  const auto with_dialog = [&](int command, const std::function<void(QDialog&)>& drive) {
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      dialog->activateWindow();
      QTest::qWait(20);
      drive(*dialog);
      if (dialog->isVisible()) dialog->reject();
    });
    FormEditor()->ExecuteCommand(command, 0);
  };
  const auto type_into = [](QLineEdit* field, const char* text) {
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
  };
  with_dialog(4, [&](QDialog& dialog) {
    auto& form = static_cast<design::TSizeForm&>(dialog);
    QTest::mouseClick(form.HorizontalSize.button(3), Qt::LeftButton, {},
                      {6, form.HorizontalSize.button(3)->height() / 2});
    type_into(form.SizeWidth, "144");
    QTest::keyClick(form.SizeWidth, Qt::Key_Return);
  });
  EXPECT_EQ(widget->width(), 144);
  with_dialog(5, [&](QDialog& dialog) {
    auto& form = static_cast<design::TGridOptions&>(dialog);
    type_into(form.XStep, "4");
    QTest::keyClick(form.XStep, Qt::Key_Escape);
  });
  EXPECT_EQ(DesignGrid().GridXStep, 8);

  ClickMenuPath({"Tools", "Design Mode"});
  EXPECT_FALSE(header->GetNotebookDesignMode());
  EXPECT_FALSE(IsFormEditorActive());
  EXPECT_EQ(header->DesignNotebook(), nullptr);
  EXPECT_EQ(widget->pos(), start + QPoint(16, 8)) << "the editor stays where it was put";
  EXPECT_TRUE(notebook->DesignModePossible());
  EXPECT_TRUE(failures_.empty()) << failures_.front();
}

}  // namespace
}  // namespace qv

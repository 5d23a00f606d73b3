// The bars over a real main window: the fixed menus in its form, serial identities for the
// windows of its window list, their side-bar items, and the activation of a minimised one; the
// saved-report lists of a window logged in on the demo database; and on that window, the
// configured commands' images and its menus walked as MenuItem objects.

#include "shell/main_window/main_window_bars.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <exception>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "automation/qv98.h"
#include "automation/wrapper_cache.h"
#include "config/component_classes.h"
#include "config/components_config.h"
#include "config/gui/named_graphics.h"
#include "config/qv_configuration.h"
#include "config/session_list.h"
#include "database/aliases/alias_registry.h"
#include "database/connection/connection_kinds.h"
#include "database/connection/qv_database.h"
#include "database/login/connection_settings.h"
#include "foundation/modal_message.h"
#include "foundation/program_errors.h"
#include "platform/messages/messages.h"
#include "platform/registry/registry.h"
#include "platform/rtl/exceptions.h"
#include "shell/bars/bar_manager.h"
#include "shell/bars/menu_item_object.h"
#include "shell/bars/saved_reports.h"
#include "shell/main_window/embedding.h"
#include "shell/main_window/main_window_services.h"
#include "tests/automation/dispatch_calls.h"
#include "tests/database/login/login_test_support.h"
#include "tests/script/engine/engine_test_site.h"
#include "tests/support/gui_application.h"

namespace qv {
namespace {

TEST(MainWindowBars, WindowsOfTheWindowListGetSerialIdentitiesAndSideBarItems) {
  testing_support::GuiApplication();
  auto window = std::make_unique<TEmbedding>(QSize(1280, 1024));
  auto owned = std::make_unique<TMainWindowBars>(*window);
  TMainWindowBars& bars = *owned;
  TMessage message;
  message.msg = 0x49E0;
  EXPECT_FALSE(bars.HandleMessage(message)) << "nothing before the form is made";
  bars.FormCreated();
  ASSERT_NE(bars.Bars(), nullptr);
  ASSERT_FALSE(window->menuBar()->actions().isEmpty());
  EXPECT_EQ(window->menuBar()->actions().front()->text(), "&File");

  auto* first = new QWidget;
  first->setWindowTitle("Matter 1");
  QMdiSubWindow* first_sub = window->MdiArea->addSubWindow(first);
  auto* second = new QWidget;
  second->setWindowTitle("Matter 2");
  window->MdiArea->addSubWindow(second);
  window->AddWindow(first);
  window->AddWindow(second);
  bars.AddNotebookItem(first);
  bars.AddNotebookItem(second);
  EXPECT_EQ(bars.IdentityOf(first), 1);
  EXPECT_EQ(bars.IdentityOf(second), 2);
  EXPECT_EQ(bars.IdentityOf(first), 1) << "stable";
  QListWidget* active = bars.Bars()->SideBar().Group(TSideBar::kActiveNotebooks);
  ASSERT_EQ(active->count(), 2);
  EXPECT_EQ(TSideBar::CustomData(active->item(0)), "1");
  EXPECT_EQ(TSideBar::Caption(active->item(1)), "Matter 2");
  const std::vector<TNotebookWindowInfo> windows = bars.NotebookWindows();
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[1].Identity, 2);
  EXPECT_EQ(windows[1].Caption, "Matter 2");

  // A click on the item of a minimised window brings it back.
  first_sub->showMinimized();
  bars.Bars()->SideBarItemClick(active->item(0));
  EXPECT_FALSE(first_sub->isMinimized());

  bars.RemoveNotebookItem(second);
  window->RemoveWindow(second);
  ASSERT_EQ(active->count(), 1);
  delete second->parentWidget();
  EXPECT_EQ(bars.FormOf(2), nullptr);
  auto* third = new QWidget;
  window->MdiArea->addSubWindow(third);
  EXPECT_EQ(bars.IdentityOf(third), 3) << "numbers are never reused";
  window->RemoveWindow(first);
  // The window's steps hold the bars: they go before the window's form.
  owned.reset();
  window.reset();
}

// The bars of a window that logs in silently as MHarlow through the alias "demo" (its login
// values are set once its form is made).
class TLoginBars : public TMainWindowBars {
public:
  explicit TLoginBars(TEmbedding& window) : TMainWindowBars(window), window_(window) {}
  void FormCreated() override {
    TEmbedding& window = window_;
    window.Database = "demo";
    window.userName = "MHarlow";
    window.password = "Brief$Case7";
    window.SetShowDialog(false);
    window.SetShowSplash(false);
    TMainWindowBars::FormCreated();
  }

private:
  TEmbedding& window_;
};

// A desktop window logged in silently as MHarlow on the demo configuration through the local
// alias "demo", with the bars as its steps; boxes and message failures are recorded.
class MainWindowSavedReports : public testing_support::DemoDatabaseTest {
protected:
  void SetUp() override {
    DemoDatabaseTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    testing_support::GuiApplication();
    InstallMainWindows();
    WriteDemoLocalAlias();
    if (HasFatalFailure()) return;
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
    previous_sink_ = SetProgramErrorSink(&errors_);
    previous_factory_ = SetMainWindowStepsFactory(
        [](TEmbedding& window) -> std::unique_ptr<IMainWindowSteps> { return std::make_unique<TLoginBars>(window); });
    installed_ = true;
  }
  void TearDown() override {
    if (installed_) {
      for (TEmbedding* window : std::vector<TEmbedding*>(EmbeddingWindows())) delete window;
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      IgnoreFailure("a failed test may leave a session", [] { SweepSessions(true); });
      SetMainWindowStepsFactory(std::move(previous_factory_));
      SetMessageExceptionHandler(std::move(previous_handler_));
      SetModalMessageHandlers(previous_boxes_);
      SetProgramErrorSink(previous_sink_);
      MainWindowServices() = {};
      UninstallMainWindows();
      TRegistry registry;
      registry.DeleteKey(TypeKey("Local Alias"));
      registry.DeleteKey("\\Software\\Quorvia, Inc.\\Quorvia 2000\\Options");
      SetSessionKeepTime(0);
      ResetStandaloneStart();
    }
    DemoDatabaseTest::TearDown();
  }

  // The captions a list sub-menu shows after it opens.
  static std::vector<std::string> Open(TBarSubMenu& list) {
    emit list.Menu()->aboutToShow();
    std::vector<std::string> shown;
    for (const QAction* action : list.Menu()->actions()) shown.push_back(action->text().toStdString());
    return shown;
  }

  std::vector<std::string> boxes_;
  std::vector<std::string> failures_;
  // Every text the session's error report shows.
  class TErrors : public IProgramErrorSink {
  public:
    std::vector<std::string> shown;
    bool AcceptsReport(TQvConfiguration*) override { return true; }
    void Display(const std::string& message) override { shown.push_back(message); }
  };
  TErrors errors_;
  // The demo user's password is young on this day.
  testing_support::TServerTimeOverride clock_{46000.5};

private:
  TModalMessageHandlers previous_boxes_;
  TMessageExceptionHandler previous_handler_;
  TMainWindowStepsFactory previous_factory_;
  IProgramErrorSink* previous_sink_ = nullptr;
  bool installed_ = false;
};

TEST_F(MainWindowSavedReports, TheReportsMenuListsFillWhenOpenedAfterLogin) {
  TEmbedding* window = CreateEmbeddingWindow(nullptr, std::nullopt, QSize(1024, 768));
  ASSERT_NE(window, nullptr) << ::testing::PrintToString(boxes_) << ::testing::PrintToString(errors_.shown);
  auto& bars = dynamic_cast<TMainWindowBars&>(window->Steps());
  ASSERT_TRUE(bars.Bars() && bars.SavedReports());
  TBarManager& manager = bars.Bars()->BarManager();
  const auto list = [&](const char* name) { return dynamic_cast<TBarSubMenu*>(manager.FindItem(name)); };
  ASSERT_TRUE(list("ReportsPublicReportsMenu") && list("ReportsUserReportsMenu"));
  EXPECT_TRUE(boxes_.empty()) << "reporting counts as available at the first show: " << boxes_.front();

  EXPECT_EQ(Open(*list("ReportsPublicReportsMenu")),
            (std::vector<std::string>{"Matter Count", "Matter Summary", "Open Matters by Number"}));
  EXPECT_EQ(Open(*list("ReportsUserReportsMenu")), (std::vector<std::string>{"Litigation Calendar", "My Matters"}));
  EXPECT_TRUE(list("ReportsPublicReportsMenu")->ItemLinks().empty()) << "one list holds entries at a time";

  // A report that needs the report engine is refused with a clear error, handed to the window.
  TBarItem* my_matters = manager.FindItem("ReportsSavedReport5");
  ASSERT_NE(my_matters, nullptr);
  my_matters->Click();
  EXPECT_EQ(failures_, std::vector<std::string>{kReportingNotAvailable});
}

// The demo window's menus as MenuItem objects and the configured commands' images.
class MainWindowMenuItems : public MainWindowSavedReports {
protected:
  void SetUp() override {
    RegisterMenuItemClass();
    // The program's picture caches, so that the demo pictures are found.
    previous_graphics_ = SessionHooks().MakeGraphics;
    InstallNamedGraphics();
    MainWindowSavedReports::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    window_ = CreateEmbeddingWindow(nullptr, std::nullopt, QSize(1024, 768));
    ASSERT_NE(window_, nullptr) << ::testing::PrintToString(boxes_) << ::testing::PrintToString(errors_.shown);
    bars_ = dynamic_cast<TMainWindowBars&>(window_->Steps()).Bars();
    ASSERT_NE(bars_, nullptr);
  }
  void TearDown() override {
    MainWindowSavedReports::TearDown();
    SessionHooks().MakeGraphics = previous_graphics_;
  }
  TBarManager& Manager() { return bars_->BarManager(); }
  // A menu-item component of the window's session with that image name.
  std::unique_ptr<TMenuItemComponent> Command(const std::string& image_name) {
    auto item = std::make_unique<TMenuItemComponent>();
    std::vector<std::int32_t> keys;
    TComponentBuild build;
    build.session = window_->Configuration();
    build.key = 99001;
    build.name = "Test Command";
    build.type_key = 8;
    build.key_list = &keys;
    item->CreateFromTemplate(build);
    item->smallToolbarImageName_ = image_name;
    return item;
  }
  int Reported(const std::string& text) const {
    return static_cast<int>(std::count(errors_.shown.begin(), errors_.shown.end(), text));
  }

  TEmbedding* window_ = nullptr;
  TEmbeddingBars* bars_ = nullptr;

private:
  std::function<std::unique_ptr<INamedGraphics>()> previous_graphics_;
};

TEST_F(MainWindowMenuItems, ACommandFetchesItsImageOnceAndTheMenuShowsIt) {
  TQvConfiguration& session = *window_->Configuration();
  INamedGraphics* graphics = session.ComponentsConfig().Graphics();
  ASSERT_NE(graphics, nullptr);

  // Asked twice, the picture is fetched once: with the session's pictures dropped in between, a
  // second fetch would read the image table again.
  auto matters = Command("MattersSmall");
  const QImage* first = GetSmallToolbarImage(*matters);
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->isNull());
  graphics->ClearPictures();
  EXPECT_EQ(GetSmallToolbarImage(*matters), first);
  EXPECT_EQ(graphics->PictureEntries(), 0) << "the image table was read again";

  // No name: nothing fetched, nothing kept.
  auto plain = Command("");
  EXPECT_EQ(GetSmallToolbarImage(*plain), nullptr);
  EXPECT_EQ(plain->KeptSmallToolbarImage(), nullptr);
  EXPECT_EQ(graphics->PictureEntries(), 0);

  // An unknown name gives none and is reported once.
  const std::string missing = "TQvComponent.GetBitmapProperty: Image not found: NoSuchPicture";
  auto unknown = Command("NoSuchPicture");
  EXPECT_EQ(GetSmallToolbarImage(*unknown), nullptr);
  EXPECT_EQ(GetSmallToolbarImage(*unknown), nullptr);
  EXPECT_EQ(Reported(missing), 1);

  // The demo command with a picture shows it in the built menu, also after a menu reload.
  for (int pass = 0; pass < 2; ++pass) {
    TBarItem* conflicts = Manager().FindItem("FileCheckConflictsItem");
    ASSERT_NE(conflicts, nullptr) << pass;
    EXPECT_FALSE(conflicts->icon().isNull()) << pass;
    const QImage shown = conflicts->icon().pixmap(16, 16).toImage();
    EXPECT_NE(qAlpha(shown.pixel(8, 8)), 0) << pass;
    if (pass == 0) bars_->ReloadMenus(window_->ApplicationComponent());
  }
}

TEST_F(MainWindowMenuItems, TheMenusAsMenuItemObjects) {
  using test::Call;
  ComPtr<IDispatch> menu = NewMenuItemDispatch(Manager());
  ASSERT_TRUE(menu);
  ComPtr<qv98::IMenuItem> top;
  ASSERT_EQ(menu->QueryInterface(qv98::IMenuItem::kIID, top.PutVoid()), S_OK);
  std::int32_t count = -1;
  ASSERT_EQ(top->get_Count(&count), S_OK);
  EXPECT_EQ(count, static_cast<std::int32_t>(Manager().MainMenu()->ItemLinks().size()));
  EXPECT_EQ(count, 8);

  // Items takes exactly 0 .. Count - 1.
  const std::string out_of_range = "Index out of range for menu item.";
  struct TCase {
    std::int32_t index;
    const char* caption;  // null: refused
  };
  for (const TCase c : {TCase{-1, nullptr}, TCase{0, "&File"}, TCase{count - 1, "&Help"}, TCase{count, nullptr}}) {
    const test::TCall got = Call(menu.Get(), "Items", DISPATCH_PROPERTYGET | DISPATCH_METHOD, {Variant(c.index)});
    if (!c.caption) {
      EXPECT_EQ(got.hr, DISP_E_EXCEPTION) << c.index;
      EXPECT_EQ(got.description, out_of_range) << c.index;
      continue;
    }
    ASSERT_EQ(got.hr, S_OK) << c.index << " " << got.description;
    ASSERT_EQ(got.result.vt(), VT_DISPATCH);
    EXPECT_EQ(Call(got.result.pdispVal(), "Caption", DISPATCH_PROPERTYGET).result.ToString(), c.caption);
  }

  // A sub-menu: its links; a plain item: no children.
  const test::TCall edit = Call(menu.Get(), "Items", DISPATCH_PROPERTYGET, {Variant(std::int32_t{1})});
  ASSERT_EQ(edit.hr, S_OK);
  IDispatch* edit_menu = edit.result.pdispVal();
  const auto* edit_links = dynamic_cast<TBarSubMenu*>(Manager().FindItem("EditMenu"));
  ASSERT_NE(edit_links, nullptr);
  EXPECT_EQ(Call(edit_menu, "Count", DISPATCH_PROPERTYGET).result.ToInt(),
            static_cast<int>(edit_links->ItemLinks().size()));
  const test::TCall undo = Call(edit_menu, "Items", DISPATCH_PROPERTYGET, {Variant(std::int32_t{0})});
  ASSERT_EQ(undo.hr, S_OK);
  IDispatch* undo_item = undo.result.pdispVal();
  EXPECT_EQ(Call(undo_item, "Name", DISPATCH_PROPERTYGET).result.ToString(), "EditUndoItem");
  EXPECT_EQ(Call(undo_item, "Count", DISPATCH_PROPERTYGET).result.ToInt(), 0);
  const test::TCall refused = Call(undo_item, "Items", DISPATCH_PROPERTYGET, {Variant(std::int32_t{0})});
  EXPECT_EQ(refused.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(refused.description, "This is not a menu item with children.");

  // Caption and Enabled by name change the action; a failed put changes nothing.
  TBarItem* undo_action = Manager().FindItem("EditUndoItem");
  ASSERT_NE(undo_action, nullptr);
  const bool enabled = undo_action->isEnabled();
  EXPECT_EQ(Call(undo_item, "Caption", DISPATCH_PROPERTYPUT, {Variant("Take &Back")}).hr, S_OK);
  EXPECT_EQ(Call(undo_item, "Enabled", DISPATCH_PROPERTYPUT, {Variant(!enabled)}).hr, S_OK);
  EXPECT_EQ(undo_action->text().toStdString(), "Take &Back");
  EXPECT_EQ(undo_action->isEnabled(), !enabled);
  EXPECT_EQ(Call(undo_item, "Enabled", DISPATCH_PROPERTYGET).result.ToBool(), !enabled);
  EXPECT_NE(Call(undo_item, "Name", DISPATCH_PROPERTYPUT, {Variant("Other")}).hr, S_OK);
  EXPECT_NE(Call(undo_item, "HelpContext", DISPATCH_PROPERTYPUT, {Variant("not a number")}).hr, S_OK);
  EXPECT_EQ(undo_action->Name(), "EditUndoItem");
  EXPECT_EQ(undo_action->text().toStdString(), "Take &Back");

  // The cache hands a bar item out as its MenuItem object.
  ComPtr<IDispatch> cached = ObjectToDispatch(undo_action);
  ASSERT_TRUE(cached);
  ComPtr<qv98::IMenuItem> cached_item;
  EXPECT_EQ(cached->QueryInterface(qv98::IMenuItem::kIID, cached_item.PutVoid()), S_OK);

  // A configured item freed by a reload leaves a wrapper that fails cleanly.
  TBarItem* conflicts = Manager().FindItem("FileCheckConflictsItem");
  ASSERT_NE(conflicts, nullptr);
  ComPtr<IDispatch> freed = NewMenuItemDispatch(*conflicts);
  EXPECT_EQ(Call(freed.Get(), "Caption", DISPATCH_PROPERTYGET).result.ToString(), "Check &Conflicts");
  bars_->ReloadMenus(window_->ApplicationComponent());
  ASSERT_NE(Manager().FindItem("FileCheckConflictsItem"), nullptr) << "made again";
  // Cut loose, it no longer knows the item's properties.
  EXPECT_EQ(test::IdOf(freed.Get(), "Caption"), DISPID_UNKNOWN);
  EXPECT_NE(test::CallId(freed.Get(), 0x300001, DISPATCH_PROPERTYGET, {}).hr, S_OK);
  EXPECT_NE(test::CallId(freed.Get(), 0x300001, DISPATCH_PROPERTYPUT, {Variant("x")}).hr, S_OK);
  EXPECT_EQ(Call(freed.Get(), "Count", DISPATCH_PROPERTYGET).result.ToInt(), 0);
  EXPECT_EQ(Call(freed.Get(), "Items", DISPATCH_PROPERTYGET, {Variant(std::int32_t{0})}).description,
            "This is not a menu item with children.");
}

// The golden dump of the demo menus, as the captions of the main menu's tree: one line per item,
// indented by its depth, "Name 'Caption' Tag" with "(hidden)" for an item never shown (group
// marks and check marks belong to the links and buttons, not to what MenuItem publishes).
std::vector<std::string> GoldenMainMenu() {
  std::ifstream in(std::string(QV_SOURCE_DIR) + "/tests/shell/bars/demo_menus.golden");
  std::vector<std::string> lines;
  bool in_main_menu = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("bar ", 0) == 0 || line.rfind("side bar ", 0) == 0) {
      in_main_menu = line.rfind("bar MainMenu", 0) == 0;
      continue;
    }
    if (!in_main_menu) continue;
    const std::size_t text = line.find_first_not_of(' ');
    if (line.compare(text, 2, "| ") == 0) line.erase(text, 2);
    for (const char* mark : {" [x]", " [ ]"})
      if (line.size() > 4 && line.compare(line.size() - 4, 4, mark) == 0) line.erase(line.size() - 4);
    // The walk reads no enabled state.
    if (line.size() > 6 && line.compare(line.size() - 6, 6, " (off)") == 0) line.erase(line.size() - 6);
    lines.push_back(line.substr(2));  // the bar's own level
  }
  return lines;
}

TEST_F(MainWindowMenuItems, AnOvraScriptWalksTheWholeMenuTree) {
  test::TEngineFixture f;
  std::vector<std::string> walked;
  ComPtr<test::TTestObject> lines = MakeComObject<test::TTestObject>();
  lines->Member("Add", [&](std::vector<Variant>& args, bool) {
    std::string line(static_cast<std::size_t>(args.at(0).ToInt()) * 2, ' ');
    line += args.at(1).ToString() + " '" + args.at(2).ToString() + "' " + args.at(3).ToString();
    if (!args.at(4).ToBool()) line += " (hidden)";
    walked.push_back(line);
    return Variant();
  });
  f.Site->Items["LINES"] = ComPtr<IUnknown>(static_cast<IUnknown*>(lines.Get()));
  f.Site->Items["MENU"] = ComPtr<IUnknown>(NewMenuItemDispatch(Manager()));
  f.Engine->AddNamedItem(BSTR("Lines"), SCRIPTITEM_ISVISIBLE);
  f.Engine->AddNamedItem(BSTR("Menu"), SCRIPTITEM_ISVISIBLE);
  f.Engine->AddNamedItem(BSTR("run"), SCRIPTITEM_ISVISIBLE);
  // A walk with a stack of the menus entered and the next index in each.
  EXCEPINFO info;
  const HRESULT hr = f.Parse(
      "var menus: array[0..9] of Variant; next: array[0..9] of Integer; depth: Integer; item: Variant;\n"
      "begin\n"
      "  depth := 0; menus[0] := Menu; next[0] := 0;\n"
      "  while depth >= 0 do\n"
      "    if next[depth] < menus[depth].Count then begin\n"
      "      item := menus[depth].Items(next[depth]);\n"
      "      next[depth] := next[depth] + 1;\n"
      "      Lines.Add(depth, item.Name, item.Caption, item.Tag, item.Visible);\n"
      "      if item.Count > 0 then begin depth := depth + 1; menus[depth] := item; next[depth] := 0 end\n"
      "    end else depth := depth - 1\n"
      "end",
      "run", nullptr, &info);
  EXCEPINFO error;
  if (!f.Site->Errors.empty()) f.Site->Errors[0]->GetExceptionInfo(&error);
  ASSERT_EQ(hr, S_OK) << info.bstrDescription.str() << error.bstrDescription.str();
  f.Engine->SetScriptState(SCRIPTSTATE_CONNECTED);
  if (!f.Site->Errors.empty()) f.Site->Errors[0]->GetExceptionInfo(&error);
  EXPECT_TRUE(f.Site->Errors.empty()) << error.bstrDescription.str();
  f.Engine->Close();
  const std::vector<std::string> golden = GoldenMainMenu();
  ASSERT_GT(golden.size(), 80u);
  EXPECT_EQ(walked, golden);
}

}  // namespace
}  // namespace qv

// The program's entry run inside this test process, so that the test drives its windows: the
// demo's set-up step in the scratch home (automatic start, no Tip of the Day), then qvdesk's RunProgram offscreen with
// the silent login. The steps run from the program's own event loop: Matters from the Notebooks menu, a header
// criterion in find mode (Records, Clear to Find), Find; a party's role changed in place and saved; Refresh Binder; a
// find by a Parties criterion, whose record link and reopening script carry it; the party in the found matter's
// explorer, whose Open Notebook opens People and adds a Recent Items entry; the found matter's row
// dropped on the main window; the matter found again by its name through the Search box; Exit.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "automation/uri_info.h"
#include "config/dataset_component.h"
#include "grids/data_grid.h"
#include "notebook/data_explorer.h"
#include "notebook/data_section.h"
#include "notebook/data_section_set.h"
#include "notebook/notebook_windows.h"
#include "notebook/worksheet.h"
#include "platform/registry/registry.h"
#include "platform/shell/program_runner.h"
#include "script/engine/ovra_engine_core.h"
#include "script/engine/ovra_script.h"
#include "shell/app/start_up.h"
#include "shell/app/startup_screens.h"
#include "shell/bars/global_search_edit.h"
#include "shell/clipboard_formats.h"
#include "shell/desktop/global_search_results.h"
#include "shell/desktop/main_drop_target.h"
#include "shell/main_window/embedding.h"

namespace qv::app {
namespace {

constexpr const char* kQvdesk = QV_QVDESK_PATH;
constexpr const char* kSetup = QV_DEMO_SETUP_PATH;
constexpr const char* kScript = QV_DEMO_DATA_DIR "/demo_config_sqlite.sql";
constexpr int kWaitMs = 30000;

std::function<void()>& Driver() {
  static std::function<void()> driver;
  return driver;
}

template <class T>
T* Shown();

// The application of this process polls for its main window and then runs the driver from its
// event loop (never inside the program's start-up).
void ScheduleDriver() {
  if (!Driver()) return;
  auto* poll = new QTimer(QCoreApplication::instance());
  QObject::connect(poll, &QTimer::timeout, poll, [poll] {
    if (!Shown<TEmbedding>()) return;
    poll->stop();
    poll->deleteLater();
    QTimer::singleShot(500, [] { Driver()(); });
  });
  poll->start(100);
}
Q_COREAPP_STARTUP_FUNCTION(ScheduleDriver)

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string Query(const std::string& sql) {
  sqlite3* db = nullptr;
  std::string result;
  if (sqlite3_open((Env("XDG_DATA_HOME") + "/quorvia/demo/quorvia.db").c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      const int type = sqlite3_column_type(statement, 0);
      if (type == SQLITE_BLOB)
        result.assign(static_cast<const char*>(sqlite3_column_blob(statement, 0)), sqlite3_column_bytes(statement, 0));
      else if (const unsigned char* text = sqlite3_column_text(statement, 0))
        result = reinterpret_cast<const char*>(text);
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return result;
}

template <class T>
T* Shown() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* found = dynamic_cast<T*>(widget); found && widget->isVisible()) return found;
    for (QWidget* child : widget->findChildren<QWidget*>())
      if (auto* found = dynamic_cast<T*>(child); found && child->isVisible()) return found;
  }
  return nullptr;
}

// The item with `text` (its & marks left out) in `menu` or its submenus, each filled first.
QAction* ItemIn(QMenu& menu, const QString& text) {
  emit menu.aboutToShow();
  for (QAction* action : menu.actions()) {
    if (QString(action->text()).remove('&').split('\t').first() == text) return action;
    if (action->menu())
      if (QAction* found = ItemIn(*action->menu(), text)) return found;
  }
  return nullptr;
}

// The main window's menu item with `text` under the menu bar's menu `menu`.
QAction* MenuItem(QWidget& window, const QString& menu, const QString& text) {
  auto* main = dynamic_cast<QMainWindow*>(&window);
  if (!main) return nullptr;
  for (QAction* top : main->menuBar()->actions())
    if (QString(top->text()).remove('&') == menu && top->menu())
      if (QAction* found = ItemIn(*top->menu(), text)) return found;
  return nullptr;
}

TEST(NotebookEndToEnd, FindsAMatterChangesAPartyAndFindsItByItsParty) {
  ASSERT_NE(Env("HOME").find("qvtest."), std::string::npos) << "runs only in the scratch home of cmake/run-test";
  const desktop::TRunResult made = desktop::SystemProgramRunner().Run({kSetup, kScript, "--auto-start"}, 60);
  ASSERT_EQ(made.exit_code, 0);
  ASSERT_EQ(desktop::SystemProgramRunner().Run({kQvdesk, "/regserver"}, 60).exit_code, 0);
  {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(kTipOfTheDayKey, true));
    registry.WriteBool("ShowTips", false);
  }
  const std::string version_before = Query("select hex(row_version) from matter_party where matter_party_key = 8");

  bool done = false;
  Driver() = [&] {
    struct TEnd {
      QWidget* main = nullptr;
      ~TEnd() {
        QAction* exit = main ? MenuItem(*main, "File", "Exit") : nullptr;
        if (exit)
          exit->trigger();
        else
          QApplication::exit(1);
      }
    } end;
    TEmbedding* main = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (main = Shown<TEmbedding>()) != nullptr; }, kWaitMs));
    end.main = main;
    main->activateWindow();
    QAction* matters = MenuItem(*main, "Notebooks", "Matters");
    ASSERT_NE(matters, nullptr);
    matters->trigger();
    TDataSectionSet* set = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          TWorksheet* notebook = Shown<TWorksheet>();
          return notebook && (set = notebook->SectionSet()) != nullptr && set->GetHeaderGrid();
        },
        kWaitMs));
    TDataGrid& header = *set->GetHeaderGrid();
    // Clear to Find enters find mode; in find mode the same item reads Find and runs the find.
    auto toggle = [&] {
      QAction* a = MenuItem(*main, "Records", "Clear to Find");
      if (!a) a = MenuItem(*main, "Records", "Find");
      return a;
    };
    if (!set->FindMode()) toggle()->trigger();
    ASSERT_TRUE(set->FindMode());
    header.SetAsString(header.GetColumnIndex("matter_key"), 0, "3");
    toggle()->trigger();
    ASSERT_FALSE(set->FindMode());
    ASSERT_EQ(header.GetRecordCount(), 1);
    EXPECT_EQ(header.GetAsInteger(header.GetColumnIndex("matter_key"), 0), 3);
    set->FlushBinderRefresh();
    TDataGrid* parties = set->GetTabByNumber(1);
    ASSERT_NE(parties, nullptr);
    EXPECT_EQ(parties->GetRecordCount(), 4);

    // Party 8 (the client of matter 3) becomes a witness, saved from the Records menu.
    const int key_col = parties->GetColumnIndex("matter_party_key");
    int record = -1;
    for (int r = 0; r < parties->GetRecordCount(); ++r)
      if (parties->GetAsInteger(key_col, r) == 8) record = r;
    ASSERT_GE(record, 0);
    parties->SetAsString(parties->GetColumnIndex("party_role"), record, "Counsel");
    MenuItem(*main, "Records", "Save Data")->trigger();
    EXPECT_EQ(Query("select party_role from matter_party where matter_party_key = 8"), "Counsel");
    EXPECT_NE(Query("select hex(row_version) from matter_party where matter_party_key = 8"), version_before);
    MenuItem(*main, "Records", "Refresh Binder")->trigger();
    set->FlushBinderRefresh();
    parties = set->GetTabByNumber(1);
    EXPECT_EQ(parties->GetAsString(parties->GetColumnIndex("party_role"), record), "Counsel");

    // A find by the Parties criterion gives the same matter.
    toggle()->trigger();
    ASSERT_TRUE(set->FindMode());
    parties = set->GetTabByNumber(1);
    parties->SetAsString(parties->GetColumnIndex("person_key"), 0, "103");
    parties->SetAsString(parties->GetColumnIndex("party_role"), 0, "Counsel");
    toggle()->trigger();
    ASSERT_FALSE(set->FindMode());
    ASSERT_EQ(header.GetRecordCount(), 1);
    EXPECT_EQ(header.GetAsInteger(header.GetColumnIndex("matter_key"), 0), 3);

    // The found notebook's record link carries the Parties criterion, and the script that
    // reopens it compiles.
    ComPtr<TURIInfo> link = set->GetURI();
    BStr query;
    link->get_Query(&query);
    EXPECT_NE(query.str().find("person_key=103"), std::string::npos) << query.str();
    const std::string script = set->CreateScript(16u);
    TOvraEngineCore engine;
    EXPECT_TRUE(MakeComObject<TOvraScript>(engine, script)->Compile(0, "", false)) << script;
    EXPECT_NE(script.find("person_key[0] := '103';"), std::string::npos) << script;

    // The found matter's Explorer lists the edited party; Open Notebook on it opens the party's
    // People notebook, which becomes a Recent Item.
    set->SetTabNumber(0);
    set->FlushBinderRefresh();
    TDataExplorer* explorer = set->Binders().front()->Explorer();
    ASSERT_NE(explorer, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          explorer->Tree()->FlushChange();
          return explorer->ShownDataSet() != nullptr;
        },
        kWaitMs));
    TDataSetComponent* rows = explorer->ShownDataSet();
    ASSERT_NE(rows, nullptr);
    int party = -1;
    for (int r = 0; r < rows->GetRecordCount(); ++r)
      if (rows->GetAsInteger(rows->GetColumnIndex("matter_party_key"), r) == 8) party = r;
    ASSERT_GE(party, 0);
    EXPECT_EQ(explorer->Grid()->Cells(1, party + 1), "Counsel");
    const std::size_t recent = main->RecentItems().size();
    explorer->Grid()->SetRow(party + 1);
    explorer->OpenNotebookClick();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          for (QWidget* widget : QApplication::allWidgets())
            if (auto* notebook = dynamic_cast<TWorksheet*>(widget);
                notebook && notebook->SectionSet() && notebook->SectionSet()->WorksheetKey() == 1200)
              return true;
          return false;
        },
        kWaitMs));
    EXPECT_EQ(main->RecentItems().size(), recent + 1);
    // The found matter's row dropped on the main window opens a find notebook on it.
    TMainDrops* drops = MainDropsOf(main->DropTarget());
    ASSERT_NE(drops, nullptr);
    QMimeData row;
    row.setData(QString::fromStdString(ClipboardFormatMimeType("Qv Grid Ref")), header.GridReference());
    QWidget* side_bar = main->findChild<QWidget*>("dxSideBar1");
    ASSERT_NE(side_bar, nullptr);
    const QPoint workspace = side_bar->mapToGlobal(QPoint(side_bar->width() + 40, side_bar->height() / 2));
    const std::size_t before = OpenNotebooks().size();
    ASSERT_EQ(drops->DropEvent(0, &row, workspace), 1);
    ASSERT_EQ(drops->DropEvent(3, &row, workspace), 1);
    ASSERT_EQ(OpenNotebooks().size(), before + 1);
    TDataGrid& dropped = *OpenNotebooks().back()->SectionSet()->GetHeaderGrid();
    ASSERT_EQ(dropped.GetRecordCount(), 1);
    EXPECT_EQ(dropped.GetAsInteger(dropped.GetColumnIndex("matter_key"), 0), 3);
    EXPECT_FALSE(static_cast<TEmbedding*>(main)->RecentItems().empty());

    // The global search finds the matter by its name: typed into the Search box, Enter, the
    // results list it, and a double click on the hit opens Matters on it.
    auto* box = main->findChild<TGlobalSearchEdit*>("GlobalSearch");
    ASSERT_NE(box, nullptr);
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([box] { return box->hasFocus(); }, kWaitMs));
    EXPECT_EQ(box->text(), "");
    QTest::keyClicks(box, "claim 3");
    // A search that finds nothing says so in a modal box: closed, so that the step fails.
    QTimer::singleShot(kWaitMs, [] {
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    QTest::keyClick(box, Qt::Key_Return);
    TGlobalSearchResults* results = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (results = main->findChild<TGlobalSearchResults*>("GlobalSearchResults")) != nullptr; }, kWaitMs));
    EXPECT_EQ(results->windowTitle(), "Global Search Results: claim 3");
    QTreeWidget* tree = results->HitsTree();
    ASSERT_EQ(tree->topLevelItemCount(), 1) << "no person is called so";
    QTreeWidgetItem* hits = tree->topLevelItem(0);
    EXPECT_EQ(hits->text(0).toStdString(), "Matters: found 3 records matching.");
    ASSERT_EQ(hits->childCount(), 3);
    EXPECT_EQ(hits->child(0)->text(0), "M-2024-0003");
    ASSERT_NE(results->HitOf(hits->child(0)), nullptr);
    EXPECT_EQ(results->HitOf(hits->child(0))->DisplayValue,
              "Employment \xFF"
              "claim 3\xFE");
    results->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([tree] { return tree->isVisible(); }, kWaitMs));
    const QPoint hit = tree->visualItemRect(hits->child(0)).center();
    const std::size_t before_hit = OpenNotebooks().size();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, hit);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, hit);
    ASSERT_TRUE(QTest::qWaitFor([&] { return OpenNotebooks().size() == before_hit + 1; }, kWaitMs));
    TDataSectionSet* on_hit = OpenNotebooks().back()->SectionSet();
    EXPECT_EQ(on_hit->WorksheetKey(), 1100);
    TDataGrid& hit_header = *on_hit->GetHeaderGrid();
    ASSERT_EQ(hit_header.GetRecordCount(), 1);
    EXPECT_EQ(hit_header.GetAsInteger(hit_header.GetColumnIndex("matter_key"), 0), 3);
    done = true;
  };
  char name[] = "qvdesk";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(RunProgram(1, argv), 0);
  Driver() = nullptr;
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace qv::app

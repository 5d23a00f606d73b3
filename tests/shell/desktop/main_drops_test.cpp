// Drops on a logged-in main window, driven through the target's steps as the drag events reach
// it: the drop scripts, dropped files, the workspace, and rows dragged from notebook grids
// opening a find notebook that Recent Items reopens.

#include <unistd.h>

#include <QDockWidget>
#include <QMimeData>
#include <QUrl>
#include <fstream>

#include "config/component_classes.h"
#include "config/qv_configuration.h"
#include "grids/data_grid.h"
#include "notebook/data_section_set.h"
#include "platform/com/safearray.h"
#include "shell/clipboard_formats.h"
#include "tests/shell/desktop/desktop_fixture.h"
#include "tests/support/scratch_folder.h"

namespace qv {
namespace {

// Sends TMainDrops the steps of a drag through DropEvent: 0 brings the data, 1 follows with a
// position and no data, 2 ends the drag and 3 drops. Each step answers an effect, with 0 for a
// refusal. What step 0 finds out about the data, as ScriptFileDrop and GridDragAccepted show, is
// kept for the steps after it, so 0 has to come first. Scripts on the system component can answer
// in place of the built-in handling, and the last test skips the steps and calls
// MainWindowDragOver and MainWindowDragDrop directly.
constexpr int kMattersWorksheet = 1100;

QString Mime(const char* format) { return QString::fromStdString(ClipboardFormatMimeType(format)); }

TEST(AllScriptFiles, OnlyDropsOfScriptAndReportFilesAloneCount) {
  // One foreign file spoils the whole set, letter case in the extension does not matter,
  // "/tmp/qvs" has no extension at all, and an empty list does not count as script files.
  const struct {
    std::vector<std::string> files;
    bool scripts;
  } cases[] = {
      {{"/tmp/a.qvs", "/tmp/b.txt"}, false},
      {{"/tmp/REPORT.QRP"}, true},
      {{"/tmp/setup.Ocf", "/tmp/run.qvs"}, true},
      {{"/tmp/qvs"}, false},
      {{}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(AllScriptFiles(c.files), c.scripts) << ::testing::PrintToString(c.files);
}

class MainDropsTest : public testing_support::DesktopFixture {
protected:
  TMainDrops& Drops() {
    TMainDrops* drops = MainDropsOf(window_->DropTarget());
    EXPECT_NE(drops, nullptr);
    return *drops;
  }
  TSystemComponent& System() { return *window_->Configuration()->SystemComponentObject(); }
  // A point right of the side bar, half-way down it.
  QPoint Workspace() {
    QWidget* side_bar = window_->findChild<QWidget*>("dxSideBar1");
    // The offset is measured in the side bar's coordinates, then mapped to the window and on to
    // the screen, since DropEvent is given screen positions.
    const QPoint in_window = side_bar->mapTo(window_, QPoint(side_bar->width() + 40, side_bar->height() / 2));
    return window_->mapToGlobal(in_window);
  }
  QPoint OnSideBar() {
    // The centre of the side bar serves as a position inside the window but outside the workspace.
    QWidget* side_bar = window_->findChild<QWidget*>("dxSideBar1");
    return side_bar->mapToGlobal(QPoint(side_bar->width() / 2, side_bar->height() / 2));
  }
  // Writes each file into the scratch folder, so the URLs point at files that exist. The caller
  // owns the returned data and hands DropEvent a bare pointer, so it has to outlive the call.
  std::unique_ptr<QMimeData> Files(const std::vector<std::string>& names) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const std::string& name : names) {
      const std::string path = folder_.Path() + "/" + name;
      std::ofstream(path) << "x := 1\n";
      urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
    }
    data->setUrls(urls);
    return data;
  }
  // A find notebook of Matters on `matter`.
  TDataSectionSet& Matters(int matter) {
    TWorksheet* notebook = TWorksheet::CreateFind(*window_->Configuration(), kMattersWorksheet, 0);
    TDataSectionSet& set = *notebook->SectionSet();
    // Two entries by one criterion: (0,0) holds the field name and (1,0) the key to find.
    auto array = SafeArray::Create(VT_VARIANT, {{2, 0}, {1, 0}});
    array->Put({0, 0}, Variant("matter_key"));
    array->Put({1, 0}, Variant(matter));
    set.SetHeaderCriteria(Variant::FromArray(std::move(array)));
    return set;
  }
  // Takes the raw block rather than a grid, so that a test can also pass one it has altered or cut
  // short.
  std::unique_ptr<QMimeData> Reference(const QByteArray& block) {
    auto data = std::make_unique<QMimeData>();
    data->setData(Mime("Qv Grid Ref"), block);
    return data;
  }
};

TEST_F(MainDropsTest, FilesAreAcceptedInTheWorkspaceAndOnlyScriptFilesAloneAreOpened) {
  TMainDrops& drops = Drops();
  // A DropQuery that refuses, in place of the demo's (which takes whatever carries text).
  System().SetDropQuery(new TOvraProc("DropQuery", "Result := 0", &System()));
  // 5 differs from the plain refusal 0 and the built-in acceptance 1, so the answer to step 3
  // shows that this script produced it.
  System().SetDropExecute(new TOvraProc("DropExecute", "Result := 5", &System()));
  auto mixed = Files({"start.qvs", "notes.txt"});
  EXPECT_EQ(drops.DropEvent(0, mixed.get(), Workspace()), 1);
  EXPECT_FALSE(drops.ScriptFileDrop()) << "a text file among them: the drop scripts decide";
  EXPECT_EQ(drops.DropEvent(1, nullptr, OnSideBar()), 0) << "outside the workspace";
  EXPECT_EQ(drops.DropEvent(1, nullptr, Workspace()), 0) << "no flag: DropQuery decides, and there is none";
  EXPECT_EQ(drops.DropEvent(3, mixed.get(), Workspace()), 5) << "DropExecute's answer";

  auto report = Files({"Billing.QRP"});
  EXPECT_EQ(drops.DropEvent(0, report.get(), Workspace()), 1);
  EXPECT_TRUE(drops.ScriptFileDrop()) << "the extension in capitals";
  // DropQuery still returns 0 here, yet the step is accepted: with ScriptFileDrop set, the flag
  // decides. The mixed files got 0 at the same position.
  EXPECT_EQ(drops.DropEvent(1, nullptr, Workspace()), 1);
  drops.DropEvent(2, nullptr, QPoint());
  // The streamed message is evaluated only when the expectation fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(failures_.empty()) << failures_.front();
}

TEST_F(MainDropsTest, TheDropScriptsComeFirstAndOneThatRaisesRefuses) {
  TMainDrops& drops = Drops();
  // Without the demo's own drop scripts.
  System().SetDropQuery(nullptr);
  System().SetDropExecute(nullptr);
  QMimeData text;
  text.setText("hello");
  EXPECT_EQ(drops.DropEvent(0, &text, Workspace()), 0) << "plain text without scripts";
  // The script sets the effect on the object passed as its first argument and leaves Result unset,
  // so the 4 can only come from that object.
  System().SetDropQuery(new TOvraProc("DropQuery", "@1.DropEffect := 4", &System()));
  EXPECT_EQ(drops.DropEvent(0, &text, Workspace()), 4) << "an empty result answers the drop object's effect";
  // Step 1 brings no data of its own, yet the script gives the same effect as in step 0.
  EXPECT_EQ(drops.DropEvent(1, nullptr, Workspace()), 4);
  // Calling an unknown function makes the script raise. The step then answers 0 and does not pass
  // the error on to the caller.
  System().SetDropQuery(new TOvraProc("DropQuery", "Result := NoSuchFunction(1)", &System()));
  EXPECT_EQ(drops.DropEvent(0, &text, Workspace()), 0);
  drops.DropEvent(2, nullptr, QPoint());
}

TEST_F(MainDropsTest, AGridReferenceCountsOnlyForALiveGridOfThisProcessWhoseNotebookIsOpen) {
  TMainDrops& drops = Drops();
  TDataSectionSet& set = Matters(3);
  TDataGrid& header = *set.GetHeaderGrid();
  const QByteArray reference = header.GridReference();
  ASSERT_GE(reference.size(), 12);
  QByteArray other_process = reference;
  // XOR with a non-zero value changes the byte whatever it was, so the block is sure to differ in
  // its first four bytes, which tell the process.
  other_process[0] = static_cast<char>(other_process[0] ^ 0x55);
  QByteArray unknown = reference;
  // Bytes 4 to 11 tell the grid. Overwriting all eight keeps the process part valid, so this block
  // fails on the grid alone.
  for (int i = 4; i < 12; ++i) unknown[i] = '\x7F';
  // The third block is cut to 8 bytes, which ends in the middle of the grid part.
  for (const QByteArray& forged : {other_process, unknown, reference.left(8)}) {
    auto data = Reference(forged);
    EXPECT_EQ(drops.DropEvent(0, data.get(), Workspace()), 0);
    EXPECT_FALSE(drops.GridDragAccepted());
  }
  auto data = Reference(reference);
  // The untouched block is accepted after three refusals, so a refused reference leaves nothing
  // behind that blocks the next drag.
  EXPECT_EQ(drops.DropEvent(0, data.get(), Workspace()), 1);
  EXPECT_TRUE(drops.GridDragAccepted());
  drops.DropEvent(2, nullptr, QPoint());

  // The notebook closed: the same block names nothing, and a drop still under way does nothing.
  EXPECT_EQ(drops.DropEvent(0, data.get(), Workspace()), 1);
  // The notebook goes away between step 0 and step 3. The 1 answered before does not carry over:
  // the drop answers 0, and so does a new step 0 with the same block.
  delete OpenNotebooks().front();
  testing_support::FlushDesktop();
  EXPECT_EQ(drops.DropEvent(3, data.get(), Workspace()), 0);
  EXPECT_EQ(drops.DropEvent(0, data.get(), Workspace()), 0);
  EXPECT_TRUE(OpenNotebooks().empty());
}

TEST_F(MainDropsTest, OneDroppedMatterOpensAFindNotebookInDetailRememberedInRecentItems) {
  TMainDrops& drops = Drops();
  TDataGrid& header = *Matters(3).GetHeaderGrid();
  ASSERT_EQ(header.GetRecordCount(), 1);
  auto data = Reference(header.GridReference());
  // These are assertions that stop the test, because the lines below dereference the notebook that
  // the drop is expected to open.
  ASSERT_EQ(drops.DropEvent(0, data.get(), Workspace()), 1);
  ASSERT_EQ(drops.DropEvent(3, data.get(), Workspace()), 1);
  ASSERT_EQ(OpenNotebooks().size(), 2u) << ::testing::PrintToString(boxes_);
  // The source notebook is still open, so there are two, and the one just opened is the last in
  // the list.
  TDataSectionSet& opened = *OpenNotebooks().back()->SectionSet();
  TDataGrid& found = *opened.GetHeaderGrid();
  ASSERT_EQ(found.GetRecordCount(), 1) << ::testing::PrintToString(boxes_);
  EXPECT_EQ(found.GetAsInteger(found.GetColumnIndex("matter_key"), 0), 3);
  EXPECT_EQ(found.GetDisplayMode(), dmDetail) << "one row dragged";
  ASSERT_EQ(window_->RecentItems().size(), 1u);
  EXPECT_FALSE(window_->RecentItems().front().Caption.empty());

  // The entry's script opens the notebook again on the same matter.
  const std::string& script = window_->RecentItems().front().Script;
  // The entry keeps the same text that the open notebook generates for itself, so running it leads
  // back to the same search.
  EXPECT_EQ(script, opened.CreateScript(16u));
  EXPECT_NE(script.find("Notebooks.New('Matters'"), std::string::npos) << script;
  // The header's block carries the key of the dropped matter, so that the find gets it alone.
  const std::size_t key = script.find("          matter_key[0] := '3';\r\n");
  // find returns npos, the largest size_t, when the key line is missing, so the comparison then
  // fails as well. Otherwise it proves that the key stands ahead of the binder part.
  EXPECT_LT(key, script.find("    BinderCount := ")) << script;
  EXPECT_TRUE(failures_.empty()) << failures_.front();
}

TEST_F(MainDropsTest, AHeaderGridsOnLaunchNotebookChoosesTheNotebookAndATabWithoutObjectColumnsDoesNothing) {
  TDataSectionSet& set = Matters(3);
  TDataGrid& header = *set.GetHeaderGrid();
  TWorksheetComponent& worksheet = *set.Worksheet();
  worksheet.SetOnLaunchNotebook(new TOvraProc("OnLaunchNotebook", "Result := 0", &worksheet));
  // The script's 0 does not show while dragging over: the grid is still accepted, and only the
  // drop below opens nothing.
  EXPECT_TRUE(MainWindowDragOver(header));
  MainWindowDragDrop(*window_->Configuration(), header);
  EXPECT_EQ(OpenNotebooks().size(), 1u) << "a key of 0 opens nothing";
  worksheet.SetOnLaunchNotebook(new TOvraProc("OnLaunchNotebook", "Result := 1100", &worksheet));
  MainWindowDragDrop(*window_->Configuration(), header);
  EXPECT_EQ(OpenNotebooks().size(), 2u) << "the script's key";
  worksheet.SetOnLaunchNotebook(nullptr);

  // The binder's refresh is completed here, before one of its tabs is fetched and its columns are
  // looked at.
  set.FlushBinderRefresh();
  // The Calendar tab's rows name no object.
  TDataGrid* calendar = set.GetTabByNumber(2);
  ASSERT_NE(calendar, nullptr);
  // A negative index means the column is absent. Both have to be missing, or the refusal below
  // would prove nothing about rows without an object.
  ASSERT_LT(calendar->GetColumnIndex("object_key"), 0);
  ASSERT_LT(calendar->GetColumnIndex("object2_key"), 0);
  EXPECT_FALSE(MainWindowDragOver(*calendar));
  MainWindowDragDrop(*window_->Configuration(), *calendar);
  EXPECT_EQ(OpenNotebooks().size(), 2u);
  EXPECT_TRUE(failures_.empty()) << failures_.front();
}

}  // namespace
}  // namespace qv

// The document grid over the demo's documents data set: loading each kind of record, storing,
// the private copy opened by the verb and saved outside, refused types, the Save As filter,
// drops, and the container's menu driven with the mouse and keys.

#include "grids/kinds/ole_grid.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "controls/blob_value.h"
#include "controls/image_edit.h"
#include "foundation/modal_prompt.h"
#include "tests/controls/field_editor_fixture.h"
#include "tests/platform/shell/recording_opener.h"
#include "tests/support/file_bytes.h"

namespace qv {
namespace {

using testing_support::FieldEditorFixture;
using testing_support::OnEveryBackend;

constexpr int kDocumentsGrid = 11008;
constexpr int kDocumentsDataSet = 11001;

std::string Bdoc(const std::string& image) { return WriteOleStream(TOleStreamData{1, image}); }

class OleGridTest : public OnEveryBackend<FieldEditorFixture> {
protected:
  TOLEGrid& Documents() {
    auto grid = std::make_unique<TOLEGrid>(BuildGridComponent(kDocumentsGrid));
    grid_ = grid.get();
    grids_.push_back(std::move(grid));
    grid_->CanAdd = grid_->CanUpdate = grid_->CanFind = grid_->CanDelete = true;
    grid_->SetDatasetKey(kDocumentsDataSet);
    grid_->ActivateDataset(gmBrowse);
    Show(*grid_);
    grid_->InitialShow();  // as the notebook does when it shows the tab
    return *grid_;
  }
  // The demo's records: 0 a text document, 1 a PNG, 2 a document the Windows program stored.
  std::string Stored(int record) {
    std::string bytes;
    BlobBytesOf(grid_->GetAsVariant(grid_->ObjectColumn(), record), bytes);
    return bytes;
  }
  void SetStored(int record, const std::string& bytes) {
    auto stream = std::make_unique<TMemoryStream>();
    stream->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    grid_->SetCell(grid_->ObjectColumn(), record, nullptr, std::move(stream));
  }
  void Visit(int record) {
    grid_->SetCurrentRecord(record);
    grid_->PopulateDetail(record, nullptr);
  }
  TOLEGrid* grid_ = nullptr;  // owned by the fixture
  testing_support::TRecordingOpener opener_;
};

INSTANTIATE_TEST_SUITE_P(Demo, OleGridTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         [](const auto& info) { return info.param.name; });

TEST_P(OleGridTest, EachKindOfRecordLoadsAsItShould) {
  TOLEGrid& grid = Documents();
  ASSERT_EQ(grid.GetDisplayMode(), dmDetail);
  ASSERT_GE(grid.ObjectColumn(), 0);
  ASSERT_NE(grid.Container(), nullptr);
  // A fourth record: a class and no stream; a fifth: bytes and no class.
  grid.AddRow();
  grid.SetAsString(grid.ClassColumn(), 3, "application/pdf");
  grid.AddRow();
  SetStored(4, Bdoc("bytes without a class"));
  struct Case {
    int record;
    bool document;
    std::string class_name;
    std::size_t verbs;
  } cases[] = {
      {0, true, "text/plain", 1},
      {1, true, "image/png", 1},
      {2, true, "Word.Document.8", 0},  // kept, not opened
      {3, true, "application/pdf", 1},  // a new, empty document
      {4, false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    Visit(c.record);
    EXPECT_EQ(grid.Container()->HasObject(), c.document);
    EXPECT_EQ(grid.Container()->OleClassName(), c.class_name);
    EXPECT_EQ(grid.Container()->ObjectVerbs().size(), c.verbs);
  }
  // A stream that does not load: the text, the cells as they were.
  const std::string bad = "BDOC\x01";
  SetStored(4, bad);
  grid.SetAsString(grid.ClassColumn(), 4, "text/plain");
  grid.SetCurrentRecord(4);
  try {
    grid.PopulateDetail(4, nullptr);
    ADD_FAILURE();
  } catch (const EGridManagerError& e) {
    EXPECT_STREQ(e.what(), "We got a problem here.");
  }
  EXPECT_EQ(Stored(4), bad);
}

TEST_P(OleGridTest, StoringWritesOnlyWhatChangedAndKeepsAWindowsDocumentByteForByte) {
  TOLEGrid& grid = Documents();
  const std::string windows = Stored(2);
  Visit(2);
  ASSERT_TRUE(grid.StoreDetailEdits(nullptr, false, false));
  EXPECT_EQ(Stored(2), windows);
  EXPECT_FALSE(grid.GetRecordModified(2));
  EXPECT_FALSE(grid.GetModified());

  // A file inserted into the first record, then another visit to the Windows document.
  QTemporaryDir dir;
  const std::string pdf = dir.filePath("brief.pdf").toStdString();
  std::ofstream(pdf, std::ios::binary) << "%PDF-1.4\n%%EOF\n";
  const TModalDialogHandlers before = SetModalDialogHandlers({{}, [&](const TOpenFileOptions&) { return pdf; }, {}});
  Visit(0);
  grid.InsertObject();
  SetModalDialogHandlers(before);
  EXPECT_TRUE(grid.GetModified());
  ASSERT_EQ(opener_.requests.size(), 1u);  // the primary verb opened the copy
  ASSERT_TRUE(grid.StoreDetailEdits(nullptr, false, false));
  EXPECT_EQ(ReadOleStream(Stored(0)).Storage, "%PDF-1.4\n%%EOF\n");
  EXPECT_EQ(grid.GetAsString(grid.ClassColumn(), 0), "application/pdf");
  Visit(2);
  grid.StoreDetailEdits(nullptr, false, false);
  EXPECT_EQ(Stored(2), windows);
  EXPECT_EQ(grid.GetAsString(grid.ClassColumn(), 2), "Word.Document.8");

  // Tabular display: storing answers false and Clear acts on the grid's cells.
  grid.SetDisplayMode(dmTabular);
  EXPECT_FALSE(grid.StoreDetailEdits(nullptr, false, false));
  EXPECT_TRUE(grid.Container()->isHidden());
}

TEST_P(OleGridTest, TheOpenedCopyIsPrivateAndItsOutsideSaveIsStored) {
  TOLEGrid& grid = Documents();
  Visit(0);
  grid.OlePopup();
  QMenu* verbs = grid.OleMenuItem("Verbs")->menu();
  ASSERT_EQ(verbs->actions().size(), 1);
  EXPECT_EQ(verbs->actions()[0]->text(), QStringLiteral("Open"));
  verbs->actions()[0]->trigger();
  const std::string copy = grid.Container()->CopyFileName();
  ASSERT_FALSE(copy.empty());
  ASSERT_EQ(opener_.requests, std::vector<std::string>{"open " + copy});
  EXPECT_EQ(std::filesystem::path(copy).extension(), ".txt");
  using std::filesystem::perms;
  EXPECT_EQ(std::filesystem::status(copy).permissions(), perms::owner_read | perms::owner_write);
  const auto folder = std::filesystem::status(std::filesystem::path(copy).parent_path()).permissions();
  EXPECT_EQ(folder & (perms::group_all | perms::others_all), perms::none);
  EXPECT_FALSE(grid.GetModified());

  // Another program saves the copy by replacing it.
  const std::string saved_elsewhere = copy + ".new";
  std::ofstream(saved_elsewhere, std::ios::binary) << "Edited outside";
  std::filesystem::rename(saved_elsewhere, copy);
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid.GetModified(); }, 5000));
  EXPECT_TRUE(grid.PostCellEdit());  // closes the document
  EXPECT_FALSE(std::filesystem::exists(copy));
  ASSERT_TRUE(grid.StoreDetailEdits(nullptr, false, false));
  EXPECT_EQ(ReadOleStream(Stored(0)).Storage, "Edited outside");
}

TEST_P(OleGridTest, TypesTheDesktopWouldRunAreRefused) {
  TOLEGrid& grid = Documents();
  QTemporaryDir dir;
  struct Case {
    const char* file;
    std::string bytes;
  } cases[] = {
      {"run.desktop", "[Desktop Entry]\nType=Application\nExec=xterm\n"},
      {"run.sh", "#!/bin/sh\necho hi\n"},
      {"notes.txt", std::string("\x7F"
                                "ELF\x02\x01\x01",
                                7) +
                        std::string(64, '\0')},  // a program named as text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string name = dir.filePath(c.file).toStdString();
    std::ofstream(name, std::ios::binary) << c.bytes;
    Visit(0);
    try {
      grid.Container()->CreateFromFile(name);
      ADD_FAILURE();
    } catch (const EOleError& e) {
      EXPECT_NE(std::string(e.what()).find("could start a program"), std::string::npos) << e.what();
    }
  }
  // A record whose bytes are a program under a harmless type is not opened.
  SetStored(0, Bdoc(cases[2].bytes));
  Visit(0);
  ASSERT_EQ(grid.Container()->OleClassName(), "text/plain");
  EXPECT_THROW(grid.Container()->DoVerb(-65536), EOleError);
  EXPECT_TRUE(grid.Container()->CopyFileName().empty());
  // A record naming such a type shows no document and has no verb; its cells are kept.
  SetStored(1, Bdoc("[Desktop Entry]\nExec=xterm\n"));
  grid.SetAsString(grid.ClassColumn(), 1, "application/x-desktop");
  Visit(1);
  EXPECT_TRUE(grid.Container()->ObjectVerbs().empty());
  EXPECT_TRUE(opener_.requests.empty());
}

TEST_P(OleGridTest, SaveAsOffersTheTypesGlobsOrTheGenericFilter) {
  TOLEGrid& grid = Documents();
  EXPECT_EQ(DocumentFilterOf("application/pdf").Filter, "PDF document (*.pdf)|*.pdf");
  EXPECT_EQ(DocumentFilterOf("application/pdf").DefaultExt, "pdf");
  EXPECT_EQ(DocumentFilterOf("application/x-zerosize").Filter, "Generic DocFile (*.*)|*.*");
  EXPECT_EQ(DocumentFilterOf("Word.Document.8").Filter, "Generic DocFile (*.*)|*.*");

  Visit(0);
  QTemporaryDir dir;
  const std::string out = dir.filePath("letter.txt").toStdString();
  const TSaveFileChooser before = SetSaveFileChooser([&](const TOpenFileOptions& options) {
    EXPECT_EQ(options.title.value_or(""), "Save as Document");
    EXPECT_EQ(options.default_ext.value_or(""), "txt");
    return out;
  });
  grid.SaveAsDocument();
  SetSaveFileChooser(before);
  EXPECT_EQ(testing_support::FileBytes(out), ReadOleStream(Stored(0)).Storage);
}

TEST_P(OleGridTest, ADropEmbedsAFileAndDataMakingNoDocumentAnswersNone) {
  TOLEGrid& grid = Documents();
  Visit(2);
  QMimeData nothing;
  nothing.setData(QStringLiteral("application/x-qv-private"), "x");
  EXPECT_EQ(grid.HandleOleDrop(0, &nothing, 1, {}, Qt::NoModifier), 0);
  EXPECT_EQ(grid.HandleOleDrop(3, &nothing, 1, {}, Qt::NoModifier), 0);
  EXPECT_EQ(grid.Container()->OleClassName(), "Word.Document.8");

  QTemporaryDir dir;
  const std::string file = dir.filePath("scan.png").toStdString();
  std::ofstream(file, std::ios::binary) << ReadOleStream(Stored(1)).Storage;
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
  EXPECT_EQ(grid.HandleOleDrop(0, &files, 5, {}, Qt::NoModifier), 1);  // embedded, never linked
  EXPECT_EQ(grid.HandleOleDrop(3, &files, 5, {}, Qt::NoModifier), 1);
  EXPECT_EQ(grid.Container()->OleClassName(), "image/png");
  EXPECT_TRUE(grid.GetModified());
}

// A right click opens the container's menu; Down to "Properties..." and Enter shows the
// document's properties, which Escape closes; "Tabular View" and the grid's "Detail View..."
// switch the display.
TEST_P(OleGridTest, APersonUsesTheContainersMenuWithTheMouseAndKeys) {
  TOLEGrid& grid = Documents();
  Visit(1);
  TQvOLEContainer* container = grid.Container();
  ASSERT_TRUE(QTest::qWaitFor([&] { return container->isVisible(); }));
  QContextMenuEvent context(QContextMenuEvent::Mouse, QPoint(20, 20), container->mapToGlobal(QPoint(20, 20)));
  QApplication::sendEvent(container, &context);
  QMenu* menu = grid.OleMenu();
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
  EXPECT_TRUE(grid.OleMenuItem("Properties")->isEnabled());
  EXPECT_FALSE(grid.OleMenuItem("Copy")->isEnabled());
  bool shown = false;
  QString size_text;
  QTimer::singleShot(50, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog) return;
    shown = dialog->objectName() == QStringLiteral("ObjectProperties");
    for (QLabel* label : dialog->findChildren<QLabel*>())
      if (label->text().endsWith(QStringLiteral(" bytes"))) size_text = label->text();
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  while (menu->activeAction() != grid.OleMenuItem("Properties")) QTest::keyClick(menu, Qt::Key_Down);
  QTest::keyClick(menu, Qt::Key_Return);
  EXPECT_TRUE(shown);
  EXPECT_EQ(size_text.toStdString(), std::to_string(ReadOleStream(Stored(1)).Storage.size()) + " bytes");

  grid.OleMenuItem("TabularView")->trigger();
  EXPECT_EQ(grid.GetDisplayMode(), dmTabular);
  QAction* detail = grid.CellMenu()->findChild<QAction*>(QStringLiteral("DetailView"));
  ASSERT_NE(detail, nullptr);
  detail->trigger();
  EXPECT_EQ(grid.GetDisplayMode(), dmDetail);
}

}  // namespace
}  // namespace qv

// The picture editor of "image" columns, the legacy image editor with its viewer and the OLE
// object column: formats, options, values and texts, the menus and viewer driven by the mouse
// and keys in an active window, and the OLE stream form and class lookup.

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "config/gui/named_graphics.h"
#include "controls/image_edit.h"
#include "controls/qv_image.h"
#include "controls/qv_image3.h"
#include "controls/qv_ole_ctrl.h"
#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_object.h"
#include "platform/com/typelib/type_lib_data.h"
#include "platform/registry/registry.h"
#include "platform/rtl/streams.h"
#include "script/host/ovra_environment.h"
#include "tests/controls/field_editor_fixture.h"
#include "tests/platform/shell/recording_opener.h"
#include "tests/support/gui_application.h"

namespace qv {
namespace {

using testing_support::FieldEditorFixture;

// The bytes of a picture file of `width` x `height` in Qt's `format`.
std::string PictureBytes(const char* format, int width = 4, int height = 3) {
  // The solid red fill is what the drawing tests look for: they compare single pixels with Qt::red
  // to tell the picture from its background.
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  // A buffer has no file name whose extension could choose the encoder, so the format name has to
  // be passed here.
  image.save(&buffer, format);
  // The length is given explicitly because picture files contain zero bytes, at which a string
  // made from the bare pointer would end.
  return std::string(out.constData(), static_cast<std::size_t>(out.size()));
}

// Reads the whole file in binary mode, so the bytes compare exactly with those a test wrote. A
// file that can't be opened gives an empty string, which then fails the caller's comparison
// instead of throwing.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// --- Formats, options and texts -------------------------------------------------------------

TEST(PictureFormatTest, TheFirstBytesDecideAndOnlyBytesPresentTakePart) {
  struct Case {
    std::string bytes;
    TPictureFormat format;
    const char* extension;
  };
  // Signatures with zero bytes are built with an explicit length, or the literal would end at its
  // first zero and the case would test an empty string. The short entries mark the limits: two
  // bytes are enough for JPEG, while three bytes of an icon's or a GIF's signature stay unknown.
  const Case cases[] = {
      {"GIF89a", TPictureFormat::pfGIF, ".gif"},
      {"\xFF\xD8\xFF", TPictureFormat::pfJPEG, ".jpg"},
      {"BM", TPictureFormat::pfBMP, ".bmp"},
      {std::string("\x00\x00\x01\x00\x01", 5), TPictureFormat::pfICO, ".ico"},
      {"\xD7\xCD\xC6\x9A", TPictureFormat::pfWMF, ".wmf"},
      {"\x89PNG", TPictureFormat::pfPNG, ".png"},
      {"\xFF\xD8", TPictureFormat::pfJPEG, ".jpg"},  // two bytes
      {"GIF", TPictureFormat::pfUnknown, ""},        // three bytes: too short for GIF8
      {std::string("\x00\x00\x01", 3), TPictureFormat::pfUnknown, ""},
      {"", TPictureFormat::pfUnknown, ""},
      {"B", TPictureFormat::pfUnknown, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    EXPECT_EQ(DetectPictureFormat(c.bytes), c.format);
    EXPECT_EQ(PictureExtension(c.format), c.extension);
    TMemoryStream stream;
    stream.Write(c.bytes.data(), static_cast<std::int64_t>(c.bytes.size()));
    EXPECT_EQ(DetectPictureFormat(stream), c.format);
    // Writing leaves the stream at its end, so for the cases that have bytes a position of 0 shows
    // that detecting the format leaves the stream at its start, ready to be read from there.
    EXPECT_EQ(stream.Position(), 0);
  }
}

TEST(PictureFormatTest, OptionsTakeTheirDefaultsUnlessGivenAValue) {
  struct Case {
    const char* format;
    bool stretch, auto_size, center, transparent;
  };
  // The first row gives the defaults: everything but Stretch is on. The others show that options
  // are separated by semicolons or commas, that spaces around names and values are ignored, that
  // "yes" and "T" count as true and "no" and "0" as false, and that "AutoSize=" with nothing after
  // it keeps its default of true.
  const Case cases[] = {
      {"", false, true, true, true},
      {"AutoSize=0", false, false, true, true},
      {"stretch = yes ; Center=T", true, true, true, true},
      {"Transparent=no,AutoSize=", false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const TPictureOptions options = ParsePictureOptions(c.format);
    EXPECT_EQ(options.Stretch, c.stretch);
    EXPECT_EQ(options.AutoSize, c.auto_size);
    EXPECT_EQ(options.Center, c.center);
    EXPECT_EQ(options.Transparent, c.transparent);
  }
}

// The two functions differ in more than the capital B. The display text turns an empty value into
// "(image)" and passes through a text that is already a size or an error message, so formatting it
// twice does no harm. The cell text leaves an empty value empty and depends on its second
// argument: "BM123" with 15 gives the size, "text" with 1 gives the error.
TEST(PictureFormatTest, DisplayTextsSayBytesAndCellTextsBytes) {
  EXPECT_EQ(PictureDisplayText(""), "(image)");
  EXPECT_EQ(PictureDisplayText("BM123"), "(image -- 5 Bytes)");
  EXPECT_EQ(PictureDisplayText("(image -- 9 bytes)"), "(image -- 9 bytes)");
  EXPECT_EQ(PictureDisplayText("[ERROR:  Bad image data.]"), "[ERROR:  Bad image data.]");
  EXPECT_EQ(PictureCellText("BM123", 15), "(image -- 5 bytes)");
  EXPECT_EQ(PictureCellText("text", 1), "[ERROR:  Bad image data.]");
  EXPECT_EQ(PictureCellText("", 15), "");
}

// --- The picture control ----------------------------------------------------------------------

class PictureEditTest : public ::testing::Test {
protected:
  // Widgets and the clipboard need a running QApplication, so this call comes before each test
  // body builds its first control.
  void SetUp() override { testing_support::GuiApplication(); }
};

// Walks one control through its states in order, since each check relies on the picture left by
// the step before. Unrecognised bytes are ignored silently, while recognised but undecodable ones
// throw; in both cases the PNG stays. Only the null pointer clears.
TEST_F(PictureEditTest, AValueKeepsItsBytesAndAnUnknownOrBadOneKeepsThePicture) {
  TImageEdit edit;
  const std::string png = PictureBytes("PNG", 20, 10);
  edit.SetImageStream(&png);
  EXPECT_EQ(edit.ImageStream(), png);
  EXPECT_EQ(edit.size(), QSize(20, 10)) << "AutoSize follows the picture";
  const std::string unknown = "not a picture";
  edit.SetImageStream(&unknown);
  EXPECT_EQ(edit.ImageStream(), png);
  // The first four bytes are those of a PNG, so the format is recognised and decoding is
  // attempted. That is why this value throws where "not a picture" does not.
  const std::string broken = "\x89PNG broken";
  EXPECT_THROW(edit.SetImageStream(&broken), Exception);
  EXPECT_EQ(edit.ImageStream(), png);
  // Null empties the control: the size falls back to 16 x 16 even with AutoSize on, and the stream
  // reads as an empty string.
  edit.SetImageStream(nullptr);
  EXPECT_FALSE(edit.HasPicture());
  EXPECT_EQ(edit.size(), QSize(16, 16));
  EXPECT_EQ(edit.ImageStream(), "");
}

// A placeable metafile of `width` x `height` units at 96 an inch, a red rectangle over it all;
// without `records`, its header followed by bytes that are no metafile.
std::string Metafile(int width, int height, bool records = true) {
  std::string out;
  // Metafile fields are little-endian 16-bit words, so the low byte goes first; `dword` below
  // likewise writes its low word before its high one.
  auto word = [&out](int value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
  };
  auto dword = [&word](std::uint32_t value) {
    word(static_cast<int>(value & 0xFFFF));
    word(static_cast<int>(value >> 16));
  };
  dword(0x9AC6CDD7);
  // After the four-byte key come a handle of 0, the bounds as left, top, right and bottom, and the
  // units per inch. With 96 units an inch, 96 x 48 units come out as 96 x 48 pixels, which is the
  // size the test expects.
  for (int value : {0, 0, 0, width, height, 96}) word(value);
  dword(0);
  // The checksum is the exclusive or of the ten words written so far, key included. It has to be
  // computed after they are in place and closes the header at 4 + 12 + 4 + 2 = 22 bytes.
  int sum = 0;
  for (std::size_t i = 0; i < out.size(); i += 2)
    sum ^= static_cast<unsigned char>(out[i]) | (static_cast<unsigned char>(out[i + 1]) << 8);
  word(sum);
  // This variant has a complete header with a matching checksum, so its size can still be read
  // although nothing after it can be played.
  if (!records) return out + "these are no metafile records";
  // The second header, 9 words long, gives the type, its own length in words and the version. The
  // sizes that follow are counted in words too: 9 for this header plus records of 7, 4, 5, 5, 7
  // and 3 make the 40 below, and the longest is 7. Changing the calls means changing these
  // numbers.
  for (int value : {1, 9, 0x0300}) word(value);
  dword(40);  // words in all
  word(1);
  dword(7);  // the longest record
  word(0);
  // Each entry is a function number followed by its parameters, which metafiles store in reverse
  // order of the call. That is why height comes before width and the rectangle reads bottom,
  // right, top, left. The entry with function 0 ends the metafile.
  const std::vector<std::vector<int>> calls = {{0x02FC, 0, 0x00FF, 0, 0},  // a solid red brush
                                               {0x012D, 0},                // selected
                                               {0x020B, 0, 0},             // window origin
                                               {0x020C, height, width},    // window extent
                                               {0x041B, height, width, 0, 0},
                                               {0x0000}};
  for (const std::vector<int>& call : calls) {
    // A record's size counts its own two-word size field as well as the function and parameters:
    // the brush has 5 words of its own and so is written as 7.
    dword(static_cast<std::uint32_t>(call.size() + 2));
    for (int value : call) word(value);
  }
  return out;
}

// Three outcomes are told apart: a playable metafile gives a picture, one with a good header but
// unplayable records keeps its bytes and size with a null picture, and one with an incomplete
// header throws and leaves the previous value in place.
TEST_F(PictureEditTest, AMetafileIsDrawnOrFramedAndKeepsItsBytes) {
  TImageEdit edit;
  const std::string drawn = Metafile(96, 48);
  edit.SetImageStream(&drawn);
  EXPECT_EQ(edit.ImageStream(), drawn);
  EXPECT_EQ(edit.size(), QSize(96, 48));
  ASSERT_FALSE(edit.Picture().isNull());
  // The rectangle covers the whole metafile, so the pixel in its middle is red only if the records
  // were really played.
  EXPECT_EQ(QColor(edit.Picture().pixel(48, 24)), QColor(Qt::red));
  const std::string refused = Metafile(40, 20, false);
  edit.SetImageStream(&refused);
  EXPECT_EQ(edit.ImageStream(), refused);
  EXPECT_TRUE(edit.HasPicture());
  EXPECT_TRUE(edit.Picture().isNull()) << "its frame is painted instead";
  EXPECT_EQ(edit.size(), QSize(40, 20));
  // One byte short of the 22-byte header, so not even the size can be relied on.
  const std::string short_header = refused.substr(0, 21);
  EXPECT_THROW(edit.SetImageStream(&short_header), Exception);
  EXPECT_EQ(edit.ImageStream(), refused);
  // A metafile whose header claims a largest record beyond its bytes is framed, not allocated.
  std::string huge = drawn;
  // Offset 22 skips the first header; the next 12 bytes are three words, the total size and the
  // object count, which leads to the longest-record field. The little-endian bytes make it
  // 0x40000000 words, or 2 GiB, far more than the value holds.
  huge.replace(22 + 12, 4, std::string("\x00\x00\x00\x40", 4));
  edit.SetImageStream(&huge);
  EXPECT_EQ(edit.ImageStream(), huge);
  EXPECT_TRUE(edit.Picture().isNull());
  EXPECT_EQ(edit.size(), QSize(96, 48));
}

// Both options are on at first, so the red corner shows that Stretch wins; switching it off must
// bring Center back into effect without loading the picture again.
TEST_F(PictureEditTest, StretchBeatsCenter) {
  QWidget window;
  window.setPalette(QPalette(Qt::white));
  window.resize(60, 60);
  auto* edit = new TImageEdit(&window);
  // With AutoSize on, the control would take the picture's 4 x 4 size and leave no room in which
  // stretching and centring differ.
  edit->AutoSize = false;
  edit->Stretch = true;
  edit->Center = true;
  // White around the picture makes the part it leaves uncovered distinguishable from the red of
  // the picture itself.
  edit->BackgroundColor = [] { return QColor(Qt::white); };
  edit->setGeometry(0, 0, 40, 40);
  const std::string bmp = PictureBytes("BMP", 4, 4);
  edit->SetImageStream(&bmp);
  const QImage shot = edit->grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(1, 1)), QColor(Qt::red)) << "stretched over the whole client area";
  edit->Stretch = false;
  const QImage centred = edit->grab().toImage();
  // Centred in 40 x 40, the 4 x 4 picture covers only pixels 18 to 21 in each direction, so (1, 1)
  // shows the background and (20, 20) the picture.
  EXPECT_NE(QColor(centred.pixel(1, 1)), QColor(Qt::red));
  EXPECT_EQ(QColor(centred.pixel(20, 20)), QColor(Qt::red));
}

TEST_F(PictureEditTest, AFileLoadsWithItsOwnBytesAndTheClipboardGivesABitmap) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("p.png").toStdString();
  const std::string png_bytes = PictureBytes("PNG");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the control loads it.
  std::ofstream(path, std::ios::binary) << png_bytes;
  TImageEdit edit;
  int changes = 0;
  edit.OnChange = [&] { ++changes; };
  edit.LoadFromFile(path);
  EXPECT_EQ(edit.ImageStream(), png_bytes);
  EXPECT_TRUE(edit.Modified);
  const std::string saved = dir.filePath("copy.bmp").toStdString();
  edit.SaveToFile(saved);
  EXPECT_EQ(FileBytes(saved), png_bytes) << "saved in its own format whatever the extension";

  QImage image(3, 2, QImage::Format_RGB32);
  image.fill(Qt::blue);
  // The clipboard holds a decoded image without file bytes of its own, so the control has to
  // encode one; the checks below show that it chooses BMP.
  QApplication::clipboard()->setImage(image);
  edit.LoadFromClipboard();
  EXPECT_EQ(edit.Format(), TPictureFormat::pfBMP);
  EXPECT_EQ(PictureFormatOf(edit.ImageStream()), "BMP");
  // One change came from the file and one from the clipboard. Saving raises none.
  EXPECT_EQ(changes, 2);
}

// A right click opens the menu; "View Image" chosen with the keys and Enter opens the picture's
// temporary file with the desktop, and so does a double click.
TEST_F(PictureEditTest, TheMenuAndADoubleClickViewThePicture) {
  // Collects the requests to open a file in `requests`, so the test can count them and read the
  // path.
  testing_support::TRecordingOpener opener;
  QWidget window;
  window.resize(200, 200);
  auto* edit = new TImageEdit(&window);
  edit->move(10, 10);
  const std::string png = PictureBytes("PNG", 30, 30);
  edit->SetImageStream(&png);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Key presses reach the menu reliably only from an active window, so the test waits for the
  // window to be exposed and then to be active before it opens the menu.
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QContextMenuEvent context(QContextMenuEvent::Mouse, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(edit, &context);
  QMenu* menu = edit->ContextMenu();
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
  // The first Down selects item 0, so four presses land on item 3. The assertion that follows
  // makes sure of it before Enter sets the action off.
  for (int i = 0; i < 4; ++i) QTest::keyClick(menu, Qt::Key_Down);
  ASSERT_EQ(menu->activeAction(), edit->MenuItem(3));
  QTest::keyClick(menu, Qt::Key_Return);
  ASSERT_EQ(opener.requests.size(), 1u);
  // The path begins after the first five characters of the recorded request.
  const std::string path = opener.requests[0].substr(5);
  EXPECT_EQ(std::filesystem::path(path).extension(), ".png");
  // A reverse search from position 0 can match only at the very start, so this tests that the file
  // name begins with "image".
  EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("image", 0), 0u);
  EXPECT_EQ(FileBytes(path), png);
  QTest::mouseDClick(edit, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(opener.requests.size(), 2u);
}

TEST_F(PictureEditTest, AReadOnlyMenuStillSavesViewsAndCopies) {
  TImageEdit edit;
  const std::string png = PictureBytes("PNG");
  edit.SetImageStream(&png);
  // An image on the clipboard makes sure that no item is disabled merely because there is nothing
  // to paste.
  QApplication::clipboard()->setImage(QImage(2, 2, QImage::Format_RGB32));
  for (const bool read_only : {false, true}) {
    SCOPED_TRACE(read_only);
    edit.ReadOnly = read_only;
    edit.UpdateMenu();
    // By position: items 0, 2 and 6 are available only while the control can be changed, items 1,
    // 3 and 5 whenever it has a picture, and item 4 is disabled in both rounds. The states are
    // read after UpdateMenu, which has to follow each change of ReadOnly or of the picture.
    const bool expected[] = {!read_only, true, !read_only, true, false, true, !read_only};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(edit.MenuItem(i)->isEnabled(), expected[i]) << i;
  }
  edit.ReadOnly = false;
  // ReadOnly is off again, so items 1 and 3 can be disabled here only because the picture is gone.
  edit.ClearPicture();
  edit.UpdateMenu();
  EXPECT_FALSE(edit.MenuItem(1)->isEnabled());
  EXPECT_FALSE(edit.MenuItem(3)->isEnabled());
}

// --- The editors on columns --------------------------------------------------------------------

class PictureColumnTest : public testing_support::OnEveryBackend<FieldEditorFixture> {
protected:
  // Gives each call a grid component of its own, so a test can have several columns with different
  // formats side by side. The vector holds pointers, so its growth doesn't move the components and
  // the references returned earlier stay valid.
  TColumnComponent& NewColumn(const std::string& format = {}) {
    components_.push_back(NewGridComponent());
    TColumnComponent& column = AddColumn(*components_.back(), "matter_name", 1);
    column.SetFormat(format);
    return column;
  }
  static Variant Bytes(const std::string& bytes) { return BlobVariant(bytes, kFieldBlob); }
  // As members of the fixture, the components outlive the editors that the test bodies create on
  // their columns as local variables.
  std::vector<std::unique_ptr<TGridComponent>> components_;
};
// Runs each TEST_P of this suite once for every configuration backend, with the backend's name in
// the test's name.
INSTANTIATE_TEST_SUITE_P(Demo, PictureColumnTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(PictureColumnTest, TheImageEditorTakesAndGivesThePictureFile) {
  // Columns find their editor by its registered name, so the spelling of these three names
  // matters, including the differing case of "Tqv" and "TQv".
  EXPECT_TRUE(FieldEditorRegistered("TqvImage3"));
  EXPECT_TRUE(FieldEditorRegistered("TQvImage"));
  EXPECT_TRUE(FieldEditorRegistered("TqvOleCtrl"));
  TColumnComponent& column = NewColumn("AutoSize=0");
  TqvImage3 editor(&column, &Session());
  editor.SetDataType(kFieldBlob);
  const std::string png = PictureBytes("PNG", 8, 8);
  editor.LoadValue(Bytes(png));
  std::string bytes;
  ASSERT_TRUE(BlobBytesOf(editor.GetVariantValue(), bytes));
  EXPECT_EQ(bytes, png);
  // Loading a value is not an edit; the flag must stay off, or merely showing a record would mark
  // it as changed.
  EXPECT_FALSE(editor.GetModified());
  EXPECT_FALSE(editor.ImageEdit()->AutoSize);
  editor.LoadValue(Bytes("unknown bytes"));
  ASSERT_TRUE(BlobBytesOf(editor.GetVariantValue(), bytes));
  EXPECT_EQ(bytes, png) << "an unknown format keeps the picture";
  // An empty text differs from unknown bytes: it clears the picture instead of keeping it, and the
  // cleared editor gives Null rather than an empty blob.
  editor.LoadValue(Variant(""));
  EXPECT_TRUE(editor.GetVariantValue().IsNull()) << "an empty text clears; the empty picture is Null";
}

// The demo's People grid: its photo column gets the picture editor and its ID scan column the
// legacy one, and two people's cells hold the whole PNG and BMP files.
TEST_P(PictureColumnTest, TheDemoPeopleGridHoldsPhotosAndScans) {
  TGridManager& grid = Show(OpenGrid(1210, 1211));
  struct Found {
    const char* edit_control;
    TPictureFormat format;
    std::size_t size;
    bool editor = false;
    int pictures = 0;
  };
  // The exact sizes make a truncated or re-encoded cell fail, which a check of the format alone
  // would let through.
  Found found[] = {{"image", TPictureFormat::pfPNG, 132}, {"imageold", TPictureFormat::pfBMP, 822}};
  for (int c = 0; c < grid.DisplayColumnListCount(); ++c) {
    TColumnComponent* column = grid.DisplayColumnEntry(c).Column;
    for (Found& f : found) {
      if (!SameText(column->EditControl(), f.edit_control)) continue;
      TQvBaseControl* editor = EditorAt(grid, c);
      // The class is checked by cast, because both editors are handed out as the same base type.
      f.editor = f.format == TPictureFormat::pfPNG ? dynamic_cast<TqvImage3*>(editor) != nullptr
                                                   : dynamic_cast<TQvImage*>(editor) != nullptr;
      for (int r = 0; r < grid.GetRecordCount(); ++r) {
        TMemoryStream* stream = grid.Dataset()->GetAsStream(grid.DisplayColumnEntry(c).DataIndex, r);
        // A person without a picture has no stream or an empty one; such rows are passed over and
        // not counted.
        if (!stream || stream->Size() == 0) continue;
        const std::string bytes(static_cast<const char*>(stream->Memory()), static_cast<std::size_t>(stream->Size()));
        EXPECT_EQ(DetectPictureFormat(bytes), f.format) << f.edit_control;
        EXPECT_EQ(bytes.size(), f.size) << f.edit_control;
        ++f.pictures;
      }
    }
  }
  // `editor` starts as false and `pictures` as 0, so a column missing from the grid fails here,
  // although the loop above would never have looked at it.
  for (const Found& f : found) {
    EXPECT_TRUE(f.editor) << f.edit_control;
    EXPECT_EQ(f.pictures, 2) << f.edit_control;
  }
}

TEST_P(PictureColumnTest, TheLegacyViewerSizesItselfAndItsCloseBoxHides) {
  TColumnComponent& column = NewColumn();
  TQvImage editor(&column, &Session());
  editor.SetDataType(kFieldBlob);
  ASSERT_TRUE(editor.CreateControl());
  TImageForm* form = editor.Viewer();
  const TRect cell{10, 10, 100, 30};
  editor.ShowViewer(QPoint(50, 300), "", cell);
  // Without a picture the viewer opens at its smallest size, 150 x 150.
  EXPECT_EQ(form->size(), QSize(150, 150));
  EXPECT_TRUE(form->isVisible());
  form->close();
  EXPECT_FALSE(form->isVisible()) << "the close box hides";
  const std::string wide = PictureBytes("BMP", 1000, 80);
  editor.ShowViewer(QPoint(50, 300), wide, cell);
  // The 1000 x 80 picture is limited on both sides: its width is cut to 300 and its height raised
  // to 150.
  EXPECT_EQ(form->size(), QSize(300, 150));
  // The viewer is placed above the point it is given: 300 less the cell's height of 30 - 10 = 20
  // and the fixed amounts 26 and 39 puts its top at 215.
  EXPECT_EQ(form->pos().y(), 300 - 20 - 26 - 39);
  EXPECT_TRUE(form->ExportBtn->isEnabled());

  // The Export button clicked writes the bitmap.
  QTemporaryDir dir;
  const std::string out = dir.filePath("out.bmp").toStdString();
  // Answers the save dialog with a path, so that the click doesn't wait for a person. The setter
  // returns the chooser it replaces, and that one is put back right after the click because this
  // lambda refers to the local `out`.
  const TSaveFileChooser before = SetSaveFileChooser([&](const TOpenFileOptions& options) {
    EXPECT_EQ(options.filter.value_or(""), "Bitmap Files|*.BMP");
    return out;
  });
  QTest::mouseClick(form->ExportBtn, Qt::LeftButton);
  SetSaveFileChooser(before);
  EXPECT_EQ(PictureFormatOf(FileBytes(out)), "BMP");

  // An import marks the field modified and its value is the imported bitmap.
  const std::string in = dir.filePath("in.bmp").toStdString();
  std::ofstream(in, std::ios::binary) << PictureBytes("BMP", 5, 6);
  form->ImportFile(in);
  EXPECT_TRUE(editor.GetModified());
  std::string bytes;
  ASSERT_TRUE(BlobBytesOf(editor.GetVariantValue(), bytes));
  // Decoding with the format fixed as BMP checks the encoding as well: any other format would give
  // a null image of size 0 x 0.
  EXPECT_EQ(QImage::fromData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), "BMP").size(),
            QSize(5, 6));

  const std::string pdf = dir.filePath("print.pdf").toStdString();
  {
    // The inner block destroys the writer before the file is read, so the document is finished and
    // closed by then.
    QPdfWriter writer(QString::fromStdString(pdf));
    form->PrintPicture(writer);
  }
  EXPECT_EQ(FileBytes(pdf).rfind("%PDF", 0), 0u);
  form->hide();
}

TEST_P(PictureColumnTest, TheLegacyEditorOfAnotherTypeShowsItsErrorText) {
  TColumnComponent& column = NewColumn();
  TQvImage editor(&column, &Session());
  // The same editor is switched between data types to show that the text follows the current type
  // and not the one it was first given.
  editor.SetDataType(kFieldString);
  EXPECT_EQ(editor.FormatDisplayValue("x"), "[ERROR:  The image control does not understand this datatype.]");
  editor.SetDataType(kFieldBlob);
  EXPECT_EQ(editor.FormatDisplayValue(""), "(image)");
  EXPECT_EQ(editor.FormatDisplayValue("BM12"), "(image -- 4 Bytes)");
}

// --- The OLE object column --------------------------------------------------------------------

std::string Bdoc(std::uint32_t aspect, const std::string& storage, std::uint32_t size) {
  std::string out = "BDOC";
  // Both numbers are written least significant byte first, the aspect before the size, giving a
  // 12-byte header in front of the storage. The size is a parameter of its own, not taken from
  // `storage`, so that tests can build values whose size is wrong.
  for (std::uint32_t v : {aspect, size})
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return out + storage;
}

TEST(OleStreamTest, TheStoredFormRoundTripsAndBadFormsAreRefused) {
  const std::string storage("\xD0\xCF\x11\xE0\x00\x01", 6);
  const std::string value = Bdoc(4, storage, 6);
  const TOleStreamData data = ReadOleStream(value);
  EXPECT_EQ(data.DrawAspect, 4u);
  EXPECT_EQ(data.Storage, storage);
  EXPECT_EQ(WriteOleStream(data), value);
  // In turn: a tag with no header behind it, a wrong tag on an otherwise good value, a size of 7
  // with 6 bytes of storage, the largest possible size with no storage at all, and nothing. Each
  // must be refused with the same message, before a size is believed.
  for (const std::string& bad : {std::string("BDOC"), std::string("XDOC") + value.substr(4), Bdoc(1, storage, 7),
                                 Bdoc(1, "", 0xFFFFFFFFu), std::string()}) {
    try {
      ReadOleStream(bad);
      ADD_FAILURE() << "accepted " << bad.size() << " bytes";
    } catch (const EOleError& e) {
      EXPECT_STREQ(e.what(), "Invalid stream format");
    }
  }
}

TEST_P(PictureColumnTest, AnOleObjectColumnKeepsItsStreamAndFailsWhatNeedsAServer) {
  TColumnComponent& column = NewColumn();
  TqvOleCtrl editor(&column, &Session());
  editor.SetDataType(kFieldBlob);
  // The storage is only the start of a compound file, enough to be kept and given back unchanged
  // without anything being opened.
  const std::string value = Bdoc(1, std::string("\xD0\xCF\x11\xE0", 4), 4);
  editor.LoadValue(Bytes(value));
  ASSERT_TRUE(editor.ContainerMode);
  std::string bytes;
  ASSERT_TRUE(BlobBytesOf(editor.GetVariantValue(), bytes));
  EXPECT_EQ(bytes, value);
  // Without data there is nothing to embed, so the drop is declined with 0 whichever first
  // argument is passed; the next test gets 1 from the same two values once it supplies data.
  EXPECT_EQ(editor.AcceptDrop(0, nullptr, 0, {}, 1), 0);
  EXPECT_EQ(editor.AcceptDrop(3, nullptr, 0, {}, 1), 0);
  EXPECT_FALSE(editor.Container()->IsLocalDocument());  // a compound-file image: no verb
  try {
    editor.Container()->DoVerb(5);
    ADD_FAILURE();
  } catch (const EOleError& e) {
    EXPECT_STREQ(e.what(), "Invalid object verb");
  }
  // Item states are worked out by UpdateMenu, so it has to run before they are read. Saving needs
  // only the stored stream and is available, while the verbs are not.
  editor.UpdateMenu();
  EXPECT_TRUE(editor.MenuItem("Save As Document...")->isEnabled());
  EXPECT_FALSE(editor.MenuItem("Verbs")->isEnabled());
  EXPECT_FALSE(editor.MenuItem("Paste")->isEnabled());

  QTemporaryDir dir;
  const std::string out = dir.filePath("doc.bin").toStdString();
  const TSaveFileChooser before = SetSaveFileChooser([&](const TOpenFileOptions& options) {
    EXPECT_EQ(options.title.value_or(""), "Save as Document");
    EXPECT_EQ(options.filter.value_or(""), "Generic DocFile (*.*)|*.*");
    return out;
  });
  editor.SaveAsDocument();
  SetSaveFileChooser(before);
  // The saved document is the whole value with its "BDOC" header, not just the storage inside it.
  EXPECT_EQ(FileBytes(out), value);

  try {
    // Unlike the picture control, which keeps its picture when a load throws, the container is
    // empty after a refused stream; the calls that follow depend on that.
    editor.LoadValue(Bytes("PK\x03\x04 not ours"));
    ADD_FAILURE();
  } catch (const EOleError& e) {
    EXPECT_STREQ(e.what(), "Invalid stream format");
  }
  EXPECT_FALSE(editor.Container()->HasObject());
  try {
    editor.GetOleInterface();
    ADD_FAILURE();
  } catch (const EOleError& e) {
    EXPECT_STREQ(e.what(), "Operation not allowed on an empty OLE container");
  }
  EXPECT_EQ(editor.FormatDisplayValue(""), "");  // no grid
}

// Dropped typed data is embedded (never linked) as a document of its type, with the verb "Open".
TEST_P(PictureColumnTest, ADropOntoAnOleObjectColumnEmbedsTypedData) {
  TColumnComponent& column = NewColumn();
  TqvOleCtrl editor(&column, &Session());
  editor.SetDataType(kFieldBlob);
  // Loading Null starts the editor without an object, so whatever it holds later came from the
  // drops.
  editor.LoadValue(Variant::Null());
  QMimeData data;
  data.setData(QStringLiteral("text/plain"), "typed");
  EXPECT_EQ(editor.AcceptDrop(0, &data, 0, {}, 5), 1);
  EXPECT_EQ(editor.AcceptDrop(3, &data, 0, {}, 5), 1);
  EXPECT_EQ(editor.Container()->OleClassName(), "text/plain");
  EXPECT_EQ(editor.Container()->ObjectVerbs(), std::vector<std::string>{"Open"});
  EXPECT_TRUE(editor.GetModified());
  std::string bytes;
  ASSERT_TRUE(BlobBytesOf(editor.GetVariantValue(), bytes));
  // After two accepted drops the storage is "typed" just once: the second drop replaced the first
  // object and didn't add to it.
  EXPECT_EQ(ReadOleStream(bytes).Storage, "typed");
}

// Creates the key under HKEY_CLASSES_ROOT if it is missing and sets its default value, which is
// the one with the empty name. A failing assertion returns from this helper only, and the calling
// test goes on.
void WriteClassKey(const std::string& key, const std::string& value) {
  TRegistry registry;
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  ASSERT_TRUE(registry.OpenKey(key, true));
  registry.WriteString("", value);
}

TEST_P(PictureColumnTest, TheSaveAsFilterComesFromTheClassesOfTheProgId) {
  WriteClassKey("Quill.Doc", "Quill Document");
  // CurVer sends the lookup from "Quill.Doc" on to "Quill.Doc.2". The filter therefore carries the
  // newer class's name and lists .qdc and .qdx, which belong to it, but not .qdo, which belongs to
  // the older one. The default extension is the first in the list.
  WriteClassKey("Quill.Doc\\CurVer", "Quill.Doc.2");
  WriteClassKey("Quill.Doc.2", "Quill Document 2");
  WriteClassKey("Quill.Doc.2\\DocObject", "");
  WriteClassKey(".qdc", "Quill.Doc.2");
  WriteClassKey(".qdx", "Quill.Doc.2");
  WriteClassKey(".qdo", "Quill.Doc");
  const TDocumentFilter filter = DocumentFilterOf("Quill.Doc");
  EXPECT_EQ(filter.Filter, "Quill Document 2 (*.qdc)|*.QDC|Quill Document 2 (*.qdx)|*.QDX");
  EXPECT_EQ(filter.DefaultExt, "QDC");
  // A ProgID without any keys gets the generic filter rather than an empty one.
  EXPECT_EQ(DocumentFilterOf("Other.Doc").Filter, "Generic DocFile (*.*)|*.*");
}

TEST_P(PictureColumnTest, TheClassOptionChoosesTheModeAndAFailedControlIsTriedAgain) {
  const std::string id = "{6B1E0F3A-2C4D-4E5F-8A9B-0C1D2E3F4A5B}";
  {
    // The classes stay in the registry between runs: start without the control key of the last.
    TRegistry registry;
    registry.SetRootKey(HKEY_CLASSES_ROOT);
    registry.DeleteKey("CLSID\\" + id + "\\Control");
  }
  WriteClassKey("Quill.Viewer\\CLSID", id);
  WriteClassKey("CLSID\\" + id, "Quill Viewer");
  // The class may be named by its ProgID, which is resolved through the CLSID key written above,
  // or directly by its identifier; both must lead to the same mode.
  for (const char* option : {"CLSID=Quill.Viewer", "CLSID={6B1E0F3A-2C4D-4E5F-8A9B-0C1D2E3F4A5B}"}) {
    SCOPED_TRACE(option);
    TColumnComponent& column = NewColumn(option);
    TqvOleCtrl editor(&column, &Session());
    editor.SetDataType(kFieldBlob);
    ASSERT_TRUE(editor.CreateControl());
    EXPECT_TRUE(editor.ContainerMode) << "a class without Control gives an OLE object column";
  }
  // This key alone turns the class into a control. No class object is registered for it, so
  // creation has to fail.
  WriteClassKey("CLSID\\" + id + "\\Control", "");
  // A new column and editor are needed here, since an editor reads its options only once.
  TColumnComponent& column = NewColumn("CLSID=Quill.Viewer;license=K1");
  TqvOleCtrl editor(&column, &Session());
  editor.SetDataType(kFieldBlob);
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_THROW(editor.CreateControl(), EOleSysError);
    EXPECT_FALSE(editor.HasInnerControl()) << "tried again on the next need";
  }
  // The licence was taken from the options even though the control could not be made.
  EXPECT_EQ(editor.LicenseKey, "K1");
}

// The automation object of the test's ActiveX control; its type information lies in a library
// of its own.
class TViewerObject : public TComObject<IDispatch> {
public:
  explicit TViewerObject(ComPtr<ITypeLib> library) : library_(std::move(library)) {}
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 1;
    return S_OK;
  }
  // Ignores the index and hands out the first type of the library, in keeping with the count of 1
  // above. From a type description COM can reach the library that contains it, so this is what
  // leads to the library the test looks for.
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override { return library_->GetTypeInfo(0, info); }
  // Names and calls are left unimplemented because the test needs only the object's existence and
  // its type information.
  HRESULT GetIDsOfNames(REFIID, const std::string*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, Variant*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

private:
  ComPtr<ITypeLib> library_;
};

// The control's licensing class object: a key must be "K1"; creating without one stands for
// a licensed machine. It records the key of every creation ("-" for none).
class TViewerFactory : public TComObject<IClassFactory2> {
public:
  explicit TViewerFactory(ComPtr<ITypeLib> library) : library_(std::move(library)) {}
  HRESULT CreateInstance(IUnknown*, REFIID iid, void** object) override {
    keys.push_back("-");
    // QueryInterface adds the reference the caller receives; the temporary pointer drops its own
    // at the end of the statement. If the interface isn't supported, the object therefore goes
    // away at once and the error is returned.
    return MakeComObject<TViewerObject>(library_)->QueryInterface(iid, object);
  }
  HRESULT LockServer(bool) override { return S_OK; }
  HRESULT GetLicInfo(LICINFO* info) override {
    // Announces that a key can be requested from this class object, which matches RequestLicKey
    // below giving "K1".
    info->fRuntimeKeyAvail = true;
    return S_OK;
  }
  HRESULT RequestLicKey(std::uint32_t, BStr* key) override {
    *key = BStr("K1");
    return S_OK;
  }
  HRESULT CreateInstanceLic(IUnknown*, IUnknown*, REFIID iid, const BStr& key, void** object) override {
    // Recorded before the check, so refused keys appear in the list too; the end of the licence
    // test relies on this to find "K2".
    keys.emplace_back(key.view());
    if (key != BStr("K1")) return CLASS_E_NOTLICENSED;
    return MakeComObject<TViewerObject>(library_)->QueryInterface(iid, object);
  }
  std::vector<std::string> keys;

private:
  ComPtr<ITypeLib> library_;
};

void DeleteClassKey(const std::string& key) {
  TRegistry registry;
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  registry.DeleteKey(key);
}

// An ActiveX control is made through its licensing class object with the column's key; one that
// acts like a label (or is never activated) hides its column; its type library reaches the
// session's scripts.
TEST_P(PictureColumnTest, AnActiveXControlTakesItsLicenceHidesItsColumnAndAddsItsTypeLibrary) {
  // This identifier differs from the one in the mode test, so the Control key written here can't
  // change what that test finds.
  const std::string id = "{6B1E0F3A-2C4D-4E5F-8A9B-0C1D2E3F4A60}";
  constexpr GUID kLibrary = MakeGuid("{6B1E0F3A-2C4D-4E5F-8A9B-0C1D2E3F4A61}");
  CLSID clsid;
  ASSERT_EQ(CLSIDFromString(id, &clsid), S_OK);
  WriteClassKey("CLSID\\" + id, "Quill Control");
  WriteClassKey("CLSID\\" + id + "\\Control", "");
  TTypeData dispatch;
  dispatch.kind = TKIND_DISPATCH;
  dispatch.guid = MakeGuid("{6B1E0F3A-2C4D-4E5F-8A9B-0C1D2E3F4A62}");
  dispatch.name = "DQuillControl";
  TTypeLibData data;
  data.guid = kLibrary;
  data.name = "QuillLib";
  // The library holds a single type, at index 0, which is the one TViewerObject asks for.
  data.types = {dispatch};
  ComPtr<TViewerFactory> factory = MakeComObject<TViewerFactory>(MakeTypeLib(std::move(data)));
  DWORD cookie = 0;
  // From here on, creating this class goes to `factory`, which the test also holds so that it can
  // read the recorded keys. The cookie is needed to end the registration.
  ASSERT_EQ(CoRegisterClassObject(clsid, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  TOvraEnvironment* environment = EnvironmentOf(&Session());
  ASSERT_NE(environment, nullptr);
  // Checked before the first control is made, so that finding the library afterwards shows that
  // the control brought it.
  EXPECT_FALSE(environment->TypeLibs().Contains(kLibrary));

  struct Case {
    const char* options;
    const char* misc_status;     // the class's MiscStatus default (null: no key)
    const char* content_status;  // its MiscStatus\1 (null: no key)
    const char* key_used;        // what the class object was given
    bool visible;
  };
  const Case cases[] = {
      {"", nullptr, nullptr, "-", true},
      {";license=K1", "131072", nullptr, "K1", false},  // acts like a label
      {"", "16384", nullptr, "-", false},               // never activated
      {"", "16384", "0", "-", true},                    // the content aspect's status decides
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options + std::string(c.misc_status ? c.misc_status : ""));
    // The registry keeps its keys between cases and runs, so an old status is removed before this
    // case writes its own. Otherwise the first case, which needs no status at all, could find one
    // and hide its column.
    DeleteClassKey("CLSID\\" + id + "\\MiscStatus");
    if (c.misc_status) WriteClassKey("CLSID\\" + id + "\\MiscStatus", c.misc_status);
    if (c.content_status) WriteClassKey("CLSID\\" + id + "\\MiscStatus\\1", c.content_status);
    TColumnComponent& column = NewColumn("CLSID=" + id + c.options);
    TqvOleCtrl editor(&column, &Session());
    editor.SetDataType(kFieldBlob);
    ASSERT_TRUE(editor.CreateControl());
    EXPECT_FALSE(editor.ContainerMode);
    ASSERT_NE(editor.ControlData(), nullptr);
    EXPECT_EQ(editor.ControlData()->LicenseKey, editor.LicenseKey);
    ASSERT_FALSE(factory->keys.empty());
    // The list grows over all cases, so only its last entry belongs to this one: "-" when the
    // options name no licence and the plain creation is used, otherwise the key passed on.
    EXPECT_EQ(factory->keys.back(), c.key_used);
    EXPECT_EQ(column.IsVisible(), c.visible);
    EXPECT_TRUE(editor.GetOleInterface()) << "the control's automation object";
    EXPECT_TRUE(environment->TypeLibs().Contains(kLibrary));
  }

  // A key the class refuses: the COM layer's error reaches the caller, and the next need tries again.
  TColumnComponent& column = NewColumn("CLSID=" + id + ";license=K2");
  TqvOleCtrl editor(&column, &Session());
  editor.SetDataType(kFieldBlob);
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      editor.CreateControl();
      ADD_FAILURE() << "made with a refused key";
    } catch (const EOleSysError& e) {
      // The class object's own result code must survive in the exception, so a caller can tell a
      // refused licence from other failures.
      EXPECT_EQ(e.ErrorCode(), CLASS_E_NOTLICENSED);
    }
    EXPECT_FALSE(editor.HasInnerControl());
  }
  EXPECT_EQ(factory->keys.back(), "K2");
  // Ends the registration, so that later tests don't reach this test's class object.
  CoRevokeClassObject(cookie);
  DeleteClassKey("CLSID\\" + id + "\\MiscStatus");
}

// "Get" and "Set" become procedures of the session's scripts, made once: a later Format changes
// nothing. With "Client" the editor covers its parent and follows its size.
TEST_P(PictureColumnTest, TheOptionsAreReadOnceIntoProceduresAndTheClientArea) {
  // The option's name ends at its first equals sign and its value at the comma, so the ":=" inside
  // the script belongs to the value and spaces within it are kept.
  TColumnComponent& column = NewColumn("Get=Result := 6 * 7,Client=Y");
  QWidget parent;
  parent.resize(300, 200);
  // A visible widget gets its resize event at once, while a hidden one gets it only when shown.
  // The check right after the second resize depends on this.
  parent.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  TqvOleCtrl editor(&column, &Session());
  editor.setParent(&parent);
  editor.SetDataType(kFieldBlob);
  ASSERT_TRUE(editor.CreateControl());
  ASSERT_NE(editor.GetProc(), nullptr);
  EXPECT_EQ(editor.GetProc()->Snippet()->GetCode(), "Result := 6 * 7");
  EXPECT_TRUE(TOvraProcObj::Compile(editor.GetProc())) << "the option's code is a script";
  EXPECT_EQ(editor.SetProc(), nullptr);
  EXPECT_EQ(editor.geometry(), QRect(0, 0, 300, 200));
  parent.resize(320, 150);
  EXPECT_EQ(editor.geometry(), QRect(0, 0, 320, 150));

  TOvraProcObj* get = editor.GetProc();
  // The new format drops Get and adds Set. The unchanged pointer and the Set procedure that is
  // still null show that neither was read again.
  column.SetFormat("Set=Result := 1");
  ASSERT_TRUE(editor.CreateControl());
  EXPECT_EQ(editor.GetProc(), get);
  EXPECT_EQ(editor.SetProc(), nullptr);
  // A parent widget deletes its children, and this editor is a local variable, so it is detached
  // before either of them is destroyed.
  editor.setParent(nullptr);
}

// The demo People grid's document column: its cells tell the stored form's size, "(storage)"
// for a person without one and nothing on the new-record row; Enter stays with the object and
// keys with Ctrl reach the grid.
TEST_P(PictureColumnTest, TheDemoDocumentColumnPaintsItsStorageAndHandsCtrlKeysToTheGrid) {
  TGridManager& grid = Show(OpenGrid(1210, 1211), true, 2600);  // every column in view
  int c = -1;
  for (int i = 0; i < grid.DisplayColumnListCount(); ++i)
    if (SameText(grid.DisplayColumnEntry(i).Column->EditControl(), "ole")) c = i;
  ASSERT_GE(c, 0);
  // A missing stream counts as size 0, so it is treated like an empty one.
  const auto stored_size = [&](int r) {
    TMemoryStream* stream = grid.Dataset()->GetAsStream(grid.DisplayColumnEntry(c).DataIndex, r);
    return stream ? stream->Size() : 0;
  };
  int with = -1;
  for (int r = 0; r < grid.GetRecordCount() && with < 0; ++r)
    if (stored_size(r) == 20) with = r;
  ASSERT_GE(with, 0);
  // Takes a neighbouring row, the one before or, for the first record, the one after, so both
  // cells can be in view at the same scroll position.
  const int without = with > 0 ? with - 1 : with + 1;
  ASSERT_EQ(stored_size(without), 0);
  // The pixels of a cell's text (the grid scrolled to `current`): those unlike the cell's own
  // background at its top-left.
  auto ink = [&](int current, int record) {
    grid.SetCurrentRecord(current);
    // An index equal to the record count means the new-record row after the last record; scrolling
    // to the end brings it into view.
    if (record >= grid.GetRecordCount()) grid.SetTopRow(grid.RowCount() - grid.VisibleRowCount());
    grid.viewport()->repaint();
    const QImage shot = grid.viewport()->grab().toImage();
    // CellRect counts the indicator columns and title rows too, so the column and record indices
    // are shifted by both offsets.
    const TRect cell = grid.CellRect(c + grid.IndicatorOffset, record + grid.TitleOffset);
    EXPECT_GT(cell.Bottom, cell.Top) << "record " << record << " in view";
    EXPECT_LE(cell.Bottom, shot.height());
    const QColor background = shot.pixelColor(cell.Left + 1, cell.Top + 1);
    int count = 0;
    // The outermost pixels are left out so that the cell's border lines don't count as text.
    for (int y = cell.Top + 1; y < cell.Bottom - 1; ++y)
      for (int x = cell.Left + 1; x < cell.Right - 1; ++x) count += shot.pixelColor(x, y) != background;
    return count;
  };
  const int stored = ink(with, with), empty = ink(with, without);
  EXPECT_GT(stored, empty) << "\"(storage -- 20 bytes)\" is longer than \"(storage)\"";
  EXPECT_GT(empty, 0);
  EXPECT_EQ(ink(grid.GetRecordCount() - 1, grid.GetRecordCount()), 0) << "the new-record row";

  grid.GotoCell(c, with, true);
  QApplication::processEvents();
  auto* editor = dynamic_cast<TqvOleCtrl*>(EditorAt(grid, c));
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(grid.Editing());
  TOurOleContainer* container = editor->Container();
  ASSERT_NE(container, nullptr);
  EXPECT_TRUE(container->HasObject());
  EXPECT_TRUE(container->acceptDrops()) << "the shown container takes drops";
  // Focus is put on the container so that the keys below start at the object and reach the grid
  // only if they are passed on.
  container->setFocus();
  QTest::keyClick(container, Qt::Key_Return);
  EXPECT_TRUE(grid.Editing()) << "Enter stays with the object";
  // Every key with Ctrl goes to the grid (which does nothing with Ctrl+Enter; Ctrl+End moves).
  const auto place = [&grid] { return std::make_pair(grid.Col(), grid.Row()); };
  const auto before = place();
  QTest::keyClick(container, Qt::Key_Return, Qt::ControlModifier);
  QTest::keyClick(container, Qt::Key_End, Qt::ControlModifier);
  EXPECT_NE(place(), before) << "Ctrl+End reached the grid";
}

// The legacy viewer opens as a person clicks the button drawn in an ID scan cell, with the
// cell's whole bitmap.
TEST_P(PictureColumnTest, TheCellButtonOfAnIdScanOpensTheViewer) {
  TGridManager& grid = Show(OpenGrid(1210, 1211), true, 2600);  // every column in view
  int c = -1;
  for (int i = 0; i < grid.DisplayColumnListCount(); ++i)
    if (SameText(grid.DisplayColumnEntry(i).Column->EditControl(), "imageold")) c = i;
  ASSERT_GE(c, 0);
  int record = -1;
  for (int r = 0; r < grid.GetRecordCount() && record < 0; ++r) {
    TMemoryStream* stream = grid.Dataset()->GetAsStream(grid.DisplayColumnEntry(c).DataIndex, r);
    if (stream && stream->Size() > 0) record = r;
  }
  ASSERT_GE(record, 0);
  auto* editor = dynamic_cast<TQvImage*>(EditorAt(grid, c));
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->ShowCellButton) << "the demo column shows its button in every row";
  grid.SelectColumn(c + grid.IndicatorOffset);  // the cell was chosen before its button is pressed
  grid.SetCurrentRecord(record);
  grid.viewport()->repaint();
  const TRect cell = grid.CellRect(c + grid.IndicatorOffset, record + grid.TitleOffset);
  // The button is taken as a square as high as the cell at its right edge, so its centre lies half
  // a side in from the right. In a cell 20 pixels high that is 10 pixels.
  const int side = cell.Bottom - cell.Top;
  const QPoint button(cell.Right - side / 2, (cell.Top + cell.Bottom) / 2);
  QTest::mousePress(grid.viewport(), Qt::LeftButton, Qt::NoModifier, button);
  ASSERT_NE(editor->ClickButton(), nullptr);
  // Pressing in the cell brings up a real button widget, so the release has to go to that widget
  // for a click to result. The same point is translated from the viewport's coordinates to the
  // button's.
  QTest::mouseRelease(editor->ClickButton(), Qt::LeftButton, Qt::NoModifier,
                      editor->ClickButton()->mapFrom(grid.viewport(), button));
  TImageForm* form = editor->Viewer();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->isVisible(); }));
  EXPECT_EQ(form->Image->Picture().size(), QSize(16, 16));
  // The 16 x 16 scan is smaller than the viewer's minimum, so the form opens at 150 x 150.
  EXPECT_EQ(form->size(), QSize(150, 150));
  form->close();
  EXPECT_FALSE(form->isVisible());
}

}  // namespace
}  // namespace qv

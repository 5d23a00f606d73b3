// The named pictures and fonts of the configuration tables.

#include "config/gui/named_graphics.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QPalette>
#include <filesystem>
#include <fstream>

#include "config/component_classes.h"
#include "config/gui/system_fonts.h"
#include "platform/rtl/format_settings.h"
#include "tests/config/config_test_support.h"

namespace qv {
namespace {

using testing_support::ConfigTest;

// Writes two upper-case digits per byte, high half first, so 0x89 becomes "89". The loop variable
// must be unsigned: a plain char can be negative above 0x7F, and the shift would then index before
// the digits.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) (out += digits[c >> 4]) += digits[c & 15];
  return out;
}
// A blue picture with a white square at (4, 4)-(7, 7).
std::string Picture(int width, int height, const char* format) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::blue);
  // The square needs at least 8 rows and 8 columns to fit. The bottom row stays blue, which the
  // transparency checks below rely on.
  for (int y = 4; y < 8; ++y)
    for (int x = 4; x < 8; ++x) image.setPixel(x, y, qRgb(255, 255, 255));
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  // The size is passed along because picture data holds zero bytes, where a conversion from a
  // plain C string would stop.
  return std::string(out.constData(), static_cast<std::size_t>(out.size()));
}

// Plugs the real picture and font reader into the configuration fixture. The tests insert their
// rows first and open a session afterwards.
class NamedGraphicsTest : public ConfigTest {
protected:
  std::unique_ptr<INamedGraphics> MakeGraphics() override { return std::make_unique<TQvNamedGraphics>(); }
  // The bytes travel as a hexadecimal blob literal, so any value may occur in them. The name is
  // pasted between quotes as it is and must not contain a quote.
  void AddIcon(const std::string& name, const std::string& bytes) {
    Exec("insert into PropertyIcon values ('" + name + "', X'" + Hex(bytes) + "')");
  }
};

// A 48 by 16 strip comes back 24 wide, while the same picture stored as the custom report logo
// keeps its 48. The 16 by 16 and 20 by 14 pictures keep their size too.
TEST_F(NamedGraphicsTest, PicturesAreReadByFormatAndStripsHalved) {
  AddIcon("Strip", Picture(48, 16, "PNG"));
  AddIcon("reportcustomlogo", Picture(48, 16, "PNG"));
  AddIcon("Square", Picture(16, 16, "BMP"));
  AddIcon("Photo", Picture(20, 14, "JPEG"));
  AddIcon("Text", "plain text is no picture");
  // The PNG signature is right but no image follows, so a recognised format alone must not count
  // as a picture.
  AddIcon("Broken", "\x89PNG\r\n\x1A\n but nothing after");
  TQvConfiguration& session = Session();
  struct TCase {
    const char* name;
    int width, height;
  };
  // The names are spelled in another case than the stored rows, so the lookups also prove that
  // case is ignored.
  const TCase cases[] = {{"strip", 24, 16}, {"ReportCustomLogo", 48, 16}, {"SQUARE", 16, 16}, {"photo", 20, 14}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(HasBitmap(session, c.name));
    std::unique_ptr<QImage> image = GetBitmapProperty(session, c.name);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), c.width);
    EXPECT_EQ(image->height(), c.height);
  }
  // The colour of the bottom-left pixel is the transparent one.
  std::unique_ptr<QImage> strip = GetBitmapProperty(session, "Strip");
  // Row 15 is the last of 16 and blue in the source, so it turns transparent. Pixel (5, 5) lies in
  // the white square and stays opaque.
  EXPECT_EQ(qAlpha(strip->pixel(0, 15)), 0);
  EXPECT_EQ(qAlpha(strip->pixel(5, 5)), 255);
  EXPECT_EQ(QColor(strip->pixel(5, 5)), QColor(Qt::white));
  // Asking whether a picture exists must stay silent: the error list is still empty after these
  // three refusals.
  EXPECT_FALSE(HasBitmap(session, "Text"));
  EXPECT_FALSE(HasBitmap(session, "Broken"));
  EXPECT_FALSE(HasBitmap(session, ""));
  EXPECT_TRUE(errors_.shown.empty());

  // A name not found is reported once and never written to the snapshot.
  EXPECT_FALSE(GetBitmapProperty(session, "Nowhere"));
  // The same name in another case counts as already reported, so the single message keeps the
  // first spelling.
  EXPECT_FALSE(GetBitmapProperty(session, "nowhere"));
  EXPECT_EQ(errors_.shown, std::vector<std::string>{"TQvComponent.GetBitmapProperty: Image not found: Nowhere"});
  int written = 0;
  session.ComponentsConfig().Graphics()->ForEachBitmap([&](const std::string&, std::string_view) { ++written; });
  // The four are the strip, the logo, the square and the photo. The two unreadable rows and the
  // unknown name are left out.
  EXPECT_EQ(written, 4);
  EXPECT_EQ(PictureFormatOf("GIF89a"), "GIF");
  // The length is given because the text starts with a zero byte and would otherwise become an
  // empty string.
  EXPECT_EQ(PictureFormatOf(std::string("\x00\x00\x01\x00", 4)), "ICO");
  EXPECT_EQ(PictureFormatOf("\xD7\xCD\xC6\x9A"), "WMF");
}

// After family and size the flags stand for bold, italic, underline and strike-out. The colour
// keeps red in its low byte, so 255 is pure red, while 0 and 536870912 both give the window text
// colour.
TEST_F(NamedGraphicsTest, FontsTakeTheirStyleAndColour) {
  Exec("insert into propertyfont values ('Find Mode Font', 'DejaVu Sans', 9, 'Y', 'N', 'y', 'Y', 0)");
  Exec("insert into propertyfont values ('Red', 'DejaVu Serif', 12, 'N', 'Y', 'N', 'N', 255)");
  Exec("insert into propertyfont values ('Default', 'DejaVu Sans', 8, 'N', 'N', 'N', 'N', 536870912)");
  TQvConfiguration& session = Session();
  // The palette is asked for only when a GUI application is running. Under a plain core
  // application, or none, the cast gives null and black is expected.
  const QColor window_text = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                 ? QGuiApplication::palette().color(QPalette::WindowText)
                                 : QColor(Qt::black);

  std::unique_ptr<TQvFont> find = GetFontProperty(session, "find mode font");
  ASSERT_TRUE(find);
  EXPECT_EQ(find->font.family().toStdString(), "DejaVu Sans");
  EXPECT_EQ(find->font.pointSize(), 9);
  EXPECT_TRUE(find->font.bold());
  EXPECT_FALSE(find->font.underline());  // only "Y" counts
  EXPECT_TRUE(find->font.strikeOut());
  EXPECT_EQ(find->color, window_text);  // colour 0

  std::unique_ptr<TQvFont> red = GetFontProperty(session, "RED");
  ASSERT_TRUE(red);
  EXPECT_TRUE(red->font.italic());
  EXPECT_EQ(red->color, QColor(255, 0, 0));
  EXPECT_EQ(GetFontProperty(session, "Default")->color, window_text);
  EXPECT_TRUE(errors_.shown.empty());

  // Unlike a missing picture, which gives null, a missing font still yields a usable one, System
  // at 10 points, besides the error.
  std::unique_ptr<TQvFont> missing = GetFontProperty(session, "Nothing");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->font.family().toStdString(), "System");
  EXPECT_EQ(missing->font.pointSize(), 10);
  EXPECT_EQ(errors_.shown, std::vector<std::string>{"TQvComponent.GetFontProperty: Font not found: Nothing"});
}

// The system component's fonts are made once and live with it.
TEST_F(NamedGraphicsTest, TheSystemComponentsFontsAreTheNamedOnesOrTheCaptionDefault) {
  TFormatSettingsOverride keep_settings{FormatSettings()};
  Exec("insert into propertyfont values ('Find Mode Font', 'DejaVu Sans', 9, 'Y', 'N', 'N', 'N', 0)");
  Exec("insert into propertyfont values ('Captions', 'DejaVu Serif', 11, 'N', 'Y', 'N', 'N', 255)");
  TQvConfiguration& session = Session();
  const auto make = [&](const std::string& caption_font) {
    auto system = std::make_unique<TSystemComponent>();
    std::vector<std::int32_t> keys;
    TComponentBuild build;
    build.session = &session;
    build.key_list = &keys;
    system->CreateFromTemplate(build);
    // The caption font must be named before a font is first asked for, because the component keeps
    // the font it made then.
    system->notebookCaptionFontID_ = caption_font;
    return system;
  };
  auto system = make("");
  const TQvFont& find = GetFindModeFont(*system, session);
  EXPECT_EQ(find.font.family().toStdString(), "DejaVu Sans");
  EXPECT_TRUE(find.font.bold());
  // Comparing addresses shows that the second call hands out the same object and does not make an
  // equal new one.
  EXPECT_EQ(&GetFindModeFont(*system, session), &find);
  const TQvFont& caption = GetNotebookCaptionFont(*system, session);
  // With an empty font name the built-in caption font is used, although the table has a "Captions"
  // row.
  EXPECT_EQ(caption.font.family().toStdString(), "MS Sans Serif");
  EXPECT_EQ(caption.font.pointSize(), 9);
  EXPECT_TRUE(caption.font.bold());
  EXPECT_EQ(caption.color, WindowTextColor());

  // A second component is needed, since the first already holds its caption font. The lower-case
  // name still finds the "Captions" row.
  auto named = make("captions");
  const TQvFont& own = GetNotebookCaptionFont(*named, session);
  EXPECT_EQ(own.font.family().toStdString(), "DejaVu Serif");
  EXPECT_EQ(own.color, QColor(255, 0, 0));
  EXPECT_TRUE(errors_.shown.empty());
}

TEST_F(NamedGraphicsTest, PicturesTravelThroughTheLocalFileAsBitmaps) {
  AddComponent(10, "Main");
  AddIcon("Strip", Picture(48, 16, "PNG"));
  const std::string local = folder_.Path() + "/local";
  // Reads in binary mode so that no byte is altered. A file that can't be opened gives an empty
  // string, which the search for "BM" would then catch.
  auto file_bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  TQvConfiguration& first = NewSession();
  first.SetLocalConfiguration(local, "", true);
  first.ComponentsConfig().LoadComponentTemplates(first, false);
  const std::string written = file_bytes(local + "/qvdesk.dat");
  // "BM" opens a Windows bitmap; the icon was stored as PNG, so it must have been converted on its
  // way to the file.
  EXPECT_NE(written.find("BM"), std::string::npos);

  // Clearing the trace makes the count below speak for the second session alone: it must take its
  // components from the local file, not load the list again.
  trace_.calls.clear();
  TQvConfiguration& second = NewSession();
  second.SetLocalConfiguration(local, "", true);
  second.ComponentsConfig().LoadComponentTemplates(second, false);
  EXPECT_EQ(trace_.Count("new Loading component list"), 0);
  std::unique_ptr<QImage> strip = GetBitmapProperty(second, "STRIP");
  ASSERT_TRUE(strip);
  EXPECT_EQ(strip->width(), 24);
  EXPECT_EQ(qAlpha(strip->pixel(0, 15)), 0);
  second.ComponentsConfig().MarkChanged();
  second.SetLocalConfiguration(folder_.Path() + "/copy", "", true);
  second.ComponentsConfig().WriteLocalConfig(second);
  // Writing what was read back gives the same bytes, so a picture loses nothing on a further trip
  // through the file.
  EXPECT_EQ(file_bytes(folder_.Path() + "/copy/qvdesk.dat"), written);
  EXPECT_TRUE(errors_.shown.empty());
}

}  // namespace
}  // namespace qv

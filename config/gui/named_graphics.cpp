/*
 * Decodes picture bytes and font rows into Qt images and fonts, caches them under upper-case names
 * and hands out copies. A lookup that finds its cache empty first has the session's components
 * configuration load it. A picture name that is still unknown gets an entry without a picture,
 * which later lookups take as an answer already given. The toolbar functions add a second level:
 * the copy is kept on the menu item or worksheet together with its name, so repeated reads neither
 * search nor copy again.
 */
#include "config/gui/named_graphics.h"

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QPalette>
#include <functional>

#include "config/component_classes.h"
#include "config/gui/color_value.h"
#include "config/qv_configuration.h"
#include "config/session_list.h"
#include "foundation/program_errors.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {
namespace {

// The colour value that means "the default colour" in the configuration's font rows.
constexpr std::int32_t kDefaultColor = 0x20000000;

QByteArray Bytes(std::string_view bytes) { return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())); }

// The picture with every pixel of its bottom-left pixel's colour made transparent, the way a
// transparent bitmap takes its transparent colour when none is set.
QImage WithTransparentColor(const QImage& bitmap) {
  // The 32-bit format makes each scan line an array of QRgb, which the cast below relies on. A
  // null image is returned at once, since it has no bottom row to read.
  QImage image = bitmap.convertToFormat(QImage::Format_ARGB32);
  if (image.isNull()) return image;
  // Alpha is forced to 0xFF on both sides, so the comparison looks at red, green and blue alone.
  // With a white corner, 0xFFFFFFFF, a pixel 0x00FFFFFF matches too and becomes 0, fully
  // transparent.
  const QRgb transparent = image.pixel(0, image.height() - 1) | 0xFF000000u;
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if ((line[x] | 0xFF000000u) == transparent) line[x] = 0;
  }
  return image;
}

// The small toolbar image a menu item keeps: the name it was fetched for and what came.
class TKeptImage final : public TKeptPicture {
public:
  TKeptImage(std::string name, std::unique_ptr<QImage> image) : name_(std::move(name)), image_(std::move(image)) {}
  const std::string& Name() const { return name_; }
  const QImage* Image() const { return image_.get(); }

private:
  std::string name_;
  std::unique_ptr<QImage> image_;
};

TQvNamedGraphics* GraphicsOf(TQvConfiguration& session) {
  return dynamic_cast<TQvNamedGraphics*>(session.ComponentsConfig().Graphics());
}

}  // namespace

QColor WindowTextColor() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    return QGuiApplication::palette().color(QPalette::WindowText);
  return QColor(Qt::black);
}

std::string BitmapFileBytes(const QImage& image) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "BMP")) throw Exception("The picture cannot be stored as a bitmap");
  return std::string(out.constData(), static_cast<std::size_t>(out.size()));
}

std::string PictureFormatOf(std::string_view b) {
  auto starts = [&](std::string_view sig) { return b.substr(0, sig.size()) == sig; };
  if (starts("GIF8")) return "GIF";
  if (starts("\xFF\xD8")) return "JPEG";
  if (starts("BM")) return "BMP";
  // The length is given because this signature starts with a zero byte: built from the literal
  // alone the view would be empty, and an empty signature matches any input.
  if (starts(std::string_view("\x00\x00\x01\x00", 4))) return "ICO";
  if (starts("\xD7\xCD\xC6\x9A")) return "WMF";
  if (starts("\x89PNG")) return "PNG";
  return {};
}

// False means an unknown format and leaves the cache unchanged; bytes with a known signature that
// cannot be decoded raise instead.
bool TQvNamedGraphics::AddIcon(const std::string& upper_name, std::string_view bytes) {
  const std::string format = PictureFormatOf(bytes);
  if (format.empty()) return false;
  QImage picture;
  if (!picture.loadFromData(Bytes(bytes), format.c_str()) || picture.isNull())
    throw Exception("The picture " + upper_name + " cannot be read as " + format);
  QImage bitmap = picture.convertToFormat(QImage::Format_RGB32);
  // A strip of pictures keeps its first half, except the report logo.
  if (bitmap.height() * 3 / 2 < bitmap.width() && !SameText(upper_name, "REPORTCUSTOMLOGO"))
    bitmap = bitmap.copy(0, 0, bitmap.width() / 2, bitmap.height());
  // A 32 by 16 strip is 16 by 16 by now, as 16 * 3 / 2 = 24 is less than 32, while a 24 by 16
  // picture stays whole. The stored BMP bytes are the opaque version, so AddBitmap can derive the
  // same transparency from them again.
  TPicture entry{WithTransparentColor(bitmap), BitmapFileBytes(bitmap)};
  pictures_[upper_name] = std::move(entry);
  return true;
}

void TQvNamedGraphics::AddBitmap(const std::string& upper_name, std::string_view bmp) {
  QImage image;
  if (PictureFormatOf(bmp) != "BMP" || !image.loadFromData(Bytes(bmp), "BMP") || image.isNull())
    throw Exception("The picture " + upper_name + " is not a bitmap");
  pictures_[upper_name] = TPicture{WithTransparentColor(image), std::string(bmp)};
}

void TQvNamedGraphics::ForEachBitmap(const std::function<void(const std::string&, std::string_view)>& fn) const {
  for (const auto& [name, entry] : pictures_)
    if (entry) fn(name, entry->bmp);
}

void TQvNamedGraphics::AddFont(const std::string& upper_name, const TFontRow& row) {
  TQvFont f;
  f.font = QFont(QString::fromStdString(row.windows_font_name));
  if (row.size > 0) f.font.setPointSize(row.size);
  f.font.setBold(row.bold);
  f.font.setItalic(row.italic);
  f.font.setUnderline(row.underline);
  f.font.setStrikeOut(row.strikeout);
  // The default marker has to be tested before the conversion, because ColorFromBGR ignores the
  // high byte and would turn 0x20000000 into black. A plain 0 takes the window text colour as
  // well, while 0x0000FF gives red.
  if (row.color == 0 || row.color == kDefaultColor) {
    f.color = WindowTextColor();
  } else {
    f.color = ColorFromBGR(row.color);
  }
  fonts_[upper_name] = f;
}

const QImage* TQvNamedGraphics::Picture(const std::string& upper_name) const {
  auto at = pictures_.find(upper_name);
  return at != pictures_.end() && at->second ? &at->second->image : nullptr;
}

const TQvFont* TQvNamedGraphics::Font(const std::string& upper_name) const {
  auto at = fonts_.find(upper_name);
  return at != fonts_.end() ? &at->second : nullptr;
}

bool HasBitmap(TQvConfiguration& session, const std::string& name) {
  TQvNamedGraphics* graphics = GraphicsOf(session);
  if (name.empty() || !graphics) return false;
  // Zero entries stands for "not loaded yet", so a session whose load yields nothing loads again
  // at the next call, until some name is filed.
  if (graphics->PictureEntries() == 0) session.ComponentsConfig().LoadIcons(session);
  return graphics->HasPictureEntry(UpperCase(name));
}

std::unique_ptr<QImage> GetBitmapProperty(TQvConfiguration& session, const std::string& name) {
  TQvNamedGraphics* graphics = GraphicsOf(session);
  if (name.empty() || !graphics) return nullptr;
  const std::string upper = UpperCase(name);
  // HasBitmap comes first because it may fill the cache that Picture then reads. It also answers
  // true for a name filed as missing, for which Picture gives null, so a second request ends here
  // without a report.
  if (HasBitmap(session, name)) {
    const QImage* picture = graphics->Picture(upper);
    if (!picture || picture->width() == 0 || picture->height() == 0) return nullptr;
    return std::make_unique<QImage>(picture->copy());
  }
  graphics->MarkMissing(upper);
  ReportConfigurationError(&session, "TQvComponent.GetBitmapProperty: Image not found: " + name);
  return nullptr;
}

namespace {

// The kept image of `name`, fetched when none is kept under that name; a missing picture is
// kept only when `keep_missing`.
const QImage* KeptOrFetched(TQvComponent& owner, const std::string& name, TKeptPicture* kept_now,
                            const std::function<void(std::unique_ptr<TKeptPicture>)>& keep, bool keep_missing) {
  if (name.empty()) return nullptr;
  if (auto* kept = dynamic_cast<TKeptImage*>(kept_now); kept && kept->Name() == name && kept->Image())
    return kept->Image();
  std::unique_ptr<QImage> image = owner.Session() ? GetBitmapProperty(*owner.Session(), name) : nullptr;
  if (!image && !keep_missing) return nullptr;
  auto kept = std::make_unique<TKeptImage>(name, std::move(image));
  // The pointer stays valid after the move below: ownership of the holder changes hands, but the
  // image stays where it is on the heap.
  const QImage* result = kept->Image();
  keep(std::move(kept));
  return result;
}

}  // namespace

const QImage* GetSmallToolbarImage(TMenuItemComponent& item) {
  const std::string& name = item.SmallToolbarImageName();
  auto* kept = dynamic_cast<TKeptImage*>(item.KeptSmallToolbarImage());
  // A kept null image counts as an answer here, unlike in KeptOrFetched, so a missing picture is
  // not searched for at each read. The call below can therefore pass null for the kept image.
  if (kept && kept->Name() == name) return kept->Image();
  return KeptOrFetched(
      item, name, nullptr, [&](std::unique_ptr<TKeptPicture> p) { item.KeepSmallToolbarImage(std::move(p)); }, true);
}

// As a miss is not kept, a picture that turns up after the cache is cleared and reloaded is found
// by the next read.
const QImage* GetLargeToolbarImage(TWorksheetComponent& worksheet) {
  return KeptOrFetched(
      worksheet, worksheet.LargeToolbarImageName(), worksheet.KeptLargeToolbarImage(),
      [&](std::unique_ptr<TKeptPicture> p) { worksheet.KeepLargeToolbarImage(std::move(p)); }, false);
}

const QImage* GetSmallToolbarImage(TWorksheetComponent& worksheet) {
  return KeptOrFetched(
      worksheet, worksheet.SmallToolbarImageName(), worksheet.KeptSmallToolbarImage(),
      [&](std::unique_ptr<TKeptPicture> p) { worksheet.KeepSmallToolbarImage(std::move(p)); }, false);
}

bool HasFont(TQvConfiguration& session, const std::string& name) {
  TQvNamedGraphics* graphics = GraphicsOf(session);
  if (name.empty() || !graphics) return false;
  if (graphics->FontEntries() == 0) session.ComponentsConfig().LoadFonts(session);
  return graphics->HasFontEntry(UpperCase(name));
}

std::unique_ptr<TQvFont> GetFontProperty(TQvConfiguration& session, const std::string& name) {
  TQvNamedGraphics* graphics = GraphicsOf(session);
  // Unlike a picture, a missing font is not filed, so each request for it reports again.
  if (graphics && HasFont(session, name)) {
    const TQvFont* font = graphics->Font(UpperCase(name));
    return font ? std::make_unique<TQvFont>(*font) : nullptr;
  }
  ReportConfigurationError(&session, "TQvComponent.GetFontProperty: Font not found: " + name);
  auto fallback = std::make_unique<TQvFont>();
  fallback->font = QFont(QStringLiteral("System"), 10);
  fallback->color = WindowTextColor();
  return fallback;
}

void InstallNamedGraphics() {
  SessionHooks().MakeGraphics = [] { return std::make_unique<TQvNamedGraphics>(); };
}

}  // namespace qv

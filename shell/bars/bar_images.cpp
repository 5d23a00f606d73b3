/*
 * Turns named pictures into masked pixmaps of one fixed size per list and hands out their indexes.
 * SmallIndex and LargeIndex both go through Index, which looks in the list's cache, then asks the
 * picture source for the first and the second name, and falls back to an empty built-in picture.
 * Prepare does the conversion. The constructor must fill place 0 of each list first, since Index
 * takes the overlay of active images from there.
 */
#include "shell/bars/bar_images.h"

#include <QBitmap>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace qv {

namespace {

// The colour the built-in pictures use for their transparent parts (their bottom-left pixel).
const QColor kTransparentColor(255, 0, 255);

QImage DrawCheck(int size) {
  QImage image(size, size, QImage::Format_RGB32);
  image.fill(kTransparentColor);
  QPainter painter(&image);
  // Smoothed edges would mix green with the transparent colour, and Prepare clears exact matches
  // only.
  painter.setRenderHint(QPainter::Antialiasing, false);
  QPen pen(QColor(0, 128, 0));
  pen.setWidth(std::max(2, size / 8));
  painter.setPen(pen);
  // A check mark in the lower right quarter, so the picture under it stays readable.
  const int s = size;
  QPainterPath path;
  path.moveTo(s * 0.55, s * 0.75);
  path.lineTo(s * 0.7, s * 0.9);
  path.lineTo(s * 0.95, s * 0.55);
  painter.drawPath(path);
  return image;
}

}  // namespace

// An index out of range gives an empty icon, whereas Image would throw.
QIcon TBarImageList::Icon(int index) const {
  if (index < 0 || index >= Count()) return {};
  return QIcon(Image(index));
}

int TBarImageList::Add(const QPixmap& pixmap) {
  images_.push_back(pixmap);
  return Count() - 1;
}

int TBarImageList::Cached(const std::string& key) const {
  auto at = cache_.find(key);
  return at == cache_.end() ? -1 : at->second;
}

TBarImages::TBarImages(TBarPictureSource source) : source_(std::move(source)) {
  // Image 0 of each list is the overlay of active images.
  small_.Add(Prepare(BuiltIn("SmallCheck"), small_.Size(), nullptr));
  large_.Add(Prepare(BuiltIn("LargeCheck"), large_.Size(), nullptr));
}

// The prefix "Large" selects 32 pixels, anything else 16. Every name but the two checks gives a
// picture filled with the transparent colour, which Prepare turns fully transparent.
QImage TBarImages::BuiltIn(const std::string& name) {
  const bool large = name.rfind("Large", 0) == 0;
  const int size = large ? 32 : 16;
  if (name == "SmallCheck" || name == "LargeCheck") return DrawCheck(size);
  QImage image(size, size, QImage::Format_RGB32);
  image.fill(kTransparentColor);
  return image;
}

QPixmap TBarImages::Prepare(const QImage& picture, QSize size, const QPixmap* overlay) {
  QImage source = picture.convertToFormat(QImage::Format_ARGB32);
  // Read before the loop, because the loop clears this very pixel. The comparison ignores the
  // alpha byte.
  const QRgb transparent = source.isNull() ? kTransparentColor.rgb() : source.pixel(0, source.height() - 1);
  // Transparent where the picture has its transparent colour.
  for (int y = 0; y < source.height(); ++y)
    for (int x = 0; x < source.width(); ++x)
      if ((source.pixel(x, y) & 0xFFFFFF) == (transparent & 0xFFFFFF)) source.setPixel(x, y, 0);
  QImage canvas(size, QImage::Format_ARGB32);
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  // A 10 pixel picture lands at offset 3 on a 16 pixel canvas; a 32 pixel one lands at -8, so only
  // its middle shows.
  painter.drawImage((size.width() - source.width()) / 2, (size.height() - source.height()) / 2, source);
  if (overlay) painter.drawPixmap(0, 0, *overlay);
  painter.end();
  QPixmap pixmap = QPixmap::fromImage(canvas);
  pixmap.setMask(QBitmap::fromImage(canvas.createAlphaMask()));
  return pixmap;
}

int TBarImages::SmallIndex(const std::string& small_name, const std::string& large_name, bool active) {
  return Index(small_, small_name, large_name, active, false, "SmallEmpty");
}

int TBarImages::LargeIndex(const std::string& small_name, const std::string& large_name, bool active) {
  return Index(large_, large_name, small_name, active, true, "LargeEmpty");
}

int TBarImages::Index(TBarImageList& list, const std::string& first, const std::string& second, bool active,
                      bool stretch, const char* empty) {
  // The key comes from the names, not from the picture found, so a name without a picture is
  // cached with the empty image and the source is not asked for it again.
  std::string key = !first.empty() ? first : !second.empty() ? second : std::string("Empty");
  if (active) key += "_Active";
  const int cached = list.Cached(key);
  if (cached >= 0) return cached;
  std::unique_ptr<QImage> picture;
  if (source_ && !first.empty()) picture = source_(first);
  if ((!picture || picture->isNull()) && source_ && !second.empty()) picture = source_(second);
  QImage image = picture && !picture->isNull() ? *picture : BuiltIn(empty);
  const QSize size = list.Size();
  // For the 32 pixel list the limit is 19: a 16 by 16 picture is stretched to fill, a 20 by 20 one
  // is centred unscaled.
  if (stretch && image.width() <= size.width() / 2 + 3 && image.height() <= size.height() / 2 + 3)
    image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  const QPixmap overlay = list.Image(0);
  const int index = list.Add(Prepare(image, size, active ? &overlay : nullptr));
  list.Cache(key, index);
  return index;
}

}  // namespace qv

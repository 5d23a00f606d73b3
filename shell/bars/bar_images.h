#pragma once
// The two image lists of a main window's bars: small images (16 by 16) for menus and toolbars
// and large ones (32 by 32) for the side bar. Images are masked pixmaps made from the
// configuration's pictures; image 0 of each list is the check overlay ("SmallCheck",
// "LargeCheck") that an active image carries. Every image is cached under its key, so a name
// is converted once.

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/text.h"

class QImage;

namespace qv {

// One image list.
class TBarImageList {
public:
  explicit TBarImageList(QSize size) : size_(size) {}
  QSize Size() const { return size_; }
  int Count() const { return static_cast<int>(images_.size()); }
  const QPixmap& Image(int index) const { return images_.at(static_cast<std::size_t>(index)); }
  QIcon Icon(int index) const;
  // Adds the pixmap (with its mask) and answers its index.
  int Add(const QPixmap& pixmap);
  // The cached index of the key (any case); -1 when none.
  int Cached(const std::string& key) const;
  void Cache(const std::string& key, int index) { cache_[key] = index; }

private:
  QSize size_;
  std::vector<QPixmap> images_;
  std::map<std::string, int, TextLess> cache_;
};

// The configuration's picture of a name (null when there is none).
using TBarPictureSource = std::function<std::unique_ptr<QImage>(const std::string& name)>;

class TBarImages {
public:
  explicit TBarImages(TBarPictureSource source);
  TBarImageList& Small() { return small_; }
  TBarImageList& Large() { return large_; }
  void SetSource(TBarPictureSource source) { source_ = std::move(source); }

  // The small index: the key is the small name, else the large name, else "Empty", with
  // "_Active" appended when active.
  int SmallIndex(const std::string& small_name, const std::string& large_name, bool active);
  // The large index: the same with the names swapped; a picture not larger than half the
  // list's size plus 3 is stretched to the list's size first.
  int LargeIndex(const std::string& small_name, const std::string& large_name, bool active);

  // The built-in pictures: "SmallEmpty", "LargeEmpty", "SmallCheck", "LargeCheck".
  static QImage BuiltIn(const std::string& name);
  // A picture made transparent (its bottom-left pixel's colour) and centred on the list's size,
  // with the overlay drawn over it when given.
  static QPixmap Prepare(const QImage& picture, QSize size, const QPixmap* overlay);

private:
  int Index(TBarImageList& list, const std::string& first, const std::string& second, bool active, bool stretch,
            const char* empty);
  TBarPictureSource source_;
  TBarImageList small_{QSize(16, 16)};
  TBarImageList large_{QSize(32, 32)};
};

}  // namespace qv

#pragma once
// The named pictures and fonts of a session's components configuration as Qt images and fonts:
// pictures of the PropertyIcon table and of the local configuration file, fonts of the
// propertyfont table, both keyed by upper-case name. A name asked for and not found is filed
// without a picture, so that it is reported once and never written to the local file.

#include <QColor>
#include <QFont>
#include <QImage>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "config/session_services.h"

namespace qv {

class TQvConfiguration;
class TMenuItemComponent;
class TWorksheetComponent;

// A configured font with the colour the configuration gives its text.
struct TQvFont {
  QFont font;
  QColor color;
};

class TQvNamedGraphics : public INamedGraphics {
public:
  void ClearPictures() override { pictures_.clear(); }
  bool AddIcon(const std::string& upper_name, std::string_view bytes) override;
  void AddBitmap(const std::string& upper_name, std::string_view bmp) override;
  void ForEachBitmap(const std::function<void(const std::string&, std::string_view)>& fn) const override;
  int PictureEntries() const override { return static_cast<int>(pictures_.size()); }

  void ClearFonts() override { fonts_.clear(); }
  void AddFont(const std::string& upper_name, const TFontRow& row) override;
  int FontEntries() const override { return static_cast<int>(fonts_.size()); }

  // The picture filed under the upper-case name; null when there is none or it has no picture.
  const QImage* Picture(const std::string& upper_name) const;
  bool HasPictureEntry(const std::string& upper_name) const { return pictures_.count(upper_name) != 0; }
  // Files the name without a picture.
  void MarkMissing(const std::string& upper_name) { pictures_.emplace(upper_name, std::nullopt); }
  const TQvFont* Font(const std::string& upper_name) const;
  bool HasFontEntry(const std::string& upper_name) const { return fonts_.count(upper_name) != 0; }

private:
  struct TPicture {
    QImage image;     // with its transparent colour applied
    std::string bmp;  // the bitmap file bytes written to the local file
  };
  std::map<std::string, std::optional<TPicture>> pictures_;
  std::map<std::string, TQvFont> fonts_;
};

// The colour of window text (black without a GUI application).
QColor WindowTextColor();

// The picture format of picture file bytes by their first bytes: "GIF", "JPEG", "BMP", "ICO",
// "WMF" (placeable metafile), "PNG" (its first four bytes); empty for any other. A signature
// longer than the bytes does not match.
std::string PictureFormatOf(std::string_view bytes);
// The bytes of a BMP file of `image`; raises when it cannot be written.
std::string BitmapFileBytes(const QImage& image);

// Whether the session has a picture of that name (loading the pictures when none are cached).
bool HasBitmap(TQvConfiguration& session, const std::string& name);
// A copy of the named picture, owned by the caller; null for an empty name, a name without a
// picture or an empty one. An unknown name is reported once.
std::unique_ptr<QImage> GetBitmapProperty(TQvConfiguration& session, const std::string& name);
// The small toolbar image of a configured menu item: fetched once through GetBitmapProperty of
// the item's session, when first asked for, and kept on the item (freed with it); null for an
// empty SmallToolbarImageName (nothing fetched or kept) and for a name without a picture
// (reported once, by the fetch). A changed name is fetched anew.
const QImage* GetSmallToolbarImage(TMenuItemComponent& item);
// The large and small toolbar images of a worksheet: fetched through GetBitmapProperty when
// first asked for and kept on the worksheet; null for an empty name (nothing asked). A name
// without a picture gives null and is not kept, so a later read asks again.
const QImage* GetLargeToolbarImage(TWorksheetComponent& worksheet);
const QImage* GetSmallToolbarImage(TWorksheetComponent& worksheet);
// Whether the session has a font of that name (loading the fonts when none are cached).
bool HasFont(TQvConfiguration& session, const std::string& name);
// A copy of the named font, owned by the caller; an unknown name is reported and answers the
// font "System" of size 10; a name filed without a font answers null.
std::unique_ptr<TQvFont> GetFontProperty(TQvConfiguration& session, const std::string& name);

// Gives every session made from now on these caches of its named pictures and fonts (the
// program's sessions; without them no name is ever found).
void InstallNamedGraphics();

}  // namespace qv

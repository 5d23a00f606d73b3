#pragma once
// TImageEdit: the picture control of the picture columns. It holds one picture as the complete
// bytes of its own file (GIF, JPEG, BMP, ICO, placeable WMF or PNG), recognised by the first
// bytes, draws it by its options and offers loading, saving, clearing, viewing and the
// clipboard through its context menu. The bytes loaded from a file or a value are kept exactly;
// a picture from the clipboard is kept as a BMP file.
//
// Picture bytes come from the database, files and the clipboard: they are decoded by Qt's
// image readers under their allocation limit. A placeable metafile is not drawn here: its bytes
// are kept and a frame of its header's size stands in for it.

#include <QImage>
#include <QMenu>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/modal_prompt.h"

class QAction;

namespace qv {

class TQvConfiguration;
class TStream;

enum class TPictureFormat { pfUnknown, pfGIF, pfJPEG, pfBMP, pfICO, pfWMF, pfPNG };

// The format of picture file bytes by their first bytes (only bytes present take part).
TPictureFormat DetectPictureFormat(std::string_view bytes);
// The same of a stream: up to 18 bytes from position 0, the stream put back to 0.
TPictureFormat DetectPictureFormat(TStream& stream);
// ".gif", ".jpg", ".bmp", ".ico", ".wmf", ".png"; empty for an unknown format.
std::string PictureExtension(TPictureFormat format);

// The display options of a picture column's Format text ("Stretch=1;AutoSize=0", ...).
struct TPictureOptions {
  bool Stretch = false;
  bool AutoSize = true;
  bool Center = true;
  bool Transparent = true;
  bool Proportional = true;
};
TPictureOptions ParsePictureOptions(const std::string& format);

// The file name chosen in a save dialog; empty when cancelled. Tests replace it.
using TSaveFileChooser = std::function<std::string(const TOpenFileOptions& options)>;
TSaveFileChooser SetSaveFileChooser(TSaveFileChooser chooser);
std::string ChooseSaveFile(const TOpenFileOptions& options);

class TImageEdit : public QWidget {
public:
  explicit TImageEdit(QWidget* parent = nullptr);
  ~TImageEdit() override;

  // The picture's bytes; empty without a picture.
  std::string ImageStream() const { return bytes_; }
  // No bytes: ResetPicture (16 x 16 with AutoSize). Bytes of an unknown format change nothing.
  // Bytes that do not decode raise; the current picture stays then.
  void SetImageStream(const std::string* bytes);
  void ResetPicture();
  void ClearPicture();
  void ViewPicture();

  bool HasPicture() const { return format_ != TPictureFormat::pfUnknown; }
  TPictureFormat Format() const { return format_; }
  const QImage& Picture() const { return image_; }
  // The picture holder's size (16 x 16 when empty).
  QSize HolderSize() const { return holder_size_; }

  // The menu commands.
  void LoadFromFile(const std::string& file_name);
  void SaveToFile(const std::string& file_name) const;
  void LoadImageFromFile();
  void SaveImageToFile();
  void CopyToClipboard() const;
  void LoadFromClipboard();
  // Enables the menu items for the current picture, clipboard and ReadOnly.
  void UpdateMenu();
  QMenu* ContextMenu() const { return menu_.get(); }
  QAction* MenuItem(int index) const;

  bool AutoSize = true;
  bool Stretch = false;
  bool Center = true;
  bool Transparent = true;
  bool Proportional = true;
  bool Modified = false;
  bool ReadOnly = false;
  std::function<void()> OnChange;
  std::function<void()> CloseProc;
  TQvConfiguration* Quorvia = nullptr;
  // The background when the parent is no field editor (the editor sets it otherwise).
  std::function<QColor()> BackgroundColor;

protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  // Takes decoded bytes as the picture and sizes the holder (and with AutoSize the control).
  void TakePicture(std::string bytes, TPictureFormat format, QImage image, QSize size);
  void Changed();

  std::string bytes_;
  TPictureFormat format_ = TPictureFormat::pfUnknown;
  QImage image_;
  QSize holder_size_{16, 16};
  std::unique_ptr<QMenu> menu_;
};

// Decodes picture file bytes of a known format; raises "Bad image data: " + the reader's error.
// A placeable metafile answers the size of its header's frame and its drawing by libwmf, or a
// null image where libwmf refuses it (its frame is painted instead; the bytes are kept either way).
QImage DecodePicture(std::string_view bytes, TPictureFormat format, QSize& size);

}  // namespace qv

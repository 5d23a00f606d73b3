#pragma once
// The legacy picture editor of "imageold" columns. TQvImage is a button edit whose button opens
// a floating viewer, TImageForm, over the cell; the viewer shows the stored bitmap in a
// TWinImage and offers import, export and printing. The stored value is read as a BMP file and
// written back as one.

#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QWidget>
#include <memory>
#include <string>

#include "controls/blob_value.h"
#include "controls/edit_with_btn.h"
#include "controls/image_edit.h"

class QPagedPaintDevice;

namespace qv {

// A windowed picture control: sized to its picture with AutoSize, drawn stretched, centred or
// at the top-left corner.
class TWinImage : public QWidget {
public:
  explicit TWinImage(QWidget* parent = nullptr);
  const QImage& Picture() const { return picture_; }
  void SetPicture(const QImage& picture);
  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool on);
  bool Center = false;
  bool Stretch = false;
  bool ReadOnly = false;
  bool Modified = false;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void Layout();
  QImage picture_;
  bool auto_size_ = false;
};

class TImageForm : public QWidget {
public:
  TImageForm();
  ~TImageForm() override;

  bool HasPicture() const { return !Image->Picture().isNull(); }
  bool IsEmpty() const { return Image->Picture().isNull() || Image->Picture().size().isEmpty(); }
  void ClearViewerPicture(bool force);
  // The picture as a BMP file; empty without one. Raises when it cannot be written.
  std::string SavePictureToStream() const;
  // Loads BMP bytes (none or empty: the picture is cleared); raises for bytes that do not
  // decode, the picture left as it was.
  void LoadBitmapFromStream(const std::string* bytes);
  bool Modified() const { return modified_; }
  void SetModified(bool modified);
  void UpdateButtons();
  // Frees the form after the current message.
  void ReleaseForm();
  bool Releasing() const { return releasing_; }

  // The commands of the buttons and the menu.
  void ImportBtnClick();
  void ExportBtnClick();
  void ImageViewerClick();
  void PrintBtnClick();
  void ImportFile(const std::string& file_name);
  // Draws the picture at the page's top-left corner at its own size.
  void PrintPicture(QPagedPaintDevice& device) const;

  QWidget* EditPanel;
  QToolButton* ImageViewer;
  QToolButton* ImportBtn;
  QToolButton* ExportBtn;
  QToolButton* PrintBtn;
  QScrollArea* ScrollBox1;
  TWinImage* Image;
  QMenu* PopupMenu1;

protected:
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  bool modified_ = false;
  bool releasing_ = false;
};

class TQvImage : public TBlobValues<TQvEditWithBtn> {
public:
  TQvImage(TColumnComponent* column, TQvConfiguration* configuration);
  ~TQvImage() override;

  TImageForm* Viewer() const { return form_; }
  TImageEdit* CellPicture() const { return cell_picture_; }

  bool CreateControl() override;
  std::string FormatDisplayValue(const std::string& text) override;
  void DetachControls() override {}
  // Shows the viewer with its picture area at the cell's top (`point`: the cell's bottom-left
  // corner on the screen).
  void ShowViewer(const QPoint& point, const std::string& value, const TRect& cell_rect);
  void ShowViewerAtCell(int x, int y, const TRect& rect, QWidget* window, const std::string& value);

protected:
  bool GetInnerModified() override;
  void SetInnerModified(bool modified) override;
  std::string GetValueText() override;
  void SetValueText(const char* text) override;
  void SetInnerEnabled(bool enabled) override;
  void SetInnerReadOnly(bool read_only) override;

private:
  TImageForm* form_;
  TImageEdit* cell_picture_ = nullptr;
};

}  // namespace qv

/*
 * Edits a picture held as bytes in a column, through a picture edit in a tabular grid or through
 * the floating viewer's own picture. The viewer form holds the picture in both cases: setting the
 * control's value decodes the bytes into the form, and reading it encodes the form's picture
 * again. A press on the cell button loads that cell's bytes into the same form and places it over
 * the cell. Where the column's type is no blob, creating the control and getting or setting its
 * value fall back to the plain button edit.
 */
#include "controls/qv_image.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "config/gui/named_graphics.h"
#include "foundation/modal_prompt.h"
#include "grids/grid_manager.h"
#include "platform/rtl/exceptions.h"
#include "shell/modal_messages.h"

namespace qv {

namespace {

constexpr const char* kBitmapFilter = "Bitmap Files|*.BMP";
constexpr const char* kNoImage = "(image)";
// Bounds in pixels for each side of the viewer when it opens; the lower one is also the form's
// minimum size.
constexpr int kMinViewer = 150;
constexpr int kMaxViewer = 300;

// The panel owns the button. Without a focus policy, a click on it leaves the keyboard focus where
// it was.
QToolButton* SpeedButton(QWidget* panel, const char* hint, QStyle::StandardPixmap icon) {
  auto* button = new QToolButton(panel);
  button->setFixedSize(26, 24);
  button->setToolTip(QString::fromUtf8(hint));
  button->setIcon(panel->style()->standardIcon(icon));
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

}  // namespace

// --- TWinImage ------------------------------------------------------------------------------

TWinImage::TWinImage(QWidget* parent) : QWidget(parent) { resize(105, 105); }

void TWinImage::SetPicture(const QImage& picture) {
  picture_ = picture;
  Layout();
}

void TWinImage::SetAutoSize(bool on) {
  auto_size_ = on;
  Layout();
}

// Runs after a change of picture or of AutoSize. A null picture does not resize the widget, so
// clearing leaves it as large as it was.
void TWinImage::Layout() {
  if (auto_size_ && !picture_.isNull()) resize(picture_.size());
  // The attribute tells Qt not to erase the background before painting. That is right only when
  // the picture covers the widget; around a smaller one old pixels would remain.
  setAttribute(Qt::WA_OpaquePaintEvent,
               !picture_.isNull() && picture_.width() >= width() && picture_.height() >= height());
  update();
}

void TWinImage::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter painter(this);
  QRect target(QPoint(0, 0), picture_.size());
  // Stretch wins when Center is set as well.
  if (Stretch) {
    target = rect();
  } else if (Center) {
    // A picture larger than the widget gets a negative offset and is cropped on both sides: 205
    // pixels in a width of 105 start at -50.
    target.moveTo((width() - picture_.width()) / 2, (height() - picture_.height()) / 2);
  }
  painter.drawImage(target, picture_);
}

// --- TImageForm -----------------------------------------------------------------------------

TImageForm::TImageForm() : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("ImageForm");
  resize(305, 266);
  setMinimumSize(kMinViewer, kMinViewer);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  EditPanel = new QWidget(this);
  EditPanel->setObjectName("EditPanel");
  EditPanel->setFixedHeight(26);
  auto* buttons = new QHBoxLayout(EditPanel);
  buttons->setContentsMargins(1, 1, 1, 1);
  buttons->setSpacing(0);
  ImageViewer = SpeedButton(EditPanel, "Image Viewer", QStyle::SP_FileDialogContentsView);
  ImportBtn = SpeedButton(EditPanel, "Import", QStyle::SP_DialogOpenButton);
  ExportBtn = SpeedButton(EditPanel, "Export", QStyle::SP_DialogSaveButton);
  PrintBtn = SpeedButton(EditPanel, "Print", QStyle::SP_FileIcon);
  for (QToolButton* button : {ImageViewer, ImportBtn, ExportBtn, PrintBtn}) buttons->addWidget(button);
  buttons->addStretch();
  layout->addWidget(EditPanel);
  ScrollBox1 = new QScrollArea(this);
  // Made without a parent because setWidget hands it to the scroll area, which owns it from then
  // on.
  Image = new TWinImage();
  Image->SetAutoSize(true);
  ScrollBox1->setWidget(Image);
  // The picture takes its size from AutoSize; a resizable scroll area would fit it to the viewport
  // instead.
  ScrollBox1->setWidgetResizable(false);
  layout->addWidget(ScrollBox1);
  PopupMenu1 = new QMenu(this);
  QObject::connect(PopupMenu1->addAction("Import"), &QAction::triggered, this, [this] { ImportBtnClick(); });
  QObject::connect(PopupMenu1->addAction("Export"), &QAction::triggered, this, [this] { ExportBtnClick(); });
  PopupMenu1->addSeparator();
  QObject::connect(PopupMenu1->addAction("Launch"), &QAction::triggered, this, [this] { ImageViewerClick(); });
  PopupMenu1->addSeparator();
  QObject::connect(PopupMenu1->addAction("Print"), &QAction::triggered, this, [this] { PrintBtnClick(); });
  QObject::connect(ImageViewer, &QToolButton::clicked, this, [this] { ImageViewerClick(); });
  QObject::connect(ImportBtn, &QToolButton::clicked, this, [this] { ImportBtnClick(); });
  QObject::connect(ExportBtn, &QToolButton::clicked, this, [this] { ExportBtnClick(); });
  QObject::connect(PrintBtn, &QToolButton::clicked, this, [this] { PrintBtnClick(); });
  // Comes last because it reads Image and sets the buttons, which must exist by now.
  UpdateButtons();
}

TImageForm::~TImageForm() = default;

// Without `force`, or with no picture shown, nothing happens. The modified flag is left to the
// caller.
void TImageForm::ClearViewerPicture(bool force) {
  if (!force || IsEmpty()) return;
  Image->SetPicture(QImage());
  UpdateButtons();
  Image->update();
}

std::string TImageForm::SavePictureToStream() const {
  if (!HasPicture()) return {};
  return BitmapFileBytes(Image->Picture());
}

void TImageForm::LoadBitmapFromStream(const std::string* bytes) {
  modified_ = false;
  if (!bytes || bytes->empty()) {
    ClearViewerPicture(true);
    return;
  }
  QSize size;
  // Decoded into a local first, so that an exception leaves the shown picture and the buttons
  // untouched.
  const QImage image = DecodePicture(*bytes, TPictureFormat::pfBMP, size);
  Image->SetPicture(image);
  ScrollBox1->update();
  UpdateButtons();
}

// The form's flag is the one TQvImage reads; the picture's own flag follows it only while there is
// a picture.
void TImageForm::SetModified(bool modified) {
  modified_ = modified;
  if (HasPicture()) Image->Modified = modified;
}

void TImageForm::UpdateButtons() {
  ImportBtn->setEnabled(true);
  ExportBtn->setEnabled(!IsEmpty());
  PrintBtn->setEnabled(!IsEmpty());
}

void TImageForm::ReleaseForm() {
  // Set before the deletion is queued, so that a close arriving in between is passed on to Qt and
  // not turned into a hide.
  releasing_ = true;
  deleteLater();
}

void TImageForm::ImportFile(const std::string& file_name) {
  // QImage detects the format from the file, so this accepts whatever Qt can read, not just
  // bitmaps; the picture becomes a BMP when the value is read back. A null image means the file
  // could not be read or decoded.
  const QImage image(QString::fromStdString(file_name));
  if (image.isNull()) throw Exception("Bad image data: " + file_name + " is no picture");
  Image->SetPicture(image);
  setWindowTitle(QString::fromStdString(file_name));
  SetModified(true);
}

void TImageForm::ImportBtnClick() {
  TOpenFileOptions options;
  options.filter = kBitmapFilter;
  options.default_ext = "BMP";
  const std::string name = ChooseOpenFile(options);
  try {
    if (!name.empty()) {
      if (std::filesystem::exists(name))
        ImportFile(name);
      else
        ModalShowMessage(name + " does not exist.");
    }
  } catch (...) {
    // ImportFile does not refresh the buttons, so both the failing and the normal way out do it
    // here.
    UpdateButtons();
    throw;
  }
  UpdateButtons();
}

void TImageForm::ExportBtnClick() {
  TOpenFileOptions options;
  options.filter = kBitmapFilter;
  options.default_ext = "BMP";
  const std::string name = ChooseSaveFile(options);
  if (name.empty()) return;
  // The format is given explicitly, so a BMP is written whatever extension the chosen name has.
  if (!Image->Picture().save(QString::fromStdString(name), "BMP"))
    throw EFCreateError("Cannot create file \"" + name + "\"");
}

void TImageForm::ImageViewerClick() { ModalShowMessage("Feature not yet available."); }

void TImageForm::PrintPicture(QPagedPaintDevice& device) const {
  QPainter painter;
  if (!painter.begin(&device)) throw Exception("The printer cannot be opened");
  painter.drawImage(QPoint(0, 0), Image->Picture());
  painter.end();
}

void TImageForm::PrintBtnClick() {
  // A default QPrinter prints to the system's default printer; no dialog is shown.
  QPrinter printer;
  PrintPicture(printer);
}

// Closing the window just hides it, because the control keeps its pointer to the form and shows
// the same one again. After ReleaseForm the close goes through.
void TImageForm::closeEvent(QCloseEvent* event) {
  if (releasing_) return QWidget::closeEvent(event);
  event->ignore();
  hide();
}

void TImageForm::contextMenuEvent(QContextMenuEvent* event) {
  PopupMenu1->popup(event->globalPos());
  event->accept();
}

// --- TQvImage -------------------------------------------------------------------------------

TQvImage::TQvImage(TColumnComponent* column, TQvConfiguration* configuration)
    : TBlobValues<TQvEditWithBtn>(column, configuration), form_(new TImageForm()) {
  SetButtonIcon("IMAGE");
  OnCellButtonClick = [this](QObject*, int, int x, int y, const TRect& rect, QWidget* window,
                             const std::string& value) { ShowViewerAtCell(x, y, rect, window, value); };
  formats_display_ = true;
}

TQvImage::~TQvImage() {
  // The viewer's picture belongs to the form's scroll area. The pointer is dropped before the base
  // classes are destroyed, so they do not deal with a widget that goes away with the form.
  if (inner_ == form_->Image) inner_ = nullptr;
  form_->ReleaseForm();
}

bool TQvImage::CreateControl() {
  if (!IsBlobDataType(DataType())) return TQvEditWithBtn::CreateControl();
  SetUpdating(true);
  try {
    // Made once and kept, as this method can run again after a change of display mode.
    if (!cell_picture_) {
      cell_picture_ = new TImageEdit(this);
      cell_picture_->Quorvia = Configuration();
      cell_picture_->hide();
    }
    TGridManager* grid = GetGridManager();
    // Without a grid or in a tabular one the cell picture is the inner control, and the viewer's
    // picture goes back into its scroll area. In the other display modes the viewer's picture
    // itself is the inner control.
    if (!grid || grid->GetDisplayMode() == dmTabular) {
      inner_ = cell_picture_;
      TQvBaseControl::CreateControl();
      form_->ScrollBox1->setWidget(form_->Image);
      form_->Image->SetAutoSize(true);
      form_->Image->setGeometry(0, 0, 30, 30);
      form_->Image->setToolTip({});
    } else {
      inner_ = form_->Image;
      form_->Image->SetAutoSize(true);
      form_->Image->setGeometry(0, 0, 30, 30);
    }
    cell_picture_->CloseProc = [this] { HideControl(); };
  } catch (...) {
    SetUpdating(false);
    throw;
  }
  SetUpdating(false);
  return inner_ != nullptr;
}

std::string TQvImage::GetValueText() {
  if (!IsBlobDataType(DataType())) return TQvEditWithBtn::GetValueText();
  if (!Validate() || form_->IsEmpty()) return {};
  try {
    return form_->SavePictureToStream();
  } catch (const std::exception&) {
    // A picture that cannot be encoded reads as an empty value; the exception does not reach the
    // caller.
    return {};
  }
}

void TQvImage::SetValueText(const char* text) {
  if (!IsBlobDataType(DataType())) return TQvEditWithBtn::SetValueText(text);
  if (!Validate()) return;
  const std::string bytes = GivenBytes(text);
  SetModified(false);
  if (bytes.empty())
    form_->ClearViewerPicture(true);
  else
    form_->LoadBitmapFromStream(&bytes);
  // Loading resets the form's flag alone; this call also resets the flag of the new picture.
  form_->SetModified(false);
}

std::string TQvImage::FormatDisplayValue(const std::string& text) {
  if (!IsBlobDataType(DataType())) return "[ERROR:  The image control does not understand this datatype.]";
  if (text.empty()) return kNoImage;
  // The count is that of the shown bytes, so 1078 of them give "(image -- 1078 Bytes)".
  return "(image -- " + std::to_string(ShownBytes(text).size()) + " Bytes)";
}

bool TQvImage::GetInnerModified() {
  if (!IsBlobDataType(DataType())) return TQvEditWithBtn::GetInnerModified();
  return form_->Modified();
}

void TQvImage::SetInnerModified(bool modified) {
  if (!IsBlobDataType(DataType())) return TQvEditWithBtn::SetInnerModified(modified);
  if (form_->Modified() != modified) form_->SetModified(modified);
}

void TQvImage::SetInnerEnabled(bool enabled) { TQvEditWithBtn::SetInnerEnabled(enabled && IsBlobDataType(DataType())); }

void TQvImage::SetInnerReadOnly(bool read_only) {
  const bool effective = read_only && IsBlobDataType(DataType());
  if (!IsBlobDataType(DataType())) return TQvEditWithBtn::SetInnerReadOnly(effective);
  // inner_ is either kind of picture, depending on the branch CreateControl took, hence the two
  // casts.
  if (auto* picture = dynamic_cast<TImageEdit*>(inner_.data())) picture->ReadOnly = effective;
  if (auto* picture = dynamic_cast<TWinImage*>(inner_.data())) picture->ReadOnly = effective;
}

void TQvImage::ShowViewerAtCell(int, int, const TRect& rect, QWidget* window, const std::string& value) {
  if (!IsBlobDataType(DataType())) return;
  const QPoint corner(rect.Left, rect.Bottom);
  // A press in a cell is one in the current record's.
  TGridManager* grid = GetGridManager();
  // The corner is in the window's coordinates and is mapped to the screen; without a window it is
  // used as it stands. Without a grid the passed value is shown directly.
  ShowViewer(window ? window->mapToGlobal(corner) : corner,
             grid ? CellBytes(*grid, grid->GetCurrentRecord(), value) : value, rect);
}

void TQvImage::ShowViewer(const QPoint& point, const std::string& value, const TRect& cell_rect) {
  if (!IsBlobDataType(DataType()) || !Validate()) return;
  // An open viewer is just brought to the front. The given value is not loaded, so a picture
  // imported there stays.
  if (form_->isVisible()) {
    form_->activateWindow();
    form_->setFocus();
    return;
  }
  // Must precede the sizing, which depends on the loaded picture. If decoding raises, the viewer
  // stays hidden.
  form_->LoadBitmapFromStream(value.empty() ? nullptr : &value);
  QSize size(kMinViewer, kMinViewer);
  if (!form_->IsEmpty()) {
    const QSize picture = form_->Image->Picture().size();
    // Each side is limited on its own: a picture of 640 by 200 opens at 300 by 200.
    size = QSize(std::clamp(picture.width(), kMinViewer, kMaxViewer),
                 std::clamp(picture.height(), kMinViewer, kMaxViewer));
  }
  form_->resize(size);
  const int cell_height = cell_rect.Bottom - cell_rect.Top;
  // `point` is the cell's bottom edge, so the cell height leads to its top, and the panel's 26 and
  // another 39 go above that. A cell 20 high with its bottom at 500 puts the form at 500 - 20 - 26
  // - 39 = 415.
  form_->move(point.x(), point.y() - cell_height - form_->EditPanel->height() - 39);
  form_->show();
}

}  // namespace qv

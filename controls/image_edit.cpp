/*
 * Shows a picture in a widget and lets the user load, save, view, clear, copy and paste it from a
 * context menu. The picture is held as its file bytes, their format, a decoded image and a display
 * size, which TakePicture and ResetPicture change together. Saving and viewing write out the
 * bytes, while painting and copying use the image. New bytes go through DetectPictureFormat and
 * DecodePicture before TakePicture, so a picture that fails to decode leaves the current one in
 * place. Metafiles are drawn by libwmf and the other formats by Qt.
 */
#include "controls/image_edit.h"

#include <libwmf/api.h>
#include <libwmf/gd.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <QSaveFile>
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "config/gui/color_value.h"
#include "config/gui/named_graphics.h"
#include "controls/base_control.h"
#include "foundation/string_utils.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/text.h"
#include "script/host/shell_open_document.h"
#include "script/host/temp_file_names.h"
#include "shell/modal_messages.h"

namespace qv {

namespace {

constexpr const char* kLoadFilter =
    "Bitmap Files|*.bmp|GIF Files|*.gif|Icon Files|*.ico|JPEG Files|*.jpg;*.jpeg|PNG Files|*.png|"
    "Windows Meta Files|*.wmf;*.emf|All Files|*.*";
constexpr const char* kSaveFilter =
    "Bitmap Files|*.bmp|GIF Files|*.gif|Icon Files|*.ico|JPEG Files|*.jpg;*.jpeg|Windows Meta Files|*.wmf;*.emf|"
    "All Files|*.*";

// The positions matter: the constructor pairs each caption with the command of the same index, and
// UpdateMenu addresses the items by these numbers. The "-" at index 4 marks the separator, which
// counts as an item.
const char* const kMenuCaptions[] = {
    "Load Image from File...", "Save Image to File...",    "Clear Image", "View Image", "-",
    "Copy Image to Clipboard", "Load Image from Clipboard"};

// Metafiles and unknown formats give an empty name, since DecodePicture sends metafiles to libwmf
// before it needs a Qt name.
const char* QtFormatName(TPictureFormat format) {
  switch (format) {
    case TPictureFormat::pfGIF: return "GIF";
    case TPictureFormat::pfJPEG: return "JPEG";
    case TPictureFormat::pfBMP: return "BMP";
    case TPictureFormat::pfICO: return "ICO";
    case TPictureFormat::pfPNG: return "PNG";
    default: return "";
  }
}

// Only the first character decides: "1", "Yes" and "true" are true, "0" and "No" are false. An
// empty string reads as the terminating null and is false.
bool OptionTrue(const std::string& value) {
  const char c = value[0];
  return (c >= '1' && c <= '9') || c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

// "Bitmap Files|*.bmp|..." as a Qt name filter list.
QString QtFilter(const std::string& filter) {
  const auto parts = SplitBySeparators(filter, {"|"}, false);
  QStringList filters;
  // Captions and patterns alternate, so the loop takes two parts at a time and drops a last
  // caption that has no patterns. "JPEG Files|*.jpg;*.jpeg" becomes "JPEG Files (*.jpg *.jpeg)",
  // as Qt separates patterns by spaces.
  for (int i = 0; parts && i + 1 < parts->Count(); i += 2) {
    QString patterns = QString::fromStdString(parts->Strings(i + 1));
    patterns.replace(';', ' ');
    filters << QString::fromStdString(parts->Strings(i)) + " (" + patterns + ")";
  }
  return filters.join(";;");
}

TSaveFileChooser& SaveChooser() {
  static TSaveFileChooser chooser;
  return chooser;
}

bool ClipboardHasBitmap() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  return data && data->hasImage();
}

std::string ReadWholeFile(const std::string& file_name) {
  QFile file(QString::fromStdString(file_name));
  if (!file.open(QIODevice::ReadOnly)) throw EFOpenError("Cannot open file \"" + file_name + "\"");
  const QByteArray bytes = file.readAll();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

TPictureFormat DetectPictureFormat(std::string_view bytes) {
  const std::string format = PictureFormatOf(bytes.substr(0, std::min<std::size_t>(bytes.size(), 18)));
  if (format == "GIF") return TPictureFormat::pfGIF;
  if (format == "JPEG") return TPictureFormat::pfJPEG;
  if (format == "BMP") return TPictureFormat::pfBMP;
  if (format == "ICO") return TPictureFormat::pfICO;
  if (format == "WMF") return TPictureFormat::pfWMF;
  if (format == "PNG") return TPictureFormat::pfPNG;
  return TPictureFormat::pfUnknown;
}

// Reads from the start whatever the position was, and leaves the stream at the start so that the
// caller can read the whole picture next. A negative count from Read is taken as 0, as it would
// otherwise turn into a huge length.
TPictureFormat DetectPictureFormat(TStream& stream) {
  char head[18];
  stream.SetPosition(0);
  const std::int64_t count = std::max<std::int64_t>(0, stream.Read(head, sizeof head));
  stream.SetPosition(0);
  return DetectPictureFormat(std::string_view(head, static_cast<std::size_t>(count)));
}

std::string PictureExtension(TPictureFormat format) {
  switch (format) {
    case TPictureFormat::pfGIF: return ".gif";
    case TPictureFormat::pfJPEG: return ".jpg";
    case TPictureFormat::pfBMP: return ".bmp";
    case TPictureFormat::pfICO: return ".ico";
    case TPictureFormat::pfWMF: return ".wmf";
    case TPictureFormat::pfPNG: return ".png";
    default: return {};
  }
}

// Reads "name=value" entries parted by semicolons or commas, for example "Stretch=1; Center=No".
// An entry without "=" or with an empty value keeps the default, unknown names are passed over,
// and the last of several entries for one name wins.
TPictureOptions ParsePictureOptions(const std::string& format) {
  TPictureOptions options;
  const auto parts = SplitBySeparators(format, {";", ","});
  for (int i = 0; parts && i < parts->Count(); ++i) {
    const std::string part = parts->Strings(i);
    const auto eq = part.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = Trim(part.substr(0, eq));
    const std::string value = Trim(part.substr(eq + 1));
    if (value.empty()) continue;
    const bool on = OptionTrue(value);
    if (SameText(name, "Stretch")) options.Stretch = on;
    if (SameText(name, "AutoSize")) options.AutoSize = on;
    if (SameText(name, "Center")) options.Center = on;
    if (SameText(name, "Transparent")) options.Transparent = on;
    if (SameText(name, "Proportional")) options.Proportional = on;
  }
  return options;
}

// Answers the chooser that was set before, so that a caller can restore it. An empty chooser
// brings back the Qt dialog in ChooseSaveFile.
TSaveFileChooser SetSaveFileChooser(TSaveFileChooser chooser) {
  TSaveFileChooser before = std::move(SaveChooser());
  SaveChooser() = std::move(chooser);
  return before;
}

// An empty answer means that no file was chosen. An installed chooser replaces the dialog entirely
// and gets the options unchanged.
std::string ChooseSaveFile(const TOpenFileOptions& options) {
  if (SaveChooser()) return SaveChooser()(options);
  QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(options.title.value_or("Save As")));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  if (options.filter) dialog.setNameFilter(QtFilter(*options.filter));
  if (options.default_ext) dialog.setDefaultSuffix(QString::fromStdString(*options.default_ext));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first().toStdString();
}

namespace {

// Metafiles larger than this on a side are not drawn (their frame stands in).
constexpr int kMaxMetafileSide = 4096;

// The sink that libwmf writes its PNG output to; context is the byte array of DrawMetafile. It
// returns the full length to report that all of the block was taken.
int AppendDrawnBytes(void* context, char* buffer, int length) {
  if (length > 0) static_cast<QByteArray*>(context)->append(buffer, length);
  return length;
}

// A placeable metafile drawn by libwmf at `size`; a null image where libwmf refuses it.
QImage DrawMetafile(std::string_view bytes, QSize size) {
  // The size comes from the metafile's own header, so it is limited before libwmf allocates an
  // image of that many pixels.
  if (size.isEmpty() || size.width() > kMaxMetafileSide || size.height() > kMaxMetafileSide) return {};
  // libwmf allocates its record buffer by the size of the largest record that the metafile's
  // own header (after the 22-byte placeable one) claims: a claim beyond the bytes present is
  // refused here, never allocated.
  constexpr std::size_t kPlaceable = 22, kMaxRecordAt = kPlaceable + 12;
  // The 22 bytes of the placeable header and the 18 of the standard header after it must be
  // present, 40 in all. This also covers the read of the four bytes at offset 34 below.
  if (bytes.size() < kPlaceable + 18) return {};
  // The number is stored with its lowest byte first, so the loop starts at the highest. The bytes
  // 10 02 00 00 (hexadecimal) give 0x0210, which is 528 words.
  std::uint32_t max_record_words = 0;
  for (int i = 3; i >= 0; --i)
    max_record_words = (max_record_words << 8) | static_cast<unsigned char>(bytes[kMaxRecordAt + i]);
  // Records are measured in words of two bytes. A metafile of 1022 bytes has 1000 after the
  // placeable header, so a claim of 501 words is refused and one of 500 passes.
  if (max_record_words > (bytes.size() - kPlaceable) / 2) return {};
  wmfAPI_Options options{};
  options.function = wmf_gd_function;
  wmfAPI* api = nullptr;
  const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
  // A failed creation can still leave an api object behind, which has to be destroyed here as
  // well.
  if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
    if (api) wmf_api_destroy(api);
    return {};
  }
  std::string input(bytes);  // the reader takes a writable buffer
  QByteArray png;
  bool drawn = false;
  wmf_gd_t* device = WMF_GD_GetData(api);
  if ((device->flags & WMF_GD_SUPPORTS_PNG) && wmf_mem_open(api, reinterpret_cast<unsigned char*>(input.data()),
                                                            static_cast<long>(input.size())) == wmf_E_None) {
    wmfD_Rect bounds{};
    // The scan comes before the playing because it finds the bounds of the drawing, which the
    // device needs in order to fit it into the wanted width and height.
    if (wmf_scan(api, 0, &bounds) == wmf_E_None) {
      device->type = wmf_gd_png;
      device->flags |= WMF_GD_OUTPUT_MEMORY | WMF_GD_OWN_BUFFER;
      device->sink.context = &png;
      device->sink.function = AppendDrawnBytes;
      device->bbox = bounds;
      device->width = static_cast<unsigned int>(size.width());
      device->height = static_cast<unsigned int>(size.height());
      drawn = wmf_play(api, 0, &bounds) == wmf_E_None;
    }
    // The memory input is closed before the api that it belongs to is destroyed. Both input and
    // png are used through pointers until then and must stay alive up to this point.
    wmf_mem_close(api);
  }
  wmf_api_destroy(api);
  if (!drawn || png.isEmpty()) return {};
  return QImage::fromData(png, "PNG");
}

}  // namespace

// Sets size to the picture's display size in pixels and answers the decoded image; bytes that
// cannot be decoded raise an exception and leave size untouched. A metafile may give a null image
// with a valid size, when its header is readable but DrawMetafile refuses it, and paintEvent then
// draws a frame of that size.
QImage DecodePicture(std::string_view bytes, TPictureFormat format, QSize& size) {
  if (format == TPictureFormat::pfWMF) {
    // The placeable header: key, handle, the frame (left, top, right, bottom) and units per inch.
    if (bytes.size() < 22) throw Exception("Bad image data: the metafile header is incomplete");
    // The copy avoids reading a 16-bit value through a pointer that may not be aligned. The values
    // are signed because frame coordinates can be negative.
    auto word = [&](std::size_t at) {
      std::int16_t value;
      std::memcpy(&value, bytes.data() + at, 2);
      return static_cast<int>(value);
    };
    // The units per inch are unsigned, unlike the coordinates, so the cast undoes the sign for
    // values above 32767.
    const int inch = static_cast<std::uint16_t>(word(14));
    const int width = word(10) - word(6);
    const int height = word(12) - word(8);
    if (inch <= 0) throw Exception("Bad image data: the metafile has no units per inch");
    // Converts metafile units to pixels at 96 per inch: a frame 2880 units wide at 1440 units per
    // inch becomes 192 pixels. A frame whose right lies left of its left edge would be negative
    // and becomes 0, which DrawMetafile refuses as empty. The product stays within an int, as the
    // difference of two 16-bit values is at most 65535.
    size = QSize(std::clamp(width * 96 / inch, 0, 32767), std::clamp(height * 96 / inch, 0, 32767));
    return DrawMetafile(bytes, size);
  }
  // The array refers to the caller's bytes without copying them, so they must outlive the reader.
  // The decoded image has its own pixels.
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, QtFormatName(format));
  // The reader keeps to the format already detected from the first bytes and does not choose
  // another by itself.
  reader.setDecideFormatFromContent(false);
  QImage image;
  if (!reader.read(&image) || image.isNull()) throw Exception("Bad image data: " + reader.errorString().toStdString());
  size = image.size();
  return image;
}

// --- TImageEdit ---------------------------------------------------------------------------

TImageEdit::TImageEdit(QWidget* parent) : QWidget(parent), menu_(std::make_unique<QMenu>()) {
  setFocusPolicy(Qt::StrongFocus);
  // One command for each caption, in the same order, with an empty one at the separator. Clearing
  // calls OnChange here because ClearPicture does not, unlike the two loading commands, which
  // reach it through Changed.
  const std::function<void()> commands[] = {[this] { LoadImageFromFile(); },
                                            [this] { SaveImageToFile(); },
                                            [this] {
                                              ClearPicture();
                                              if (OnChange) OnChange();
                                            },
                                            [this] { ViewPicture(); },
                                            {},
                                            [this] { CopyToClipboard(); },
                                            [this] { LoadFromClipboard(); }};
  for (int i = 0; i < 7; ++i) {
    if (i == 4) {
      // The separator is an action of the menu too, so the items after it keep the indexes that
      // MenuItem and UpdateMenu use.
      menu_->addSeparator()->setEnabled(false);
      continue;
    }
    QAction* action = menu_->addAction(QString::fromUtf8(kMenuCaptions[i]));
    QObject::connect(action, &QAction::triggered, this, commands[i]);
  }
  QObject::connect(menu_.get(), &QMenu::aboutToShow, this, [this] { UpdateMenu(); });
}

TImageEdit::~TImageEdit() = default;

QAction* TImageEdit::MenuItem(int index) const {
  const auto actions = menu_->actions();
  return index >= 0 && index < actions.size() ? actions[index] : nullptr;
}

// Replaces the whole picture state at once and fits the widget to it under AutoSize. It neither
// marks a modification nor repaints nor calls OnChange: user actions call Changed afterwards,
// while SetImageStream does not.
void TImageEdit::TakePicture(std::string bytes, TPictureFormat format, QImage image, QSize size) {
  bytes_ = std::move(bytes);
  format_ = format;
  image_ = std::move(image);
  holder_size_ = size;
  if (AutoSize) resize(holder_size_);
}

// Sets the picture from stored data, so Modified and OnChange stay untouched. A null pointer
// empties the edit, bytes of an unknown format leave the present picture, and damaged bytes of a
// known format raise from DecodePicture before anything is replaced.
void TImageEdit::SetImageStream(const std::string* bytes) {
  if (!bytes) {
    ResetPicture();
    if (AutoSize) resize(16, 16);
    return;
  }
  const TPictureFormat format = DetectPictureFormat(*bytes);
  if (format == TPictureFormat::pfUnknown) return;
  QSize size;
  QImage image = DecodePicture(*bytes, format, size);
  TakePicture(*bytes, format, std::move(image), size);
}

// An empty edit keeps a size of 16 x 16, so that under AutoSize it does not shrink to nothing.
void TImageEdit::ResetPicture() {
  bytes_.clear();
  format_ = TPictureFormat::pfUnknown;
  image_ = QImage();
  holder_size_ = QSize(16, 16);
}

// Marks the edit as modified but leaves the call of OnChange to the caller, as the menu command
// does.
void TImageEdit::ClearPicture() {
  ResetPicture();
  if (AutoSize) resize(holder_size_);
  Modified = true;
  update();
}

void TImageEdit::Changed() {
  Modified = true;
  update();
  if (OnChange) OnChange();
}

// Writes the picture to a temporary file and opens that file with the shell. The name carries the
// extension of the detected format, so that the system can choose a program for it.
void TImageEdit::ViewPicture() {
  if (!HasPicture()) return;
  const std::string name = NewTempFileName("image", PictureExtension(format_), true);
  SaveToFile(name);
  ShellOpenDocument(Quorvia, name, Variant(), true, Variant(), Variant(), Variant("open"));
}

// The format is taken from the content, not from the file name. Everything that can raise comes
// before TakePicture, so after a failure the old picture is still there and Modified is unchanged.
void TImageEdit::LoadFromFile(const std::string& file_name) {
  const std::string bytes = ReadWholeFile(file_name);
  TPictureFormat format = DetectPictureFormat(bytes);
  if (format == TPictureFormat::pfUnknown) {
    throw Exception("Unknown picture file extension (" + std::filesystem::path(file_name).extension().string() + ")");
  }
  QSize size;
  QImage image = DecodePicture(bytes, format, size);
  TakePicture(bytes, format, std::move(image), size);
  Changed();
}

// Writes the held bytes without encoding them again, so a saved JPEG loses no quality. QSaveFile
// replaces the target only at commit, so a failed write leaves an existing file as it was.
void TImageEdit::SaveToFile(const std::string& file_name) const {
  QSaveFile file(QString::fromStdString(file_name));
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(bytes_.data(), static_cast<qint64>(bytes_.size())) != static_cast<qint64>(bytes_.size()) ||
      !file.commit())
    throw EFCreateError("Cannot create file \"" + file_name + "\". " + file.errorString().toStdString());
}

void TImageEdit::LoadImageFromFile() {
  TOpenFileOptions options;
  options.filter = kLoadFilter;
  options.default_ext = "BMP";
  const std::string name = ChooseOpenFile(options);
  if (name.empty()) return;
  if (!std::filesystem::exists(name)) {
    ModalShowMessage(name + " does not exist.");
    return;
  }
  LoadFromFile(name);
}

void TImageEdit::SaveImageToFile() {
  TOpenFileOptions options;
  options.filter = kSaveFilter;
  const std::string extension = PictureExtension(format_);
  // The extension comes with its dot and the default suffix is given without one: ".jpg" becomes
  // "jpg". With no known format no suffix is set.
  if (!extension.empty()) options.default_ext = extension.substr(1);
  const std::string name = ChooseSaveFile(options);
  if (!name.empty()) SaveToFile(name);
}

// A metafile that could not be drawn has no image, and the clipboard then keeps its content.
void TImageEdit::CopyToClipboard() const {
  if (!image_.isNull()) QApplication::clipboard()->setImage(image_);
}

void TImageEdit::LoadFromClipboard() {
  if (!ClipboardHasBitmap()) return;
  const QImage image = QApplication::clipboard()->image();
  if (image.isNull()) return;
  // The clipboard gives only pixels, so they are encoded as a bitmap file to have bytes that agree
  // with the image and can be saved or viewed later.
  TakePicture(BitmapFileBytes(image), TPictureFormat::pfBMP, image, image.size());
  Changed();
}

// Runs each time before the menu is shown, since the clipboard can change at any moment. Saving,
// viewing and copying need a picture and remain possible in a read-only edit; loading, pasting and
// clearing do not. The read-only test for clearing must come last, as the loop has just enabled
// that item along with the others.
void TImageEdit::UpdateMenu() {
  const bool picture = HasPicture() && !holder_size_.isEmpty();
  for (int i : {1, 2, 3, 5}) MenuItem(i)->setEnabled(picture);
  MenuItem(4)->setEnabled(false);
  MenuItem(0)->setEnabled(!ReadOnly);
  MenuItem(6)->setEnabled(ClipboardHasBitmap() && !ReadOnly);
  if (ReadOnly) MenuItem(2)->setEnabled(false);
}

void TImageEdit::paintEvent(QPaintEvent*) {
  // Brings the widget back to the picture's size if something else has resized it. The comparison
  // keeps the resize, which causes another paint, from repeating without end.
  if (AutoSize && size() != holder_size_) resize(holder_size_);
  QPainter painter(this);
  QColor background = palette().color(QPalette::Window);
  // The background follows the field editor that holds the widget, else the BackgroundColor
  // callback, else the parent's palette; the widget's own palette serves only when there is no
  // parent.
  if (auto* editor = dynamic_cast<TQvBaseControl*>(parentWidget())) {
    background = ColorValue(editor->ComponentColor());
  } else if (BackgroundColor) {
    background = BackgroundColor();
  } else if (parentWidget()) {
    background = parentWidget()->palette().color(QPalette::Window);
  }
  painter.fillRect(rect(), background);
  if (!HasPicture()) return;
  QRect target(QPoint(0, 0), holder_size_);
  // Stretch takes precedence over Center and fills the widget without keeping the proportions.
  // Centring a picture 40 wide in a widget 100 wide puts its left at 30; one 140 wide starts at
  // -20 and is cut equally on both sides.
  if (Stretch) {
    target = rect();
  } else if (Center) {
    target.moveTo((width() - holder_size_.width()) / 2, (height() - holder_size_.height()) / 2);
  }
  if (image_.isNull()) {
    // A metafile libwmf did not draw: its frame stands in for the drawing.
    painter.setPen(QPen(Qt::gray, 1, Qt::DashLine));
    // With a pen one pixel wide drawRect reaches one pixel beyond the rectangle's width and
    // height, so both are reduced by 1 to keep the right and bottom lines visible.
    painter.drawRect(target.adjusted(0, 0, -1, -1));
    return;
  }
  // The conversion to RGB32 drops the alpha channel, so without Transparent the background does
  // not show through the picture.
  painter.drawImage(target, Transparent ? image_ : image_.convertToFormat(QImage::Format_RGB32));
}

void TImageEdit::contextMenuEvent(QContextMenuEvent* event) {
  UpdateMenu();
  // popup returns at once while the menu stays open, which works because the menu belongs to the
  // widget and not to this call.
  menu_->popup(event->globalPos());
  event->accept();
}

void TImageEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  ViewPicture();
}

// CloseProc runs whenever the widget is hidden, also when a parent hides it, and comes after the
// base class has handled the event.
void TImageEdit::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (CloseProc) CloseProc();
}

}  // namespace qv

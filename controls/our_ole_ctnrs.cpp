/*
 * Holds one embedded document per widget as raw bytes with a type name, and has the desktop open
 * it through a temporary copy. Documents from files, the clipboard or CreateObject go through
 * TakeDocument, which refuses types that could start a program. LoadFromStream does not go that
 * way, so DoVerb looks at the bytes again before opening them. While a copy exists, a file watcher
 * feeds saved changes back through ReadCopy, and Close collects the last ones. The end of the code
 * creates COM controls by class ID and reads their registered status flags.
 */
#include "controls/our_ole_ctnrs.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFormLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <charconv>
#include <cstring>

#include "foundation/modal_prompt.h"
#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/error_info.h"
#include "platform/registry/registry.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "script/host/shell_open_document.h"
#include "script/host/temp_file_names.h"

namespace qv {

namespace {

constexpr char kSignature[4] = {'B', 'D', 'O', 'C'};
constexpr const char* kEmptyContainer = "Operation not allowed on an empty OLE container";
// DoVerb maps this number to index 0, the first verb.
constexpr int kPrimaryVerb = -65536;
constexpr char kCompoundFile[8] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};

// Types the desktop would run rather than show; their descendants count too.
const char* const kRunnableTypes[] = {"application/x-executable",
                                      "application/x-pie-executable",
                                      "application/x-sharedlib",
                                      "application/x-object",
                                      "application/x-shellscript",
                                      "application/x-desktop",
                                      "application/x-ms-dos-executable",
                                      "application/x-msdownload",
                                      "application/x-msi",
                                      "application/x-ms-shortcut",
                                      "application/x-java-archive",
                                      "application/vnd.appimage",
                                      "application/x-perl",
                                      "text/x-python",
                                      "text/x-python3",
                                      "application/x-ruby",
                                      "application/javascript",
                                      "text/javascript",
                                      "application/x-php",
                                      "text/x-tcl",
                                      "application/x-csh",
                                      "application/x-desktop-link"};

QMimeDatabase& Mimes() {
  static QMimeDatabase database;
  return database;
}

QMimeType TypeNamed(const std::string& name) { return Mimes().mimeTypeForName(QString::fromStdString(name)); }

// Judges by content alone, without a file name. fromRawData does not copy, so the array must not
// outlive the string; here it ends with the expression.
std::string TypeOfBytes(const std::string& bytes) {
  return Mimes()
      .mimeTypeForData(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())))
      .name()
      .toStdString();
}

std::string ReadFileBytes(const QString& name) {
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly))
    throw EFOpenError("Cannot open file \"" + name.toStdString() + "\". " + file.errorString().toStdString());
  const QByteArray bytes = file.readAll();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void WriteFileBytes(const QString& name, const std::string& bytes, bool private_copy) {
  QFile file(name);
  // A short write counts as a failure just like a failed open. DoVerb asks for owner-only
  // permissions on its copy, while SaveAsDocument leaves the permissions as created.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
    throw EFCreateError("Cannot create file \"" + name.toStdString() + "\". " + file.errorString().toStdString());
  if (private_copy) file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The local files a data object names.
std::vector<QString> LocalFilesOf(const QMimeData* data) {
  std::vector<QString> files;
  if (!data || !data->hasUrls()) return files;
  // Folders, missing files and remote addresses are passed over. The order is kept because
  // PasteSpecial finds the chosen file by its index.
  for (const QUrl& url : data->urls())
    if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) files.push_back(url.toLocalFile());
  return files;
}

// The typed data of a data object a document can be made of: known MIME types, not refused.
std::vector<QString> DocumentFormatsOf(const QMimeData* data) {
  std::vector<QString> formats;
  if (!data) return formats;
  for (const QString& format : data->formats()) {
    // Files named by this format are handled by LocalFilesOf; taken here, the list itself would
    // become the document.
    if (format == QLatin1String("text/uri-list")) continue;
    const std::string name = format.toStdString();
    if (IsDocumentType(name) && RefusedTypeText(name).empty() && !data->data(format).isEmpty())
      formats.push_back(format);
  }
  return formats;
}

// Least significant byte first: the bytes 01 02 00 00 give 513. The cast to unsigned char keeps
// bytes above 0x7F from being sign-extended. The caller makes sure that four bytes follow the
// position.
std::uint32_t ReadUInt32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

void AppendUInt32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Answers an empty string for a missing key as well as for one without a text default. It opens
// and closes its key on the caller's registry object, so the caller should not count on a key of
// its own staying open.
std::string DefaultValue(TRegistry& registry, const std::string& key) {
  if (!registry.OpenKeyReadOnly(key)) return {};
  std::string value;
  try {
    value = registry.ReadString("");
  } catch (const std::exception&) {
    // A key without a text default has none.
  }
  registry.CloseKey();
  return value;
}

}  // namespace

// The stream is the signature, the draw aspect, the storage size and then the storage, with four
// bytes for each of the first three. A storage of 5 bytes therefore needs 17 bytes in all, and
// anything after them is ignored.
TOleStreamData ReadOleStream(std::string_view bytes) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), kSignature, 4) != 0) throw EOleError("Invalid stream format");
  TOleStreamData data;
  data.DrawAspect = ReadUInt32(bytes, 4);
  const std::uint32_t size = ReadUInt32(bytes, 8);
  // The subtraction cannot wrap because the first test guarantees 12 bytes.
  if (size > bytes.size() - 12) throw EOleError("Invalid stream format");
  data.Storage.assign(bytes.substr(12, size));
  return data;
}

// The mirror of ReadOleStream. The class name is not part of the stream, so whoever stores it has
// to keep the name separately and pass it to LoadFromStream.
std::string WriteOleStream(const TOleStreamData& data) {
  std::string out(kSignature, 4);
  AppendUInt32(out, data.DrawAspect);
  AppendUInt32(out, static_cast<std::uint32_t>(data.Storage.size()));
  out += data.Storage;
  return out;
}

// A MIME name gets its filter from the MIME database, one entry for each suffix, with the first
// suffix as default. Other names are looked up as program IDs in the registry. Without a single
// entry the generic filter is answered and DefaultExt stays empty.
TDocumentFilter DocumentFilterOf(const std::string& class_name) {
  TDocumentFilter result;
  if (IsDocumentType(class_name)) {
    const QMimeType type = TypeNamed(class_name);
    for (const QString& suffix : type.suffixes()) {
      const std::string ext = suffix.toStdString();
      result.Filter += (result.Filter.empty() ? "" : "|") + type.comment().toStdString() + " (*." + ext + ")|*." + ext;
      if (result.DefaultExt.empty()) result.DefaultExt = ext;
    }
    if (result.Filter.empty()) result.Filter = "Generic DocFile (*.*)|*.*";
    return result;
  }
  TRegistry registry;
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  std::string prog_id = class_name;
  // CurVer names the current version of a program ID, and the extension keys are compared with
  // that one. If its default is empty, the search is skipped and the generic filter results.
  if (!prog_id.empty() && registry.KeyExists(prog_id + "\\CurVer"))
    prog_id = DefaultValue(registry, prog_id + "\\CurVer");
  std::vector<std::string> entries;
  if (!prog_id.empty() && registry.OpenKeyReadOnly("")) {
    const std::vector<std::string> keys = registry.GetKeyNames();
    // The key names are copied and the root is closed before the loop, because DefaultValue opens
    // other keys on the same registry object.
    registry.CloseKey();
    for (const std::string& key : keys) {
      if (key.empty() || key[0] != '.') continue;
      // An extension counts when its default value names the program ID and that ID has a
      // DocObject key. The key ".abc" then gives the pattern "*.ABC" and, if it is the first
      // match, the default extension "ABC".
      if (DefaultValue(registry, key) != prog_id) continue;
      if (!registry.KeyExists(prog_id + "\\DocObject") || !registry.KeyExists(prog_id)) continue;
      const std::string upper = UpperCase(key);
      entries.push_back(DefaultValue(registry, prog_id) + " (*" + key + ")|*" + upper);
      if (result.DefaultExt.empty()) result.DefaultExt = upper.substr(1);
    }
  }
  if (entries.empty()) {
    result.Filter = "Generic DocFile (*.*)|*.*";
    return result;
  }
  for (std::size_t i = 0; i < entries.size(); ++i) result.Filter += (i ? "|" : "") + entries[i];
  return result;
}

// The slash tells MIME names from program IDs. The database's default type, which stands for
// unknown data, is not accepted as a document.
bool IsDocumentType(const std::string& class_name) {
  if (class_name.find('/') == std::string::npos) return false;
  const QMimeType type = TypeNamed(class_name);
  return type.isValid() && !type.isDefault();
}

// An empty answer means that the type is not refused. Names are compared directly as well, so a
// listed type is caught even when the MIME database does not know it; inherits catches the
// descendants.
std::string RefusedTypeText(const std::string& type_name) {
  const QMimeType type = TypeNamed(type_name);
  for (const char* runnable : kRunnableTypes)
    if (type_name == runnable || (type.isValid() && type.inherits(QString::fromLatin1(runnable))))
      return "A document of type " + type_name + " could start a program; it is not embedded or opened.";
  return {};
}

bool IsCompoundFileImage(std::string_view bytes) {
  return bytes.size() >= sizeof kCompoundFile && std::memcmp(bytes.data(), kCompoundFile, sizeof kCompoundFile) == 0;
}

// --- TOurOleContainer ---------------------------------------------------------------------

TOurOleContainer::TOurOleContainer(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }

// Deletes the temporary copy without reading it. Changes the watcher has not reported yet are kept
// only if Close ran before.
TOurOleContainer::~TOurOleContainer() { RemoveCopy(); }

void TOurOleContainer::LoadFromStream(std::string_view bytes, const std::string& class_name) {
  // The old object goes first, so a stream that does not parse raises and leaves the container
  // empty.
  DestroyObject();
  object_ = ReadOleStream(bytes);
  class_ = class_name;
  Modified = false;
  update();
}

std::string TOurOleContainer::OleClassName() const {
  // The stored class name wins over the content. An empty answer means there is no object, or one
  // whose type cannot be told or used here; paintEvent then shows "(storage)".
  if (!object_) return {};
  if (!class_.empty()) return class_;
  if (IsCompoundFileImage(object_->Storage)) return {};
  // A stream stored without its class: a compound-file image is one the Windows program stored.
  const std::string type = TypeOfBytes(object_->Storage);
  if (!IsDocumentType(type) || TypeNamed(type).inherits(QStringLiteral("application/x-ole-storage"))) return {};
  return type;
}

// The gate for the "Open" verb, for saving as a plain file and for the painted text. Without a
// stored class name the type is worked out from the bytes at each call.
bool TOurOleContainer::IsLocalDocument() const {
  const std::string type = OleClassName();
  return object_ && IsDocumentType(type) && RefusedTypeText(type).empty();
}

std::vector<std::string> TOurOleContainer::ObjectVerbs() const {
  if (IsLocalDocument()) return {"Open"};
  return {};
}

bool TOurOleContainer::CreateObject(const std::string& class_name) {
  DestroyObject();
  if (!IsDocumentType(class_name) || !RefusedTypeText(class_name).empty()) {
    // Has to follow DestroyObject, which clears this name. It is what paintEvent shows in place of
    // a document.
    unopened_class_ = class_name;
    update();
    return false;
  }
  TakeDocument(std::string(), class_name);
  // TakeDocument marks the container modified, but a new empty document is not yet a change.
  Modified = false;
  return true;
}

void TOurOleContainer::TakeDocument(std::string bytes, const std::string& type) {
  // Both the declared type and the type found in the bytes are checked, so a script passed under a
  // harmless name is refused as well. The checks come before DestroyObject so that a refusal
  // leaves the present object in place.
  if (std::string refused = RefusedTypeText(type); !refused.empty()) throw EOleError(refused);
  if (std::string refused = RefusedTypeText(TypeOfBytes(bytes)); !refused.empty()) throw EOleError(refused);
  DestroyObject();
  object_ = TOleStreamData{1, std::move(bytes)};
  class_ = type;
  Modified = true;
  update();
}

void TOurOleContainer::CreateFromFile(const std::string& file_name) {
  const QString name = QString::fromStdString(file_name);
  std::string bytes = ReadFileBytes(name);
  // The extension is judged by itself first, since the content of a script can look like plain
  // text. The type that is kept comes from name and content together, and TakeDocument then checks
  // the content alone.
  const std::string by_name = Mimes().mimeTypeForFile(name, QMimeDatabase::MatchExtension).name().toStdString();
  if (std::string refused = RefusedTypeText(by_name); !refused.empty()) throw EOleError(refused);
  const std::string type =
      Mimes().mimeTypeForFileNameAndData(name, QByteArray::fromStdString(bytes)).name().toStdString();
  TakeDocument(std::move(bytes), type);
}

bool TOurOleContainer::CanCreateFromData(const QMimeData* data) {
  return !LocalFilesOf(data).empty() || !DocumentFormatsOf(data).empty();
}

bool TOurOleContainer::CreateFromData(const QMimeData* data) {
  // Files come before typed data, and only the first file is taken. Its errors reach the caller,
  // whereas a refused format below just gives way to the next. When no format is accepted, the
  // object held before remains.
  if (const std::vector<QString> files = LocalFilesOf(data); !files.empty()) {
    CreateFromFile(files.front().toStdString());
    return true;
  }
  for (const QString& format : DocumentFormatsOf(data)) {
    const QByteArray bytes = data->data(format);
    try {
      TakeDocument(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())), format.toStdString());
      return true;
    } catch (const EOleError&) {
      // Bytes of a refused type under another name: the next format is tried.
    }
  }
  return false;
}

// Files come first and formats after them. PasteSpecial relies on this order to turn an index back
// into a source.
std::vector<std::string> TOurOleContainer::PasteOffers(const QMimeData* data) {
  std::vector<std::string> offers;
  for (const QString& file : LocalFilesOf(data)) offers.push_back(file.toStdString());
  for (const QString& format : DocumentFormatsOf(data)) offers.push_back(format.toStdString());
  return offers;
}

bool TOurOleContainer::CanPasteObject() const { return CanCreateFromData(QApplication::clipboard()->mimeData()); }

bool TOurOleContainer::PasteSpecial() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  const std::vector<std::string> offers = PasteOffers(data);
  if (offers.empty()) return false;
  std::size_t chosen = 0;
  // A single offer is taken without asking.
  if (offers.size() > 1) {
    QStringList items;
    for (const std::string& offer : offers) items << QString::fromStdString(offer);
    bool ok = false;
    TModalScope modal;
    const QString item =
        QInputDialog::getItem(this, QStringLiteral("Paste Special"), QStringLiteral("As:"), items, 0, false, &ok);
    if (!ok) return false;
    chosen = static_cast<std::size_t>(items.indexOf(item));
  }
  const std::vector<QString> files = LocalFilesOf(data);
  // With two files and one format offered, indexes 0 and 1 are files and index 2 is the format.
  if (chosen < files.size()) {
    CreateFromFile(files[chosen].toStdString());
    return true;
  }
  const QString format = QString::fromStdString(offers[chosen]);
  const QByteArray bytes = data->data(format);
  TakeDocument(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())), format.toStdString());
  return true;
}

bool TOurOleContainer::InsertObjectDialog() {
  TOpenFileOptions options;
  options.title = "Insert Object";
  options.filter = "All files (*)|*";
  const std::string name = ChooseOpenFile(options);
  if (name.empty()) return false;
  CreateFromFile(name);
  return true;
}

// Gives the bytes last read back. Changes in an open copy that the watcher has not reported are
// missing unless Close is called first.
std::string TOurOleContainer::SaveToStream() const {
  if (!object_) throw EOleError(kEmptyContainer);
  return WriteOleStream(*object_);
}

void TOurOleContainer::SaveAsDocument(const std::string& file_name) const {
  // A local document is written as its own bytes, ready for other programs. Other objects are
  // written in the stream form with its 12-byte header, and an empty container raises through
  // SaveToStream.
  const std::string bytes = IsLocalDocument() ? object_->Storage : SaveToStream();
  WriteFileBytes(QString::fromStdString(file_name), bytes, false);
}

// Drops the copy unread, so changes not yet taken back are lost; Close is the call that keeps
// them. Modified is left for the caller to set.
void TOurOleContainer::DestroyObject() {
  RemoveCopy();
  object_.reset();
  class_.clear();
  unopened_class_.clear();
  update();
}

void TOurOleContainer::RemoveCopy() {
  if (copy_.empty()) return;
  // The watcher goes before the file, otherwise deleting the copy would be reported as a change to
  // it.
  watcher_.reset();
  QFile::remove(QString::fromStdString(copy_));
  copy_.clear();
}

void TOurOleContainer::Close() {
  if (copy_.empty()) return;
  // Picks up a last save the watcher may not have reported yet. The object itself stays in the
  // container.
  ReadCopy();
  RemoveCopy();
}

void TOurOleContainer::ReadCopy() {
  if (copy_.empty() || !object_) return;
  const QString name = QString::fromStdString(copy_);
  // A program that saves by replacing the file leaves a new file the watcher must follow.
  if (watcher_ && QFileInfo::exists(name) && !watcher_->files().contains(name)) watcher_->addPath(name);
  std::string bytes;
  try {
    bytes = ReadFileBytes(name);
  } catch (const std::exception&) {
    return;  // gone or being replaced: the last saved bytes stay
  }
  // One save can be reported for both the file and its folder, and the folder also reports
  // unrelated files. Comparing the bytes keeps these from marking the object modified.
  if (bytes == object_->Storage) return;
  object_->Storage = std::move(bytes);
  Modified = true;
  update();
  // Called last, when the storage and the flag already hold the new state.
  if (OnModified) OnModified();
}

void TOurOleContainer::DoVerb(int index) {
  if (!object_) throw EOleError(kEmptyContainer);
  if (index == kPrimaryVerb) index = 0;
  // Standard verbs (negative numbers) need the object's server, which this platform lacks.
  if (index < 0 || index >= VerbCount()) throw EOleError("Invalid object verb");
  // A loaded stream has not been through TakeDocument, and a program may have rewritten the copy
  // since. The bytes are therefore checked at each opening.
  if (std::string refused = RefusedTypeText(TypeOfBytes(object_->Storage)); !refused.empty()) throw EOleError(refused);
  // A second opening uses the existing copy and its watcher, so changes already saved there are
  // not overwritten.
  if (copy_.empty()) {
    // The suffix of the type lets the desktop choose a program by file name.
    const QString suffix = TypeNamed(OleClassName()).preferredSuffix();
    const std::string name = NewTempFileName("document", suffix.isEmpty() ? "" : "." + suffix.toStdString(), true);
    WriteFileBytes(QString::fromStdString(name), object_->Storage, true);
    // Set only after the write succeeded; after a failure the next opening starts with a new file.
    copy_ = name;
    watcher_ = std::make_unique<QFileSystemWatcher>();
    watcher_->addPath(QString::fromStdString(name));
    // The folder is watched too because a program that replaces the file ends the watch on the old
    // one. ReadCopy then adds the new file.
    watcher_->addPath(QFileInfo(QString::fromStdString(name)).absolutePath());
    QObject::connect(watcher_.get(), &QFileSystemWatcher::fileChanged, this, [this] { ReadCopy(); });
    QObject::connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, this, [this] { ReadCopy(); });
  }
  ShellOpenDocument(nullptr, copy_, Variant(), true, Variant(), Variant(), Variant("open"));
}

ComPtr<IDispatch> TOurOleContainer::OleObjectInterface() const {
  if (!object_) throw EOleError(kEmptyContainer);
  // The pointer is null even when there is an object, so callers have to test it.
  return {};
}

bool TOurOleContainer::ObjectPropertiesDialog() {
  if (!object_) throw EOleError(kEmptyContainer);
  const std::string type = OleClassName();
  const bool local = IsLocalDocument();
  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("ObjectProperties"));
  dialog.setWindowTitle(QStringLiteral("Object Properties"));
  auto* form = new QFormLayout(&dialog);
  form->addRow(QStringLiteral("Type:"), new QLabel(QString::fromStdString(type.empty() ? "(unknown)" : type)));
  const QString description =
      local ? TypeNamed(type).comment() : QStringLiteral("A document stored on Windows; it cannot be opened here");
  form->addRow(QStringLiteral("Description:"), new QLabel(description));
  form->addRow(QStringLiteral("Size:"),
               new QLabel(QString::number(object_->Storage.size()) + QStringLiteral(" bytes")));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  form->addRow(buttons);
  TModalScope modal;
  // OK is the only button; closing the dialog with Escape or its frame answers false.
  return dialog.exec() == QDialog::Accepted;
}

void TOurOleContainer::CopyObject() {
  if (!object_) throw EOleError(kEmptyContainer);
}

void TOurOleContainer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Base));
  QString text;
  // An openable document shows its description and size. Other objects show their class or
  // "(storage)", and a container whose creation was turned down shows the class it was asked for.
  if (object_ && IsLocalDocument()) {
    text = TypeNamed(OleClassName()).comment() + QStringLiteral("\n") + QString::number(object_->Storage.size()) +
           QStringLiteral(" bytes");
  } else if (object_) {
    const std::string name = OleClassName();
    text = name.empty() ? QStringLiteral("(storage)")
                        : QString::fromStdString(name) + QStringLiteral("\n(cannot be opened here)");
  } else if (!unopened_class_.empty()) {
    text = QString::fromStdString(unopened_class_) + QStringLiteral("\n(cannot be opened here)");
  }
  if (!text.isEmpty()) painter.drawText(rect(), Qt::AlignCenter, text);
}

void TOurOleContainer::mousePressEvent(QMouseEvent* event) {
  // An empty container ignores left presses.
  if (Empty() && event->button() == Qt::LeftButton) return event->ignore();
  QWidget::mousePressEvent(event);
}

// Accepting the event stops keys here, so the parent does not act on them.
void TOurOleContainer::keyPressEvent(QKeyEvent* event) { event->accept(); }

// --- TOurOleControl -----------------------------------------------------------------------

std::uint32_t RegisteredMiscStatus(const CLSID& clsid, std::uint32_t aspect) {
  TRegistry registry;
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  const std::string key = "CLSID\\" + GuidToString(clsid) + "\\MiscStatus";
  // The key for the given aspect comes before the general one: for aspect 1, MiscStatus\1 and then
  // MiscStatus. The first key that exists decides, even if its value does not read as a number and
  // gives 0.
  for (const std::string& path : {key + "\\" + std::to_string(aspect), key}) {
    if (!registry.KeyExists(path)) continue;
    const std::string value = Trim(DefaultValue(registry, path));
    std::uint32_t status = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), status);
    // The whole value has to be decimal digits: "0x10" stops at the "x" and counts as 0.
    return error == std::errc() && end == value.data() + value.size() ? status : 0;
  }
  return 0;
}

TOurOleControl::TOurOleControl(TqvOleCtrl* owner, const TControlData& data) : FQvControl(owner) {
  constexpr DWORD kContext = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER;
  SetErrorInfo(0, nullptr);  // what the COM layer reports is this creation's
  ComPtr<IUnknown> object;
  HRESULT hr = S_OK;
  // A licensed class is created through IClassFactory2, since CoCreateInstance has no way to pass
  // the key.
  if (data.LicenseKey.empty()) {
    hr = CoCreateInstance(data.ClassID, nullptr, kContext, IUnknown::kIID, object.PutVoid());
  } else {
    ComPtr<IClassFactory2> factory;
    hr = CoGetClassObject(data.ClassID, kContext, IClassFactory2::kIID, factory.PutVoid());
    // A success code without a factory becomes an error here, because the next step calls through
    // the pointer.
    if (SUCCEEDED(hr) && !factory) hr = E_NOINTERFACE;
    if (SUCCEEDED(hr))
      hr = factory->CreateInstanceLic(nullptr, nullptr, IUnknown::kIID, BStr(data.LicenseKey), object.PutVoid());
  }
  OleCheck(hr);
  // An object without IDispatch does not raise; object_ just stays empty.
  if (object) object->QueryInterface(IDispatch::kIID, object_.PutVoid());
  const std::uint32_t status = RegisteredMiscStatus(data.ClassID, 1);
  // The control takes part in tabbing unless it is registered as acting like a label or as not
  // activating its user interface. A class without a registered status gets 0 and is a tab stop.
  tab_stop_ = (status & (OLEMISC_ACTSLIKELABEL | OLEMISC_NOUIACTIVATE)) == 0;
}

}  // namespace qv

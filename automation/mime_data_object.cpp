/*
 * Translates between Qt's MIME types and numbered clipboard formats in both directions.
 * TMimeDataObject lists and renders the contents of a QMimeData, working out its formats afresh on
 * each request, while TDataObjectMimeData reads a data object's format list once and fetches
 * contents on demand. MimeTypeOfFormat is the mapping both share, so a format listed by one side
 * can be found again by the other. Text needs care on both paths, because the clipboard blocks end
 * in a NUL and Qt's strings do not.
 */
#include "automation/mime_data_object.h"

#include <QUrl>

#include "automation/drop_codecs.h"
#include "platform/com/com_object.h"
#include "shell/clipboard_formats.h"

namespace qv {

namespace {

const QString kUriList = QStringLiteral("text/uri-list");
const QString kPlainText = QStringLiteral("text/plain");

// The number of the table format travelling as `mime_type`, else 0.
int TableFormatOfMimeType(const QString& mime_type) {
  // Format numbers are tried upward from the first registered one, until a number has no name or
  // its name has no MIME type.
  for (int number = kFirstRegisteredFormat;; ++number) {
    const std::string name = RegisteredClipboardFormatName(number);
    if (name.empty()) return 0;
    const std::string mime = ClipboardFormatMimeType(name);
    if (mime.empty()) return 0;  // past the table: names registered at run time
    if (QString::fromStdString(mime) == mime_type) return number;
  }
}

// Remote URLs are left out and the order of the rest is kept; an empty result means that there is
// no file list to offer.
std::vector<std::string> LocalFiles(const QMimeData& data) {
  std::vector<std::string> files;
  for (const QUrl& url : data.urls())
    if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
  return files;
}

class TMimeDataObject;

// Walks a copy of the format list, so later changes to the QMimeData do not disturb an enumeration
// under way.
class TMimeFormatEnum : public TComObject<IEnumFORMATETC> {
public:
  TMimeFormatEnum(std::vector<FORMATETC> formats, ULONG position) : formats_(std::move(formats)), at_(position) {}
  HRESULT Next(ULONG celt, FORMATETC* records, ULONG* fetched) override {
    // With 3 records left and 5 asked for, 3 are copied, fetched becomes 3 and the result is
    // S_FALSE. S_OK means that the full number was delivered.
    ULONG copied = 0;
    while (copied < celt && at_ < formats_.size()) records[copied++] = formats_[at_++];
    if (fetched) *fetched = copied;
    return copied == celt ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG celt) override {
    const ULONG count = static_cast<ULONG>(formats_.size());
    // Comparing with what is left avoids an overflow of at_ + celt. With 3 formats and at_ 2,
    // Skip(2) exceeds the 1 left, so at_ stops at 3 and the result is S_FALSE.
    if (celt > count - std::min(at_, count)) {
      at_ = count;
      return S_FALSE;
    }
    at_ += celt;
    return S_OK;
  }
  HRESULT Reset() override {
    at_ = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumFORMATETC** copy) override {
    // The copy starts at the current position and then moves on its own; Detach passes its
    // reference to the caller.
    if (!copy) return E_POINTER;
    *copy = MakeComObject<TMimeFormatEnum>(formats_, at_).Detach();
    return S_OK;
  }

private:
  std::vector<FORMATETC> formats_;
  ULONG at_;
};

class TMimeDataObject : public TComObject<IDataObject> {
public:
  // The QPointer turns null when Qt deletes the QMimeData, which a client holding this object may
  // outlast. Formats and Bytes test it for that reason.
  explicit TMimeDataObject(const QMimeData* data) : data_(const_cast<QMimeData*>(data)) {}

  HRESULT GetData(const FORMATETC& format, STGMEDIUM& medium) override {
    // With no release object set, the receiver frees the memory block itself through
    // ReleaseStgMedium.
    medium.pUnkForRelease.Reset();
    // tymed is a set of flags, so a request for several media passes if global memory is among
    // them. TYMED_NULL, which names no medium, is accepted as well.
    if ((format.tymed & TYMED_HGLOBAL) == 0 && format.tymed != TYMED_NULL) return DV_E_FORMATETC;
    QByteArray bytes;
    if (!Bytes(format.cfFormat, bytes)) return DV_E_FORMATETC;
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = GlobalAllocCopy(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return S_OK;
  }
  HRESULT GetDataHere(const FORMATETC&, STGMEDIUM&) override { return DV_E_FORMATETC; }
  HRESULT QueryGetData(const FORMATETC& format) override {
    // Only the format number is compared; the medium and the other fields of the request play no
    // part.
    for (const FORMATETC& own : Formats())
      if (own.cfFormat == format.cfFormat) return S_OK;
    return DV_E_FORMATETC;
  }
  HRESULT GetCanonicalFormatEtc(const FORMATETC&, FORMATETC& out) override {
    // Cleared although the call fails, so that the caller does not read a stale pointer.
    out.ptd = nullptr;
    return E_NOTIMPL;
  }
  HRESULT SetData(const FORMATETC&, STGMEDIUM&, bool) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) override {
    if (!enumerator) return E_POINTER;
    *enumerator = nullptr;
    if (direction != DATADIR_GET) return E_NOTIMPL;
    *enumerator = MakeComObject<TMimeFormatEnum>(Formats(), 0).Detach();
    return S_OK;
  }
  HRESULT DAdvise(const FORMATETC&, DWORD, IUnknown*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IUnknown** enumerator) override {
    if (enumerator) *enumerator = nullptr;
    return OLE_E_ADVISENOTSUPPORTED;
  }

private:
  static FORMATETC Record(int number) {
    FORMATETC format;
    format.cfFormat = static_cast<CLIPFORMAT>(number);
    format.lindex = -1;
    format.tymed = TYMED_HGLOBAL;
    return format;
  }

  std::vector<FORMATETC> Formats() const {
    std::vector<FORMATETC> formats;
    if (!data_) return formats;
    // Files come first, then text, then the remaining types in Qt's order.
    if (!LocalFiles(*data_).empty()) formats.push_back(Record(CF_HDROP));
    if (data_->hasText()) {
      formats.push_back(Record(CF_TEXT));
      formats.push_back(Record(CF_UNICODETEXT));
    }
    for (const QString& mime : data_->formats()) {
      // These two types are covered by the standard formats above. A list of remote URLs alone
      // therefore gives no CF_HDROP and is not registered under its MIME type either.
      if (mime == kUriList || mime == kPlainText) continue;
      int number = TableFormatOfMimeType(mime);
      // A type outside the table is registered under its own MIME name. MimeTypeOfFormat later
      // falls back to that name, which is how Bytes gets from the number back to the type.
      if (number == 0) number = RegisterClipboardFormat(mime.toStdString());
      if (number != 0) formats.push_back(Record(number));
    }
    return formats;
  }

  // Renders one format, and returns false when the data has gone or does not hold it. It reads the
  // live data, so a format listed earlier can fail here.
  bool Bytes(int format, QByteArray& bytes) const {
    if (!data_) return false;
    if (format == CF_HDROP) {
      const std::vector<std::string> files = LocalFiles(*data_);
      if (files.empty()) return false;
      const std::vector<std::uint8_t> list = BuildDropFileList(files);
      bytes = QByteArray(reinterpret_cast<const char*>(list.data()), static_cast<qsizetype>(list.size()));
      return true;
    }
    if (format == CF_TEXT || format == CF_UNICODETEXT) {
      if (!data_->hasText()) return false;
      const QString text = data_->text();
      if (format == CF_TEXT) {
        // The NUL is added because CF_TEXT readers look for the end of the text there: "ab"
        // becomes 3 bytes.
        bytes = text.toUtf8();
        bytes.append('\0');
      } else {
        // size() counts 16-bit units, hence the doubling, and the terminator takes two bytes: "ab"
        // becomes 4 + 2 = 6 bytes.
        bytes = QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        bytes.append(2, '\0');
      }
      return true;
    }
    const QString mime = MimeTypeOfFormat(format);
    if (mime.isEmpty() || !data_->hasFormat(mime)) return false;
    bytes = data_->data(mime);
    return true;
  }

  QPointer<QMimeData> data_;
};

}  // namespace

ComPtr<IDataObject> MimeDataAsDataObject(const QMimeData* data) {
  return ComPtr<IDataObject>(MakeComObject<TMimeDataObject>(data));
}

QString MimeTypeOfFormat(int format) {
  if (format == CF_TEXT || format == CF_UNICODETEXT) return kPlainText;
  if (format == CF_HDROP) return kUriList;
  const std::string name = RegisteredClipboardFormatName(format);
  if (name.empty()) return {};
  const std::string mime = ClipboardFormatMimeType(name);
  return QString::fromStdString(mime.empty() ? name : mime);
}

TDataObjectMimeData::TDataObjectMimeData(ComPtr<IDataObject> data) : data_(std::move(data)) {
  ComPtr<IEnumFORMATETC> formats;
  // On failure formats_ stays empty and the object simply offers nothing.
  if (!data_ || FAILED(data_->EnumFormatEtc(DATADIR_GET, formats.Put())) || !formats) return;
  // Records are fetched singly until the answer is not S_OK; after 3 formats the fourth Next
  // copies none and returns S_FALSE.
  FORMATETC record;
  while (formats->Next(1, &record, nullptr) == S_OK) formats_.push_back(record);
}

QStringList TDataObjectMimeData::formats() const {
  QStringList types;
  for (const FORMATETC& format : formats_) {
    const QString mime = MimeTypeOfFormat(format.cfFormat);
    // Both text formats map to text/plain, so without this test the type would be listed twice.
    if (!mime.isEmpty() && !types.contains(mime)) types.push_back(mime);
  }
  return types;
}

bool TDataObjectMimeData::hasFormat(const QString& mime_type) const { return formats().contains(mime_type); }

QVariant TDataObjectMimeData::retrieveData(const QString& mime_type, QMetaType type) const {
  // The first format of the type: plain text prefers CF_TEXT to CF_UNICODETEXT.
  const FORMATETC* chosen = nullptr;
  for (const FORMATETC& format : formats_) {
    if (MimeTypeOfFormat(format.cfFormat) != mime_type) continue;
    // If CF_UNICODETEXT is listed first, a later CF_TEXT replaces it; in the other order CF_TEXT
    // simply stays.
    if (!chosen || (chosen->cfFormat == CF_UNICODETEXT && format.cfFormat == CF_TEXT)) chosen = &format;
  }
  if (!chosen) return {};
  FORMATETC asked = *chosen;
  // An lindex of -1 asks for the whole content.
  asked.lindex = -1;
  STGMEDIUM medium;
  // data_ cannot be null here: a record was chosen, and formats_ is filled only from a data object
  // that exists.
  if (FAILED(data_->GetData(asked, medium))) return {};
  QByteArray bytes;
  if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal)
    bytes = QByteArray(reinterpret_cast<const char*>(medium.hGlobal->data()),
                       static_cast<qsizetype>(medium.hGlobal->size()));
  // The bytes were copied out above, so the medium can go before they are decoded.
  ReleaseStgMedium(medium);
  if (asked.cfFormat == CF_TEXT || asked.cfFormat == CF_UNICODETEXT) {
    QString text;
    if (asked.cfFormat == CF_TEXT) {
      // The text ends at the first NUL, as a block may be longer than its text: 'a', 'b', NUL, 'x'
      // gives "ab". Without a NUL the whole block counts.
      text = QString::fromUtf8(bytes.constData(), bytes.indexOf('\0') < 0 ? bytes.size() : bytes.indexOf('\0'));
    } else {
      // The division drops an odd last byte.
      text = QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
      if (const qsizetype nul = text.indexOf(QChar(0)); nul >= 0) text.truncate(nul);
    }
    if (type.id() == QMetaType::QString) return text;
    return text.toUtf8();
  }
  if (asked.cfFormat == CF_HDROP) {
    QList<QUrl> urls;
    try {
      for (const std::string& name : ReadDropFileList(std::string_view(bytes.constData(), bytes.size())))
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(name)));
    } catch (const std::exception&) {
      // A malformed file list reads as no data, so the decoder's exception does not travel into
      // Qt.
      return {};
    }
    // Qt asks for URLs as a list or as a URL and gets the list for both. Other requests get the
    // text/uri-list form, one encoded URL per line, each closed by CR LF.
    if (type.id() == QMetaType::QVariantList || type.id() == QMetaType::QUrl) {
      QVariantList list;
      for (const QUrl& url : urls) list.push_back(url);
      return list;
    }
    QByteArray text;
    for (const QUrl& url : urls) text += url.toEncoded() + "\r\n";
    return text;
  }
  return bytes;
}

}  // namespace qv

#pragma once
// Qt's drag data and data objects, both ways.
//
// A drop's QMimeData read as a data object: local file URLs of text/uri-list as CF_HDROP,
// text/plain as CF_TEXT (UTF-8) and CF_UNICODETEXT, the program's private formats by their
// numbers in the clipboard format table, any other MIME type as the format registered under
// its name. Each format is one global memory block.
//
// A data object (a built Drop) handed to QDrag as a QMimeData: its formats under their MIME
// types, and the data asked of the data object only when a format is read.

#include <QMimeData>
#include <QPointer>
#include <memory>

#include "platform/com/data_object.h"

namespace qv {

// The data object over `data`, which must outlive its use (a data object whose QMimeData is
// gone answers no formats and no data).
ComPtr<IDataObject> MimeDataAsDataObject(const QMimeData* data);

// The MIME type of format `format` (empty for one without).
QString MimeTypeOfFormat(int format);

class TDataObjectMimeData : public QMimeData {
public:
  explicit TDataObjectMimeData(ComPtr<IDataObject> data);
  QStringList formats() const override;
  bool hasFormat(const QString& mime_type) const override;

protected:
  QVariant retrieveData(const QString& mime_type, QMetaType type) const override;

private:
  ComPtr<IDataObject> data_;
  std::vector<FORMATETC> formats_;
};

}  // namespace qv

/*
 * Translates between a field value and the clipboard, and names clipboard formats by number. The
 * full put function builds one mime object holding either the stored text alone or both forms, and
 * the short overload feeds it the current modifiers. Reading goes through GridTextOfMimeData, with
 * an empty string as the fallback.
 */
#include "controls/clipboard_exchange.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <iterator>
#include <memory>

#include "shell/clipboard_formats.h"

namespace qv {

namespace {

// Order matters: the entry at index n - 1 names format n, so 13 gives "CF_UNICODETEXT".
constexpr const char* kStandardFormats[] = {
    "CF_TEXT",        "CF_BITMAP",      "CF_METAFILEPICT", "CF_SYLK",    "CF_DIF",  "CF_TIFF",
    "CF_OEMTEXT",     "CF_DIB",         "CF_PALETTE",      "CF_PENDATA", "CF_RIFF", "CF_WAVE",
    "CF_UNICODETEXT", "CF_ENHMETAFILE", "CF_HDROP",        "CF_LOCALE",  "CF_MAX",
};

// Whether the key of a copy made with Ctrl held is one of those that put both forms.
bool PutsBothForms(int key, Qt::KeyboardModifiers modifiers) {
  return key == Qt::Key_C || key == Qt::Key_X || key == Qt::Key_F9 ||
         (key == Qt::Key_3 && modifiers.testFlag(Qt::KeypadModifier));
}

}  // namespace

std::string ClipboardFormatName(int format) {
  if (std::string name = RegisteredClipboardFormatName(format); !name.empty()) return name;
  if (format >= 1 && format <= static_cast<int>(std::size(kStandardFormats))) return kStandardFormats[format - 1];
  return "??? " + std::to_string(format);
}

void PutClipboardGridText(const std::string& stored_text, const std::string& display_text, int key,
                          Qt::KeyboardModifiers modifiers) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  auto data = std::make_unique<QMimeData>();
  // Without Ctrl the key is irrelevant; with Ctrl held, key 0 also lands here.
  if (modifiers.testFlag(Qt::ControlModifier) && !PutsBothForms(key, modifiers)) {
    data->setText(QString::fromStdString(stored_text));
  } else {
    QByteArray stored = QByteArray::fromStdString(stored_text);
    // The byte array's length excludes a terminator, so the zero is added explicitly: "45280"
    // becomes six bytes.
    stored.append('\0');
    data->setData(QString::fromStdString(ClipboardFormatMimeType("Qv Grid")), stored);
    data->setText(QString::fromStdString(display_text));
  }
  // The clipboard takes ownership of the object, hence release().
  clipboard->setMimeData(data.release());
}

void PutClipboardGridText(const std::string& stored_text, const std::string& display_text) {
  PutClipboardGridText(stored_text, display_text, 0, QGuiApplication::queryKeyboardModifiers());
}

std::string GetClipboardGridText() {
  return GridTextOfMimeData(QGuiApplication::clipboard()->mimeData()).value_or(std::string());
}

}  // namespace qv

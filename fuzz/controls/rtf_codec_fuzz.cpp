// Feeds arbitrary bytes to the RTF reader of the rich-text fields. An odd first byte puts the
// rest behind "{\rtf1 " so that most inputs are read as RTF. The plain text read without a
// document is the document's plain text without its hidden-text objects; writing the document,
// reading that and writing again gives the same bytes and the same text.
#include <QByteArray>
#include <QGuiApplication>
#include <QTextDocument>
#include <cstddef>
#include <cstdint>

#include "controls/rtf_codec.h"
#include "fuzz/platform/rtl/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "rtf_codec_fuzz";
  static char* argv[] = {name, nullptr};
  // Kept for the whole process: Qt cannot be torn down during static destruction.
  static QGuiApplication* application = new QGuiApplication(argc, argv);
  (void)application;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  QByteArray value(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  if (data[0] & 1) value.prepend("{\\rtf1 ");
  QTextDocument first;
  qv::ReadRtf(value, first);
  const QString text = first.toPlainText();
  QString shown = text;
  shown.remove(QChar::ObjectReplacementCharacter);
  qv::fuzz::Check(qv::RtfPlainText(value) == shown, "the plain text differs from the document's");
  const QByteArray written = qv::WriteRtf(first);
  QTextDocument second;
  qv::ReadRtf(written, second);
  qv::fuzz::Check(second.toPlainText() == text, "the written document reads back to another text");
  qv::fuzz::Check(qv::WriteRtf(second) == written, "write, read, write gives other bytes");
  return 0;
}
